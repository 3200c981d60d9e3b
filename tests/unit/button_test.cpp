/*
 * Drives a button through presses, releases and keys with no window shown, and checks what each
 * call returns and what state it leaves behind. The table tests list input as steps made by small
 * builders; a loop plays them on a fresh button and then compares clicks, focus and the pressed
 * state. A click takes two calls in order, a press inside and a release inside, while a key acts
 * at once but needs focus. Rounding is process-wide state that changes which corner pixels hit, so
 * the fixture resets it around each test.
 */
#include "widgets/button.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cli/themes.h"
#include "tests/support/test_util.h"
#include "toolkit/draw_context.h"

namespace {

// The "Show example data" button: 220 x 34 at (360, 545).
constexpr int kLeft = 360;
constexpr int kTop = 545;
// The box's x plus its width, 360 + 220, and likewise 545 + 34 below. Hits include these edges: x
// = 580 is inside and 581 is the first miss.
constexpr int kRight = 580;
constexpr int kBottom = 579;

enum class Op { Press, Release, Key };

// One input and the answer expected for it: `consumed` is compared with what the button's method
// returns.
struct Step {
  Op op;
  int x = 0;
  int y = 0;
  int button = 1;  // mouse button, or the keysym for Op::Key
  bool consumed = false;
};

Step press(int x, int y, int button, bool consumed) { return {Op::Press, x, y, button, consumed}; }
Step release(int x, int y, int button, bool consumed) {
  return {Op::Release, x, y, button, consumed};
}
// A key has no position, so x and y are 0 and the keysym travels in `button`; the loop casts it
// back before the call.
Step key(KeySym keysym, bool consumed) {
  return {Op::Key, 0, 0, static_cast<int>(keysym), consumed};
}

class ButtonTest : public ::testing::Test {
 protected:
  // With the default look the corners are square, which the "edges are inside" case relies on when
  // it presses at (580, 579). Running it again afterwards keeps a theme applied by one test from
  // reaching the next.
  void SetUp() override { rounded_look() = RoundedLook{}; }
  void TearDown() override { SetUp(); }

  // The box repeats the numbers behind the edge constants, so the two must be changed together.
  Button make() { return Button(widget_connection(context, 0), Rect{360, 545, 220, 34}); }

  DrawContext context;
};

TEST_F(ButtonTest, ConstructionDefaults) {
  Button b = make();
  EXPECT_EQ(b.frame().box.right(), kRight);
  EXPECT_EQ(b.frame().box.bottom(), kBottom);
  EXPECT_EQ(b.frame().class_name, "GtkButton");
  EXPECT_EQ(b.look.text, "Button");
  EXPECT_TRUE(b.frame().visible);
  EXPECT_TRUE(b.frame().enabled);
  EXPECT_FALSE(b.look.focused);
  EXPECT_FALSE(b.look.pressed);
  EXPECT_EQ(b.look.disabled_text_colour, (Rgb{140, 140, 140}));
  EXPECT_FALSE(b.on_click);
}

TEST_F(ButtonTest, EventSequences) {
  // The three flags before the steps are set on the button first; the three values after them are
  // checked once the last step is done.
  struct Case {
    const char* name;
    bool enabled;
    bool visible;
    bool focused;
    std::vector<Step> steps;
    int clicks;
    bool focused_after;
    bool pressed_after;
  } cases[] = {
      {"click inside",
       true,
       true,
       false,
       {press(400, 560, 1, true), release(410, 562, 1, true)},
       1,
       true,
       false},
      {"edges are inside",
       true,
       true,
       false,
       {press(kRight, kBottom, 1, true), release(kLeft, kTop, 1, true)},
       1,
       true,
       false},
      {"just outside misses",
       true,
       true,
       false,
       {press(kRight + 1, 560, 1, false), press(400, kTop - 1, 1, false)},
       0,
       false,
       false},
      {"right button press and release",
       true,
       true,
       false,
       {press(400, 560, 3, false), release(400, 560, 3, false)},
       0,
       false,
       false},
      {"release with another button keeps the press",
       true,
       true,
       false,
       {press(400, 560, 1, true), release(400, 560, 3, false), release(400, 560, 1, true)},
       1,
       true,
       false},
      {"release outside cancels",
       true,
       true,
       false,
       {press(400, 560, 1, true), release(10, 10, 1, true)},
       0,
       true,
       false},
      {"release without a press",
       true,
       true,
       false,
       {release(400, 560, 1, false)},
       0,
       false,
       false},
      {"second release does nothing",
       true,
       true,
       false,
       {press(400, 560, 1, true), release(400, 560, 1, true), release(400, 560, 1, false)},
       1,
       true,
       false},
      {"disabled press", false, true, false, {press(400, 560, 1, false)}, 0, false, false},
      {"invisible press", true, false, false, {press(400, 560, 1, false)}, 0, false, false},
      {"hidden between press and release",
       true,
       true,
       false,
       {press(400, 560, 1, true), Step{Op::Release, -1, -1, 1, true}},
       0,
       true,
       false},
      {"unfocused key",
       true,
       true,
       false,
       {key(XK_Return, false), key(XK_space, false)},
       0,
       false,
       false},
      {"focused Return and space",
       true,
       true,
       true,
       {key(XK_Return, true), key(XK_space, true)},
       2,
       true,
       false},
      {"keypad Enter does not activate",
       true,
       true,
       true,
       {key(XK_KP_Enter, false)},
       0,
       true,
       false},
      {"other keys", true, true, true, {key(XK_Tab, false), key(XK_a, false)}, 0, true, false},
      {"disabled focused key", false, true, true, {key(XK_Return, false)}, 0, true, false},
      {"space after a click",
       true,
       true,
       false,
       {press(400, 560, 1, true), release(400, 560, 1, true), key(XK_space, true)},
       2,
       true,
       false},
  };
  // In "release with another button keeps the press", the press returns true, the release of
  // button 3 returns false and leaves the press held, and the release of button 1 returns true and
  // makes the single click.
  for (const Case& c : cases) {
    Button b = make();
    b.frame().enabled = c.enabled;
    b.frame().visible = c.visible;
    b.look.focused = c.focused;
    int clicks = 0;
    b.on_click = [&clicks] { ++clicks; };
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      bool got = false;
      switch (s.op) {
        case Op::Press:
          got = b.press(s.x, s.y, s.button);
          break;
        case Op::Release:
          // A negative x is a marker and not a position: the release is sent to (400, 560), inside
          // the box, so only the hiding can be what stops the click. The release is still consumed
          // because a press was held.
          if (s.x < 0) {  // the button is hidden before the release
            b.frame().visible = false;
            got = b.release(400, 560, s.button);
          } else {
            got = b.release(s.x, s.y, s.button);
          }
          break;
        case Op::Key:
          got = b.key(static_cast<KeySym>(s.button));
          break;
      }
      EXPECT_EQ(got, s.consumed) << c.name << " step " << i;
    }
    EXPECT_EQ(clicks, c.clicks) << c.name;
    EXPECT_EQ(b.look.focused, c.focused_after) << c.name;
    EXPECT_EQ(b.look.pressed, c.pressed_after) << c.name;
  }
}

// Stops between press and release, a state the table cannot show because it checks only after the
// last step.
TEST_F(ButtonTest, PressFocusesAndHoldsUntilRelease) {
  Button b = make();
  int clicks = 0;
  b.on_click = [&clicks] { ++clicks; };
  ASSERT_TRUE(b.press(400, 560, 1));
  EXPECT_TRUE(b.look.pressed);
  EXPECT_TRUE(b.look.focused);
  EXPECT_EQ(clicks, 0);  // the action runs on release, not on press
}

// Whether input is consumed depends on the button's state and not on an action being set, so a
// caller gets the same answers either way.
TEST_F(ButtonTest, WithoutOnClickReleaseAndKeyStillConsume) {
  Button b = make();
  EXPECT_TRUE(b.press(400, 560, 1));
  EXPECT_TRUE(b.release(400, 560, 1));
  EXPECT_TRUE(b.key(XK_space));
  EXPECT_TRUE(b.key(XK_Return));
}

TEST_F(ButtonTest, CommandIdIsRecordedOnActivation) {
  Button b = make();
  b.look.focused = true;
  ASSERT_TRUE(b.key(XK_Return));
  EXPECT_FALSE(b.activated);  // command 0 records nothing
  EXPECT_EQ(b.last_command, 0);

  // The cancelled click comes before the key while `activated` is still false; after a real
  // activation the check could not tell whether the cancelled one had set it.
  b.command_id = 7;
  ASSERT_TRUE(b.press(400, 560, 1));
  ASSERT_TRUE(b.release(10, 10, 1));  // cancelled: nothing recorded
  EXPECT_FALSE(b.activated);
  ASSERT_TRUE(b.key(XK_space));
  EXPECT_TRUE(b.activated);
  EXPECT_EQ(b.last_command, 7);
}

TEST_F(ButtonTest, RoundedCornersMissOnlyWhileRoundingIsActive) {
  struct Case {
    const char* name;
    bool theme;
    std::optional<std::string> rounded_env;
    bool corner_hits;
  } cases[] = {
      {"no theme", false, std::nullopt, true},
      {"theme", true, std::nullopt, false},
      {"theme, rounding switched off later", true, "off", true},
  };
  for (const Case& c : cases) {
    // The previous case may have applied a theme to the shared look, so each case starts from the
    // default.
    rounded_look() = RoundedLook{};
    {
      // The variable is unset while the theme is applied, so the case that sets it to "off" tests
      // switching rounding off after the theme has turned it on. The inner block ends this
      // override before the next one begins.
      ScopedEnv unset("SLATEKIT_ROUNDED", std::nullopt);
      if (c.theme) apply_theme_style(find_theme("github-dark"));
    }
    ScopedEnv env("SLATEKIT_ROUNDED", c.rounded_env);
    Button b = make();
    int clicks = 0;
    b.on_click = [&clicks] { ++clicks; };
    // The top-left pixel lies in the cut-off corner of radius 8.
    EXPECT_EQ(b.press(kLeft, kTop, 1), c.corner_hits) << c.name;
    // A press that misses must not take the focus either.
    EXPECT_EQ(b.look.focused, c.corner_hits) << c.name;
    // Inside the corner circle and on the straight edges it always hits.
    EXPECT_TRUE(b.press(kLeft + 3, kTop + 3, 1)) << c.name;
    EXPECT_TRUE(b.press(kLeft + 110, kTop, 1)) << c.name;
    // A release in the cut-off corner ends the press without a click.
    EXPECT_TRUE(b.release(kRight, kBottom, 1)) << c.name;
    // The release point (580, 579) is itself a corner: cut off under rounding, so no click, but
    // inside the plain box, so one click. The repeated presses before it still add up to a single
    // click.
    EXPECT_EQ(clicks, c.corner_hits ? 1 : 0) << c.name;
  }
}

}  // namespace

// What a change of a button repaints: its box and outline while it stays
// where it is with its style (the face's shadow does not change), all it
// paints when it moves.
TEST_F(ButtonTest, AChangeInPlaceRepaintsTheBoxAndItsOutline) {
  Button b = make();
  // A copy taken before any change, so that later states are compared with the untouched button.
  const ButtonLook idle = b.look;
  EXPECT_TRUE(damage_between(idle, b.look).empty());
  ASSERT_TRUE(b.press(400, 560, 1));
  const WidgetDamage pressed = damage_between(idle, b.look);
  EXPECT_FALSE(pressed.whole);
  // The far edges are one more than 580 and 579, since the pixels on those edges belong to the
  // button too.
  EXPECT_EQ(pressed.parts, std::vector<Rect>{Rect::from_edges(360, 545, 581, 580)});
  b.look.text = "Another caption";
  EXPECT_FALSE(damage_between(idle, b.look).whole);
  // Only the position makes the difference here: the button was already pressed and renamed, and
  // that alone did not call for a whole repaint.
  b.frame().box.x += 5;
  EXPECT_TRUE(damage_between(idle, b.look).whole);
  // Built with the same box as the idle look, so visibility is the only change.
  Button hidden = make();
  hidden.frame().visible = false;
  EXPECT_TRUE(damage_between(idle, hidden.look).whole);
}

// Selecting, copying and pasting in a field, as the window drives them: keys
// with their modifiers, presses with their server times, drags, and the text
// a paste brought. Each row starts from a field holding `text` with the caret
// at its end and ends with the field's text and selection.
#include "widgets/entry_selection.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/themes.h"
#include "toolkit/draw_context.h"
#include "toolkit/keys.h"

namespace {

// The log-file field without a font: 8 pixels per byte from x = 118.
constexpr int kOrigin = 118;
// Half the height of the test field below its top edge, 495 + 34 / 2 = 512, so that every press
// lands inside the field.
constexpr int kMid = 512;
// The x of the middle of byte i, and of boundary i.
constexpr int byte_x(int i) { return kOrigin + 8 * i + 3; }
// Boundary i lies just before byte i: boundary_x(4) is 118 + 32 = 150, between "/tmp" and the
// slash after it. Rows that expect a plain caret mostly press here, because the nearest boundary
// is then beyond doubt.
constexpr int boundary_x(int i) { return kOrigin + 8 * i; }

enum class Do { Key, Press, Drag, Release, Paste };

// One step of a row. Only the fields marked with its kind are read by run(); the helpers below
// leave the others zero or empty.
struct Act {
  Do what;
  KeySym keysym = 0;       // Key
  unsigned state = 0;      // Key: the modifier bits
  int x = 0;               // Press, Drag
  unsigned long time = 0;  // Press
  std::string pasted;      // Paste: what the selection's owner sent
};

// These helpers fill Act by position, so the order of its fields must not change without them: x
// and the two fields before it are plain numbers, and some swaps would still compile.
Act key(KeySym keysym, unsigned state = 0) { return {Do::Key, keysym, state, 0, 0, {}}; }
Act press(int x, unsigned long time) { return {Do::Press, 0, 0, x, time, {}}; }
Act drag(int x) { return {Do::Drag, 0, 0, x, 0, {}}; }
Act release() { return {Do::Release, 0, 0, 0, 0, {}}; }
Act paste(std::string bytes) { return {Do::Paste, 0, 0, 0, 0, std::move(bytes)}; }

constexpr unsigned kCtrl = kControlMask;
constexpr unsigned kShift = kShiftMask;

// What the field did, besides its text: the shortcuts it left to the
// window, the selection a copy would take, how many presses each click
// counted.
struct Outcome {
  std::string text;
  int anchor = 0;
  int caret = 0;
  // In the order asked for. Select-all is left out, since the field carries it out itself and it
  // shows in anchor and caret.
  std::vector<EntryShortcut> asked;
  // Taken at the last Copy. Empty both when nothing was selected and when no copy was asked for;
  // only `asked` tells these apart.
  std::string copied;
};

// Applies the acts in order to one field, so that a later press can count as a second or third
// click, and reads text and selection only after the last act.
Outcome run(TextEntry& e, const std::vector<Act>& acts) {
  Outcome out;
  for (const Act& a : acts) {
    switch (a.what) {
      case Do::Key: {
        // The shortcut is tried first, and only a key it does not take goes on to handle_key().
        // Otherwise Ctrl+A could also type an "a" over the selection it had just made.
        const EntryShortcut s = take_entry_shortcut(e, a.keysym, a.state);
        // Read at once, because a later act in the same row may change the selection.
        if (s == EntryShortcut::Copy) out.copied = selected_text(e);
        if (s != EntryShortcut::Nothing && s != EntryShortcut::SelectAll) out.asked.push_back(s);
        if (s == EntryShortcut::Nothing) {
          // Keysyms of printable ASCII equal their character codes, so XK_a becomes "a". Keys such
          // as XK_Insert lie far above 0x7F and give an empty string. The modifiers are not passed
          // on.
          const char chars[2] = {static_cast<char>(a.keysym < 0x7F ? a.keysym : 0), 0};
          e.handle_key(a.keysym, chars);
        }
        break;
      }
      case Do::Press:
        press_entry(e, a.x, kMid, 1, a.time);
        break;
      case Do::Drag:
        // Motion counts only while a press has left the field selecting; the guard is the caller's
        // part.
        if (e.selecting) e.drag_to(a.x);
        break;
      case Do::Release:
        e.end_drag();
        break;
      case Do::Paste:
        e.insert_text(a.pasted);
        break;
    }
  }
  out.text = e.look.text;
  out.anchor = e.look.anchor;
  out.caret = e.look.caret;
  return out;
}

class EntrySelectionTest : public ::testing::Test {
 protected:
  // The look is shared by the whole process, so it goes back to its defaults before a test and,
  // through TearDown(), after it.
  void SetUp() override { rounded_look() = RoundedLook{}; }
  void TearDown() override { SetUp(); }
  DrawContext context;
};

// Anchor and caret are byte offsets, equal when nothing is selected. In the bound rows "abcd" with
// room for 6 takes only "ef" of the paste, while a selected "abcdef" is removed first and makes
// room for "012345". The row with presses apart on the screen expects caret 10 because
// kMultiClickSlop + 1 pixels reach past the middle of byte 9; another slop may need another
// expected caret.
TEST_F(EntrySelectionTest, KeysClicksAndPastesGiveTheTextAndSelection) {
  const std::string path = "/tmp/nc/typed.log";  // bytes 8..12: "typed"
  struct Case {
    const char* name;
    // Null keeps the field's defaults. Otherwise it runs before the text is set.
    void (*setup)(TextEntry&);
    std::string text;
    std::vector<Act> acts;
    std::string text_after;
    int anchor_after;
    int caret_after;
  } cases[] = {
      {"Ctrl+A selects all", nullptr, path, {key(XK_a, kCtrl)}, path, 0, 17},
      {"Ctrl+A with Shift or Caps Lock", nullptr, path, {key(XK_A, kCtrl | kShift)}, path, 0, 17},
      {"a plain a is typed", nullptr, "ab", {key(XK_a)}, "aba", 3, 3},
      {"typing over Ctrl+A replaces all", nullptr, path, {key(XK_a, kCtrl), key(XK_x)}, "x", 1, 1},
      {"a paste over Ctrl+A replaces all",
       nullptr,
       path,
       {key(XK_a, kCtrl), paste("/var/log/heat.log")},
       "/var/log/heat.log",
       17,
       17},
      {"a paste goes in at the caret",
       nullptr,
       path,
       {press(boundary_x(4), 1000), release(), paste("/x")},
       "/tmp/x/nc/typed.log",
       6,
       6},
      {"tabs, newlines and bytes past ASCII are dropped",
       nullptr,
       "",
       {paste("a\tb\n\xc3\xa9"
              "c\x7f")},
       "abc",
       3,
       3},
      {"a digits-only field keeps the digits",
       [](TextEntry& e) { e.digits_only = true; },
       "",
       {paste("12ab3 4")},
       "1234",
       4,
       4},
      {"the bound holds",
       [](TextEntry& e) { e.max_length = 6; },
       "abcd",
       {paste("efghij")},
       "abcdef",
       6,
       6},
      {"the bound holds over a selection",
       [](TextEntry& e) { e.max_length = 6; },
       "abcdef",
       {key(XK_a, kCtrl), paste("0123456789")},
       "012345",
       6,
       6},
      {"a field that is not editable takes no paste",
       [](TextEntry& e) { e.editable = false; },
       "abc",
       {paste("x")},
       "abc",
       3,
       3},
      {"a double click selects the word",
       nullptr,
       path,
       {press(byte_x(9), 1000), release(), press(byte_x(9), 1200), release()},
       path,
       8,
       13},
      {"a double click on slashes selects the run of them",
       nullptr,
       "a//b",
       {press(byte_x(1), 1000), press(byte_x(1), 1100)},
       "a//b",
       1,
       3},
      {"a double click past the end selects the last word",
       nullptr,
       path,
       {press(boundary_x(30), 1000), press(boundary_x(30), 1100)},
       path,
       14,
       17},
      {"a triple click selects all",
       nullptr,
       path,
       {press(byte_x(9), 1000), press(byte_x(9), 1200), press(byte_x(9), 1400)},
       path,
       0,
       17},
      {"a fourth press starts over",
       nullptr,
       path,
       {press(byte_x(9), 1000), press(byte_x(9), 1100), press(byte_x(9), 1200),
        press(boundary_x(9), 1300)},
       path,
       9,
       9},
      {"presses too far apart in time are two clicks",
       nullptr,
       path,
       {press(boundary_x(9), 1000), press(boundary_x(9), 1000 + kMultiClickMs + 1)},
       path,
       9,
       9},
      {"presses too far apart on the screen are two clicks",
       nullptr,
       path,
       {press(boundary_x(9), 1000), press(boundary_x(9) + kMultiClickSlop + 1, 1100)},
       path,
       10,
       10},
      {"a press stamped before the last one is a click of its own",
       nullptr,
       path,
       {press(boundary_x(9), 5000), press(boundary_x(9), 4900)},
       path,
       9,
       9},
      {"a drag selects from the press to the pointer",
       nullptr,
       path,
       {press(boundary_x(1), 1000), drag(boundary_x(4)), drag(boundary_x(7)), release()},
       path,
       1,
       7},
      {"a drag after a double click keeps the word",
       nullptr,
       path,
       {press(byte_x(9), 1000), press(byte_x(9), 1100), drag(boundary_x(2)), release()},
       path,
       8,
       13},
  };
  for (const Case& c : cases) {
    // A new field for each row, so no click count or selection carries over. Its left edge at 110
    // puts the text at kOrigin, 8 pixels further in.
    TextEntry e(widget_connection(context, 0), Rect{110, 495, 500, 34});
    if (c.setup) c.setup(e);
    e.set_text(c.text);
    // Set by hand, as no window is there to give the field the focus.
    e.look.focused = true;
    const Outcome out = run(e, c.acts);
    EXPECT_EQ(out.text, c.text_after) << c.name;
    EXPECT_EQ(out.anchor, c.anchor_after) << c.name;
    EXPECT_EQ(out.caret, c.caret_after) << c.name;
  }
}

// Copying and pasting are the window's: the field says which was asked for
// and what a copy takes.
TEST_F(EntrySelectionTest, CopyAndPasteKeysAreLeftToTheWindow) {
  struct Case {
    const char* name;
    std::vector<Act> acts;
    std::vector<EntryShortcut> asked;
    std::string copied;
  } cases[] = {
      {"Ctrl+V", {key(XK_v, kCtrl)}, {EntryShortcut::Paste}, ""},
      {"Shift+Insert", {key(XK_Insert, kShift)}, {EntryShortcut::Paste}, ""},
      {"Insert alone", {key(XK_Insert)}, {}, ""},
      {"Ctrl+Shift+Insert", {key(XK_Insert, kShift | kCtrl)}, {}, ""},
      {"Ctrl+C of a double-clicked word",
       {press(byte_x(9), 1000), press(byte_x(9), 1100), key(XK_c, kCtrl)},
       {EntryShortcut::Copy},
       "typed"},
      {"Ctrl+C without a selection", {key(XK_c, kCtrl)}, {EntryShortcut::Copy}, ""},
      {"Ctrl+X is not a shortcut", {key(XK_x, kCtrl)}, {}, ""},
  };
  for (const Case& c : cases) {
    TextEntry e(widget_connection(context, 0), Rect{110, 495, 500, 34});
    e.set_text("/tmp/nc/typed.log");
    e.look.focused = true;
    const Outcome out = run(e, c.acts);
    // Compares the whole list, so a key reported twice fails as well as one not reported.
    EXPECT_EQ(out.asked, c.asked) << c.name;
    EXPECT_EQ(out.copied, c.copied) << c.name;
  }
}

// A paste tells the owner of the field whether it changed anything.
TEST_F(EntrySelectionTest, APasteThatChangesNothingIsNoChange) {
  TextEntry e(widget_connection(context, 0), Rect{110, 495, 500, 34});
  e.digits_only = true;
  e.set_text("24");
  int changes = 0;
  // Hooked up after set_text(), so that only the pastes below can be counted.
  e.on_change = [&changes] { ++changes; };
  // The filter drops every byte, so nothing is left to insert and the callback must stay silent.
  EXPECT_FALSE(e.insert_text("abc\n"));
  EXPECT_EQ(changes, 0);
  // The "a" is dropped and the 7 goes in at the caret after "24", which makes one change for the
  // whole paste.
  EXPECT_TRUE(e.insert_text("a7"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e.look.text, "247");
}

}  // namespace

/*
 * Drives a text field directly through its methods and compares the resulting text, caret, anchor,
 * scroll offset and paint geometry with exact numbers. The entries come from the fixture's make(),
 * which also wires a change counter, so a test can tell edits from mere caret movement. Several
 * tests loop over a table and build a new entry for each row, so that no state carries over. A
 * missing font gives fixed byte widths, which makes the expected pixel positions easy to work out
 * by hand.
 */
#include "widgets/text_entry.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/themes.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_util.h"
#include "toolkit/draw_context.h"

namespace {

// The log-file field: 500 x 34 at (110, 495). The context has no styles, so
// there is no font: 8 pixels per byte. Without rounding the text starts at
// left + 8 and has 484 pixels of room.
constexpr int kLeft = 110;
constexpr int kTop = 495;
constexpr int kOrigin = kLeft + 8;
// The box is 500 wide with 8 off on either side. A text of 60 bytes (480) fits, one of 61 (488)
// does not.
constexpr int kRoom = 484;

class TextEntryTest : public ::testing::Test {
 protected:
  // The rounded look is shared by the whole process. It is reset before and after each test, so
  // that a theme applied in one cannot shift the padding or cut the corners in the next.
  void SetUp() override { rounded_look() = RoundedLook{}; }
  void TearDown() override { SetUp(); }

  // The callback captures the fixture and not the entry, so it stays valid when the entry is
  // returned by value. The entry must not outlive the fixture.
  TextEntry make() {
    TextEntry e(widget_connection(context, 0), Rect{kLeft, kTop, 500, 34});
    e.on_change = [this] { ++changes; };
    return e;
  }

  DrawContext context;
  int changes = 0;
};

// Caret and anchor both start at 11, the length of "Sample text", so nothing is selected. The
// right edge is 110 + 500 and the bottom 495 + 34.
TEST_F(TextEntryTest, ConstructionDefaultsAndColourSlots) {
  TextEntry e = make();
  EXPECT_EQ(e.frame().class_name, "GtkEntry");
  EXPECT_EQ(e.look.text, "Sample text");
  EXPECT_EQ(e.look.placeholder, "Type here...");
  EXPECT_EQ(e.look.caret, 11);
  EXPECT_EQ(e.look.anchor, 11);
  EXPECT_EQ(e.frame().box.right(), 610);
  EXPECT_EQ(e.frame().box.bottom(), 529);
  EXPECT_TRUE(e.editable);
  EXPECT_TRUE(e.look.caret_shown);
  EXPECT_FALSE(e.look.focused);
  EXPECT_EQ(e.look.background, (Rgb{255, 255, 255}));
  EXPECT_EQ(e.look.disabled_background, (Rgb{235, 235, 235}));
  EXPECT_EQ(e.look.focus_border, (Rgb{60, 120, 200}));
  EXPECT_EQ(e.look.selection, (Rgb{180, 205, 245}));
  EXPECT_EQ(e.look.placeholder_text, (Rgb{150, 150, 150}));
  EXPECT_EQ(e.look.disabled_text, (Rgb{140, 140, 140}));
  EXPECT_EQ(e.look.caret_colour, (Rgb{20, 20, 20}));

  context.theme = find_theme("dracula");
  ASSERT_NE(context.theme, nullptr);
  TextEntry t = make();
  EXPECT_EQ(t.look.background, (Rgb{0x28, 0x2a, 0x36}));
  EXPECT_EQ(t.look.disabled_background, (Rgb{0x34, 0x37, 0x46}));
  EXPECT_EQ(t.look.focus_border, (Rgb{0xbd, 0x93, 0xf9}));
  EXPECT_EQ(t.look.selection, (Rgb{0x44, 0x47, 0x5a}));
  EXPECT_EQ(t.look.placeholder_text, (Rgb{0x62, 0x72, 0xa4}));
  EXPECT_EQ(t.look.disabled_text, (Rgb{0x62, 0x72, 0xa4}));
  EXPECT_EQ(t.look.caret_colour, (Rgb{0xf8, 0xf8, 0xf2}));
}

// One call of handle_key: chars holds the bytes the key produced and may be empty or null,
// consumed is the expected return value. A sym of 0 lets one call deliver several bytes.
struct Key {
  KeySym sym;
  const char* chars;
  bool consumed;
};

// The selection lies between the smaller and the larger of caret and anchor, in either order. With
// caret 4 and anchor 1 in "abcdef", BackSpace removes bytes 1 to 3 and leaves "aef" with both at
// 1.
TEST_F(TextEntryTest, KeySequences) {
  struct Case {
    const char* name;
    void (*setup)(TextEntry&);
    // max_length limits the whole text: at limit 3, "ab" has room for one more byte, so "xyz"
    // typed at 1 inserts only the "x" and gives "axb".
    std::string text;
    int caret;
    int anchor;
    std::vector<Key> keys;
    // A key whose bytes are all rejected still erases the selection: with digits_only, "12345"
    // with caret 1 and anchor 3 loses "23" to an "a" and becomes "145".
    std::string text_after;
    int caret_after;
    int anchor_after;
    // Counts on_change calls, not differences in the text. The row "max_length reached" expects 1
    // although "abc" stays as it was, while BackSpace at the start is consumed and expects 0.
    int changes;
  } cases[] = {
      {"typing", nullptr, "", 0, 0, {{XK_a, "a", true}, {XK_b, "b", true}}, "ab", 2, 2, 2},
      {"one key with several bytes", nullptr, "ad", 1, 1, {{0, "bc", true}}, "abcd", 3, 3, 1},
      {"unprintable bytes after the first are skipped",
       nullptr,
       "",
       0,
       0,
       {{0,
         "a\x01\x7f"
         "b",
         true}},
       "ab",
       2,
       2,
       1},
      {"BackSpace at the start",
       nullptr,
       "abc",
       0,
       0,
       {{XK_BackSpace, "\b", true}},
       "abc",
       0,
       0,
       0},
      {"Delete at the end", nullptr, "abc", 3, 3, {{XK_Delete, "\x7f", true}}, "abc", 3, 3, 0},
      {"BackSpace", nullptr, "abc", 2, 2, {{XK_BackSpace, "\b", true}}, "ac", 1, 1, 1},
      {"Delete", nullptr, "abc", 1, 1, {{XK_Delete, "", true}}, "ac", 1, 1, 1},
      {"BackSpace erases a selection",
       nullptr,
       "abcdef",
       4,
       1,
       {{XK_BackSpace, "\b", true}},
       "aef",
       1,
       1,
       1},
      {"Delete erases a reversed selection",
       nullptr,
       "abcdef",
       1,
       4,
       {{XK_Delete, "", true}},
       "aef",
       1,
       1,
       1},
      {"typing replaces a selection",
       nullptr,
       "abcdef",
       4,
       1,
       {{XK_X, "X", true}},
       "aXef",
       2,
       2,
       1},
      {"max_length reached",
       [](TextEntry& e) { e.max_length = 3; },
       "abc",
       3,
       3,
       {{XK_d, "d", true}},
       "abc",
       3,
       3,
       1},
      {"max_length cuts a multi-byte key",
       [](TextEntry& e) { e.max_length = 3; },
       "ab",
       1,
       1,
       {{0, "xyz", true}},
       "axb",
       2,
       2,
       1},
      {"digits only over a selection",
       [](TextEntry& e) { e.digits_only = true; },
       "12345",
       1,
       3,
       {{XK_a, "a", true}},
       "145",
       1,
       1,
       1},
      {"digits only filters bytes",
       [](TextEntry& e) { e.digits_only = true; },
       "",
       0,
       0,
       {{0, "a1b2", true}},
       "12",
       2,
       2,
       1},
      {"upper case",
       [](TextEntry& e) { e.case_mode = 1; },
       "",
       0,
       0,
       {{0, "aBz!", true}},
       "ABZ!",
       4,
       4,
       1},
      {"lower case",
       [](TextEntry& e) { e.case_mode = 2; },
       "",
       0,
       0,
       {{0, "AbZ!", true}},
       "abz!",
       4,
       4,
       1},
      {"other case modes type as is",
       [](TextEntry& e) { e.case_mode = 3; },
       "",
       0,
       0,
       {{0, "aB", true}},
       "aB",
       2,
       2,
       1},
      {"Left collapses a selection to its start",
       nullptr,
       "abcdef",
       4,
       1,
       {{XK_Left, "", true}},
       "abcdef",
       1,
       1,
       0},
      {"Right collapses a selection to its end",
       nullptr,
       "abcdef",
       1,
       4,
       {{XK_Right, "", true}},
       "abcdef",
       4,
       4,
       0},
      {"Left and Right step",
       nullptr,
       "abc",
       1,
       1,
       {{XK_Left, "", true}, {XK_Left, "", true}, {XK_Right, "", true}},
       "abc",
       1,
       1,
       0},
      {"Right stops at the end", nullptr, "abc", 3, 3, {{XK_Right, "", true}}, "abc", 3, 3, 0},
      {"Home and End", nullptr, "abc", 1, 2, {{XK_Home, "", true}}, "abc", 0, 0, 0},
      {"End", nullptr, "abc", 1, 0, {{XK_End, "", true}}, "abc", 3, 3, 0},
      {"not editable: movement and Return work, edits do not",
       [](TextEntry& e) { e.editable = false; },
       "abc",
       1,
       1,
       {{XK_End, "", true},
        {XK_Left, "", true},
        {XK_Home, "", true},
        {XK_Right, "", true},
        {XK_Return, "\r", true},
        {XK_BackSpace, "\b", false},
        {XK_Delete, "", false},
        {XK_a, "a", false}},
       "abc",
       1,
       1,
       0},
      {"Return and keypad Enter",
       nullptr,
       "abc",
       1,
       1,
       {{XK_Return, "\r", true}, {XK_KP_Enter, "\r", true}},
       "abc",
       1,
       1,
       0},
      {"Tab, function keys and bare keys fall through",
       nullptr,
       "abcdef",
       4,
       1,
       {{XK_Tab, "\t", false}, {XK_F1, "", false}, {XK_Up, nullptr, false}, {XK_a, "", false}},
       "abcdef",
       4,
       1,
       0},
      {"unfocused",
       [](TextEntry& e) { e.look.focused = false; },
       "abc",
       1,
       1,
       {{XK_a, "a", false}, {XK_Return, "\r", false}, {XK_Home, "", false}},
       "abc",
       1,
       1,
       0},
      {"disabled",
       [](TextEntry& e) { e.frame().enabled = false; },
       "abc",
       1,
       1,
       {{XK_a, "a", false}, {XK_BackSpace, "\b", false}},
       "abc",
       1,
       1,
       0},
      {"caret moved past the end by the owner",
       nullptr,
       "abc",
       10,
       10,
       {{XK_BackSpace, "\b", true}},
       "ab",
       2,
       2,
       1},
  };
  for (const Case& c : cases) {
    TextEntry e = make();
    e.look.focused = true;
    // Runs after focus is given, so that the unfocused row can take it away again. The fields
    // below are written without set_text, so a row can start with caret 10 in "abc".
    if (c.setup) c.setup(e);
    e.look.text = c.text;
    e.look.caret = c.caret;
    e.look.anchor = c.anchor;
    changes = 0;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(e.handle_key(c.keys[i].sym, c.keys[i].chars), c.keys[i].consumed)
          << c.name << " key " << i;
    }
    EXPECT_EQ(e.look.text, c.text_after) << c.name;
    EXPECT_EQ(e.look.caret, c.caret_after) << c.name;
    EXPECT_EQ(e.look.anchor, c.anchor_after) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
  }
}

// Return and keypad Enter call on_activate once each, hence 2, and leave the change counter alone.
// Tab is not consumed and activates nothing.
TEST_F(TextEntryTest, ReturnCallsOnActivateWithoutOnChange) {
  TextEntry e = make();
  e.look.focused = true;
  int activations = 0;
  e.on_activate = [&activations] { ++activations; };
  EXPECT_TRUE(e.handle_key(XK_Return, "\r"));
  EXPECT_TRUE(e.handle_key(XK_KP_Enter, "\r"));
  EXPECT_FALSE(e.handle_key(XK_Tab, "\t"));
  EXPECT_EQ(activations, 2);
  EXPECT_EQ(changes, 0);
}

TEST_F(TextEntryTest, KeysShowTheCaret) {
  TextEntry e = make();
  e.look.focused = true;
  e.look.caret_shown = false;
  EXPECT_FALSE(e.handle_key(XK_F1, ""));  // not consumed, yet the caret is shown again
  EXPECT_TRUE(e.look.caret_shown);
}

// set_text applies the digit, case and length rules of typing but keeps control bytes. It leaves
// caret and anchor at the end of the text and does not call on_change.
TEST_F(TextEntryTest, SetTextFiltersCutsAndScrolls) {
  struct Case {
    const char* name;
    void (*setup)(TextEntry&);
    std::string in;
    std::string text;
    int scroll_x;
  } cases[] = {
      {"plain", nullptr, "hello", "hello", 0},
      {"control bytes stay", nullptr, "a\tb\n", "a\tb\n", 0},
      {"digits only", [](TextEntry& e) { e.digits_only = true; }, "a1b2c3 ", "123", 0},
      {"upper case", [](TextEntry& e) { e.case_mode = 1; }, "Log-1.txt", "LOG-1.TXT", 0},
      {"lower case", [](TextEntry& e) { e.case_mode = 2; }, "Log-1.TXT", "log-1.txt", 0},
      {"longer than max_length", [](TextEntry& e) { e.max_length = 5; }, "abcdefgh", "abcde", 0},
      {"max_length applies after filtering",
       [](TextEntry& e) {
         // Filtering "a1b2c3" gives "123", and the limit cuts that to "12". Cutting first would
         // keep "a1" and end with "1".
         e.max_length = 2;
         e.digits_only = true;
       },
       "a1b2c3", "12", 0},
      // 100 bytes are 800 px: the caret at the end sits on the right edge.
      {"long text scrolls to the caret", nullptr, std::string(100, 'x'), std::string(100, 'x'),
       800 - kRoom},
      {"a text that just fits does not scroll", nullptr, std::string(60, 'x'), std::string(60, 'x'),
       0},
      {"one byte more scrolls by its width minus the slack", nullptr, std::string(61, 'x'),
       std::string(61, 'x'), 4},
  };
  for (const Case& c : cases) {
    TextEntry e = make();
    if (c.setup) c.setup(e);
    // A stale offset that set_text has to discard. Only bringing the caret back into view from
    // here would stop at 800 for the 100-byte text, where 316 is expected.
    e.look.scroll_x = 999;
    e.set_text(c.in);
    EXPECT_EQ(e.look.text, c.text) << c.name;
    EXPECT_EQ(e.look.caret, static_cast<int>(c.text.size())) << c.name;
    EXPECT_EQ(e.look.anchor, e.look.caret) << c.name;
    EXPECT_EQ(e.look.scroll_x, c.scroll_x) << c.name;
  }
  EXPECT_EQ(changes, 0);
}

// The offset moves only as far as needed: a caret off the right side lands on the right edge of
// the room, one off the left side on the left edge.
TEST_F(TextEntryTest, ScrollingFollowsTheCaret) {
  TextEntry e = make();
  e.look.focused = true;
  e.set_text(std::string(100, 'x'));
  ASSERT_EQ(e.look.scroll_x, 316);
  EXPECT_TRUE(e.handle_key(XK_Home, ""));
  EXPECT_EQ(e.look.scroll_x, 0);
  // The 61st step puts the caret at 488 pixels, 4 beyond the room. Up to step 60, at 480 pixels,
  // the offset can stay 0.
  for (int i = 0; i < 61; ++i) e.handle_key(XK_Right, "");
  EXPECT_EQ(e.look.scroll_x, 61 * 8 - kRoom);
  EXPECT_TRUE(e.handle_key(XK_End, ""));
  EXPECT_EQ(e.look.scroll_x, 316);
  // The caret ends at 97 * 8 = 776 pixels, 460 from the left edge at offset 316. The offset is
  // kept even though the shorter text would need only 292.
  for (int i = 0; i < 3; ++i) e.handle_key(XK_BackSpace, "\b");
  EXPECT_EQ(e.look.scroll_x, 316);  // the caret moved left but is still in view
  // Writing the fields scrolls nothing, so scroll_to_caret is called explicitly. Byte 10 lies at
  // 80 pixels, left of the offset 316, and the view goes back to exactly 80.
  e.look.caret = e.look.anchor = 10;
  e.scroll_to_caret();
  EXPECT_EQ(e.look.scroll_x, 80);
}

// A click picks the nearest boundary between bytes, and an x beyond either end of the text gives 0
// or 4. The box includes its right and bottom edges: 610 is inside, 611 is not.
TEST_F(TextEntryTest, ClicksPlaceTheCaret) {
  struct Case {
    const char* name;
    void (*setup)(TextEntry&);
    int x;
    int y;
    int button;
    bool consumed;
    int caret;
    int anchor;
  } cases[] = {
      {"on the origin", nullptr, kOrigin, 510, 1, true, 0, 0},
      // Halfway between boundaries 0 and 1 (4 px each side): the lower index.
      {"tie keeps the lower index", nullptr, kOrigin + 4, 510, 1, true, 0, 0},
      {"past the tie", nullptr, kOrigin + 5, 510, 1, true, 1, 1},
      {"tie between 1 and 2", nullptr, kOrigin + 12, 510, 1, true, 1, 1},
      {"left of the text", nullptr, kLeft, 510, 1, true, 0, 0},
      {"right of the text", nullptr, 600, 510, 1, true, 4, 4},
      {"right and bottom edges are inside", nullptr, 610, 529, 1, true, 4, 4},
      {"select all", [](TextEntry& e) { e.select_all_on_click = true; }, kOrigin + 9, 510, 1, true,
       4, 0},
      {"button 3", nullptr, kOrigin + 9, 510, 3, false, 2, 2},
      {"outside", nullptr, 611, 510, 1, false, 2, 2},
      {"disabled", [](TextEntry& e) { e.frame().enabled = false; }, kOrigin + 9, 510, 1, false, 2,
       2},
      {"invisible", [](TextEntry& e) { e.frame().visible = false; }, kOrigin + 9, 510, 1, false, 2,
       2},
  };
  for (const Case& c : cases) {
    TextEntry e = make();
    e.look.text = "abcd";
    // The rejected clicks inside the box are at kOrigin + 9, nearest to boundary 1. Starting at 2
    // makes a wrongly moved caret visible.
    e.look.caret = e.look.anchor = 2;
    e.look.caret_shown = false;
    if (c.setup) c.setup(e);
    EXPECT_EQ(e.handle_click(c.x, c.y, c.button), c.consumed) << c.name;
    EXPECT_EQ(e.look.caret, c.caret) << c.name;
    EXPECT_EQ(e.look.anchor, c.anchor) << c.name;
    // An accepted click gives focus, starts a selection and shows the caret, while a rejected one
    // leaves all three false, so one expected value serves for each.
    EXPECT_EQ(e.look.focused, c.consumed) << c.name;
    EXPECT_EQ(e.selecting, c.consumed) << c.name;
    EXPECT_EQ(e.look.caret_shown, c.consumed) << c.name;
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(TextEntryTest, DragSelectsFromTheClick) {
  TextEntry e = make();
  e.set_text(std::string(100, 'x'));  // scrolled by 316
  // The scroll offset counts: 316 + 32 = 348 pixels lies exactly between boundaries 43 (344) and
  // 44 (352). The tie takes the lower one, as the integer division below does.
  ASSERT_TRUE(e.handle_click(kOrigin + 4 * 8, 510, 1));
  EXPECT_EQ(e.look.caret, (316 + 32) / 8);
  const int start = e.look.caret;
  e.drag_to(kOrigin + kRoom);
  EXPECT_EQ(e.look.anchor, start);
  EXPECT_EQ(e.look.caret, 100);
  e.drag_to(kLeft - 1000);  // far left: caret at 0, scrolled back to it
  EXPECT_EQ(e.look.caret, 0);
  EXPECT_EQ(e.look.scroll_x, 0);
  EXPECT_EQ(e.look.anchor, start);
  EXPECT_TRUE(e.selecting);
  e.end_drag();
  EXPECT_FALSE(e.selecting);
}

// Alignment shares out the spare room: "abcd" leaves 484 - 32 = 452 pixels, so centring starts it
// 226 after kOrigin and right alignment 452 after it. A text wider than the room falls back to the
// left.
TEST_F(TextEntryTest, AlignmentCentresOrRightAlignsShortText) {
  struct Case {
    const char* name;
    int alignment;
    std::string text;
    int origin;
  } cases[] = {
      {"left", 0, "abcd", kOrigin},
      {"centred", 1, "abcd", kOrigin + (kRoom - 32) / 2},
      {"centred, odd slack halves down", 1, "abc", kOrigin + (kRoom - 24) / 2},
      {"right", 2, "abcd", kOrigin + kRoom - 32},
      {"any other positive value is right", 7, "abcd", kOrigin + kRoom - 32},
      {"negative is left", -1, "abcd", kOrigin},
      {"empty text stays left", 1, "", kOrigin},
      {"four pixels of slack", 1, std::string(60, 'x'), kOrigin + 2},
      {"wider than the box is left-aligned", 1, std::string(61, 'x'), kOrigin},
  };
  for (const Case& c : cases) {
    TextEntry e = make();
    e.look.alignment = c.alignment;
    e.look.text = c.text;
    EXPECT_EQ(e.text_origin_x(), c.origin) << c.name;
  }
  // Centred and too wide: left-aligned, and the caret at the end scrolls.
  TextEntry e = make();
  e.look.alignment = 1;
  e.set_text(std::string(70, 'x'));
  // The origin leaves out the scroll offset, here 560 - 484 = 76. nearest_boundary adds it, so the
  // right edge of the room maps to 76 + 484 = 560 pixels, which is boundary 70.
  EXPECT_EQ(e.text_origin_x(), kOrigin);
  EXPECT_EQ(e.look.scroll_x, 70 * 8 - kRoom);
  EXPECT_EQ(e.nearest_boundary(kOrigin + kRoom), 70);
}

// The selection starts at the smaller of caret and anchor: bytes 1 to 3 begin 8 pixels in and
// cover 24. It is 34 - 4 - 4 = 26 high. A caret at 9 is placed at the end of the text, 6 * 8 = 48.
TEST_F(TextEntryTest, PaintLayoutPlacesSelectionCaretAndText) {
  struct Case {
    const char* name;
    bool focused;
    bool selection_needs_focus;
    int caret;
    int anchor;
    std::optional<Rect> selection;
    int caret_x;
  } cases[] = {
      // Bytes 1 .. 4 of "abcdef", rows top + 4 .. bottom - 4.
      {"selection", true, false, 4, 1, Rect{kOrigin + 8, kTop + 4, 24, 26}, kOrigin + 32},
      {"reversed selection", true, false, 1, 4, Rect{kOrigin + 8, kTop + 4, 24, 26}, kOrigin + 8},
      {"unfocused selection shown", false, false, 4, 1, Rect{kOrigin + 8, kTop + 4, 24, 26},
       kOrigin + 32},
      {"unfocused selection hidden", false, true, 4, 1, std::nullopt, kOrigin + 32},
      {"no selection", true, false, 2, 2, std::nullopt, kOrigin + 16},
      {"caret past the end", true, false, 9, 9, std::nullopt, kOrigin + 48},
  };
  for (const Case& c : cases) {
    TextEntry e = make();
    e.look.text = "abcdef";
    e.look.focused = c.focused;
    e.look.selection_needs_focus = c.selection_needs_focus;
    e.look.caret = c.caret;
    e.look.anchor = c.anchor;
    const TextEntry::PaintLayout layout = e.paint_layout(FontHandle{});
    EXPECT_EQ(layout.selection, c.selection) << c.name;
    EXPECT_EQ(layout.caret_x, c.caret_x) << c.name;
    EXPECT_EQ(layout.origin, kOrigin) << c.name;
    EXPECT_EQ(layout.baseline, kTop + 17) << c.name << ": mid-box without a font";
    // There is one entry per boundary, so six bytes give seven. The ASSERT guards the index 6 used
    // next.
    ASSERT_EQ(layout.prefix.size(), 7u) << c.name;
    EXPECT_EQ(layout.prefix[6], 48) << c.name;
  }
}

TEST_F(TextEntryTest, PaintLayoutScrollsAndDropsGlyphsOutsideTheTextArea) {
  TextEntry e = make();
  e.set_text(std::string(100, 'x'));  // scrolled by 316 to show the caret at the end
  EXPECT_EQ(e.paint_layout(FontHandle{}).caret_x, kOrigin + 800 - 316);
  // A byte is drawn when it ends past left + 3 and starts before right - 3.
  struct Case {
    int scroll_x;
    int byte;
    bool shown;
  } cases[] = {
      {12, 0, true},   // ends at left + 4
      {13, 0, false},  // ends at left + 3
      {8, 62, true},   // starts at right - 4
      {7, 62, false},  // starts at right - 3
      {316, 99, true},
  };
  for (const Case& c : cases) {
    // Written directly, so glyph_shown is tested at offsets that set_text would not choose. Byte
    // 62 starts at 118 + 496 - 8 = 606 and is drawn, as the limit is 607; at offset 7 it starts on
    // 607 and is dropped.
    e.look.scroll_x = c.scroll_x;
    EXPECT_EQ(e.glyph_shown(e.paint_layout(FontHandle{}), c.byte), c.shown)
        << "byte " << c.byte << " scrolled by " << c.scroll_x;
  }
}

// Counts out of range are clamped: -1 measures like 0, and 10 like the whole text, 3 * 8 = 24.
TEST_F(TextEntryTest, PrefixWidthClampsToTheText) {
  TextEntry e = make();
  e.look.text = "abc";
  EXPECT_EQ(e.prefix_width(-1), 0);
  EXPECT_EQ(e.prefix_width(0), 0);
  EXPECT_EQ(e.prefix_width(2), 16);
  EXPECT_EQ(e.prefix_width(10), 24);
}

TEST_F(TextEntryTest, RoundingWidensThePaddingAndCutsCorners) {
  ScopedEnv unset("SLATEKIT_ROUNDED", std::nullopt);
  apply_theme_style(find_theme("github-dark"));
  ASSERT_TRUE(rounding_active());
  TextEntry e = make();
  e.look.text = "abcd";
  e.look.caret = e.look.anchor = 2;
  EXPECT_EQ(e.text_origin_x(), kLeft + 14);  // lround(16 * 0.9)
  // corner_radius(500, 34, 0) is 17: the very corner is cut off.
  EXPECT_FALSE(e.handle_click(kLeft, kTop, 1));
  EXPECT_FALSE(e.look.focused);
  EXPECT_EQ(e.look.caret, 2);
  // Halfway along the top edge lies clear of both corner arcs, so the y that failed at the corner
  // is accepted here.
  EXPECT_TRUE(e.handle_click(kLeft + 250, kTop, 1));

  // Takes effect without applying another theme: the padding returns to 8 and the corner belongs
  // to the box again. This object is destroyed before the first one, so the two changes to the
  // variable stay nested.
  ScopedEnv off("SLATEKIT_ROUNDED", "0");
  TextEntry plain = make();
  EXPECT_EQ(plain.text_origin_x(), kOrigin);
  EXPECT_TRUE(plain.handle_click(kLeft, kTop, 1));
}

}  // namespace

// What paint can touch past the box: a selection of a scrolled text runs
// out of it on either side (it is not cut to the box), a placeholder as far
// as it is long; the glyphs drawn stay within a glyph of the text area.
TEST_F(TextEntryTest, InkBoundsHoldTheSelectionAndPlaceholderPastTheBox) {
  TextEntry e = make();
  e.look.focused = true;
  e.set_text(std::string(100, 'x'));  // scrolled by 316
  EXPECT_TRUE(e.ink_bounds(FontHandle{}).empty()) << "no selection, no font: nothing else";
  // Moving only the anchor leaves the offset at 316, so the selection runs from -198 to 602 and
  // starts well left of the box at 110.
  e.look.anchor = 0;  // all 100 bytes selected, 800 pixels from 316 left of the origin
  EXPECT_EQ(e.ink_bounds(FontHandle{}), (Rect{kOrigin - 316, kTop + 4, 800, 26}));

  const FontHandle font = fake_font<8>(11, 2);
  // Drops the selection, so that only glyphs count. They are 8 pixels wide, and the outermost ones
  // may stick out by less than that past the limits at 113 and 607.
  e.look.anchor = e.look.caret;
  const Rect glyphs = e.ink_bounds(font);
  EXPECT_GE(glyphs.x, kLeft + 3 - 8);
  EXPECT_LE(glyphs.right(), kLeft + 500 - 3 + 8);

  // With the text empty the placeholder counts instead, and the scroll offset is back at 0. It
  // then runs from 118 to 758.
  e.set_text("");
  e.look.placeholder = std::string(80, 'p');  // 640 pixels from the origin, past the right edge
  const Rect placeholder = e.ink_bounds(font);
  EXPECT_EQ(placeholder.x, kOrigin);
  EXPECT_EQ(placeholder.right(), kOrigin + 640);
}

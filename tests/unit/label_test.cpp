/*
 * Checks how a label turns its text into placed lines, first through free functions and then
 * through the widget. Text has its "&" markers stripped, is broken into lines that fit a room, and
 * the lines are placed in a box; Label::layout runs these steps and its result goes on to
 * highlight. Without a font a byte counts as 8 pixels, so the expected positions can be worked out
 * by hand. Rounding is shared state that changes the margins, so the widget tests reset it before
 * and after they run.
 */
#include "widgets/label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/themes.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_util.h"
#include "toolkit/draw_context.h"

namespace {

// Measures bytes, not characters, at the same 8 pixels the label uses without a font, so the table
// cases and the widget cases share one arithmetic.
int eight_per_byte(std::string_view s) { return 8 * static_cast<int>(s.size()); }

// A box given by its edges, the way the placement cases read.
LabelBox label_box(int left, int top, int right, int bottom, int line_height, int pad, int reserve,
                   double h_align, double v_align) {
  // The width is right - left, so edges 20 and 940 give the 920 used in the sums below.
  const Rect box = Rect::from_edges(left, top, right, bottom);
  return LabelBox{box, line_height, pad, reserve, h_align, v_align};
}

// Markers are read from left to right: a pair gives one "&" and a single one vanishes, even at the
// end of the text. In "&&&" the first two make "&" and the third is dropped; in "&&&x" the third
// only marks the x, leaving "&x".
TEST(LabelMnemonics, MarkersAreRemovedOrCollapsed) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Save && &Quit", "Save & Quit"},
      {"&File", "File"},
      {"End&", "End"},
      {"&", ""},
      {"&&", "&"},
      {"&&&", "&"},
      {"&&&x", "&x"},
      {"a&&&&b", "a&&b"},
      {"no markers", "no markers"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_mnemonics(c.in), c.out) << c.in;
}

// A word joins the current line if line, blank and word together are no wider than the room. "aa
// bb" is 5 bytes or 40 pixels and fits a room of 40, while adding " cc" makes 64 and starts a new
// line. A word wider than the room gets a line of its own. An empty current line is replaced by
// the next word, which is how a leading blank gets lost.
TEST(LabelLines, LayoutTable) {
  struct Case {
    const char* name;
    const char* text;
    bool mnemonics;
    bool wrap;
    int room;
    std::vector<std::string> lines;
  } cases[] = {
      {"no wrap keeps one line however long",
       "one two three four five six",
       true,
       false,
       8,
       {"one two three four five six"}},
      {"no wrap keeps a line feed as a byte", "a\nb", true, false, 100, {"a\nb"}},
      {"mnemonics off leaves markers", "Save && &Quit", false, false, 100, {"Save && &Quit"}},
      {"mnemonics processed before wrapping", "S&ave &&x", true, true, 1000, {"Save &x"}},
      {"empty word kept when everything fits", "a  b", true, true, 100, {"a  b"}},
      // "a " does not fit in 8 px: "a" ends, the empty word starts a line and
      // "b" replaces it because an empty current line takes the next word.
      {"empty word swallowed at a break", "a  b", true, true, 8, {"a", "b"}},
      {"greedy fill", "aa bb cc dd", true, true, 40, {"aa bb", "cc dd"}},
      {"candidate exactly the room joins", "aa bb", true, true, 40, {"aa bb"}},
      {"one pixel short breaks", "aa bb", true, true, 39, {"aa", "bb"}},
      {"long word is not broken", "abcdefghij x", true, true, 24, {"abcdefghij", "x"}},
      {"empty text gives one empty line", "", true, true, 100, {""}},
      {"trailing blank kept when it fits", "a ", true, true, 100, {"a "}},
      {"leading blank lost", " a", true, true, 100, {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_lines(c.text, c.mnemonics, c.wrap, c.room, eight_per_byte), c.lines) << c.name;
  }
}

// The first top is the box top plus v_align times the spare height, cut toward zero: 5.5 becomes 5
// and -2.5 becomes -2. Further lines follow one line height apart, and a line that would end below
// the box is left out, though one that starts above it is kept. The x is left + pad plus h_align
// times (width - reserve - text width), with a negative remainder counting as 0. For right
// alignment that is 22 + (920 - 4 - 80) = 858.
TEST(LabelPlacement, BlockAndLinePositions) {
  struct Case {
    const char* name;
    LabelBox box;
    std::vector<std::string> lines;
    std::vector<int> tops;
    std::vector<int> xs;
  } cases[] = {
      // 920 x 26 at (20, 12), font height 13: L = 15, y0 = top + 5.
      {"default label", label_box(20, 12, 940, 38, 15, 2, 4, 0.0, 0.5), {"heatlog"}, {17}, {22}},
      // Three lines of 15 in a box 40 high: y0 = top - 2, the third ends at top + 43.
      {"third line does not fit",
       label_box(0, 100, 200, 140, 15, 2, 4, 0.0, 0.5),
       {"a", "b", "c"},
       {98, 113},
       {2, 2}},
      {"top aligned",
       label_box(0, 100, 200, 140, 15, 2, 4, 0.0, 0.0),
       {"a", "b"},
       {100, 115},
       {2, 2}},
      {"bottom aligned", label_box(0, 100, 200, 140, 15, 2, 4, 0.0, 1.0), {"a"}, {125}, {2}},
      // (920 - 4 - 80) / 2 = 418 past left + pad.
      {"centred", label_box(20, 0, 940, 26, 15, 2, 4, 0.5, 0.5), {"0123456789"}, {5}, {440}},
      {"right aligned", label_box(20, 0, 940, 26, 15, 2, 4, 1.0, 0.5), {"0123456789"}, {5}, {858}},
      {"wider than the box starts at left + pad",
       label_box(20, 0, 60, 26, 15, 2, 4, 0.5, 0.5),
       {"0123456789"},
       {5},
       {22}},
      {"rounded margins",
       label_box(20, 0, 940, 26, 15, 14, 28, 0.5, 0.5),
       {"0123456789"},
       {5},
       {440}},
      {"box lower than a line draws nothing",
       label_box(0, 0, 100, 10, 15, 2, 4, 0.0, 0.5),
       {"a"},
       {},
       {}},
  };
  for (const Case& c : cases) {
    const std::vector<PlacedLine> placed = place_label_lines(c.lines, c.box, eight_per_byte);
    // The loop indexes tops and xs by placed line, so a different count must stop the test here.
    // Comparing with lines[i] works because lines are dropped from the end.
    ASSERT_EQ(placed.size(), c.tops.size()) << c.name;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].top, c.tops[i]) << c.name << " line " << i;
      EXPECT_EQ(placed[i].x, c.xs[i]) << c.name << " line " << i;
      EXPECT_EQ(placed[i].text, c.lines[i]) << c.name;
    }
  }
}

class LabelTest : public ::testing::Test {
 protected:
  // rounded_look() gives access to shared state, so assigning a fresh value undoes what a theme
  // applied. Running it after the test as well keeps a rounded look from leaking into whatever
  // runs next in the same process.
  void SetUp() override { rounded_look() = RoundedLook{}; }
  void TearDown() override { SetUp(); }

  DrawContext context;  // no styles: the blank style, no font
  Style blank;
};

TEST_F(LabelTest, ConstructionDefaults) {
  Label label(widget_connection(context, 0), Rect{20, 12, 920, 26});
  EXPECT_EQ(label.frame().box.x, 20);
  EXPECT_EQ(label.frame().box.y, 12);
  EXPECT_EQ(label.frame().box.right(), 940);
  EXPECT_EQ(label.frame().box.bottom(), 38);
  EXPECT_EQ(label.frame().class_name, "GtkLabel");
  EXPECT_EQ(label.look.text, "Label");
  EXPECT_TRUE(label.look.mnemonics);
  EXPECT_FALSE(label.look.wrap);
  EXPECT_EQ(label.look.selection_start, -1);
  EXPECT_EQ(label.look.disabled_text_colour, (Rgb{140, 140, 140}));
  EXPECT_EQ(label.look.highlight_colour, (Rgb{160, 190, 230}));

  // The theme goes into the context before the second label is built, since its colours are
  // checked straight after construction. Only the disabled text colour differs from the defaults;
  // the highlight colour stays the built-in one.
  context.theme = find_theme("nord");
  ASSERT_NE(context.theme, nullptr);
  Label themed(widget_connection(context, 0), Rect{0, 0, 10, 10});
  EXPECT_EQ(themed.look.disabled_text_colour, (Rgb{0xd8, 0xde, 0xe9}));
  EXPECT_EQ(themed.look.highlight_colour, (Rgb{160, 190, 230}));
}

TEST_F(LabelTest, LayoutWithoutFontUsesLineHeight14AndEightPixelsPerByte) {
  Label label(widget_connection(context, 0), Rect{20, 12, 920, 26});
  label.look.text = "Save && &Quit";
  const Label::Layout layout = label.layout(blank);
  EXPECT_EQ(layout.line_height, 14);
  ASSERT_EQ(layout.drawn.size(), 1u);
  EXPECT_EQ(layout.drawn[0].text, "Save & Quit");
  EXPECT_EQ(layout.drawn[0].top, 12 + 6);  // (26 - 14) / 2
  EXPECT_EQ(layout.drawn[0].x, 22);
  // Width is taken after the markers are gone: "Save & Quit" is 11 bytes of 8 pixels.
  EXPECT_EQ(layout.drawn[0].width, 88);
}

TEST_F(LabelTest, WrapRoomKeepsFourPixelsOfMarginWithoutRounding) {
  // Box 44 wide: room 40 holds "aa bb" (40 px) but not one pixel less.
  Label label(widget_connection(context, 0), Rect{0, 0, 44, 100});
  label.look.wrap = true;
  label.look.text = "aa bb cc";
  Label::Layout layout = label.layout(blank);
  EXPECT_EQ(layout.line_count, 2);
  // Width 43 leaves a room of 39, so "aa bb" no longer joins and the three words stand alone.
  // Layout has to be called again, as the earlier result does not follow the frame.
  label.frame().box.width = 43;
  layout = label.layout(blank);
  EXPECT_EQ(layout.line_count, 3);
}

// The span starts at the line's x plus the width of the bytes before the start. For "a&bc" with 1
// to 3 it covers "&b", so x is 2 + 8 and the width 16, although the drawn text is "abc". An end
// past the text is clamped, a start equal to the length still gives an empty span, and a text laid
// out on two lines gives none.
TEST_F(LabelTest, HighlightMeasuresTheStoredText) {
  struct Case {
    const char* name;
    const char* text;
    bool selectable;
    bool wrap;
    int start;
    int end;
    bool shown;
    int x;
    int width;
  } cases[] = {
      // Widths come from the text before "&" markers are removed.
      {"bytes of the stored text", "a&bc", true, false, 1, 3, true, 2 + 8, 16},
      {"end clamped to the length", "abc", true, false, 1, 99, true, 10, 16},
      {"start at the end: empty span", "abc", true, false, 3, 5, true, 26, 0},
      {"not selectable", "abc", false, false, 0, 2, false, 0, 0},
      {"start equals end", "abc", true, false, 1, 1, false, 0, 0},
      {"negative start", "abc", true, false, -1, 2, false, 0, 0},
      {"start beyond the text", "abc", true, false, 4, 6, false, 0, 0},
      {"two lines", "aaaaaaaaaa bbbbbbbbbb", true, true, 0, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    Label label(widget_connection(context, 0), Rect{0, 0, 100, 40});
    label.look.text = c.text;
    label.look.selectable = c.selectable;
    label.look.wrap = c.wrap;
    label.look.selection_start = c.start;
    label.look.selection_end = c.end;
    const Label::Layout layout = label.layout(blank);
    const std::optional<Rect> span = label.highlight(blank, layout);
    ASSERT_EQ(span.has_value(), c.shown) << c.name;
    // Cases without a span end here, because reading through an empty optional is undefined.
    if (!span) continue;
    EXPECT_EQ(span->x, c.x) << c.name;
    EXPECT_EQ(span->width, c.width) << c.name;
    EXPECT_EQ(span->y, layout.drawn[0].top + 1) << c.name;
    // The span stays one pixel inside the 14 pixel line at the top and at the bottom.
    EXPECT_EQ(span->height, 12) << c.name;
  }
}

TEST_F(LabelTest, HighlightNeedsTheSingleLineToBeDrawn) {
  Label label(widget_connection(context, 0), Rect{0, 0, 100, 10});  // lower than one line
  label.look.text = "abc";
  label.look.selectable = true;
  label.look.selection_start = 0;
  label.look.selection_end = 2;
  const Label::Layout layout = label.layout(blank);
  // line_count counts the lines laid out, whereas drawn holds those that fit. The single 14 pixel
  // line is counted but not placed in a box 10 high, so there is no position for a highlight.
  EXPECT_EQ(layout.line_count, 1);
  EXPECT_TRUE(layout.drawn.empty());
  EXPECT_FALSE(label.highlight(blank, layout).has_value());
}

TEST_F(LabelTest, InkBoundsHoldTheTextEvenPastTheBox) {
  Style styled;
  // Each byte is 7 pixels wide here, so the nine bytes of "Log file:" make 63; the height of 14 is
  // 10 + 3 plus 1 of ink above.
  styled.font = fake_font<7>(10, 3, 1, 2, 1, 0);
  Label label(widget_connection(context, 0), Rect{20, 40, 90, 26});
  label.look.text = "Log file:";
  const Label::Layout layout = label.layout(styled);
  ASSERT_EQ(layout.drawn.size(), 1u);
  const PlacedLine& line = layout.drawn[0];
  // The pen box (x, baseline - ascent, 63, ascent + descent) and the ink's
  // reach: 1 left, 2 right, 1 above.
  EXPECT_EQ(label.ink_bounds(styled), (Rect{line.x - 1, line.top - 1, 63 + 3, 14}));

  label.look.text = "a text much longer than the ninety pixels of its box";
  // The 52 bytes take 364 pixels against a box of 90, and the bounds must report that overrun
  // instead of being cut to the box.
  EXPECT_GT(label.ink_bounds(styled).right(), label.frame().box.right()) << "runs on to the right";

  label.look.text = "";
  EXPECT_TRUE(label.ink_bounds(styled).empty());
  label.look.text = "x";
  label.frame().visible = false;
  EXPECT_TRUE(label.ink_bounds(styled).empty());
}

TEST_F(LabelTest, InkBoundsWithoutAFontAreTheHighlightAlone) {
  Label label(widget_connection(context, 0), Rect{0, 0, 100, 40});
  label.look.text = "abc";
  EXPECT_TRUE(label.ink_bounds(blank).empty()) << "no font: no text is drawn";
  label.look.selectable = true;
  label.look.selection_start = 0;
  label.look.selection_end = 2;
  // Layout still measures 8 pixels per byte without a font, so a selection has a place and a size
  // even though no glyph is drawn.
  const std::optional<Rect> span = label.highlight(blank, label.layout(blank));
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(label.ink_bounds(blank), *span);
}

TEST_F(LabelTest, RoundedMarginsFollowTextPad) {
  // Cleared so that a value in the environment of the test run has no influence on the rounded
  // look.
  ScopedEnv rounded("SLATEKIT_ROUNDED", std::nullopt);
  apply_theme_style(find_theme("github-dark"));
  // The expected x holds for rounded margins only: with pad 2 and reserve 4 the same label would
  // start at 20 + 2 + 908 = 930, not 918.
  ASSERT_TRUE(rounding_active());
  Label label(widget_connection(context, 0), Rect{20, 0, 920, 26});
  label.look.text = "x";
  label.look.h_align = 1.0;
  const Label::Layout layout = label.layout(blank);
  ASSERT_EQ(layout.drawn.size(), 1u);
  // pad 14, reserve 28: 20 + 14 + (920 - 28 - 8).
  EXPECT_EQ(layout.drawn[0].x, 20 + 14 + 884);
}

}  // namespace

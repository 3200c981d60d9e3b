// List view logic without a server: cell truncation, hit rows, key
// navigation and scrolling in every view style.
#include "widgets/list_view.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_theme.h"
#include "toolkit/draw_context.h"
#include "toolkit/rounded_box.h"

namespace {

// heatlog's table: (20, 285), 920 x 195, room for 9 report rows.
ListView make_table(DrawContext* context = nullptr) {
  // Without a context the list takes its built-in colours, and the other connection fields keep
  // their defaults.
  WidgetConnection connection;
  connection.context = context;
  return ListView(connection, Rect{20, 285, 920, 195});
}

// Clears first because a new list already holds six demo rows. Each text carries the row's index,
// so rows stay distinguishable after scrolling.
void fill_rows(ListView& list, int count) {
  list.clear_rows();
  for (int i = 0; i < count; ++i) list.add_row({"row " + std::to_string(i)});
}

// A click in the middle of report row `row` (0 = first row under the header).
int report_row_y(const ListView& list, int row) {
  // The 2 is the gap between the header and the first row. With a header of 20 and rows of 18, row
  // 0 gives 285 + 20 + 2 + 9 = 316.
  return list.frame().box.y + list.look.header_height + 2 + row * list.look.row_height +
         list.look.row_height / 2;
}

// A text that fits the room is kept whole; otherwise bytes come off its end until the rest fits
// together with "..". When no byte is left the dots remain even if they are too wide: "ab" in a
// column of 16 has a room of 8 and still shows the 16 pixel dots. A room of 7 is less than one
// byte and leaves the cell blank.
TEST(ListViewTruncate, CellsFitTheirColumnMinusEightOrGetDots) {
  struct Case {
    const char* text;
    int column_width;
    const char* shown;
  };
  // Without a font every byte is 8 pixels wide.
  const Case cases[] = {
      {"abcd", 40, "abcd"},   // 32 px in a room of 32: drawn whole
      {"abcd", 39, "a.."},    // one pixel less room: "abc.." and "ab.." are too wide
      {"abcde", 40, "ab.."},  // "ab.." is exactly 32
      {"abcdefgh", 15, ""},   // room 7: the column stays blank
      {"a", 15, ""},         {"a", 16, "a"},  // room 8 holds one byte
      {"ab", 16, ".."},                       // nothing of the text fits next to ".."
      {"", 40, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_cell(FontHandle{}, c.text, c.column_width), c.shown)
        << c.text << " in " << c.column_width;
  }
}

// Here the limit is the room itself, with no 8 taken off: 64 pixels would not pass as whole if 68
// were reduced to 60.
TEST(ListViewTruncate, TileLabelsKeepToSixtyEightPixels) {
  EXPECT_EQ(fit_with_dots(FontHandle{}, "12345678", 68), "12345678");   // 64 px
  EXPECT_EQ(fit_with_dots(FontHandle{}, "123456789", 68), "123456..");  // 72 px, 64 with dots
}

TEST(ListViewLayout, RowsThatFitAndColumnPositions) {
  ListView list = make_table();
  EXPECT_EQ(list.visible_rows(), 9);  // (195 - 20 - 4) / 18
  // Columns start 2 pixels inside the box, and each x adds the widths of the columns before it.
  EXPECT_EQ(list.column_x(0), 22);
  EXPECT_EQ(list.column_x(2), 22 + 130 + 70);
  list.look.view_style = ListSmall;
  EXPECT_EQ(list.visible_rows(), 9);  // (195 - 4) / 20
  list.look.view_style = ListLarge;
  EXPECT_EQ(list.visible_rows(), 6);    // (195 - 4) / 30
  EXPECT_EQ(list.icons_per_row(), 11);  // 920 / 78
  ListView narrow(WidgetConnection{}, Rect{0, 0, 40, 100});
  // 40 / 78 is 0 and is raised to 1, so a tile row holds at least one item.
  EXPECT_EQ(narrow.icons_per_row(), 1);
}

// The row hit is the slot under the point plus top_row, and it counts only if such a row exists.
// The third slot with top_row 3 selects row 5, but with top_row 4 it means row 6, past the six
// demo rows 0 to 5. Such clicks, like those on the header, are still consumed and give focus, but
// they keep the selection and do not call on_select.
TEST(ListViewClick, ReportClicksSelectExistingRowsOnly) {
  struct Case {
    const char* what;
    int y_offset;  // from the top of the box
    int top_row;
    bool consumed;
    int selected_after;
    int select_calls;
  };
  // This list only supplies the geometry, so the offsets follow the header and row heights of the
  // look.
  ListView probe = make_table();
  const int first_row = report_row_y(probe, 0) - probe.frame().box.y;
  const Case cases[] = {
      {"header", 5, 0, true, 1, 0},
      {"third row", first_row + 2 * 18, 0, true, 2, 1},
      {"third row shown after scrolling", first_row + 2 * 18, 3, true, 5, 1},
      {"below the six rows", first_row + 7 * 18, 0, true, 1, 0},
      {"past the rows while scrolled", first_row + 2 * 18, 4, true, 1, 0},
  };
  for (const Case& c : cases) {
    ListView list = make_table();
    // Starting on row 1 tells an ignored click apart from one that selected row 0.
    list.selected = 1;
    list.look.top_row = c.top_row;
    int calls = 0;
    list.on_select = [&] { ++calls; };
    const Rect& box = list.frame().box;
    EXPECT_EQ(list.handle_click(box.x + 50, box.y + c.y_offset, 1), c.consumed) << c.what;
    EXPECT_EQ(list.selected, c.selected_after) << c.what;
    EXPECT_EQ(calls, c.select_calls) << c.what;
    EXPECT_TRUE(list.focused) << c.what;
    EXPECT_EQ(list.look.top_row, c.top_row) << c.what << ": a click never scrolls";
  }
}

// A press outside the box, with another button, or on a hidden or disabled list returns false
// before focus or selection change, which leaves it free for something else to handle.
TEST(ListViewClick, RefusedPressesLeaveTheListUnfocused) {
  struct Case {
    const char* what;
    int x, y, button;
    bool visible, enabled;
  };
  ListView probe = make_table();
  const Rect& box = probe.frame().box;
  const int y = report_row_y(probe, 0);
  const Case cases[] = {
      {"left of the box", box.x - 1, y, 1, true, true},
      {"below the box", box.x + 5, box.bottom() + 1, 1, true, true},
      {"right button", box.x + 5, y, 3, true, true},
      {"disabled", box.x + 5, y, 1, true, false},
      {"hidden", box.x + 5, y, 1, false, true},
  };
  for (const Case& c : cases) {
    ListView list = make_table();
    list.frame().visible = c.visible;
    list.frame().enabled = c.enabled;
    EXPECT_FALSE(list.handle_click(c.x, c.y, c.button)) << c.what;
    EXPECT_FALSE(list.focused) << c.what;
    EXPECT_EQ(list.selected, 0) << c.what;
  }
  // The right and bottom edges belong to the box.
  ListView list = make_table();
  list.look.view_style = ListSmall;
  // The hit test includes right() and bottom(), here 940 and 480, which is why the refused case
  // above goes one pixel further than bottom().
  EXPECT_TRUE(list.handle_click(list.frame().box.right(), list.frame().box.bottom(), 1));
}

TEST(ListViewClick, ListAndTileStylesMapThePointToARow) {
  struct Case {
    int style;
    int dx, dy;  // from the box's top-left corner
    int selected_after;
  };
  // List rows begin 2 pixels below the top, without a header, and are 20 or 30 high. Tiles begin 4
  // pixels in and repeat every 78. The last case has an offset of 872, still inside the 920 wide
  // box but in column 11 when the columns are 0 to 10, so the click is consumed and selects
  // nothing.
  const Case cases[] = {
      {ListSmall, 30, 2 + 20 * 3 + 5, 3},
      {ListLarge, 30, 2 + 30 * 4 + 5, 4},
      {ListIconTiles, 4 + 78 * 2 + 10, 4 + 10, 2},
      {ListIconTiles, 4 + 78 * 11 + 10, 4 + 10, 0},  // beside the last tile column
  };
  for (const Case& c : cases) {
    ListView list = make_table();
    list.look.view_style = c.style;
    const Rect& box = list.frame().box;
    EXPECT_TRUE(list.handle_click(box.x + c.dx, box.y + c.dy, 1)) << c.style;
    EXPECT_EQ(list.selected, c.selected_after) << "style " << c.style << " dx " << c.dx;
  }
  // Second tile row: items 11.. with 11 tiles per row.
  ListView tiles = make_table();
  tiles.look.view_style = ListIconTiles;
  // The six demo rows would fill only part of the first tile row, so more are needed to have a
  // second one.
  fill_rows(tiles, 20);
  const Rect& box = tiles.frame().box;
  // Taking off the inset of 4 leaves 83 across and 71 down: column 83 / 78 = 1 and tile row 71 /
  // 66 = 1, hence item 1 * 11 + 1 = 12.
  EXPECT_TRUE(tiles.handle_click(box.x + 4 + 78 + 5, box.y + 4 + 66 + 5, 1));
  EXPECT_EQ(tiles.selected, 12);
}

TEST(ListViewClick, RoundedCornersMissWhileRoundingIsActive) {
  {
    // The inner block ends the theme's lifetime, so the list built after it is tested with square
    // corners.
    ScopedTheme theme("nord");
    ASSERT_TRUE(rounding_active());
    ListView list = make_table();
    // The corner pixel is a useful probe only if the radius is large enough to cut it off.
    ASSERT_GT(corner_radius(920, 195, 0), 2);
    const Rect& box = list.frame().box;
    EXPECT_FALSE(list.handle_click(box.x, box.y, 1));
    EXPECT_FALSE(list.focused);
    EXPECT_TRUE(list.handle_click(box.x + 50, report_row_y(list, 0), 1));
  }
  ListView list = make_table();
  const Rect& box = list.frame().box;
  EXPECT_TRUE(list.handle_click(box.x, box.y, 1)) << "square box without a theme";
}

// Moves are clamped to rows 0 to 29. In the tile style up and down step by the 11 tiles of a row,
// so 3 goes to 14, while 25 would reach 36 and ends on 29. Left and right move one item in both
// styles.
TEST(ListViewKeys, ArrowsMoveTheSelectionWithinTheRows) {
  struct Case {
    const char* what;
    int style;
    int start;
    KeySym key;
    int selected_after;
  };
  const Case cases[] = {
      {"down", ListReport, 2, XK_Down, 3},
      {"right", ListReport, 2, XK_Right, 3},
      {"up", ListReport, 2, XK_Up, 1},
      {"left", ListReport, 2, XK_Left, 1},
      {"down on the last row stays", ListReport, 29, XK_Down, 29},
      {"up on the first row stays", ListReport, 0, XK_Up, 0},
      {"tile down moves a tile row", ListIconTiles, 3, XK_Down, 14},
      {"tile up moves a tile row", ListIconTiles, 14, XK_Up, 3},
      {"tile up from the first tile row", ListIconTiles, 5, XK_Up, 0},
      {"tile down from the last tile row", ListIconTiles, 25, XK_Down, 29},
      {"tile right moves one item", ListIconTiles, 3, XK_Right, 4},
      {"tile left moves one item", ListIconTiles, 3, XK_Left, 2},
      // A page is the 9 report rows that fit, 9 small and 6 large list rows,
      // or 2 tile rows of 11 tiles.
      {"page down", ListReport, 2, XK_Page_Down, 11},
      {"page down stops at the last row", ListReport, 25, XK_Page_Down, 29},
      {"page up", ListReport, 20, XK_Page_Up, 11},
      {"page up stops at the first row", ListReport, 5, XK_Page_Up, 0},
      {"small list page down", ListSmall, 2, XK_Page_Down, 11},
      {"large list page down", ListLarge, 2, XK_Page_Down, 8},
      {"large list page up", ListLarge, 8, XK_Page_Up, 2},
      {"tile page down", ListIconTiles, 3, XK_Page_Down, 25},
      {"tile page down stops at the last item", ListIconTiles, 10, XK_Page_Down, 29},
      {"tile page up", ListIconTiles, 25, XK_Page_Up, 3},
      {"home", ListReport, 17, XK_Home, 0},
      {"end", ListReport, 3, XK_End, 29},
      {"end in the icon style", ListIconTiles, 3, XK_End, 29},
      {"home on the first row stays", ListReport, 0, XK_Home, 0},
  };
  for (const Case& c : cases) {
    ListView list = make_table();
    fill_rows(list, 30);
    list.look.view_style = c.style;
    list.focused = true;
    list.selected = c.start;
    // Scrolls to the start row first, so the key acts on a list whose view already matches its
    // selection.
    list.ensure_selected_visible();
    int calls = 0;
    list.on_select = [&] { ++calls; };
    EXPECT_TRUE(list.handle_key(c.key)) << c.what;
    EXPECT_EQ(list.selected, c.selected_after) << c.what;
    // The callback also runs when the selection stays put, as with Down on the last row, so a
    // handler can't take a call as proof of a change.
    EXPECT_EQ(calls, 1) << c.what << ": on_select follows every consumed key";
  }
}

TEST(ListViewKeys, KeysNeedFocusEnabledRowsAndAnArrow) {
  ListView list = make_table();
  int calls = 0;
  list.on_select = [&] { ++calls; };
  EXPECT_FALSE(list.handle_key(XK_Down)) << "not focused";
  list.focused = true;
  EXPECT_FALSE(list.handle_key(XK_a));
  EXPECT_FALSE(list.handle_key(XK_Insert)) << "Insert moves nothing";
  list.frame().enabled = false;
  EXPECT_FALSE(list.handle_key(XK_Down)) << "disabled";
  // Enabled again, and still focused, so that the lack of rows is the only reason left for the
  // refusals below.
  list.frame().enabled = true;
  list.clear_rows();
  EXPECT_FALSE(list.handle_key(XK_Down)) << "empty list";
  EXPECT_FALSE(list.handle_key(XK_Up)) << "empty list";
  EXPECT_FALSE(list.handle_key(XK_Page_Down)) << "empty list";
  EXPECT_FALSE(list.handle_key(XK_End)) << "empty list";
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(calls, 0);
}

TEST(ListViewScroll, KeysScrollTheSelectionIntoView) {
  ListView list = make_table();
  fill_rows(list, 30);
  list.focused = true;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(list.handle_key(XK_Down));
  EXPECT_EQ(list.selected, 20);
  // Moving past the bottom puts the selection on the last visible slot: 20 - 9 + 1 = 12.
  EXPECT_EQ(list.look.top_row, 12);  // rows 12..20 shown, room for 9
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(list.handle_key(XK_Up));
  EXPECT_EQ(list.selected, 11);
  // Going back up, the view stays still while the selection is on rows 19 to 12; only row 11 lies
  // above the top and pulls it along.
  EXPECT_EQ(list.look.top_row, 11);
}

// Paging and the jumps to either end scroll just far enough to show the
// selected row.
TEST(ListViewScroll, PagesAndEndsScrollTheSelectionIntoView) {
  struct Step {
    KeySym key;
    int selected;
    int top_row;
  };
  // The steps build on each other. Page Down from row 0 selects 9, and the top becomes 9 - 9 + 1 =
  // 1; after End the top is 21, so Page Up to row 20 scrolls by a single row. A selection above
  // the view becomes the top row, one below it the bottom row.
  const Step steps[] = {
      {XK_Page_Down, 9, 1}, {XK_Page_Down, 18, 10}, {XK_Page_Up, 9, 9},
      {XK_End, 29, 21},     {XK_Page_Up, 20, 20},   {XK_Home, 0, 0},
      {XK_Page_Up, 0, 0},   {XK_End, 29, 21},       {XK_Page_Down, 29, 21},
  };
  // One list serves all steps, since each expected value depends on the state the step before it
  // left.
  ListView list = make_table();
  fill_rows(list, 30);
  list.focused = true;
  for (const Step& step : steps) {
    ASSERT_TRUE(list.handle_key(step.key));
    EXPECT_EQ(list.selected, step.selected) << "key " << step.key;
    EXPECT_EQ(list.look.top_row, step.top_row) << "key " << step.key;
  }
}

TEST(ListViewScroll, APageIsAtLeastOneRow) {
  // 30 - 20 - 4 leaves 6 pixels for rows of 18, so none is visible. Without the lower limit of
  // one, Page Down would not move at all.
  ListView list(WidgetConnection{}, Rect{0, 0, 200, 30});  // no report row fits
  fill_rows(list, 5);
  list.focused = true;
  EXPECT_EQ(list.visible_rows(), 0);
  EXPECT_EQ(list.page_step(), 1);
  ASSERT_TRUE(list.handle_key(XK_Page_Down));
  EXPECT_EQ(list.selected, 1);
  list.look.view_style = ListIconTiles;  // no tile row fits either: one row of 2 tiles
  EXPECT_EQ(list.page_step(), 2);
}

TEST(ListViewScroll, OnlyListAndReportStylesScroll) {
  struct Case {
    int style;
    int top_row_after;
  };
  // The top is 20 less the visible rows plus 1: 12 with 9 rows and 15 with the 6 of the large
  // style. The tile style keeps its top row at 0 even for an item far down.
  const Case cases[] = {{ListReport, 12}, {ListSmall, 12}, {ListLarge, 15}, {ListIconTiles, 0}};
  for (const Case& c : cases) {
    ListView list = make_table();
    fill_rows(list, 30);
    list.look.view_style = c.style;
    list.selected = 20;
    list.ensure_selected_visible();
    EXPECT_EQ(list.look.top_row, c.top_row_after) << "style " << c.style;
  }
}

TEST(ListViewColours, BuiltInOrFromTheSelectedTheme) {
  ListView plain = make_table();
  EXPECT_EQ(plain.look.background, (Rgb{255, 255, 255}));
  EXPECT_EQ(plain.look.selection, (Rgb{180, 205, 240}));
  EXPECT_EQ(plain.look.grid, (Rgb{215, 215, 215}));
  EXPECT_EQ(plain.look.disabled_text, (Rgb{140, 140, 140}));

  ScopedTheme theme("dracula");
  const Palette& p = theme.get()->palette;
  DrawContext context;
  // The palette reaches the list through its context. Background, grid and disabled text follow
  // it, while the selection colour stays the built-in one.
  context.theme = theme.get();
  ListView themed = make_table(&context);
  EXPECT_EQ(themed.look.background, p[PaletteBackground]);
  EXPECT_EQ(themed.look.selection, (Rgb{180, 205, 240}));
  EXPECT_EQ(themed.look.grid, p[PaletteBorder]);
  EXPECT_EQ(themed.look.disabled_text, p[PaletteMuted]);
}

TEST(ListViewContents, DemoContentAndRefilling) {
  ListView list = make_table();
  ASSERT_EQ(list.look.columns.size(), 3u);
  EXPECT_EQ(list.look.columns[1].title, "Size");
  EXPECT_EQ(list.look.columns[1].width, 70);
  ASSERT_EQ(list.rows.size(), 6u);
  EXPECT_EQ(list.rows[3], (std::vector<std::string>{"delta.zip", "1.2 MB", "Archive"}));
  // Columns and rows are cleared separately; without this the new columns would be added after the
  // three demo ones.
  list.clear_columns();
  list.add_column("#", 70);
  list.add_column("TIME", 140);
  EXPECT_EQ(list.column_x(1), 22 + 70);
  list.clear_rows();
  list.add_row({"1", "10:00", "surplus", "cells"});
  ASSERT_EQ(list.rows.size(), 1u);
  // A row keeps more cells than there are columns: four are stored although only two columns
  // exist.
  EXPECT_EQ(list.rows[0].size(), 4u);
}

}  // namespace

namespace {

// The rows of `a` the damage between the looks of `a` and `b` covers, by
// index of the rows shown.
std::vector<int> damaged_rows(const ListShown& a, const ListShown& b) {
  // Bands are computed from the look of b, and a part counts only if it equals a whole row band,
  // so damage of another shape does not appear in the result.
  const WidgetDamage damage = damage_between(a, b);
  std::vector<int> rows;
  // Nine is the number of report rows that make_table() has room for.
  for (int i = 0; i < 9; ++i) {
    for (const Rect& r : damage.parts) {
      if (r == report_row_band(b.look, i)) rows.push_back(i);
    }
  }
  return rows;
}

}  // namespace

// A report repaints the rows shown that changed; a scroll moves every row
// shown under the same header; a new column repaints the table whole.
TEST(ListViewLook, RowsThatChangedOrScrolledRepaintAloneTheRestWhole) {
  ListView list = make_table();
  fill_rows(list, 30);
  // shown() is a snapshot for comparing with later states; changes made to the list afterwards do
  // not alter it.
  const ListShown first = list.shown();
  ASSERT_EQ(first.rows.size(), 9u) << "the rows that fit";
  EXPECT_TRUE(damage_between(first, list.shown()).empty());

  list.selected = 3;
  // Both the row that lost the selection, 0, and the one that gained it, 3, need a repaint.
  EXPECT_EQ(damaged_rows(first, list.shown()), (std::vector<int>{0, 3}));
  EXPECT_FALSE(damage_between(first, list.shown()).whole);
  const ListShown selected = list.shown();

  list.rows[5] = {"changed"};  // row 5, shown at index 5
  // With top_row 0 only rows 0 to 8 are shown, so a change to row 20 must cause no damage.
  list.rows[20] = {"not shown"};
  EXPECT_EQ(damaged_rows(selected, list.shown()), std::vector<int>{5});

  list.look.top_row = 1;
  const ListShown scrolled = list.shown();
  // After a scroll by one each slot shows another row, so all nine bands are damaged, yet the
  // header is spared because the damage is not whole.
  EXPECT_FALSE(damage_between(selected, scrolled).whole);
  EXPECT_EQ(damaged_rows(selected, scrolled).size(), 9u);

  fill_rows(list, 3);
  list.look.top_row = 0;
  // Only three rows remain, but the slots below them must be repainted too, or the old texts would
  // stay on the screen.
  EXPECT_EQ(damaged_rows(scrolled, list.shown()).size(), 9u) << "rows that went, and came";

  list.add_column("MORE", 40);
  // A new column changes the header as well as the rows, which row bands alone would not cover.
  EXPECT_TRUE(damage_between(scrolled, list.shown()).whole);
}

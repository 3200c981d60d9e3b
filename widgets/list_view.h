// ListView: rows of text cells shown as a report table with a column header,
// as a small or large list, or as a grid of icon tiles. One row is selected by
// click or arrow key; list and report styles scroll to keep it visible.
// Layout and input are pure (list_view.cpp); paint is the Xlib part
// (list_view_paint.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/font.h"
#include "toolkit/widget_frame.h"
#include "widgets/widget_damage.h"

struct ListColumn {
  std::string title;
  int width = 0;  // pixels
  friend bool operator==(const ListColumn&, const ListColumn&) = default;
};

// View styles.
enum ListViewStyle : int {
  ListIconTiles = 0,
  ListSmall = 1,
  ListLarge = 2,
  ListReport = 3,
};

// Tile grid of the icon style.
constexpr int kListTileWidth = 78;
constexpr int kListTileHeight = 66;

// A row as paint shows it: its cells, and whether it is the selected one.
struct ShownRow {
  std::vector<std::string> cells;
  bool selected = false;
  friend bool operator==(const ShownRow&, const ShownRow&) = default;
};

// How a list view's paint shows its rows, held once by the list view: all
// its paint reads of it but the rows themselves.
struct ListLook {
  WidgetFrame frame;
  int view_style = ListReport;
  std::vector<ListColumn> columns;
  int header_height = 20;
  int row_height = 18;
  int top_row = 0;
  Rgb background{};
  Rgb selection{180, 205, 240};
  Rgb grid{};
  Rgb disabled_text{};
  friend bool operator==(const ListLook&, const ListLook&) = default;
};

// Everything a list view's paint reads of the list view: its look and the
// rows it shows. In the report style only the rows shown are kept, from
// top_row on; the other styles keep every row. The rows a report cannot
// show are left out so that telling what changed copies no more than a
// screenful of them.
struct ListShown {
  ListLook look;
  std::vector<ShownRow> rows;
  friend bool operator==(const ListShown&, const ListShown&) = default;
};

// The pixels of the i-th row shown in the report style: its selection fill,
// its cells and the grid line under it.
Rect report_row_band(const ListLook& look, int i);

// A report whose frame and header stayed as they were repaints only the rows
// shown that changed (their cells, whether they are selected, or which row
// a scroll put there); any other change repaints the list view whole.
WidgetDamage damage_between(const ListShown& before, const ListShown& after);

class ListView {
 public:
  ListView(const WidgetConnection& connection, Rect box);

  void add_column(const std::string& title, int width);
  void clear_columns();
  void clear_rows();
  // Cell j belongs to column j; missing cells are blank, surplus ones hidden.
  void add_row(std::vector<std::string> cells);

  // True when the press landed on the list view and was used.
  bool handle_click(int x, int y, int button);
  // Keyboard navigation; true when consumed. The arrows move the selection
  // by one row (Up and Down by a tile row in the icon style), PageUp and
  // PageDown by page_step(), Home and End to the first and the last row.
  bool handle_key(KeySym keysym);
  // Scrolls top_row so that `selected` is among the rows shown (not in the
  // icon style, which does not scroll).
  void ensure_selected_visible();
  void paint();
  // What paint shows now.
  ListShown shown() const;

  // Layout, free of any server.
  // Pixels per row: report row_height, small list 20, large list 30, tiles 66.
  int row_pitch() const;
  // Whole rows that fit in list and report styles.
  int visible_rows() const;
  // Tiles per tile row, at least 1.
  int icons_per_row() const;
  // How far PageUp and PageDown move the selection: the rows that fit (in
  // the icon style the tiles of the tile rows that fit), at least 1.
  int page_step() const;
  // Left edge of report column j.
  int column_x(std::size_t j) const;
  // The row index under a point inside the box; may lie outside 0..rows-1.
  // -1 on the report header or beside the last tile column.
  int row_at(int x, int y) const;

  // The frame, held in the look.
  WidgetFrame& frame() { return look.frame; }
  const WidgetFrame& frame() const { return look.frame; }

  ListLook look;
  std::string caption = "TListView";
  bool focused = false;
  std::vector<std::vector<std::string>> rows;
  int selected = 0;
  std::function<void()> on_select;
};

// `text` when it is at most `room` pixels wide in `font` (8 pixels per byte
// without a font); otherwise the longest prefix that fits together with "..",
// followed by "..". An empty prefix still gives "..".
std::string fit_with_dots(const FontHandle& font, const std::string& text, int room);

// A report cell in a column of `column_width` pixels: blank when the room
// (column width - 8) is 7 or less, else fit_with_dots in that room.
std::string truncate_cell(const FontHandle& font, const std::string& text, int column_width);

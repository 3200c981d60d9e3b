// ListView::paint, the Xlib part of the list view: the frame, then the rows
// in the view style's own way.
#include <X11/Xlib.h>

#include <algorithm>

#include "toolkit/box_cache.h"
#include "toolkit/box_painters.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_flush.h"
#include "toolkit/paint_clip.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/text.h"
#include "toolkit/text_pen.h"
#include "widgets/list_view.h"

namespace {

constexpr int kSmallIcon = 14;
constexpr int kLargeIcon = 22;
constexpr int kTileIcon = 34;
// A label that uses all 68 pixels still keeps 3 clear on either side of the 74-pixel selection
// band in paint_tiles.
constexpr int kTileLabelWidth = 68;

// What the rows of every view style are painted with.
struct RowPainter {
  const ListView& list;
  Style style;
  TextPen pen;  // the cells' text, in the disabled colour when disabled
  unsigned long selection_pixel;
  unsigned long grid_pixel;

  // Whether the clip in force leaves out all of `area`: what is drawn
  // there is not sent (the GC is still set as drawing it would set it).
  bool clipped_away(const Rect& area) const {
    const WidgetConnection& c = list.frame().connection;
    return clips_away(paint_clip(), c.drawable, c.gc, area);
  }
  // The band is noted and its colour set in the GC before the clip is tested, so the notes and the
  // GC end up the same whether or not the fill is sent.
  void fill_selection(int x, int y, int w, int h) const {
    const WidgetConnection& c = list.frame().connection;
    note_fill(c.drawable, Rect{x, y, w, h}, selection_pixel);
    XSetForeground(c.display, c.gc, selection_pixel);
    if (clipped_away(Rect{x, y, w, h})) return;
    XFillRectangle(c.display, c.drawable, c.gc, x, y, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
  }
  void icon(int x, int y, int size) const {
    const WidgetConnection& c = list.frame().connection;
    draw_styled_panel(c.display, c.drawable, c.gc, style, x, y, x + size, y + size);
  }
};

// The frame is drawn before the header's rounded boxes, whose shadows reach
// it: the box cache is told what it is (a fill and a ring of the border's
// width, which for one pixel is exactly the outermost pixels of the box).
void note_frame(const ListView& list, const Style& style, unsigned long background_pixel) {
  const Rect& box = list.frame().box;
  const Drawable drawable = list.frame().connection.drawable;
  note_fill(drawable, box, background_pixel);
  // The four strips below describe the ring exactly only for a one-pixel border. Any other width
  // is noted as drawn, with no colour, over the box grown by that width; 0 counts as 1, since X
  // still draws a thin line for it.
  if (style.border_width != 1) {
    note_drawn(drawable, inflated(box, std::max(style.border_width, 1)));
    return;
  }
  const unsigned long border = style.border_pixel;
  note_fill(drawable, Rect{box.x, box.y, box.width, 1}, border);
  note_fill(drawable, Rect{box.x, box.bottom() - 1, box.width, 1}, border);
  note_fill(drawable, Rect{box.x, box.y, 1, box.height}, border);
  note_fill(drawable, Rect{box.right() - 1, box.y, 1, box.height}, border);
}

void paint_frame(const ListView& list, const Style& style, unsigned long background_pixel) {
  note_frame(list, style, background_pixel);
  const auto& [display, screen, drawable, gc, context] = list.frame().connection;
  const Rect& box = list.frame().box;
  XSetForeground(display, gc, background_pixel);
  XFillRectangle(display, drawable, gc, box.x, box.y, static_cast<unsigned>(box.width),
                 static_cast<unsigned>(box.height));
  XSetForeground(display, gc, style.border_pixel);
  XGCValues values;
  values.line_width = style.border_width;
  XChangeGC(display, gc, GCLineWidth, &values);
  // XDrawRectangle covers one pixel more than the width and height it is given, so 1 is taken off
  // each: a box at x 10 that is 200 wide gets its right edge at 209, its last column.
  XDrawRectangle(display, drawable, gc, box.x, box.y, static_cast<unsigned>(box.width - 1),
                 static_cast<unsigned>(box.height - 1));
}

void paint_report(const RowPainter& p) {
  const ListView& list = p.list;
  const WidgetConnection& c = list.frame().connection;
  const Rect& box = list.frame().box;
  const TextPen& pen = p.pen;
  for (std::size_t j = 0; j < list.look.columns.size(); ++j) {
    const int cx = list.column_x(j);
    draw_styled_panel(c.display, c.drawable, c.gc, p.style, cx, box.y + 1,
                      cx + list.look.columns[j].width, box.y + list.look.header_height);
    // Centres the title in the header: with a header height of 20, ascent 11 and descent 3 the
    // baseline is (20 + 11 - 3 - 1) / 2 + 1 = 14 pixels below box.y.
    pen.write(cx + 5, box.y + (list.look.header_height + pen.ascent() - pen.descent() - 1) / 2 + 1,
              list.look.columns[j].title);
  }
  const int fit = list.visible_rows();
  const int row_count = static_cast<int>(list.rows.size());
  const int row_height = list.look.row_height;
  // With 10 rows, top_row 8 and room for 5, rows 8 and 9 are painted. A negative top_row paints
  // none, which keeps the index into rows from going below 0.
  for (int i = 0; list.look.top_row >= 0 && i < fit && list.look.top_row + i < row_count; ++i) {
    const int n = list.look.top_row + i;
    const int y = box.y + list.look.header_height + i * row_height + 2;
    if (n == list.selected) p.fill_selection(box.x + 2, y, box.width - 4, row_height);
    // Set for each row because the selection fill changes the foreground of the same GC.
    XSetForeground(c.display, c.gc, p.grid_pixel);
    // The grid line under the row, as wide as the frame's border.
    const Rect grid_line =
        inflated(Rect::from_edges(box.x + 2, y + row_height, box.right() - 1, y + row_height + 1),
                 std::max(p.style.border_width, 1));
    // The line lies on the first pixel row of the next row's band, so a selected next row is
    // filled over it.
    if (!p.clipped_away(grid_line)) {
      XDrawLine(c.display, c.drawable, c.gc, box.x + 2, y + row_height, box.right() - 2,
                y + row_height);
    }
    const std::vector<std::string>& cells = list.rows[static_cast<std::size_t>(n)];
    // Rows need not match the columns: missing cells stay blank and surplus ones are not painted.
    for (std::size_t j = 0; j < cells.size() && j < list.look.columns.size(); ++j) {
      pen.write(list.column_x(j) + 5, y + (row_height + pen.ascent() - pen.descent()) / 2,
                truncate_cell(p.style.font, cells[j], list.look.columns[j].width));
    }
  }
}

void paint_list(const RowPainter& p) {
  const ListView& list = p.list;
  const Rect& box = list.frame().box;
  const TextPen& pen = p.pen;
  const bool small = list.look.view_style == ListSmall;
  const int pitch = list.row_pitch();
  const int icon = small ? kSmallIcon : kLargeIcon;
  // Both offsets leave 6 pixels after an icon that starts 6 pixels in: 6 + 14 + 6 = 26 for the
  // small one, 6 + 22 + 6 = 34 for the large.
  const int text_x = box.x + (small ? 26 : 34);
  const int fit = list.visible_rows();
  const int row_count = static_cast<int>(list.rows.size());
  for (int i = 0; list.look.top_row >= 0 && i < fit && list.look.top_row + i < row_count; ++i) {
    const int n = list.look.top_row + i;
    const int y = box.y + 2 + i * pitch;
    if (n == list.selected) p.fill_selection(box.x + 2, y, box.width - 4, pitch);
    p.icon(box.x + 6, y + (pitch - icon) / 2, icon);
    const std::vector<std::string>& cells = list.rows[static_cast<std::size_t>(n)];
    if (!cells.empty()) pen.write(text_x, y + (pen.ascent() + pitch - pen.descent()) / 2, cells[0]);
  }
}

// Tiles start at row 0 whatever top_row is, and run left to right, then down.
void paint_tiles(const RowPainter& p) {
  const ListView& list = p.list;
  const Rect& box = list.frame().box;
  const TextPen& pen = p.pen;
  const int per_row = list.icons_per_row();
  const int row_count = static_cast<int>(list.rows.size());
  for (int n = 0; n < row_count; ++n) {
    const int x = box.x + 4 + (n % per_row) * kListTileWidth;
    const int y = box.y + 4 + (n / per_row) * kListTileHeight;
    // Tiles are painted whole or not at all. Later tiles are on this line or a lower one, so the
    // first that does not fit ends the loop.
    if (y + kListTileHeight > box.bottom()) break;
    if (n == list.selected) p.fill_selection(x, y, 74, 62);
    p.icon(x + (74 - kTileIcon) / 2, y + 3, kTileIcon);
    const std::vector<std::string>& cells = list.rows[static_cast<std::size_t>(n)];
    if (cells.empty()) continue;
    const std::string label = fit_with_dots(p.style.font, cells[0], kTileLabelWidth);
    const int label_width = text_width(p.style.font, label);
    const int label_top = y + kTileIcon + 6;
    // floor, not truncation: the sum may be negative for a tall font
    const int numerator = 56 - kTileIcon + pen.ascent() - pen.descent();
    // Integer division rounds towards zero, so a negative sum is rounded down by hand: -3 gives
    // -((3 + 1) / 2) = -2, not -1. With ascent 11 and descent 3 the sum is 30 and half is 15.
    const int half = numerator >= 0 ? numerator / 2 : -((-numerator + 1) / 2);
    pen.write(x + (74 - label_width) / 2, label_top + half, label);
  }
}

}  // namespace

// The frame goes first because its fill covers the whole box; the rows are then painted over it by
// the one function that suits the view style.
void ListView::paint() {
  const auto& [display, screen, drawable, gc, context] = frame().connection;
  if (!frame().visible || display == nullptr || context == nullptr) return;
  const Style style = find_style(*context, frame().style_name);
  const unsigned long background_pixel = alloc_pixel(display, screen, look.background);
  const unsigned long selection_pixel = alloc_pixel(display, screen, look.selection);
  const unsigned long grid_pixel = alloc_pixel(display, screen, look.grid);
  paint_frame(*this, style, background_pixel);
  // Only the text takes the disabled look; the frame, the header panels and the icons keep the
  // normal style.
  const Style text_style =
      frame().enabled ? style : disabled_look(*context, style, look.disabled_text);
  const RowPainter rows_painter{*this, style, text_pen(display, drawable, gc, text_style),
                                selection_pixel, grid_pixel};
  // A view_style that matches none of these leaves just the frame.
  if (look.view_style == ListReport) {
    paint_report(rows_painter);
  } else if (look.view_style == ListSmall || look.view_style == ListLarge) {
    paint_list(rows_painter);
  } else if (look.view_style == ListIconTiles) {
    paint_tiles(rows_painter);
  }
  flush_painted(display);
}

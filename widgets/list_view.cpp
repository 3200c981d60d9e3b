/*
 * Keeps the list's columns, rows and selection, and translates between points, rows and pixels for
 * the style set in `look`. Clicks find their row through row_at(); keys move the selection by
 * steps that depend on the style, then scroll it into view. Both set `selected` before calling
 * on_select, so the callback sees the new state. shown() copies what paint reads, and
 * damage_between() compares two such copies to find the pixels to repaint.
 */
#include "widgets/list_view.h"

#include <algorithm>
#include <utility>

#include "cli/themes.h"
#include "toolkit/click.h"
#include "toolkit/draw_context.h"
#include "toolkit/keys.h"
#include "toolkit/text.h"

namespace {

constexpr int kSmallPitch = 20;
constexpr int kLargePitch = 30;

}  // namespace

std::string fit_with_dots(const FontHandle& font, const std::string& text, int room) {
  if (text_width(font, text) <= room) return text;
  std::string prefix = text;
  while (!prefix.empty()) {
    // Shortens before measuring, as the whole text is already known not to fit. At 8 pixels per
    // byte and a room of 40, "alpha.txt" ends as "alp..".
    prefix.pop_back();
    if (text_width(font, prefix + "..") <= room) break;
  }
  return prefix + "..";
}

std::string truncate_cell(const FontHandle& font, const std::string& text, int column_width) {
  const int room = column_width - 8;
  if (room <= 7) return {};
  return fit_with_dots(font, text, room);
}

// The list starts with three columns and six rows. Adding appends to them, so a caller with its
// own data clears both first.
ListView::ListView(const WidgetConnection& connection, Rect box)
    : look{.frame = WidgetFrame{.connection = connection, .box = box, .class_name = "TListView"},
           .columns = {{"Name", 130}, {"Size", 70}, {"Type", 110}}},
      rows{{"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
           {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
           {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"}} {
  const DrawContext* context = connection.context;
  if (context != nullptr && context->theme != nullptr) {
    const Palette& p = context->theme->palette;
    look.background = p[PaletteBackground];
    look.grid = p[PaletteBorder];
    look.disabled_text = p[PaletteMuted];
  } else {
    look.background = {255, 255, 255};
    look.grid = {215, 215, 215};
    look.disabled_text = {140, 140, 140};
  }
}

void ListView::add_column(const std::string& title, int width) {
  look.columns.push_back({title, width});
}

void ListView::clear_columns() { look.columns.clear(); }

void ListView::clear_rows() { rows.clear(); }

void ListView::add_row(std::vector<std::string> cells) { rows.push_back(std::move(cells)); }

int ListView::row_pitch() const {
  switch (look.view_style) {
    case ListSmall:
      return kSmallPitch;
    case ListLarge:
      return kLargePitch;
    case ListIconTiles:
      return kListTileHeight;
    default:
      return look.row_height;
  }
}

int ListView::visible_rows() const {
  if (look.view_style == ListReport) {
    // The 4 is a margin of 2 above and below. A box 200 high with a header of 20 and rows of 18
    // shows 176 / 18 = 9 rows. A box shorter than its header can give a negative count, which
    // page_step() and shown() clamp.
    return look.row_height > 0 ? (frame().box.height - look.header_height - 4) / look.row_height
                               : 0;
  }
  return (frame().box.height - 4) / row_pitch();
}

int ListView::icons_per_row() const { return std::max(frame().box.width / kListTileWidth, 1); }

int ListView::page_step() const {
  if (look.view_style == ListIconTiles) {
    // A box of 240 by 200 holds 2 tile rows of 3, so a page is 6 tiles.
    return std::max((frame().box.height - 4) / kListTileHeight, 1) * icons_per_row();
  }
  return std::max(visible_rows(), 1);
}

int ListView::column_x(std::size_t j) const {
  int x = frame().box.x + 2;
  // An index past the last column gives that column's right edge.
  for (std::size_t k = 0; k < j && k < look.columns.size(); ++k) x += look.columns[k].width;
  return x;
}

int ListView::row_at(int x, int y) const {
  const int left = frame().box.x;
  const int top = frame().box.y;
  switch (look.view_style) {
    case ListReport:
      if (y < top + look.header_height) return -1;
      if (look.row_height <= 0) return -1;
      // With top_row 5, a header of 20 and rows of 18, a point 60 below the top gives 38 / 18 = 2,
      // so row 7. Division truncates towards zero, so the 2-pixel margin under the header belongs
      // to the first row shown.
      return (y - top - look.header_height - 2) / look.row_height + look.top_row;
    case ListSmall:
    case ListLarge:
      return (y - top - 2) / row_pitch() + look.top_row;
    default: {
      const int per_row = icons_per_row();
      const int column = (x - left - 4) / kListTileWidth;
      // Without this, the strip right of the last tile would count as the first tile of the next
      // row.
      if (column >= per_row) return -1;
      return column + ((y - top - 4) / kListTileHeight) * per_row;
    }
  }
}

bool ListView::handle_click(int x, int y, int button) {
  if (!take_press(frame(), focused, x, y, button == kPrimaryButton)) return false;
  const int row = row_at(x, y);
  // A press on empty space is still used up, and may have been meant for focus, but it leaves the
  // selection alone and does not call on_select.
  if (row < 0 || row >= static_cast<int>(rows.size())) return true;
  selected = row;
  if (on_select) on_select();
  return true;
}

bool ListView::handle_key(KeySym keysym) {
  if (!focused || !frame().enabled || rows.empty()) return false;
  int step = 1;
  const int last = static_cast<int>(rows.size()) - 1;
  switch (keysym) {
    case kKeyUp:
      // Only the step differs from Left, so Up sets it and falls through; Down does the same with
      // Right.
      if (look.view_style == ListIconTiles) step = icons_per_row();
      [[fallthrough]];
    case kKeyLeft:
      selected = std::max(selected - step, 0);
      break;
    case kKeyDown:
      if (look.view_style == ListIconTiles) step = icons_per_row();
      [[fallthrough]];
    case kKeyRight:
      selected = std::min(selected + step, last);
      break;
    case kKeyPageUp:
      selected = std::max(selected - page_step(), 0);
      break;
    case kKeyPageDown:
      selected = std::min(selected + page_step(), last);
      break;
    case kKeyHome:
      selected = 0;
      break;
    case kKeyEnd:
      selected = last;
      break;
    default:
      return false;
  }
  // Scrolls before the callback runs, so on_select finds top_row already settled. Both happen even
  // when the selection was at an end and did not move.
  ensure_selected_visible();
  if (on_select) on_select();
  return true;
}

void ListView::ensure_selected_visible() {
  if (look.view_style != ListSmall && look.view_style != ListLarge && look.view_style != ListReport)
    return;
  const int v = visible_rows();
  // Scrolls no further than needed: with 9 rows visible from 0, selecting row 9 sets top_row to 1.
  if (selected < look.top_row) look.top_row = selected;
  if (selected >= look.top_row + v) look.top_row = selected - v + 1;
}

ListShown ListView::shown() const {
  ListShown now{look, {}};
  const int count = static_cast<int>(rows.size());
  int first = 0;
  int last = count;
  if (look.view_style == ListReport) {
    first = std::max(look.top_row, 0);
    // The clamps matter for a tiny box or a top_row outside the data: last then does not exceed
    // first and no row is copied.
    last = look.top_row < 0 ? 0 : std::min(count, look.top_row + std::max(visible_rows(), 0));
  }
  for (int n = first; n < last; ++n) {
    now.rows.push_back(ShownRow{rows[static_cast<std::size_t>(n)], n == selected});
  }
  return now;
}

Rect report_row_band(const ListLook& look, int i) {
  const Rect& box = look.frame.box;
  // The extra pixel takes in the grid line, so neighbouring bands overlap by one pixel row. With a
  // header of 20 and rows of 18, band 2 starts at 58 and band 3 at 76.
  return Rect{box.x, box.y + look.header_height + i * look.row_height + 2, box.width,
              look.row_height + 1};
}

namespace {

// Everything but the rows shown (and so where they start, top_row).
ListLook without_top_row(ListLook look) {
  // Cleared on both sides of the comparison, so that scrolling alone does not count as a changed
  // look.
  look.top_row = 0;
  return look;
}

}  // namespace

WidgetDamage damage_between(const ListShown& before, const ListShown& after) {
  if (without_top_row(before.look) != without_top_row(after.look) ||
      after.look.view_style != ListReport) {
    return whole_if_changed(before, after);
  }
  WidgetDamage damage;
  // Takes the longer list, so that rows which are gone also get a band and are painted over.
  const std::size_t shown = std::max(before.rows.size(), after.rows.size());
  for (std::size_t i = 0; i < shown; ++i) {
    // Rows are compared by place on screen, not by index in the data. Moving the selection one row
    // down without scrolling damages two bands, while a scroll damages each place whose content
    // now differs.
    if (i < before.rows.size() && i < after.rows.size() && before.rows[i] == after.rows[i]) {
      continue;
    }
    damage.parts.push_back(report_row_band(after.look, static_cast<int>(i)));
  }
  return damage;
}

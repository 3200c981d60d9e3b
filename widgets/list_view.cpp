#include "widgets/list_view.h"

#include <algorithm>
#include <tuple>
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

ListView::ListView(const WidgetConnection& connection, Rect box)
    : frame(connection, box, "TListView"),
      columns{{"Name", 130}, {"Size", 70}, {"Type", 110}},
      rows{{"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
           {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
           {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"}},
      selection{180, 205, 240} {
  const DrawContext* context = connection.context;
  if (context != nullptr && context->theme != nullptr) {
    const Palette& p = context->theme->palette;
    background = p[PaletteBackground];
    grid = p[PaletteBorder];
    disabled_text = p[PaletteMuted];
  } else {
    background = {255, 255, 255};
    grid = {215, 215, 215};
    disabled_text = {140, 140, 140};
  }
}

void ListView::add_column(const std::string& title, int width) {
  columns.push_back({title, width});
}

void ListView::clear_columns() { columns.clear(); }

void ListView::clear_rows() { rows.clear(); }

void ListView::add_row(std::vector<std::string> cells) { rows.push_back(std::move(cells)); }

int ListView::row_pitch() const {
  switch (view_style) {
    case ListSmall:
      return kSmallPitch;
    case ListLarge:
      return kLargePitch;
    case ListIconTiles:
      return kListTileHeight;
    default:
      return row_height;
  }
}

int ListView::visible_rows() const {
  if (view_style == ListReport) {
    return row_height > 0 ? (frame.box.height - header_height - 4) / row_height : 0;
  }
  return (frame.box.height - 4) / row_pitch();
}

int ListView::icons_per_row() const { return std::max(frame.box.width / kListTileWidth, 1); }

int ListView::page_step() const {
  if (view_style == ListIconTiles) {
    return std::max((frame.box.height - 4) / kListTileHeight, 1) * icons_per_row();
  }
  return std::max(visible_rows(), 1);
}

int ListView::column_x(std::size_t j) const {
  int x = frame.box.x + 2;
  for (std::size_t k = 0; k < j && k < columns.size(); ++k) x += columns[k].width;
  return x;
}

int ListView::row_at(int x, int y) const {
  const int left = frame.box.x;
  const int top = frame.box.y;
  switch (view_style) {
    case ListReport:
      if (y < top + header_height) return -1;
      if (row_height <= 0) return -1;
      return (y - top - header_height - 2) / row_height + top_row;
    case ListSmall:
    case ListLarge:
      return (y - top - 2) / row_pitch() + top_row;
    default: {
      const int per_row = icons_per_row();
      const int column = (x - left - 4) / kListTileWidth;
      if (column >= per_row) return -1;
      return column + ((y - top - 4) / kListTileHeight) * per_row;
    }
  }
}

bool ListView::handle_click(int x, int y, int button) {
  if (!take_press(frame, focused, x, y, button == kPrimaryButton)) return false;
  const int row = row_at(x, y);
  if (row < 0 || row >= static_cast<int>(rows.size())) return true;
  selected = row;
  if (on_select) on_select();
  return true;
}

bool ListView::handle_key(KeySym keysym) {
  if (!focused || !frame.enabled || rows.empty()) return false;
  int step = 1;
  const int last = static_cast<int>(rows.size()) - 1;
  switch (keysym) {
    case kKeyUp:
      if (view_style == ListIconTiles) step = icons_per_row();
      [[fallthrough]];
    case kKeyLeft:
      selected = std::max(selected - step, 0);
      break;
    case kKeyDown:
      if (view_style == ListIconTiles) step = icons_per_row();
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
  ensure_selected_visible();
  if (on_select) on_select();
  return true;
}

void ListView::ensure_selected_visible() {
  if (view_style != ListSmall && view_style != ListLarge && view_style != ListReport) return;
  const int v = visible_rows();
  if (selected < top_row) top_row = selected;
  if (selected >= top_row + v) top_row = selected - v + 1;
}

ListLook ListView::look() const {
  ListLook look{frame.box,     frame.style_name,
                frame.visible, frame.enabled,
                view_style,    columns,
                header_height, row_height,
                top_row,       background,
                selection,     grid,
                disabled_text, {}};
  const int count = static_cast<int>(rows.size());
  int first = 0;
  int last = count;
  if (view_style == ListReport) {
    first = std::max(top_row, 0);
    last = top_row < 0 ? 0 : std::min(count, top_row + std::max(visible_rows(), 0));
  }
  for (int n = first; n < last; ++n) {
    look.rows.push_back(ShownRow{rows[static_cast<std::size_t>(n)], n == selected});
  }
  return look;
}

Rect report_row_band(const ListLook& look, int i) {
  return Rect{look.box.x, look.box.y + look.header_height + i * look.row_height + 2, look.box.width,
              look.row_height + 1};
}

namespace {

// Everything but the rows shown (and so where they start, top_row).
auto frame_of(const ListLook& l) {
  return std::tie(l.box, l.style_name, l.visible, l.enabled, l.view_style, l.columns,
                  l.header_height, l.row_height, l.background, l.selection, l.grid,
                  l.disabled_text);
}

}  // namespace

WidgetDamage damage_between(const ListLook& before, const ListLook& after) {
  if (frame_of(before) != frame_of(after) || after.view_style != ListReport) {
    return whole_if_changed(before, after);
  }
  WidgetDamage damage;
  const std::size_t shown = std::max(before.rows.size(), after.rows.size());
  for (std::size_t i = 0; i < shown; ++i) {
    if (i < before.rows.size() && i < after.rows.size() && before.rows[i] == after.rows[i]) {
      continue;
    }
    damage.parts.push_back(report_row_band(after, static_cast<int>(i)));
  }
  return damage;
}

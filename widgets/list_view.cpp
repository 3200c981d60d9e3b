#include "widgets/list_view.h"

#include <X11/keysym.h>

#include <algorithm>
#include <utility>

#include "common/themes.h"
#include "toolkit/box_painters.h"
#include "toolkit/rounded_box.h"
#include "toolkit/text.h"

namespace {

constexpr int kSmallPitch = 20;
constexpr int kLargePitch = 30;
constexpr int kSmallIcon = 14;
constexpr int kLargeIcon = 22;
constexpr int kTileIcon = 34;
constexpr int kTileLabelWidth = 68;

struct Ink {
  Display* display;
  Window window;
  GC gc;
  XFontStruct* font;
  unsigned long text_pixel;

  int ascent() const { return font ? font->ascent : 0; }
  int descent() const { return font ? font->descent : 0; }

  void text(int x, int y, const std::string& s) const {
    if (font == nullptr || s.empty()) return;
    XSetFont(display, gc, font->fid);
    XSetForeground(display, gc, text_pixel);
    XDrawString(display, window, gc, x, y, s.data(), static_cast<int>(s.size()));
  }
};

}  // namespace

std::string fit_with_dots(XFontStruct* font, const std::string& text, int room) {
  if (text_width(font, text) <= room) return text;
  std::string prefix = text;
  while (!prefix.empty()) {
    prefix.pop_back();
    if (text_width(font, prefix + "..") <= room) break;
  }
  return prefix + "..";
}

std::string truncate_cell(XFontStruct* font, const std::string& text, int column_width) {
  const int room = column_width - 8;
  if (room <= 7) return {};
  return fit_with_dots(font, text, room);
}

ListView::ListView(Display* display_, int screen_, Window window_, GC gc_, DrawContext* context_,
                   int x, int y, int width, int height)
    : display(display_),
      screen(screen_),
      window(window_),
      gc(gc_),
      context(context_),
      left(x),
      top(y),
      right(x + width),
      bottom(y + height),
      columns{{"Name", 130}, {"Size", 70}, {"Type", 110}},
      rows{{"alpha.txt", "12 KB", "Text file"},   {"beta.png", "340 KB", "PNG image"},
           {"gamma.cpp", "8 KB", "C++ source"},   {"delta.zip", "1.2 MB", "Archive"},
           {"epsilon", "-", "Folder"},            {"zeta.dat", "96 KB", "Data file"}},
      selection{180, 205, 240} {
  if (active_theme != nullptr) {
    const Palette& p = active_theme->palette;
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
    return row_height > 0 ? (bottom - top - header_height - 4) / row_height : 0;
  }
  return (bottom - top - 4) / row_pitch();
}

int ListView::icons_per_row() const { return std::max((right - left) / kListTileWidth, 1); }

int ListView::column_x(std::size_t j) const {
  int x = left + 2;
  for (std::size_t k = 0; k < j && k < columns.size(); ++k) x += columns[k].width;
  return x;
}

int ListView::row_at(int x, int y) const {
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
  if (!visible) return false;
  if (!hit_rounded_rect(x, y, left, top, right, bottom,
                        corner_radius(right - left, bottom - top, 0))) {
    return false;
  }
  if (!enabled || button != 1) return false;
  focused = true;
  const int row = row_at(x, y);
  if (row < 0 || row >= static_cast<int>(rows.size())) return true;
  selected = row;
  if (on_select) on_select();
  return true;
}

bool ListView::handle_key(KeySym keysym) {
  if (!focused || !enabled || rows.empty()) return false;
  int step = 1;
  const int last = static_cast<int>(rows.size()) - 1;
  switch (keysym) {
    case XK_Up:
      if (view_style == ListIconTiles) step = icons_per_row();
      [[fallthrough]];
    case XK_Left:
      selected = std::max(selected - step, 0);
      break;
    case XK_Down:
      if (view_style == ListIconTiles) step = icons_per_row();
      [[fallthrough]];
    case XK_Right:
      selected = std::min(selected + step, last);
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

void ListView::paint() {
  if (!visible || display == nullptr || context == nullptr) return;
  const Style style = find_style(*context, style_name);
  const unsigned long background_pixel = alloc_pixel(display, screen, background);
  const unsigned long selection_pixel = alloc_pixel(display, screen, selection);
  const unsigned long grid_pixel = alloc_pixel(display, screen, grid);

  XSetForeground(display, gc, background_pixel);
  XFillRectangle(display, window, gc, left, top, static_cast<unsigned>(right - left),
                 static_cast<unsigned>(bottom - top));

  XSetForeground(display, gc, style.border_pixel);
  XGCValues values;
  values.line_width = style.border_width;
  XChangeGC(display, gc, GCLineWidth, &values);
  XDrawRectangle(display, window, gc, left, top, static_cast<unsigned>(right - left - 1),
                 static_cast<unsigned>(bottom - top - 1));

  const Ink ink{display, window, gc, style.font,
                enabled ? style.text_pixel : alloc_pixel(display, screen, disabled_text)};
  const int fit = visible_rows();
  const int row_count = static_cast<int>(rows.size());

  auto select_fill = [&](int x, int y, int w, int h) {
    XSetForeground(display, gc, selection_pixel);
    XFillRectangle(display, window, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  };

  if (view_style == ListReport) {
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const int cx = column_x(j);
      draw_styled_panel(display, window, gc, style, cx, top + 1, cx + columns[j].width,
                        top + header_height);
      ink.text(cx + 5, top + (header_height + ink.ascent() - ink.descent() - 1) / 2 + 1,
               columns[j].title);
    }
    for (int i = 0; top_row >= 0 && i < fit && top_row + i < row_count; ++i) {
      const int n = top_row + i;
      const int y = top + header_height + i * row_height + 2;
      if (n == selected) select_fill(left + 2, y, right - left - 4, row_height);
      XSetForeground(display, gc, grid_pixel);
      XDrawLine(display, window, gc, left + 2, y + row_height, right - 2, y + row_height);
      const std::vector<std::string>& cells = rows[static_cast<std::size_t>(n)];
      for (std::size_t j = 0; j < cells.size() && j < columns.size(); ++j) {
        ink.text(column_x(j) + 5, y + (row_height + ink.ascent() - ink.descent()) / 2,
                 truncate_cell(style.font, cells[j], columns[j].width));
      }
    }
  } else if (view_style == ListSmall || view_style == ListLarge) {
    const bool small = view_style == ListSmall;
    const int pitch = row_pitch();
    const int icon = small ? kSmallIcon : kLargeIcon;
    const int text_x = left + (small ? 26 : 34);
    for (int i = 0; top_row >= 0 && i < fit && top_row + i < row_count; ++i) {
      const int n = top_row + i;
      const int y = top + 2 + i * pitch;
      if (n == selected) select_fill(left + 2, y, right - left - 4, pitch);
      const int icon_top = y + (pitch - icon) / 2;
      draw_styled_panel(display, window, gc, style, left + 6, icon_top, left + 6 + icon,
                        icon_top + icon);
      const std::vector<std::string>& cells = rows[static_cast<std::size_t>(n)];
      if (!cells.empty()) {
        ink.text(text_x, y + (ink.ascent() + pitch - ink.descent()) / 2, cells[0]);
      }
    }
  } else if (view_style == ListIconTiles) {
    const int per_row = icons_per_row();
    for (int n = 0; n < row_count; ++n) {
      const int x = left + 4 + (n % per_row) * kListTileWidth;
      const int y = top + 4 + (n / per_row) * kListTileHeight;
      if (y + kListTileHeight > bottom) break;
      if (n == selected) select_fill(x, y, 74, 62);
      const int icon_left = x + (74 - kTileIcon) / 2;
      draw_styled_panel(display, window, gc, style, icon_left, y + 3, icon_left + kTileIcon,
                        y + 3 + kTileIcon);
      const std::vector<std::string>& cells = rows[static_cast<std::size_t>(n)];
      if (cells.empty()) continue;
      const std::string label = fit_with_dots(style.font, cells[0], kTileLabelWidth);
      const int label_width = text_width(style.font, label);
      const int label_top = y + kTileIcon + 6;
      // floor, not truncation: the sum may be negative for a tall font
      const int numerator = 56 - kTileIcon + ink.ascent() - ink.descent();
      const int half = numerator >= 0 ? numerator / 2 : -((-numerator + 1) / 2);
      ink.text(x + (74 - label_width) / 2, label_top + half, label);
    }
  }
  XFlush(display);
}

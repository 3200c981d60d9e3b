#include "widgets/text_entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/themes.h"
#include "toolkit/box_painters.h"
#include "toolkit/rounded_box.h"
#include "toolkit/text.h"

namespace {

// Horizontal text margin: fixed without the rounded look, scaled from its
// base radius with it. The font height plays no part.
int entry_pad() {
  if (!rounding_active()) return 8;
  const RoundedLook& look = rounded_look();
  const int base = std::min(std::max(look.base_radius, 0), 40);
  return static_cast<int>(std::lround(base * look.text_pad_scale));
}

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

unsigned char convert_case(unsigned char c, int case_mode) {
  if (case_mode == 1 && c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (case_mode == 2 && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  return c;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

TextEntry::TextEntry(Display* display, int screen, Window window, GC gc, DrawContext* context,
                     int x, int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      context(context),
      left(x),
      top(y),
      right(x + width),
      bottom(y + height) {
  caret = anchor = static_cast<int>(text.size());
  if (const Theme* theme = active_theme) {
    background = theme->palette[PaletteBackground];
    disabled_background = theme->palette[PaletteSurface];
    focus_border = theme->palette[PaletteAccent];
    selection = theme->palette[PaletteSelection];
    placeholder_text = theme->palette[PaletteMuted];
    disabled_text = theme->palette[PaletteMuted];
    caret_colour = theme->palette[PaletteText];
  }
}

XFontStruct* TextEntry::font() {
  if (!context) return nullptr;
  return find_style(*context, style_name).font;
}

int TextEntry::prefix_width_in(XFontStruct* f, int n) const {
  if (n <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(n), text.size());
  return text_width(f, std::string_view(text).substr(0, count));
}

int TextEntry::origin_in(XFontStruct* f) const {
  const int pad = entry_pad();
  int origin = left + pad;
  if (alignment > 0 && !text.empty()) {
    const int free = (right - left) - 2 * pad - prefix_width_in(f, static_cast<int>(text.size()));
    if (free > 0) origin += alignment == 1 ? free / 2 : free;
  }
  return origin;
}

void TextEntry::scroll_in(XFontStruct* f) {
  const int cx = prefix_width_in(f, caret);
  const int room = (right - left) - 2 * entry_pad();
  if (cx - scroll_x > room) scroll_x = cx - room;
  if (cx < scroll_x) scroll_x = cx;
  if (scroll_x < 0) scroll_x = 0;
}

int TextEntry::boundary_in(XFontStruct* f, int x) const {
  const int t = x - origin_in(f) + scroll_x;
  int best = 0;
  int best_distance = std::abs(t);
  const int length = static_cast<int>(text.size());
  for (int i = 1; i <= length; ++i) {
    const int distance = std::abs(prefix_width_in(f, i) - t);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

int TextEntry::text_origin_x() { return origin_in(font()); }
int TextEntry::prefix_width(int n) { return prefix_width_in(font(), n); }
void TextEntry::scroll_to_caret() { scroll_in(font()); }
int TextEntry::nearest_boundary(int x) { return boundary_in(font(), x); }

void TextEntry::set_text(const std::string& s) {
  std::string filtered;
  filtered.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (digits_only && !is_digit(c)) continue;
    filtered.push_back(static_cast<char>(convert_case(c, case_mode)));
  }
  if (max_length > 0 && filtered.size() > static_cast<std::size_t>(max_length)) {
    filtered.resize(static_cast<std::size_t>(max_length));
  }
  text = std::move(filtered);
  caret = anchor = static_cast<int>(text.size());
  scroll_x = 0;
  scroll_to_caret();
}

void TextEntry::erase_selection() {
  const int start = std::min(caret, anchor);
  const int end = std::max(caret, anchor);
  text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  caret = anchor = start;
}

bool TextEntry::handle_key(KeySym keysym, const char* chars) {
  if (!focused || !enabled) return false;
  caret_shown = true;
  // The owner may move caret and anchor directly; keep them on the text so
  // an edit never reaches past its end.
  const int length = static_cast<int>(text.size());
  caret = std::clamp(caret, 0, length);
  anchor = std::clamp(anchor, 0, length);

  // Return and keypad Enter differ only in bit 7.
  if ((keysym & ~static_cast<KeySym>(0x80)) == XK_Return) {
    if (on_activate) on_activate();
    return true;
  }
  XFontStruct* f = font();
  switch (keysym) {
    case XK_Left:
      if (has_selection()) {
        caret = std::min(caret, anchor);
      } else if (caret > 0) {
        --caret;
      }
      anchor = caret;
      scroll_in(f);
      return true;
    case XK_Right:
      if (has_selection()) {
        caret = std::max(caret, anchor);
      } else if (caret < length) {
        ++caret;
      }
      anchor = caret;
      scroll_in(f);
      return true;
    case XK_Home:
      caret = anchor = 0;
      scroll_in(f);
      return true;
    case XK_End:
      caret = anchor = length;
      scroll_in(f);
      return true;
    default:
      break;
  }
  if (!editable) return false;

  if (keysym == XK_BackSpace || keysym == XK_Delete) {
    if (has_selection()) {
      erase_selection();
    } else if (keysym == XK_BackSpace) {
      if (caret <= 0) return true;
      text.erase(static_cast<std::size_t>(caret - 1), 1);
      --caret;
    } else {
      if (caret >= length) return true;
      text.erase(static_cast<std::size_t>(caret), 1);
    }
  } else {
    if (!chars || !printable(static_cast<unsigned char>(chars[0]))) return false;
    if (has_selection()) erase_selection();
    for (const char* p = chars; *p; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (!printable(c)) continue;
      if (digits_only && !is_digit(c)) continue;
      if (max_length > 0 && text.size() >= static_cast<std::size_t>(max_length)) break;
      text.insert(text.begin() + caret, static_cast<char>(convert_case(c, case_mode)));
      ++caret;
    }
  }
  anchor = caret;
  scroll_in(f);
  if (on_change) on_change();
  return true;
}

bool TextEntry::handle_click(int x, int y, int button) {
  if (!visible) return false;
  if (!hit_rounded_rect(x, y, left, top, right, bottom,
                        corner_radius(right - left, bottom - top, 0))) {
    return false;
  }
  if (!enabled || button != 1) return false;
  focused = true;
  caret_shown = true;
  XFontStruct* f = font();
  if (select_all_on_click) {
    anchor = 0;
    caret = static_cast<int>(text.size());
  } else {
    caret = anchor = boundary_in(f, x);
  }
  selecting = true;
  scroll_in(f);
  return true;
}

void TextEntry::drag_to(int x) {
  XFontStruct* f = font();
  caret = boundary_in(f, x);
  scroll_in(f);
}

void TextEntry::end_drag() { selecting = false; }

void TextEntry::paint() {
  if (!visible) return;
  const Style style = find_style(*context, style_name);
  Display* cd = context->display;
  const int cs = context->screen;

  Style body = style;
  const Rgb& fill = enabled ? background : disabled_background;
  body.face_pixel = alloc_pixel(cd, cs, fill);
  body.face_rgb = fill;
  body.valid = true;
  fill_styled_box(display, window, gc, body, left, top, right, bottom);

  if (focused) {
    Style ring = style;
    ring.border_pixel = alloc_pixel(cd, cs, focus_border);
    ring.border_rgb = focus_border;
    ring.border_width = 2;
    ring.valid = true;
    outline_styled_box(display, window, gc, ring, left, top, right, bottom);
  } else {
    outline_styled_box(display, window, gc, style, left, top, right, bottom);
  }

  // Every prefix is measured once per paint; positions below index into it.
  XFontStruct* f = style.font;
  const int length = static_cast<int>(text.size());
  std::vector<int> widths(static_cast<std::size_t>(length) + 1, 0);
  for (int i = 1; i <= length; ++i) widths[static_cast<std::size_t>(i)] = prefix_width_in(f, i);
  const auto prefix = [&](int n) {
    return widths[static_cast<std::size_t>(std::clamp(n, 0, length))];
  };
  const int origin = origin_in(f);

  if (has_selection() && (focused || !selection_needs_focus)) {
    const int start = std::min(caret, anchor);
    const int end = std::max(caret, anchor);
    const int width = prefix(end) - prefix(start);
    const int height = bottom - top - 8;
    if (width > 0 && height > 0) {
      XSetForeground(display, gc, alloc_pixel(cd, cs, selection));
      XFillRectangle(display, window, gc, origin + prefix(start) - scroll_x, top + 4,
                     static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
  }

  const int baseline =
      f ? top + ((bottom - top) + f->ascent - f->descent) / 2 : top + (bottom - top) / 2;
  if (length > 0) {
    if (f) {
      const unsigned long colour = enabled ? style.text_pixel : alloc_pixel(cd, cs, disabled_text);
      XSetFont(display, gc, f->fid);
      XSetForeground(display, gc, colour);
      const bool masked = password && !reveal;
      for (int i = 0; i < length; ++i) {
        const int xs = origin + widths[static_cast<std::size_t>(i)] - scroll_x;
        const int xe = xs + widths[static_cast<std::size_t>(i) + 1] -
                       widths[static_cast<std::size_t>(i)];
        if (xe <= left + 3 || xs >= right - 3) continue;
        const char* glyph = masked ? "*" : text.data() + i;
        XDrawString(display, window, gc, xs, baseline, glyph, 1);
      }
    }
  } else {
    const unsigned long colour = alloc_pixel(cd, cs, placeholder_text);
    if (f && !placeholder.empty()) {
      XSetFont(display, gc, f->fid);
      XSetForeground(display, gc, colour);
      XDrawString(display, window, gc, origin, baseline, placeholder.data(),
                  static_cast<int>(placeholder.size()));
    }
  }

  if (focused && enabled && caret_shown) {
    const int x = origin + prefix(caret) - scroll_x;
    XSetForeground(display, gc, alloc_pixel(cd, cs, caret_colour));
    XDrawLine(display, window, gc, x, top + 5, x, bottom - 5);
  }
  XFlush(display);
}

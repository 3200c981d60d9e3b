/*
 * Measures text and works out where a single line sits in a box. Widths come from a process-wide
 * cache, and the font is asked only when a text is missing there, is too long to keep, or caching
 * is off. A label is built in a fixed order: the margins come off the box width, the text is
 * elided to what is left, and only the shortened text is measured and placed, since its width
 * decides the centring.
 */
#include "toolkit/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/themes.h"
#include "toolkit/toolkit_caches.h"

namespace {

// Floor division for a positive divisor (C++ division truncates toward zero).
int floor_div(int value, int divisor) {
  int quotient = value / divisor;
  // A negative value with a remainder goes one lower: -7 / 2 truncates to -3 and becomes -4.
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

constexpr std::size_t kTextWidthBound = 8192;

// Writes the key into `key`, reusing its storage.
void build_text_width_key(std::string& key, unsigned long font_id, std::string_view text) {
  // Room for the 20 digits of the largest 64-bit id, so to_chars cannot run out of space.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, font_id).ptr;
  key.assign(digits, end);
  // Digits never contain a NUL, so the first one ends the id: font 1 with "23" and font 12 with
  // "3" get different keys.
  key.push_back('\0');
  key.append(text);
}

}  // namespace

std::string text_width_key(unsigned long font_id, std::string_view text) {
  std::string key;
  build_text_width_key(key, font_id, text);
  return key;
}

std::size_t text_width_cache_size() { return toolkit_caches().text_widths.size(); }

int text_width(const FontHandle& font, std::string_view text) {
  if (!font) return 8 * static_cast<int>(text.size());
  ToolkitCaches& caches = toolkit_caches();
  auto measure = [&] {
    ++caches.requests.text_width;
    return font.measure(font, text);
  };
  // A text longer than a line can show is measured afresh each time: such
  // texts come from typing or pasting, and kept they would cost their whole
  // length per entry.
  if (!caching_enabled() || text.size() > kLongestCachedText) return measure();
  // Widgets measure on every repaint: the lookup key is built in a buffer
  // kept between calls so a hit allocates nothing.
  std::string& key = caches.width_key_buffer;
  build_text_width_key(key, font.id, text);
  auto found = caches.text_widths.find(key);
  if (found != caches.text_widths.end()) return found->second;
  int width = measure();
  // A wholesale clear bounds the memory without per-entry bookkeeping.
  if (caches.text_widths.size() > kTextWidthBound) caches.text_widths.clear();
  // The map stores its own copy of the key, which leaves the buffer free for the next lookup.
  caches.text_widths.emplace(key, width);
  return width;
}

Rect text_ink(const FontHandle& font, int x, int baseline, int width) {
  const int above = font.ascent + font.ink_above;
  const int below = font.descent + font.ink_below;
  // The left reach counts in the width too, because x has moved left by that much.
  return Rect{x - font.ink_left, baseline - above, width + font.ink_left + font.ink_right,
              above + below};
}

int font_height(const Style& style) {
  return style.font ? style.font.ascent + style.font.descent : 0;
}

std::string elide_text(const Style& style, const std::string& text, int max_width) {
  if (max_width <= 0) return {};
  if (text_width(style.font, text) <= max_width) return text;
  static const std::string kEllipsis = "...";
  std::string rest = text;
  // Too narrow even for the dots: a bare prefix is returned, possibly empty.
  if (max_width < text_width(style.font, kEllipsis)) {
    while (!rest.empty() && text_width(style.font, rest) > max_width) rest.pop_back();
    return rest;
  }
  while (!rest.empty() && text_width(style.font, rest + kEllipsis) > max_width) rest.pop_back();
  return rest + kEllipsis;
}

int text_pad_for(int font_height, bool rounding, const RoundedLook& look) {
  if (!rounding) return 2;
  // With base_radius 6 and a font 13 pixels high, base is 13; a scale of 0.5 then gives
  // lround(6.5) = 7.
  int base = std::min(std::max(look.base_radius, font_height), 40);
  return std::max(2, static_cast<int>(std::lround(base * look.text_pad_scale)));
}

int text_pad(const Style& style) {
  return text_pad_for(font_height(style), rounding_active(), rounded_look());
}

LabelPosition box_label_position(int left, int top, int right, int bottom, int text_w, int pad,
                                 int ascent, int descent) {
  LabelPosition position;
  position.x = left + pad;
  int room = right - left - text_w;
  if (room >= 0) {
    int centred = room / 2;
    // With a box from 0 to 100, text 90 wide and pad 8, centring would leave 5, so x stays at 8.
    if (centred >= pad) position.x = left + centred;
  }
  int right_limit = right - pad - text_w;
  if (right_limit >= left + pad && position.x > right_limit) position.x = right_limit;
  // For a box from 0 to 20, ascent 11 and descent 3, the baseline is 28 / 2 = 14, and the text
  // spans 3 to 17.
  position.baseline = top + floor_div(bottom - top + ascent - descent, 2);
  return position;
}

BoxLabel box_label(const Style& style, int left, int top, int right, int bottom,
                   const std::string& text) {
  BoxLabel label;
  if (!style.font || text.empty()) return label;
  // Both branches reserve twice the margin, as text_pad is 2 without rounding.
  const int reserve = rounding_active() ? 2 * text_pad(style) : 4;
  label.shown = elide_text(style, text, (right - left) - reserve);
  if (label.shown.empty()) return label;
  const int pad = text_pad(style);
  const int w = text_width(style.font, label.shown);
  label.position =
      box_label_position(left, top, right, bottom, w, pad, style.font.ascent, style.font.descent);
  return label;
}

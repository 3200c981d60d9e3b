#include "toolkit/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// Floor division for a positive divisor (C++ division truncates toward zero).
int floor_div(int value, int divisor) {
  int quotient = value / divisor;
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

constexpr std::size_t kTextWidthBound = 8192;

}  // namespace

XFontStruct* load_font(Display* display, const std::string& name) {
  if (name.empty()) return nullptr;
  bool cached = caching_enabled();
  ToolkitCaches& caches = toolkit_caches();
  auto key = std::make_pair(display, name);
  if (cached) {
    auto found = caches.fonts.find(key);
    if (found != caches.fonts.end()) return found->second;
  }
  ++caches.requests.load_query_font;
  XFontStruct* font = XLoadQueryFont(display, name.c_str());
  // Failures are not remembered: the next request tries the server again.
  if (font != nullptr && cached) caches.fonts[key] = font;
  return font;
}

std::span<const std::string> default_font_fallbacks() {
  static const std::array<std::string, 2> names{"fixed", "helvetica"};
  return names;
}

std::string font_failure_line(const std::string& requested,
                              std::span<const std::string> fallbacks) {
  std::string line = "Failed to load any font (tried: ";
  if (!requested.empty()) line += requested + ", ";
  for (std::size_t i = 0; i < fallbacks.size(); ++i) {
    if (i > 0) line += ", ";
    line += fallbacks[i];
  }
  line += ")\n";
  return line;
}

XFontStruct* load_font_with_fallbacks(Display* display, const std::string& requested,
                                      std::FILE* out) {
  return load_font_with_fallbacks(display, requested, default_font_fallbacks(), out);
}

XFontStruct* load_font_with_fallbacks(Display* display, const std::string& requested,
                                      std::span<const std::string> fallbacks, std::FILE* out) {
  if (XFontStruct* font = load_font(display, requested)) return font;
  for (const std::string& name : fallbacks) {
    if (XFontStruct* font = load_font(display, name)) return font;
  }
  std::string line = font_failure_line(requested, fallbacks);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  return nullptr;
}

namespace {

// Writes the key into `key`, reusing its storage.
void build_text_width_key(std::string& key, Font fid, std::string_view text) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, fid).ptr;
  key.assign(digits, end);
  key.push_back('\0');
  key.append(text);
}

}  // namespace

std::string text_width_key(Font fid, std::string_view text) {
  std::string key;
  build_text_width_key(key, fid, text);
  return key;
}

std::size_t text_width_cache_size() { return toolkit_caches().text_widths.size(); }

int text_width(XFontStruct* font, std::string_view text) {
  if (font == nullptr) return 8 * static_cast<int>(text.size());
  ToolkitCaches& caches = toolkit_caches();
  auto measure = [&] {
    ++caches.requests.text_width;
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
  };
  if (!caching_enabled()) return measure();
  // Widgets measure on every repaint: the lookup key is built in a buffer
  // kept between calls so a hit allocates nothing.
  std::string& key = caches.width_key_buffer;
  build_text_width_key(key, font->fid, text);
  auto found = caches.text_widths.find(key);
  if (found != caches.text_widths.end()) return found->second;
  int width = measure();
  // A wholesale clear bounds the memory without per-entry bookkeeping.
  if (caches.text_widths.size() > kTextWidthBound) caches.text_widths.clear();
  caches.text_widths.emplace(key, width);
  return width;
}

int font_height(const Style& style) {
  return style.font == nullptr ? 0 : style.font->ascent + style.font->descent;
}

std::string elide_text(const Style& style, const std::string& text, int max_width) {
  if (max_width <= 0) return {};
  if (text_width(style.font, text) <= max_width) return text;
  static const std::string kEllipsis = "...";
  std::string rest = text;
  if (max_width < text_width(style.font, kEllipsis)) {
    while (!rest.empty() && text_width(style.font, rest) > max_width) rest.pop_back();
    return rest;
  }
  while (!rest.empty() && text_width(style.font, rest + kEllipsis) > max_width) rest.pop_back();
  return rest + kEllipsis;
}

int text_pad_for(int font_height, bool rounding, const RoundedLook& look) {
  if (!rounding) return 2;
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
    if (centred >= pad) position.x = left + centred;
  }
  int right_limit = right - pad - text_w;
  if (right_limit >= left + pad && position.x > right_limit) position.x = right_limit;
  position.baseline = top + floor_div(bottom - top + ascent - descent, 2);
  return position;
}

void draw_box_label(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                    int top, int right, int bottom, const std::string& text) {
  if (style.font == nullptr || text.empty()) return;
  int reserve = rounding_active() ? 2 * text_pad(style) : 4;
  std::string shown = elide_text(style, text, (right - left) - reserve);
  if (shown.empty()) return;
  XSetFont(display, gc, style.font->fid);
  XSetForeground(display, gc, style.text_pixel);
  int pad = text_pad(style);
  int w = text_width(style.font, shown);
  LabelPosition position = box_label_position(left, top, right, bottom, w, pad,
                                              style.font->ascent, style.font->descent);
  XDrawString(display, drawable, gc, position.x, position.baseline, shown.data(),
              static_cast<int>(shown.size()));
}

/*
 * Turns a font name into a FontHandle by asking the font cache first and the X server second, then
 * trying the fallback names in order until one loads. The handle carries the XFontStruct as an
 * untyped pointer along with a measuring function, so layout code can use it without Xlib types.
 * Nothing here frees a font: copies of a handle point at the same XFontStruct.
 */
#include "toolkit/font_loader.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "toolkit/toolkit_caches.h"

namespace {

// XTextWidth works from metrics already held by the client, so measuring needs no round trip; the
// handle must hold a font.
int measure_with_xlib(const FontHandle& font, std::string_view text) {
  return XTextWidth(x_font_struct(font), text.data(), static_cast<int>(text.size()));
}

}  // namespace

FontHandle font_handle(XFontStruct* font) {
  if (font == nullptr) return FontHandle{};
  FontHandle handle{font, font->fid, font->ascent, font->descent, measure_with_xlib};
  // A glyph's ink spans lbearing .. rbearing from its origin and ascent
  // above to descent below the baseline; origins advance by the glyph
  // widths. A font with backward advances may put ink anywhere.
  const XCharStruct& least = font->min_bounds;
  const XCharStruct& most = font->max_bounds;
  const int anywhere = 1 << 14;
  const bool backwards = least.width < 0;
  // A negative lbearing means ink left of the origin: a minimum of -2 gives 2, a minimum of 1
  // gives 0.
  handle.ink_left = backwards ? anywhere : std::max(0, -static_cast<int>(least.lbearing));
  // Pairs the largest rbearing with the smallest width, even if they come from different glyphs: 9
  // and 6 give a bound of 3.
  handle.ink_right =
      backwards ? anywhere : std::max(0, static_cast<int>(most.rbearing) - least.width);
  handle.ink_above = std::max(0, static_cast<int>(most.ascent) - font->ascent);
  handle.ink_below = std::max(0, static_cast<int>(most.descent) - font->descent);
  return handle;
}

XFontStruct* x_font_struct(const FontHandle& font) {
  return static_cast<XFontStruct*>(font.server_font);
}

FontHandle load_font(Display* display, const std::string& name) {
  if (name.empty()) return FontHandle{};
  bool cached = caching_enabled();
  ToolkitCaches& caches = toolkit_caches();
  // The display is part of the key because a font id is meaningful only on the connection that
  // loaded it.
  auto key = std::make_pair(display, name);
  if (cached) {
    auto found = caches.fonts.find(key);
    if (found != caches.fonts.end()) return found->second;
  }
  ++caches.requests.load_query_font;
  const FontHandle font = font_handle(XLoadQueryFont(display, name.c_str()));
  // Failures are not remembered: the next request tries the server again.
  if (font && cached) caches.fonts[key] = font;
  return font;
}

FontHandle load_font_with_fallbacks(Display* display, const std::string& requested,
                                    std::FILE* out) {
  return load_font_with_fallbacks(display, requested, default_font_fallbacks(), out);
}

FontHandle load_font_with_fallbacks(Display* display, const std::string& requested,
                                    std::span<const std::string> fallbacks, std::FILE* out) {
  if (FontHandle font = load_font(display, requested)) return font;
  for (const std::string& name : fallbacks) {
    if (FontHandle font = load_font(display, name)) return font;
  }
  std::string line = font_failure_line(requested, fallbacks);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
  return FontHandle{};
}

// Fonts and text: loading with fallbacks, cached measuring, elision, the text
// margin and a single line centred in a box.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "common/themes.h"
#include "toolkit/draw_context.h"

// A core font by name, through the font cache; null for an empty name or a
// font the server does not have.
XFontStruct* load_font(Display* display, const std::string& name);

// `requested` (when not empty), then "fixed", then "helvetica". When none
// loads, prints "Failed to load any font (tried: ...)" to `out`; null.
XFontStruct* load_font_with_fallbacks(Display* display, const std::string& requested,
                                      std::FILE* out = stdout);

// "fixed" and "helvetica": the names tried after the requested one.
std::span<const std::string> default_font_fallbacks();

// The same with the names tried after `requested` given explicitly.
XFontStruct* load_font_with_fallbacks(Display* display, const std::string& requested,
                                      std::span<const std::string> fallbacks, std::FILE* out);

// "Failed to load any font (tried: <requested>, <fallback>, ...)\n"; the
// requested name (and its ", ") only when not empty.
std::string font_failure_line(const std::string& requested,
                              std::span<const std::string> fallbacks);

// Width in pixels; 8 per byte without a font. Cached per (font id, text).
int text_width(XFontStruct* font, std::string_view text);

// The text-width cache key: fid in unsigned decimal, one NUL, the text bytes.
std::string text_width_key(Font fid, std::string_view text);

// Entries in the text-width cache (never more than 8193).
std::size_t text_width_cache_size();

// Ascent + descent of the style's font, 0 without one.
int font_height(const Style& style);

// `text` when it fits in max_width, else shortened with a trailing "...".
std::string elide_text(const Style& style, const std::string& text, int max_width);

// Inner horizontal margin of text in a widget box.
int text_pad(const Style& style);

// The margin for a font of `font_height` pixels: 2 without rounding, else
// max(2, lround(min(max(base_radius, font_height), 40) * text_pad_scale)).
int text_pad_for(int font_height, bool rounding, const RoundedLook& look);

// Where draw_box_label puts a text `text_w` pixels wide with margin `pad`:
// centred when the centring leaves at least `pad` on the left, kept `pad`
// from the right end when there is room; baseline centred vertically.
struct LabelPosition {
  int x = 0;
  int baseline = 0;
};
LabelPosition box_label_position(int left, int top, int right, int bottom, int text_w, int pad,
                                 int ascent, int descent);

// One line centred in the box, elided when too wide, in the style's font and
// text colour.
void draw_box_label(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                    int top, int right, int bottom, const std::string& text);

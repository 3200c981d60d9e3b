// Text maths: measuring through the text-width cache, elision, the text
// margin and where a single line sits centred in a box. Nothing here talks to
// the server: a font measures through its handle (font.h), and text_pen.h
// draws.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "graphics/rect.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"

struct RoundedLook;

// Width of a text in pixels, as some font measures it.
using TextMeasure = std::function<int(std::string_view)>;

// The longest text the width cache keeps, in bytes: the most a line of
// the 960-pixel window shows in the narrowest core font (4 pixels a
// character) is 240.
inline constexpr std::size_t kLongestCachedText = 240;

// Width in pixels; 8 per byte without a font. Cached per (font id, text)
// for texts of up to kLongestCachedText bytes.
int text_width(const FontHandle& font, std::string_view text);

// The text-width cache key: the font id in unsigned decimal, one NUL, the
// text bytes.
std::string text_width_key(unsigned long font_id, std::string_view text);

// Entries in the text-width cache (never more than 8193).
std::size_t text_width_cache_size();

// Every pixel a text `width` pixels wide (text_width) written at pen
// position x on `baseline` can touch, from the font's ascent, descent and
// ink reach.
Rect text_ink(const FontHandle& font, int x, int baseline, int width);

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

// A single line in a box as draw_box_label draws it: the text after elision
// (empty: nothing is drawn) and where it goes.
struct BoxLabel {
  std::string shown;
  LabelPosition position;
};
BoxLabel box_label(const Style& style, int left, int top, int right, int bottom,
                   const std::string& text);

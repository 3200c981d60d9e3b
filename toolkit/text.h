// Fonts and text: loading with fallbacks, cached measuring, elision, the text
// margin and a single line centred in a box.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "toolkit/draw_context.h"

// A core font by name, through the font cache; null for an empty name or a
// font the server does not have.
XFontStruct* load_font(Display* display, const std::string& name);

// `requested` (when not empty), then "fixed", then "helvetica". When none
// loads, prints "Failed to load any font (tried: ...)" to `out`; null.
XFontStruct* load_font_with_fallbacks(Display* display, const std::string& requested,
                                      std::FILE* out = stdout);

// Width in pixels; 8 per byte without a font. Cached per (font id, text).
int text_width(XFontStruct* font, std::string_view text);

// Ascent + descent of the style's font, 0 without one.
int font_height(const Style& style);

// `text` when it fits in max_width, else shortened with a trailing "...".
std::string elide_text(const Style& style, const std::string& text, int max_width);

// Inner horizontal margin of text in a widget box.
int text_pad(const Style& style);

// One line centred in the box, elided when too wide, in the style's font and
// text colour.
void draw_box_label(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                    int top, int right, int bottom, const std::string& text);

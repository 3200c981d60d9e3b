// The one way widgets write text: a pen holding the drawable, the GC, a font
// and a text pixel; and a single line centred in a box, the caption of
// buttons.
#pragma once

#include <string>
#include <string_view>

#include "graphics/x_handles.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"

struct TextPen {
  Display* display = nullptr;
  Drawable drawable = 0;
  GC gc = nullptr;
  FontHandle font;
  unsigned long pixel = 0;

  int ascent() const { return font ? font.ascent : 0; }
  int descent() const { return font ? font.descent : 0; }
  // The text with its baseline at y, starting at x, in the pen's font and
  // pixel. Nothing for an empty text or without a font.
  void write(int x, int y, std::string_view text) const;

  // write in two halves, for many short texts in a row (an entry's glyphs):
  // ink() sets the GC to the pen's font and pixel, once; put() then draws one
  // text with the GC as it is. Neither does anything without a font.
  void ink() const;
  void put(int x, int y, std::string_view text) const;
};

// The pen writing in the style's font and text pixel.
TextPen text_pen(Display* display, Drawable drawable, GC gc, const Style& style);

// One line centred in the box, elided when too wide, in the style's font and
// text colour (see box_label in text.h).
void draw_box_label(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                    int top, int right, int bottom, const std::string& text);

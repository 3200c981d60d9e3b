/*
 * Draws text by setting the GC's font and colour and then issuing XDrawString, skipping text that
 * the current repaint clip excludes. ink and put are separate so that a run of texts sets the GC
 * once; nothing else may change its font or foreground between them.
 */
#include "toolkit/text_pen.h"

#include <X11/Xlib.h>

#include "toolkit/box_cache.h"
#include "toolkit/paint_clip.h"
#include "toolkit/text.h"

void TextPen::write(int x, int y, std::string_view text) const {
  if (text.empty()) return;
  ink();
  put(x, y, text);
}

void TextPen::ink() const {
  if (!font) return;
  XSetFont(display, gc, font.id);
  XSetForeground(display, gc, pixel);
}

void TextPen::put(int x, int y, std::string_view text) const {
  if (!font) return;
  // Noted before the clip test, so the ink is recorded even when the draw is skipped. The width is
  // measured only when it is needed here.
  if (noting(drawable)) note_drawn(drawable, text_ink(font, x, y, text_width(font, text)));
  // A text whose rows the repaint's clip leaves out would draw nothing (the
  // rows of a neighbour repainted for the shadow that reaches the region).
  const Rect ink_rows = text_ink(font, x, y, 0);
  // Only the rows matter, so the rectangle above is built with width 0 and no measuring.
  if (clips_away_band(paint_clip(), drawable, gc, ink_rows.x, ink_rows.y, ink_rows.bottom())) {
    return;
  }
  XDrawString(display, drawable, gc, x, y, text.data(), static_cast<int>(text.size()));
}

TextPen text_pen(Display* display, Drawable drawable, GC gc, const Style& style) {
  return TextPen{display, drawable, gc, style.font, style.text_pixel};
}

void draw_box_label(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                    int top, int right, int bottom, const std::string& text) {
  // An empty label keeps its default position, which is harmless because write returns on empty
  // text.
  const BoxLabel label = box_label(style, left, top, right, bottom, text);
  text_pen(display, drawable, gc, style)
      .write(label.position.x, label.position.baseline, label.shown);
}

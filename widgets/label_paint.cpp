// Label::paint, the Xlib part of the label.
#include <X11/Xlib.h>

#include "toolkit/box_cache.h"
#include "toolkit/frame_flush.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/text_pen.h"
#include "widgets/label.h"

void Label::paint() {
  if (!visible) return;
  Style style = find_style(*context, style_name);
  if (!enabled) style = disabled_look(*context, style, disabled_text_colour);
  const Layout lines = layout(style);
  if (std::optional<Rect> span = highlight(style, lines); span && span->height > 0) {
    const unsigned long pixel = alloc_pixel(context->display, context->screen, highlight_colour);
    XSetForeground(display, gc, pixel);
    note_fill(window, *span, pixel);
    XFillRectangle(display, window, gc, span->x, span->y, static_cast<unsigned>(span->width),
                   static_cast<unsigned>(span->height));
  }
  const TextPen pen = text_pen(display, window, gc, style);
  for (const PlacedLine& line : lines.drawn) pen.write(line.x, line.top + pen.ascent(), line.text);
  flush_painted(display);
}

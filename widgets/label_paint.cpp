// Label::paint, the Xlib part of the label.
#include <X11/Xlib.h>

#include "toolkit/box_cache.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_flush.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/text_pen.h"
#include "widgets/label.h"

void Label::paint() {
  if (!frame().visible) return;
  const auto& [display, screen, drawable, gc, context] = frame().connection;
  Style style = find_style(*context, frame().style_name);
  // The disabled style must replace the normal one before layout(), so that the lines are measured
  // with the style they are drawn in.
  if (!frame().enabled) style = disabled_look(*context, style, look.disabled_text_colour);
  const Layout lines = layout(style);
  // The highlight is filled before the text, which would otherwise be covered. A height of zero or
  // less is skipped because the cast to unsigned would turn a negative one into a huge rectangle.
  if (std::optional<Rect> span = highlight(style, lines); span && span->height > 0) {
    const unsigned long pixel =
        alloc_pixel(context->display, context->screen, look.highlight_colour);
    XSetForeground(display, gc, pixel);
    note_fill(drawable, *span, pixel);
    XFillRectangle(display, drawable, gc, span->x, span->y, static_cast<unsigned>(span->width),
                   static_cast<unsigned>(span->height));
  }
  const TextPen pen = text_pen(display, drawable, gc, style);
  for (const PlacedLine& line : lines.drawn) pen.write(line.x, line.top + pen.ascent(), line.text);
  flush_painted(display);
}

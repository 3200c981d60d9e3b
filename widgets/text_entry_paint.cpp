// TextEntry::paint, the Xlib part of the text entry: the body and its ring,
// then selection, text (or placeholder) and caret where paint_layout puts
// them.
#include <X11/Xlib.h>

#include "toolkit/box_painters.h"
#include "toolkit/frame_flush.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/text_pen.h"
#include "widgets/text_entry.h"

void TextEntry::paint() {
  if (!visible) return;
  const Style style = find_style(*context, style_name);
  Display* cd = context->display;
  const int cs = context->screen;

  const Rgb& fill = enabled ? background : disabled_background;
  fill_styled_box(display, window, gc, with_face_colour(style, fill, alloc_pixel(cd, cs, fill)),
                  left, top, right, bottom);
  if (focused) {
    Style ring = with_border_colour(style, focus_border, alloc_pixel(cd, cs, focus_border));
    ring.border_width = 2;
    outline_styled_box(display, window, gc, ring, left, top, right, bottom);
  } else {
    outline_styled_box(display, window, gc, style, left, top, right, bottom);
  }

  const PaintLayout layout = paint_layout(style.font);
  if (layout.selection) {
    const Rect& band = *layout.selection;
    XSetForeground(display, gc, alloc_pixel(cd, cs, selection));
    XFillRectangle(display, window, gc, band.x, band.y, static_cast<unsigned>(band.width),
                   static_cast<unsigned>(band.height));
  }

  if (!text.empty()) {
    const TextPen pen = text_pen(display, window, gc,
                                 enabled ? style : disabled_look(*context, style, disabled_text));
    const bool masked = password && !reveal;
    pen.ink();
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      if (!glyph_shown(layout, i)) continue;
      const std::string_view glyph =
          masked ? std::string_view("*")
                 : std::string_view(text).substr(static_cast<std::size_t>(i), 1);
      pen.put(layout.origin + layout.prefix[static_cast<std::size_t>(i)] - scroll_x,
              layout.baseline, glyph);
    }
  } else {
    const TextPen pen{display, window, gc, style.font, alloc_pixel(cd, cs, placeholder_text)};
    pen.write(layout.origin, layout.baseline, placeholder);
  }

  if (focused && enabled && caret_shown) {
    XSetForeground(display, gc, alloc_pixel(cd, cs, caret_colour));
    XDrawLine(display, window, gc, layout.caret_x, top + 5, layout.caret_x, bottom - 5);
  }
  flush_painted(display);
}

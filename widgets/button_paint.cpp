// Button::paint, the Xlib part of the button.
#include <X11/Xlib.h>

#include <utility>

#include "toolkit/box_painters.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_flush.h"
#include "toolkit/styles.h"
#include "toolkit/text_pen.h"
#include "widgets/button.h"

void Button::paint() {
  if (!frame().visible) return;
  const auto& [display, screen, drawable, gc, context] = frame().connection;
  const Rect& box = frame().box;
  Style style = find_style(*context, frame().style_name);
  // Comes before the pressed swap, so a button disabled while held down swaps the pixels of its
  // disabled style.
  if (!frame().enabled) style = disabled_look(*context, style, look.disabled_text_colour);
  if (look.pressed) {
    // style is a local copy, so the swap lasts for this paint only.
    std::swap(style.face_pixel, style.pressed_pixel);
    style.face_rgb = style.pressed_rgb;
  }
  draw_button_face(display, drawable, gc, style, box.x, box.y, box.right(), box.bottom());
  const int w = box.width;
  const int h = box.height;
  if (look.is_default) {
    XSetForeground(display, gc, style.border_pixel);
    // Xlib draws one pixel beyond the given size: a width of 80 covers x + 1 to x + 79. The size
    // is unsigned, so a tiny box must give 0, not a negative number.
    XDrawRectangle(display, drawable, gc, box.x + 1, box.y + 1, w > 2 ? w - 2 : 0,
                   h > 2 ? h - 2 : 0);
  }
  draw_box_label(display, drawable, gc, style, box.x, box.y, box.right(), box.bottom(), look.text);
  // Below 6 pixels the subtraction would go negative and turn into a huge unsigned size.
  if (look.focused && w >= 6 && h >= 6) {
    XSetForeground(display, gc, style.border_pixel);
    XDrawRectangle(display, drawable, gc, box.x + 3, box.y + 3, static_cast<unsigned>(w - 6),
                   static_cast<unsigned>(h - 6));
  }
  flush_painted(display);
}

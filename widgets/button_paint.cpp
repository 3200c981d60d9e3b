// Button::paint, the Xlib part of the button.
#include <X11/Xlib.h>

#include <utility>

#include "toolkit/box_painters.h"
#include "toolkit/frame_flush.h"
#include "toolkit/styles.h"
#include "toolkit/text_pen.h"
#include "widgets/button.h"

void Button::paint() {
  if (!visible) return;
  Style style = find_style(*context, style_name);
  if (!enabled) style = disabled_look(*context, style, disabled_text_colour);
  if (pressed) {
    std::swap(style.face_pixel, style.pressed_pixel);
    style.face_rgb = style.pressed_rgb;
  }
  draw_button_face(display, window, gc, style, left, top, right, bottom);
  const int w = right - left;
  const int h = bottom - top;
  if (is_default) {
    XSetForeground(display, gc, style.border_pixel);
    XDrawRectangle(display, window, gc, left + 1, top + 1, w > 2 ? w - 2 : 0, h > 2 ? h - 2 : 0);
  }
  draw_box_label(display, window, gc, style, left, top, right, bottom, text);
  if (focused && w >= 6 && h >= 6) {
    XSetForeground(display, gc, style.border_pixel);
    XDrawRectangle(display, window, gc, left + 3, top + 3, static_cast<unsigned>(w - 6),
                   static_cast<unsigned>(h - 6));
  }
  flush_painted(display);
}

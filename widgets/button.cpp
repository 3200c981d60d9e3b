#include "widgets/button.h"

#include <X11/keysym.h>

#include <utility>

#include "common/themes.h"
#include "toolkit/box_painters.h"
#include "toolkit/rounded_box.h"
#include "toolkit/text.h"

Button::Button(Display* display, int screen, Window window, GC gc, DrawContext* context, int x,
               int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      context(context),
      left(x),
      top(y),
      right(x + width),
      bottom(y + height) {}

void Button::activate() {
  if (command_id != 0) {
    activated = true;
    last_command = command_id;
  }
  if (on_click) on_click();
}

bool Button::press(int x, int y, int mouse_button) {
  if (!visible) return false;
  if (x < left || x > right || y < top || y > bottom) return false;
  if (rounding_active() &&
      !hit_rounded_rect(x, y, left, top, right, bottom,
                        corner_radius(right - left, bottom - top, 0))) {
    return false;
  }
  if (!enabled || mouse_button != 1) return false;
  focused = true;
  pressed = true;
  return true;
}

bool Button::release(int x, int y, int mouse_button) {
  if (!pressed || mouse_button != 1) return false;
  pressed = false;
  // A release off the button cancels the click but still ends the press.
  if (visible && hit_rounded_rect(x, y, left, top, right, bottom,
                                  corner_radius(right - left, bottom - top, 0))) {
    activate();
  }
  return true;
}

bool Button::key(KeySym keysym) {
  if (!focused || !enabled) return false;
  if (keysym != XK_Return && keysym != XK_space) return false;
  activate();
  return true;
}

void Button::paint() {
  if (!visible) return;
  Style style = find_style(*context, style_name);
  if (!enabled) {
    style.text_pixel = alloc_pixel(context->display, context->screen, disabled_text_colour);
    style.text_rgb = disabled_text_colour;
    style.valid = true;
  }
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
  XFlush(display);
}

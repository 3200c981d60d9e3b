// The box painters widgets call: the anti-aliased look while rounding is
// active, plain X11 fills, lines and arcs otherwise.
#pragma once

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/draw_context.h"

// The last fill_styled_box: when it was drawn anti-aliased, the outline of the
// same box is already there and outline_styled_box skips a 1-pixel border.
struct LastRoundedFill {
  bool active = false;
  Rect box;
};
LastRoundedFill& last_rounded_fill();

// Set by fill_colour_panel when it drew a rounded panel (with its own border);
// the graph reads and clears it instead of drawing a square outline.
bool& panel_rounded();

void fill_styled_box(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                     int top, int right, int bottom);
void outline_styled_box(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                        int top, int right, int bottom);
void draw_styled_panel(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                       int top, int right, int bottom);
void draw_button_face(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                      int top, int right, int bottom);
// The caller sets the GC foreground to the colour's pixel; the plain fallback
// fills with it.
void fill_colour_panel(Display* display, Drawable drawable, GC gc, const Style& style, Rgb colour,
                       bool rounded, double strength, int left, int top, int right, int bottom,
                       bool substitute_white);

// Turning RGB colours into the server's pixels, through the colour cache of
// toolkit_caches.h.
#pragma once

#include <X11/Xlib.h>

#include "graphics/rgb.h"

// The X pixel for an RGB colour on the screen's default colormap (black when
// the server cannot allocate it). Cached per (display, screen, colour).
unsigned long alloc_pixel(Display* display, int screen, int r, int g, int b);
inline unsigned long alloc_pixel(Display* display, int screen, Rgb colour) {
  return alloc_pixel(display, screen, colour.r, colour.g, colour.b);
}

// The XAllocColor request for an RGB colour: 16-bit channels formed by a
// shift (255 -> 0xFF00), all three channels flagged.
XColor colour_request(int r, int g, int b);

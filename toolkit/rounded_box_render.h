// Drawing a rounded box (rounded_box.h) on the server: the part of the
// drawable under the sprite's ink is read back, the sprite is composited
// over it on the client and the result is put back in one image.
#pragma once

#include <cstdint>
#include <optional>

#include "common/rgb.h"
#include "common/x_handles.h"

// Draws the box over what the drawable already shows; false when nothing was
// drawn and the caller must fall back to plain X11 drawing (a box of 2 pixels
// or less either way, a root visual other than 24-bit-or-deeper TrueColor
// with 8-bit red, green, blue masks, an unusable drawable). Where the drawable
// cannot be read back (a window partly off the screen) the box is drawn
// opaque over `backdrop`, else RoundedLook.backdrop.
bool render_rounded_box(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                        int bottom, int radius, Rgb top_colour, Rgb bottom_colour,
                        Rgb border_colour, double strength,
                        std::optional<Rgb> backdrop = std::nullopt);

// Puts `pixels` (host-order 0x00RRGGBB, rows packed, width x height) on the
// drawable at (dx, dy) in one image; false when the root visual cannot take
// such pixels (see render_rounded_box) or the image cannot be made.
bool put_composed_pixels(Display* display, Drawable drawable, GC gc, std::uint32_t* pixels,
                         int width, int height, int dx, int dy);

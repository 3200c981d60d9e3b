// Drawing a rounded box (rounded_box.h) on the server: the part of the
// drawable under the sprite's ink is read back, the sprite is composited
// over it on the client and the result is put back in one image.
#pragma once

#include <cstdint>
#include <optional>

#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "images/pixel_layout.h"

// Draws the box over what the drawable already shows; false when nothing was
// drawn and the caller must fall back to plain X11 drawing (a box of 2 pixels
// or less either way, a root visual that is not TrueColor or whose masks
// composing_codec cannot use, an unusable drawable). Pixels are read, blended
// and written through the visual's masks, whatever its depth. Where the
// drawable cannot be read back (a window partly off the screen) the box is
// drawn opaque over `backdrop`, else RoundedLook.backdrop.
bool render_rounded_box(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                        int bottom, int radius, Rgb top_colour, Rgb bottom_colour,
                        Rgb border_colour, double strength,
                        std::optional<Rgb> backdrop = std::nullopt);

// Puts `pixels` (pixel values of the root visual in host order, as
// compose_recipe makes them; rows packed, width x height) on the drawable at
// (dx, dy) in one image; false when boxes cannot be composed on the root
// visual (see render_rounded_box) or the image cannot be made.
bool put_composed_pixels(Display* display, Drawable drawable, GC gc, std::uint32_t* pixels,
                         int width, int height, int dx, int dy);

// How the default screen's TrueColor visual holds colours, for compositing
// boxes on it; null for other classes (colormapped visuals, DirectColor,
// whose colours depend on the colormap) and unusable masks: the box
// painters then draw flat. Valid until a call for a display whose visual has
// other masks.
const PixelCodec* composing_codec(Display* display);

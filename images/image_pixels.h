// Pixel values in and out of XImages, whatever their bits per pixel and byte
// order, and the colour masks of a visual: the thin X side of
// pixel_layout.h.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "images/pixel_layout.h"

ByteOrder image_byte_order(const XImage* image);

// The `count` pixel values of row `y` from column `x0` on, as XGetPixel gives
// them (bits above the image's depth cleared), read straight from the bytes
// for whole-byte pixels.
void read_pixel_values(XImage* image, int y, int x0, int count, std::uint32_t* out);

// The pixel values of the image's first `height` rows and `width` columns,
// rows packed.
void read_image_values(XImage* image, int width, int height, std::uint32_t* out);

// Stores `count` pixel values in row `y` from column 0 on.
void write_pixel_values(XImage* image, int y, const std::uint32_t* values, int count);

// Where a TrueColor or DirectColor visual keeps red, green and blue; none for
// other classes and for masks pixel_layout.h cannot use.
std::optional<ColourMasks> visual_colour_masks(const Visual* visual);

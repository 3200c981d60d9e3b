/*
 * Moves rows of pixel values between XImages and plain 32-bit arrays. Images whose pixels fill
 * whole bytes are packed and unpacked directly in memory; others go through XGetPixel and
 * XPutPixel one pixel at a time. Coordinates and counts are not checked, so callers must stay
 * inside the image and their own arrays.
 */
#include "images/image_pixels.h"

#include <X11/Xutil.h>

#include <cstddef>

namespace {

// Depth 24 gives 0x00FFFFFF. Depth 32 is handled apart because shifting a 32-bit value by 32 is
// undefined.
std::uint32_t depth_bits(const XImage* image) {
  return image->depth >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << image->depth) - 1;
}

// Rows are bytes_per_line apart, which can exceed the width's bytes because of padding.
std::uint8_t* row_start(XImage* image, int y) {
  return reinterpret_cast<std::uint8_t*>(image->data) +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
}

bool whole_byte_pixels(const XImage* image) {
  return image->format == ZPixmap && image->xoffset == 0 &&
         packable_bits_per_pixel(image->bits_per_pixel);
}

}  // namespace

ByteOrder image_byte_order(const XImage* image) {
  return image->byte_order == MSBFirst ? ByteOrder::MsbFirst : ByteOrder::LsbFirst;
}

void read_pixel_values(XImage* image, int y, int x0, int count, std::uint32_t* out) {
  if (!whole_byte_pixels(image)) {
    for (int i = 0; i < count; ++i)
      out[i] = static_cast<std::uint32_t>(XGetPixel(image, x0 + i, y));
    return;
  }
  const int bits = image->bits_per_pixel;
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  const ByteOrder order = image_byte_order(image);
  const std::uint32_t keep = depth_bits(image);
  const std::uint8_t* p = row_start(image, y) + static_cast<std::size_t>(x0) * step;
  // The mask drops padding bits: at depth 24, a stored 32-bit pixel 0xFF112233 comes out as
  // 0x00112233.
  for (int i = 0; i < count; ++i, p += step) out[i] = unpack_pixel(p, bits, order) & keep;
}

// out needs room for width * height values; at width 100, row 2 starts at index 200.
void read_image_values(XImage* image, int width, int height, std::uint32_t* out) {
  for (int y = 0; y < height; ++y) {
    read_pixel_values(image, y, 0, width,
                      out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  }
}

void write_pixel_values(XImage* image, int y, const std::uint32_t* values, int count) {
  if (!whole_byte_pixels(image)) {
    for (int i = 0; i < count; ++i) XPutPixel(image, i, y, values[i]);
    return;
  }
  const int bits = image->bits_per_pixel;
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  const ByteOrder order = image_byte_order(image);
  std::uint8_t* p = row_start(image, y);
  // Values are passed on without the depth mask that reading applies.
  for (int i = 0; i < count; ++i, p += step) pack_pixel(p, values[i], bits, order);
}

std::optional<ColourMasks> visual_colour_masks(const Visual* visual) {
  // In the other visual classes a pixel value is an index into a colormap, not separate colour
  // fields.
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) {
    return std::nullopt;
  }
  return make_colour_masks(visual->red_mask, visual->green_mask, visual->blue_mask);
}

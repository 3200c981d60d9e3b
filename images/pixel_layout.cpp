/*
 * Turns colour masks into shift-and-width channels and converts pixel values to and from 8-bit
 * colours with integer arithmetic. make_colour_masks is the gate: it admits just non-empty,
 * separate runs of at most 16 bits, and the scaling and table code relies on that without checking
 * again. make_pixel_codec runs the same scaling ahead of time for every value of a channel, so
 * that whole images need only lookups. Nothing here keeps state between calls.
 */
#include "images/pixel_layout.h"

#include <bit>

namespace {

std::uint32_t channel_max(int width) { return (std::uint32_t{1} << width) - 1; }

ChannelMask channel_of(std::uint64_t mask) {
  ChannelMask c;
  c.mask = static_cast<std::uint32_t>(mask);
  c.shift = mask_shift(mask);
  c.width = mask_width(mask);
  return c;
}

// mask_contiguous rejects zero, so a width of 0, which would make channel_to_8 divide by zero,
// does not get past here. The 32-bit limit keeps the narrowing cast in channel_of lossless.
bool usable_channel(std::uint64_t mask) {
  return mask_contiguous(mask) && mask <= 0xFFFFFFFFu && mask_width(mask) <= kMaxChannelWidth;
}

std::uint32_t field_of(const ChannelMask& c, std::uint32_t pixel) {
  return (pixel & c.mask) >> c.shift;
}

std::uint32_t field_from_8(const ChannelMask& c, std::uint32_t value) {
  return channel_from_8(value, c.width) << c.shift;
}

std::vector<std::uint8_t> decoding_table(const ChannelMask& c) {
  // One entry per possible field value, so a masked and shifted pixel is in range without a check;
  // a 16-bit channel takes 65536 entries.
  std::vector<std::uint8_t> table(std::size_t{1} << c.width);
  for (std::uint32_t v = 0; v < table.size(); ++v) {
    table[v] = static_cast<std::uint8_t>(channel_to_8(v, c.width));
  }
  return table;
}

std::array<std::uint32_t, 256> encoding_table(const ChannelMask& c) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) table[v] = field_from_8(c, v);
  return table;
}

}  // namespace

int mask_shift(std::uint64_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

int mask_width(std::uint64_t mask) { return std::popcount(mask); }

bool mask_contiguous(std::uint64_t mask) {
  if (mask == 0) return false;
  // Adding 1 to a run of ones carries past it: 0b111 + 1 = 0b1000 shares no bit with 0b111, while
  // a gap, as in 0b101 + 1 = 0b110, leaves 0b100 in common.
  const std::uint64_t run = mask >> mask_shift(mask);
  return (run & (run + 1)) == 0;
}

std::uint32_t channel_to_8(std::uint32_t value, int width) {
  const std::uint64_t max = channel_max(width);
  // Adding max before dividing by 2 * max rounds to nearest: at width 5, value 16 gives (8160 +
  // 31) / 62 = 132, where plain truncation of 16 * 255 / 31 gives 131.
  return static_cast<std::uint32_t>((2 * std::uint64_t{value} * 255 + max) / (2 * max));
}

std::uint32_t channel_from_8(std::uint32_t value, int width) {
  const std::uint64_t max = channel_max(width);
  return static_cast<std::uint32_t>((2 * std::uint64_t{value} * max + 255) / 510);
}

bool packable_bits_per_pixel(int bits_per_pixel) {
  return bits_per_pixel == 8 || bits_per_pixel == 16 || bits_per_pixel == 24 ||
         bits_per_pixel == 32;
}

std::uint32_t unpack_pixel(const std::uint8_t* bytes, int bits_per_pixel, ByteOrder order) {
  const int n = bits_per_pixel / 8;
  std::uint32_t pixel = 0;
  for (int i = 0; i < n; ++i) {
    // The byte's rank in the pixel value: with 24 bits and MsbFirst, byte 0 has rank 2 and is
    // shifted by 16.
    const int significance = order == ByteOrder::LsbFirst ? i : n - 1 - i;
    pixel |= static_cast<std::uint32_t>(bytes[i]) << (8 * significance);
  }
  return pixel;
}

void pack_pixel(std::uint8_t* bytes, std::uint32_t pixel, int bits_per_pixel, ByteOrder order) {
  const int n = bits_per_pixel / 8;
  for (int i = 0; i < n; ++i) {
    const int significance = order == ByteOrder::LsbFirst ? i : n - 1 - i;
    bytes[i] = static_cast<std::uint8_t>(pixel >> (8 * significance));
  }
}

std::optional<ColourMasks> make_colour_masks(std::uint64_t red_mask, std::uint64_t green_mask,
                                             std::uint64_t blue_mask) {
  if (!usable_channel(red_mask) || !usable_channel(green_mask) || !usable_channel(blue_mask)) {
    return std::nullopt;
  }
  // encode_pixel joins the three fields with OR, so a shared bit would let one channel change
  // another.
  if ((red_mask & green_mask) != 0 || (red_mask & blue_mask) != 0 ||
      (green_mask & blue_mask) != 0) {
    return std::nullopt;
  }
  return ColourMasks{channel_of(red_mask), channel_of(green_mask), channel_of(blue_mask)};
}

bool is_rgb888(const ColourMasks& m) {
  return m.red.mask == 0xFF0000u && m.green.mask == 0xFF00u && m.blue.mask == 0xFFu;
}

std::uint32_t decode_pixel(const ColourMasks& m, std::uint32_t pixel) {
  return channel_to_8(field_of(m.red, pixel), m.red.width) << 16 |
         channel_to_8(field_of(m.green, pixel), m.green.width) << 8 |
         channel_to_8(field_of(m.blue, pixel), m.blue.width);
}

std::uint32_t encode_pixel(const ColourMasks& m, std::uint32_t rgb) {
  return field_from_8(m.red, (rgb >> 16) & 0xFF) | field_from_8(m.green, (rgb >> 8) & 0xFF) |
         field_from_8(m.blue, rgb & 0xFF);
}

PixelCodec make_pixel_codec(const ColourMasks& masks) {
  PixelCodec c;
  c.masks = masks;
  c.rgb888 = is_rgb888(masks);
  c.red_out = encoding_table(masks.red);
  c.green_out = encoding_table(masks.green);
  c.blue_out = encoding_table(masks.blue);
  c.red_in = decoding_table(masks.red);
  c.green_in = decoding_table(masks.green);
  c.blue_in = decoding_table(masks.blue);
  return c;
}

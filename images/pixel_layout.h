// How a visual packs red, green and blue into a pixel value, and how an image
// lays pixel values out in bytes. The X code reads the masks, the bits per
// pixel and the byte order from the server and hands them over; everything
// here is plain arithmetic on them, so no layout is ever assumed.
//
// Channels are scaled exactly between their own width and 8 bits: a 5-bit
// 31 and a 10-bit 1023 are both 255, and 8 bits go back to the nearest value
// of the channel's width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The lowest set bit of `mask` (0 for an empty mask).
int mask_shift(std::uint64_t mask);
// The number of bits set in `mask`: the width of a contiguous channel.
int mask_width(std::uint64_t mask);
// True when `mask` is one unbroken run of set bits.
bool mask_contiguous(std::uint64_t mask);

// The widest channel handled: X describes colours with 16 bits per channel.
inline constexpr int kMaxChannelWidth = 16;

// A `width`-bit channel value (width 1..16) as 0..255, rounded to nearest:
// value * 255 / (2^width - 1).
std::uint32_t channel_to_8(std::uint32_t value, int width);
// 0..255 as the nearest `width`-bit value: value * (2^width - 1) / 255.
std::uint32_t channel_from_8(std::uint32_t value, int width);

// The byte order of the pixels in an image.
enum class ByteOrder { LsbFirst, MsbFirst };

// The pixel sizes pack_pixel and unpack_pixel handle: whole bytes.
bool packable_bits_per_pixel(int bits_per_pixel);
// The pixel value stored at `bytes` in `bits_per_pixel` (8, 16, 24 or 32)
// with the given byte order, and the reverse. pack_pixel writes exactly
// bits_per_pixel / 8 bytes; bits of `pixel` above them are dropped.
std::uint32_t unpack_pixel(const std::uint8_t* bytes, int bits_per_pixel, ByteOrder order);
void pack_pixel(std::uint8_t* bytes, std::uint32_t pixel, int bits_per_pixel, ByteOrder order);

// One colour channel of a pixel value: the bits of `mask`, `width` of them
// from bit `shift` up.
struct ChannelMask {
  std::uint32_t mask = 0;
  int shift = 0;
  int width = 0;
  friend bool operator==(const ChannelMask&, const ChannelMask&) = default;
};

// Where red, green and blue lie in a pixel value.
struct ColourMasks {
  ChannelMask red;
  ChannelMask green;
  ChannelMask blue;
  friend bool operator==(const ColourMasks&, const ColourMasks&) = default;
};

// The channels of a visual's masks; none when a mask is empty, not one run of
// bits, wider than kMaxChannelWidth, beyond bit 31, or overlaps another.
std::optional<ColourMasks> make_colour_masks(std::uint64_t red_mask, std::uint64_t green_mask,
                                             std::uint64_t blue_mask);

// True for red in bits 16-23, green in 8-15 and blue in 0-7: pixel values
// then are 0x??RRGGBB colours as they stand.
bool is_rgb888(const ColourMasks& masks);

// A pixel value as 0x00RRGGBB (bits outside the masks ignored), and a
// 0x??RRGGBB colour as the pixel value of the nearest colour the masks can
// hold (the top byte ignored, bits outside the masks 0).
std::uint32_t decode_pixel(const ColourMasks& masks, std::uint32_t pixel);
std::uint32_t encode_pixel(const ColourMasks& masks, std::uint32_t rgb);

// decode_pixel and encode_pixel by table, for whole images. The decoding
// tables give the 8-bit value of every value of a channel; a visual whose
// channels go through a colormap (DirectColor) replaces them by what the
// colormap holds, and then clears `rgb888`.
struct PixelCodec {
  ColourMasks masks;
  // Pixel values are 0x??RRGGBB colours as they stand (is_rgb888 and the
  // tables as made), so whole images may skip the tables.
  bool rgb888 = false;
  std::array<std::uint32_t, 256> red_out{};  // 8-bit value -> the field in place
  std::array<std::uint32_t, 256> green_out{};
  std::array<std::uint32_t, 256> blue_out{};
  std::vector<std::uint8_t> red_in;  // field value -> 8 bits
  std::vector<std::uint8_t> green_in;
  std::vector<std::uint8_t> blue_in;
};

PixelCodec make_pixel_codec(const ColourMasks& masks);

inline std::uint32_t decode_pixel(const PixelCodec& c, std::uint32_t pixel) {
  const ColourMasks& m = c.masks;
  return static_cast<std::uint32_t>(c.red_in[(pixel & m.red.mask) >> m.red.shift]) << 16 |
         static_cast<std::uint32_t>(c.green_in[(pixel & m.green.mask) >> m.green.shift]) << 8 |
         c.blue_in[(pixel & m.blue.mask) >> m.blue.shift];
}

inline std::uint32_t encode_pixel(const PixelCodec& c, std::uint32_t rgb) {
  return c.red_out[(rgb >> 16) & 0xFF] | c.green_out[(rgb >> 8) & 0xFF] | c.blue_out[rgb & 0xFF];
}

// The arithmetic of pixel layouts: masks to channel positions, channels of
// any width to 8 bits and back, pixel values to and from image bytes.
#include "images/pixel_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(MaskArithmetic, ShiftWidthAndContiguity) {
  const struct {
    std::uint64_t mask;
    int shift, width;
    bool contiguous;
  } cases[] = {
      {0xF800, 11, 5, true},     {0x07E0, 5, 6, true},       {0x001F, 0, 5, true},
      {0x7C00, 10, 5, true},     {0x3FF00000, 20, 10, true}, {0xFF000000, 24, 8, true},
      {0x1, 0, 1, true},         {0xF0F0, 4, 8, false},      {0x0, 0, 0, false},
      {0x80000001, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask);
    EXPECT_EQ(mask_shift(c.mask), c.shift);
    EXPECT_EQ(mask_width(c.mask), c.width);
    EXPECT_EQ(mask_contiguous(c.mask), c.contiguous);
  }
}

TEST(MaskArithmetic, UnusableMasksAreRefused) {
  EXPECT_TRUE(make_colour_masks(0xF800, 0x07E0, 0x001F).has_value());
  EXPECT_FALSE(make_colour_masks(0, 0, 0).has_value()) << "a colormapped visual";
  EXPECT_FALSE(make_colour_masks(0xF0F0, 0x0F00, 0x000F).has_value()) << "a broken run";
  EXPECT_FALSE(make_colour_masks(0xFF00, 0x0FF0, 0x000F).has_value()) << "overlapping";
  EXPECT_FALSE(make_colour_masks(0x1FFFF0000ull, 0xF0, 0xF).has_value()) << "17 bits";
  EXPECT_FALSE(make_colour_masks(0xFF00000000ull, 0xFF00, 0xFF).has_value()) << "beyond 32 bits";
  EXPECT_TRUE(is_rgb888(*make_colour_masks(0xFF0000, 0xFF00, 0xFF)));
  EXPECT_FALSE(is_rgb888(*make_colour_masks(0xFF, 0xFF00, 0xFF0000))) << "blue and red swapped";
}

// Every value of every width against the exact real quotient: scaled to 8
// bits the result is the nearest integer, the ends map to the ends, and 8
// bits go back to the nearest value of the width.
TEST(ChannelScaling, IsExactRoundingToNearest) {
  EXPECT_EQ(channel_to_8(31, 5), 255u);
  EXPECT_EQ(channel_to_8(1023, 10), 255u);
  EXPECT_EQ(channel_to_8(63, 6), 255u);
  EXPECT_EQ(channel_to_8(0xFF00, 16), 254u) << "16-bit 0xFF00 is just short of white";
  EXPECT_EQ(channel_to_8(0xFFFF, 16), 255u);
  EXPECT_EQ(channel_to_8(512, 10), 128u);
  EXPECT_EQ(channel_from_8(255, 10), 1023u);
  EXPECT_EQ(channel_from_8(255, 5), 31u);
  EXPECT_EQ(channel_from_8(128, 5), 16u);
  for (int width : {1, 2, 3, 5, 6, 8, 10, 12, 16}) {
    const double max = std::ldexp(1.0, width) - 1;
    for (std::uint32_t v = 0; v <= static_cast<std::uint32_t>(max); ++v) {
      const double exact = v * 255.0 / max;
      ASSERT_LE(std::fabs(channel_to_8(v, width) - exact), 0.5) << width << " bits, " << v;
    }
    for (std::uint32_t v = 0; v < 256; ++v) {
      const double exact = v * max / 255.0;
      ASSERT_LE(std::fabs(channel_from_8(v, width) - exact), 0.5) << width << " bits, " << v;
      // A channel of 8 bits or more holds every 8-bit value exactly.
      if (width >= 8) {
        ASSERT_EQ(channel_to_8(channel_from_8(v, width), width), v);
      }
    }
  }
}

TEST(PixelBytes, OrderAndSizeOfEachPixel) {
  const struct {
    int bits;
    ByteOrder order;
    std::uint32_t pixel;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {8, ByteOrder::LsbFirst, 0xA7, {0xA7}},
      {16, ByteOrder::LsbFirst, 0xF81F, {0x1F, 0xF8}},
      {16, ByteOrder::MsbFirst, 0xF81F, {0xF8, 0x1F}},
      {24, ByteOrder::LsbFirst, 0x123456, {0x56, 0x34, 0x12}},
      {24, ByteOrder::MsbFirst, 0x123456, {0x12, 0x34, 0x56}},
      {32, ByteOrder::LsbFirst, 0x3FF00401, {0x01, 0x04, 0xF0, 0x3F}},
      {32, ByteOrder::MsbFirst, 0x3FF00401, {0x3F, 0xF0, 0x04, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << " bits, " << (c.order == ByteOrder::LsbFirst ? "LSB" : "MSB"));
    ASSERT_TRUE(packable_bits_per_pixel(c.bits));
    std::vector<std::uint8_t> out(c.bytes.size() + 1, 0xEE);
    pack_pixel(out.data(), c.pixel, c.bits, c.order);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end() - 1), c.bytes);
    EXPECT_EQ(out.back(), 0xEE) << "wrote past the pixel";
    EXPECT_EQ(unpack_pixel(c.bytes.data(), c.bits, c.order), c.pixel);
  }
  EXPECT_FALSE(packable_bits_per_pixel(4));
  EXPECT_FALSE(packable_bits_per_pixel(1));
}

// The layouts visuals come in, in both byte orders: every colour survives
// encode, pack, unpack and decode as the nearest colour the layout holds;
// every pixel value of a channel of 8 bits or less survives decode and encode
// unchanged; and each channel lands in its own bits.
struct LayoutCase {
  const char* name;
  std::uint64_t red, green, blue;
  int bits_per_pixel;
};

class LayoutRoundTrip : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutRoundTrip, ColoursAndPixelsSurvive) {
  const LayoutCase& c = GetParam();
  const std::optional<ColourMasks> masks = make_colour_masks(c.red, c.green, c.blue);
  ASSERT_TRUE(masks.has_value());
  const PixelCodec codec = make_pixel_codec(*masks);
  const ChannelMask* channels[] = {&masks->red, &masks->green, &masks->blue};
  for (ByteOrder order : {ByteOrder::LsbFirst, ByteOrder::MsbFirst}) {
    SCOPED_TRACE(order == ByteOrder::LsbFirst ? "LSB first" : "MSB first");
    for (std::uint32_t v = 0; v < 256; v += 3) {
      const std::uint32_t rgb = v << 16 | ((v * 7 + 11) & 0xFF) << 8 | ((255 - v) & 0xFF);
      const std::uint32_t pixel = encode_pixel(*masks, rgb);
      ASSERT_EQ(encode_pixel(codec, rgb), pixel);
      ASSERT_EQ(pixel & ~(c.red | c.green | c.blue), 0u) << "bits outside the masks";
      std::uint8_t bytes[4] = {};
      pack_pixel(bytes, pixel, c.bits_per_pixel, order);
      const std::uint32_t back = unpack_pixel(bytes, c.bits_per_pixel, order);
      ASSERT_EQ(back, pixel);
      std::uint32_t nearest = 0;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t channel = (rgb >> (16 - 8 * k)) & 0xFF;
        const int width = channels[k]->width;
        nearest |= channel_to_8(channel_from_8(channel, width), width) << (16 - 8 * k);
      }
      ASSERT_EQ(decode_pixel(*masks, back), nearest) << std::hex << rgb;
      ASSERT_EQ(decode_pixel(codec, back), nearest) << std::hex << rgb;
    }
  }
  for (int k = 0; k < 3; ++k) {
    const ChannelMask& ch = *channels[k];
    const std::uint32_t top = (std::uint32_t{1} << ch.width) - 1;
    EXPECT_EQ(top << ch.shift, ch.mask);
    // Full intensity in one channel only decodes to 255 there and 0 elsewhere.
    EXPECT_EQ(decode_pixel(*masks, ch.mask), 0xFFu << (16 - 8 * k));
    if (ch.width > 8) continue;
    for (std::uint32_t value = 0; value <= top; ++value) {
      const std::uint32_t pixel = value << ch.shift;
      ASSERT_EQ(encode_pixel(*masks, decode_pixel(*masks, pixel)), pixel) << value;
    }
  }
  // Bits outside the masks (a depth-32 visual's alpha, the two spare bits of
  // deep colour) do not reach the colour.
  const std::uint32_t spare = ~static_cast<std::uint32_t>(c.red | c.green | c.blue);
  EXPECT_EQ(decode_pixel(*masks, spare), 0u);
  EXPECT_EQ(decode_pixel(codec, spare), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, LayoutRoundTrip,
    ::testing::Values(LayoutCase{"Depth15", 0x7C00, 0x03E0, 0x001F, 16},
                      LayoutCase{"Depth16", 0xF800, 0x07E0, 0x001F, 16},
                      LayoutCase{"Depth16Bgr", 0x001F, 0x07E0, 0xF800, 16},
                      LayoutCase{"Depth24Packed", 0xFF0000, 0x00FF00, 0x0000FF, 24},
                      LayoutCase{"Depth24", 0xFF0000, 0x00FF00, 0x0000FF, 32},
                      LayoutCase{"Depth24Bgr", 0x0000FF, 0x00FF00, 0xFF0000, 32},
                      LayoutCase{"Depth30", 0x3FF00000, 0x000FFC00, 0x000003FF, 32},
                      LayoutCase{"Depth30Bgr", 0x000003FF, 0x000FFC00, 0x3FF00000, 32},
                      LayoutCase{"Depth32", 0x00FF0000, 0x0000FF00, 0x000000FF, 32},
                      LayoutCase{"Depth8TrueColor", 0xE0, 0x1C, 0x03, 8}),
    [](const ::testing::TestParamInfo<LayoutCase>& tested) {
      return std::string(tested.param.name);
    });

}  // namespace

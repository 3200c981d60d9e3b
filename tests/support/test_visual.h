// The tests' own pixel arithmetic, written apart from the program's so that
// the two check each other: the reading of a TrueColor visual's masks (each
// channel a run of bits, turned to 8 bits by the exact quotient
// value * 255 / max, and back by rounding value * max / 255), and the blend
// of a sprite pixel over a colour. Header-only and free of X.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Sprite pixel `s` (straight alpha in the top byte) over the colour `d`
// (0x??RRGGBB), per channel (s * a + d * (255 - a)) / 255 in integers.
inline std::uint32_t reference_blend(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * a + dc * (255 - a)) / 255) << shift;
  }
  return out;
}

class TestVisual {
 public:
  TestVisual(std::uint64_t red_mask, std::uint64_t green_mask, std::uint64_t blue_mask)
      : masks_{red_mask, green_mask, blue_mask} {}

  // Channel k (0 red, 1 green, 2 blue) of `pixel` on the 0..255 scale, not
  // rounded.
  double exact(std::uint64_t pixel, int k) const {
    return static_cast<double>((pixel & masks_[k]) >> shift(k)) * 255 / max(k);
  }
  // 0x00RRGGBB, each channel rounded to nearest.
  std::uint32_t decode(std::uint64_t pixel) const {
    std::uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      rgb |= static_cast<std::uint32_t>(std::lround(exact(pixel, k))) << (16 - 8 * k);
    }
    return rgb;
  }
  // The pixel value of the nearest colour the masks hold.
  std::uint64_t encode(std::uint32_t rgb) const {
    std::uint64_t pixel = 0;
    for (int k = 0; k < 3; ++k) {
      const double v = (rgb >> (16 - 8 * k)) & 0xFF;
      pixel |= static_cast<std::uint64_t>(std::lround(v * max(k) / 255)) << shift(k);
    }
    return pixel;
  }
  // The widest gap between two neighbouring values of a channel, in 8-bit
  // units.
  double step() const { return 255 / std::min({max(0), max(1), max(2)}); }

 private:
  int shift(int k) const {
    int s = 0;
    while (s < 63 && ((masks_[k] >> s) & 1) == 0) ++s;
    return s;
  }
  double max(int k) const { return static_cast<double>(masks_[k] >> shift(k)); }

  std::uint64_t masks_[3];
};

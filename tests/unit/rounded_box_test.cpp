// The rounded box renderer's pure parts: the radius rule, the two
// rasterisers, the sprite cache and the composite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/themes.h"
#include "toolkit/rounded_box.h"

namespace {

class RoundedBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rounded_look() = RoundedLook{};
    clear_sprite_cache();
  }
  void TearDown() override { SetUp(); }
};

std::uint32_t alpha_of(std::uint32_t p) { return p >> 24; }
int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

std::uint32_t at(const Sprite& s, int i, int j) {
  return s.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(s.image_width) +
                  static_cast<std::size_t>(i)];
}

ShapeKey flat_key(int w, int h, int radius, double strength) {
  return make_shape_key(w, h, radius, Rgb{200, 100, 50}, Rgb{200, 100, 50}, Rgb{20, 30, 40},
                        strength);
}

ShapeKey gradient_key(int w, int h, int radius, double strength) {
  return make_shape_key(w, h, radius, Rgb{227, 227, 227}, Rgb{214, 214, 214}, Rgb{60, 60, 60},
                        strength, Rgb{13, 17, 23});
}

TEST_F(RoundedBoxTest, CornerRadiusTable) {
  struct Case {
    int w, h, min_radius, expected;
  };
  const Case cases[] = {
      {920, 26, 0, 13}, {140, 34, 0, 8},   {300, 20, 0, 10},  {10, 10, 0, 5},   {40, 40, 100, 20},
      {220, 34, 0, 8},  {920, 175, 0, 18}, {100, 90, 13, 18}, {299, 89, 16, 8}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corner_radius(c.w, c.h, c.min_radius), c.expected)
        << c.w << "x" << c.h << " min " << c.min_radius;
  }
}

TEST_F(RoundedBoxTest, MarginAndImageSize) {
  const Sprite plain = rasterise_sprite(flat_key(30, 20, 5, 0.0));
  EXPECT_EQ(plain.margin, 2);
  EXPECT_EQ(plain.image_width, 34);
  EXPECT_EQ(plain.image_height, 24);
  EXPECT_EQ(plain.pixels.size(), 34u * 24u);
  const Sprite shadowed = rasterise_sprite(flat_key(30, 20, 5, 1.0));
  EXPECT_EQ(shadowed.margin, 6 + 16 + 2);
  EXPECT_EQ(shadowed.image_width, 30 + 48);
  rounded_look().shadow_offset = -3;
  EXPECT_EQ(sprite_margin(flat_key(30, 20, 5, 1.0)), 3 + 16 + 2);
}

// Straight edges lie on pixel boundaries: full coverage on the outermost
// row and column, none just outside, and partial coverage only within the
// corner squares.
TEST_F(RoundedBoxTest, StraightEdgesAreCrisp) {
  for (int radius : {0, 1, 6, 10}) {
    const int w = 41, h = 20;
    const Sprite s = rasterise_sprite(flat_key(w, h, radius, 0.0));
    const int m = s.margin;
    for (int x = radius; x < w - radius; ++x) {
      EXPECT_EQ(alpha_of(at(s, m + x, m)), 255u) << "top, r " << radius << " x " << x;
      EXPECT_EQ(alpha_of(at(s, m + x, m - 1)), 0u) << "above, r " << radius << " x " << x;
      EXPECT_EQ(alpha_of(at(s, m + x, m + h - 1)), 255u) << "bottom, r " << radius;
      EXPECT_EQ(alpha_of(at(s, m + x, m + h)), 0u) << "below, r " << radius;
    }
    for (int y = radius; y < h - radius; ++y) {
      EXPECT_EQ(alpha_of(at(s, m, m + y)), 255u) << "left, r " << radius << " y " << y;
      EXPECT_EQ(alpha_of(at(s, m - 1, m + y)), 0u) << "left outside, r " << radius;
      EXPECT_EQ(alpha_of(at(s, m + w - 1, m + y)), 255u) << "right, r " << radius;
      EXPECT_EQ(alpha_of(at(s, m + w, m + y)), 0u) << "right outside, r " << radius;
    }
    for (int j = 0; j < s.image_height; ++j) {
      for (int i = 0; i < s.image_width; ++i) {
        const int x = i - m, y = j - m;
        const bool in_corner_x = x < radius || x >= w - radius;
        const bool in_corner_y = y < radius || y >= h - radius;
        if (in_corner_x && in_corner_y) continue;
        const std::uint32_t a = alpha_of(at(s, i, j));
        EXPECT_TRUE(a == 0 || a == 255) << "partial alpha " << a << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(RoundedBoxTest, CornersAreAntiAliasedAndBorderIsBlended) {
  const Sprite s = rasterise_sprite(flat_key(40, 30, 10, 0.0));
  const int m = s.margin;
  // The pixel at the very corner lies outside the arc; along the top row the
  // arc passes through a pixel with partial coverage.
  EXPECT_EQ(alpha_of(at(s, m, m)), 0u);
  int partial = 0;
  for (int x = 0; x < 10; ++x) {
    const std::uint32_t a = alpha_of(at(s, m + x, m));
    if (a > 0 && a < 255) ++partial;
  }
  EXPECT_GE(partial, 1);
  // Coverage from the distance to the arc around (10, 10): pixel (1, 5) has
  // its centre 9.618 from it, so coverage 0.5 - (9.618 - 10) = 0.882.
  struct Probe {
    int x, y;
    std::uint32_t alpha;
  };
  for (const Probe& probe : {Probe{2, 2, 0}, Probe{3, 3, 255}, Probe{1, 5, 225}, Probe{0, 8, 225},
                             Probe{0, 9, 252}, Probe{5, 1, 225}}) {
    EXPECT_EQ(alpha_of(at(s, m + probe.x, m + probe.y)), probe.alpha) << probe.x << "," << probe.y;
    EXPECT_EQ(alpha_of(at(s, m + 39 - probe.x, m + 29 - probe.y)), probe.alpha)
        << "opposite corner " << probe.x << "," << probe.y;
  }
  // The outermost pixel of a straight edge has its centre half a pixel inside
  // the edge, so it is half way from the fill (200, 100, 50) to the border
  // (20, 30, 40); the interior is the fill colour.
  EXPECT_EQ(at(s, m + 20, m), 0xFF6E412Du);
  EXPECT_EQ(at(s, m + 20, m + 15), 0xFFC86432u);
}

TEST_F(RoundedBoxTest, GradientRunsFromTopToBottomColour) {
  // h = 21: row t gets lround(227 + (214 - 227) * t / 20).
  const Sprite s = rasterise_sprite(gradient_key(50, 21, 4, 0.0));
  const int m = s.margin;
  EXPECT_EQ(at(s, m + 25, m + 2), 0xFFE2E2E2u);   // 225.7
  EXPECT_EQ(at(s, m + 25, m + 10), 0xFFDDDDDDu);  // 220.5 rounds up
  EXPECT_EQ(at(s, m + 25, m + 19), 0xFFD7D7D7u);  // 214.65
}

// Without a shadow and with one fill colour the sprite is symmetric about
// both axes.
TEST_F(RoundedBoxTest, SpriteWithoutShadowIsSymmetric) {
  for (int radius : {0, 5, 13}) {
    const Sprite s = rasterise_sprite(flat_key(57, 26, radius, 0.0));
    for (int j = 0; j < s.image_height; ++j) {
      for (int i = 0; i < s.image_width; ++i) {
        const std::uint32_t p = at(s, i, j);
        ASSERT_EQ(p, at(s, s.image_width - 1 - i, j)) << "r " << radius << " at " << i << "," << j;
        ASSERT_EQ(p, at(s, i, s.image_height - 1 - j)) << "r " << radius << " at " << i << "," << j;
      }
    }
  }
}

// The shadow is offset downwards: below the box it reaches further and is
// darker than at the same distance above, it fades to nothing at the edge of
// the image, it never exceeds the shadow opacity, and outside the box it is
// black.
TEST_F(RoundedBoxTest, ShadowFallsBelowAndFades) {
  const int w = 80, h = 30;
  const Sprite s = rasterise_sprite(flat_key(w, h, 8, 1.0));
  const int m = s.margin;
  const int column = m + w / 2;
  std::uint32_t previous = 255;
  bool some_below = false;
  for (int k = 1; k <= m; ++k) {
    const std::uint32_t above = at(s, column, m - k);
    const std::uint32_t below = at(s, column, m + h - 1 + k);
    EXPECT_LE(alpha_of(above), alpha_of(below)) << "distance " << k;
    EXPECT_LE(alpha_of(below), previous) << "distance " << k;
    EXPECT_LE(alpha_of(below), static_cast<std::uint32_t>(0.45 * 255 + 0.5));
    EXPECT_EQ(below & 0xFFFFFF, 0u) << "distance " << k;
    previous = alpha_of(below);
    some_below = some_below || alpha_of(below) > alpha_of(above);
  }
  EXPECT_TRUE(some_below);
  EXPECT_GT(alpha_of(at(s, column, m + h)), 100u);
  EXPECT_EQ(alpha_of(at(s, column, s.image_height - 1)), 0u);
  EXPECT_EQ(alpha_of(at(s, column, 0)), 0u);
  // Left and right get the same shadow.
  for (int j = 0; j < s.image_height; ++j) {
    for (int i = 0; i < m; ++i) {
      ASSERT_EQ(at(s, i, j), at(s, s.image_width - 1 - i, j)) << i << "," << j;
    }
  }
}

// Outside the ink rectangle every pixel is transparent and each of its four
// edges holds a visible pixel; without a shadow it is the box itself.
TEST_F(RoundedBoxTest, InkRectangleBoundsTheVisiblePixels) {
  for (double strength : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(strength);
    const Sprite s = rasterise_sprite(gradient_key(70, 30, 8, strength));
    ASSERT_LT(s.ink.x, s.ink.right());
    ASSERT_LT(s.ink.y, s.ink.bottom());
    bool left = false, right = false, top = false, bottom = false;
    for (int j = 0; j < s.image_height; ++j) {
      for (int i = 0; i < s.image_width; ++i) {
        const bool ink = i >= s.ink.x && i < s.ink.right() && j >= s.ink.y && j < s.ink.bottom();
        const bool visible = alpha_of(at(s, i, j)) > 0;
        if (!ink) {
          ASSERT_FALSE(visible) << i << "," << j;
        }
        left = left || (visible && i == s.ink.x);
        right = right || (visible && i == s.ink.right() - 1);
        top = top || (visible && j == s.ink.y);
        bottom = bottom || (visible && j == s.ink.bottom() - 1);
      }
    }
    EXPECT_TRUE(left && right && top && bottom);
    if (strength == 0.0) {
      EXPECT_EQ(s.ink.x, s.margin);
      EXPECT_EQ(s.ink.y, s.margin);
      EXPECT_EQ(s.ink.right(), s.margin + 70);
      EXPECT_EQ(s.ink.bottom(), s.margin + 30);
    } else {
      // The shadow reaches further below than above.
      EXPECT_GT(s.image_height - s.ink.bottom(), 0);
      EXPECT_LT(s.margin - s.ink.y, s.ink.bottom() - s.margin - 30);
    }
  }
}

// Where the drawable cannot be read, the opaque variant stands in for the
// sprite composited over the backdrop colour: the two agree within rounding.
TEST_F(RoundedBoxTest, OpaqueVariantMatchesSpriteOverBackdrop) {
  for (double strength : {0.0, 0.5, 1.0}) {
    const ShapeKey key = gradient_key(90, 34, 8, strength);
    const Sprite sprite = rasterise_sprite(key);
    const std::vector<std::uint32_t> opaque = rasterise_opaque(key);
    ASSERT_EQ(opaque.size(), sprite.pixels.size());
    const int iw = sprite.image_width, ih = sprite.image_height;
    std::vector<unsigned char> backdrop(static_cast<std::size_t>(iw) * ih * 4);
    for (std::size_t p = 0; p < backdrop.size(); p += 4) {
      backdrop[p] = 23;      // blue
      backdrop[p + 1] = 17;  // green
      backdrop[p + 2] = 13;  // red
      backdrop[p + 3] = 0;
    }
    std::vector<std::uint32_t> composed(sprite.pixels.size());
    composite_sprite(sprite, 0, 0, 0, 0, iw, ih, backdrop.data(), static_cast<std::size_t>(iw) * 4,
                     composed.data());
    int worst = 0;
    for (std::size_t p = 0; p < composed.size(); ++p) {
      ASSERT_EQ(opaque[p] >> 24, 0u);
      for (int shift : {0, 8, 16}) {
        worst = std::max(worst, std::abs(channel(opaque[p], shift) - channel(composed[p], shift)));
      }
    }
    EXPECT_LE(worst, 1) << "strength " << strength;
  }
}

TEST_F(RoundedBoxTest, KeyClampsRadiusAndCarriesStrength) {
  const ShapeKey wide = make_shape_key(920, 26, 50, {}, {}, {}, 1.0);
  EXPECT_EQ(wide.radius, 13);
  EXPECT_EQ(wide, make_shape_key(920, 26, 13, {}, {}, {}, 1.0));
  EXPECT_EQ(make_shape_key(920, 26, -4, {}, {}, {}, 1.0).radius, 0);
  EXPECT_DOUBLE_EQ(wide.shadow_alpha, 0.45);
  EXPECT_EQ(wide.backdrop, (Rgb{13, 17, 23}));
  EXPECT_EQ(make_shape_key(920, 26, 13, {}, {}, {}, 1.0, Rgb{1, 2, 3}).backdrop, (Rgb{1, 2, 3}));
  cached_sprite(wide);
  cached_sprite(make_shape_key(920, 26, 13, {}, {}, {}, 1.0));
  EXPECT_EQ(sprite_cache_size(), 1u);

  rounded_look().shadow_opacity = 0.18;
  EXPECT_DOUBLE_EQ(make_shape_key(920, 26, 13, {}, {}, {}, 0.5).shadow_alpha, 0.09);
}

TEST_F(RoundedBoxTest, TwoStrengthsMakeTwoSprites) {
  const ShapeKey half = gradient_key(120, 34, 8, 0.5);
  const ShapeKey full = gradient_key(120, 34, 8, 1.0);
  const Sprite& a = cached_sprite(half);
  const Sprite& b = cached_sprite(full);
  EXPECT_EQ(sprite_cache_size(), 2u);
  EXPECT_NE(a.pixels, b.pixels);
  EXPECT_EQ(&cached_sprite(half), &a);
  EXPECT_EQ(sprite_cache_size(), 2u);
}

TEST_F(RoundedBoxTest, CacheHolds1025SpritesThenStartsAfresh) {
  for (int n = 0; n < 1025; ++n) {
    cached_sprite(make_shape_key(3 + n, 3, 1, Rgb{n % 256, n / 256, 0}, {}, {}, 0.0));
  }
  EXPECT_EQ(sprite_cache_size(), 1025u);
  // A hit does not count as an insertion.
  cached_sprite(make_shape_key(3, 3, 1, Rgb{0, 0, 0}, {}, {}, 0.0));
  EXPECT_EQ(sprite_cache_size(), 1025u);
  const Sprite& fresh = cached_sprite(make_shape_key(5, 5, 1, Rgb{9, 9, 9}, {}, {}, 0.0));
  EXPECT_EQ(sprite_cache_size(), 1u);
  EXPECT_EQ(fresh.key.width, 5);
}

TEST(Div255, ExactOverTheWholeRange) {
  for (std::uint32_t x = 0; x <= 255u * 255u; ++x) {
    ASSERT_EQ(div255(x), x / 255) << x;
  }
}

TEST(BlendPixel, OpaqueTransparentAndBetween) {
  struct Case {
    std::uint32_t sprite, backdrop, expected;
  };
  const Case cases[] = {
      {0xFF102030u, 0xAA405060u, 0x102030u},  // a = 255: the sprite
      {0x00102030u, 0xAA405060u, 0x405060u},  // a = 0: the backdrop, top byte dropped
      {0x80FF0000u, 0x000000FFu, 0x80007Fu},  // 255*128/255 = 128, 255*127/255 = 127
      // a = 64: (200*64 + 20*191)/255 = 65, (100*64 + 30*191)/255 = 47,
      // (50*64 + 40*191)/255 = 42 (42.5 truncated).
      {0x40C86432u, 0x0A141E28u, 0x412F2Au},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blend_pixel(c.sprite, c.backdrop), c.expected) << std::hex << c.sprite;
  }
}

// The two-lanes-in-one-word blend equals the plain per-channel formula for
// every alpha and every pair of channel values, in every channel at once.
TEST(BlendPixel, MatchesPerChannelFormulaExhaustively) {
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t s = 0; s < 256; ++s) {
      for (std::uint32_t d = 0; d < 256; ++d) {
        const std::uint32_t sg = 255 - s, sb = (s * 7) & 0xFF;
        const std::uint32_t dg = (d * 13) & 0xFF, db = 255 - d;
        const std::uint32_t sprite = a << 24 | s << 16 | sg << 8 | sb;
        const std::uint32_t back = 0x5A000000u | d << 16 | dg << 8 | db;
        const std::uint32_t expected = (s * a + d * (255 - a)) / 255 << 16 |
                                       (sg * a + dg * (255 - a)) / 255 << 8 |
                                       (sb * a + db * (255 - a)) / 255;
        ASSERT_EQ(blend_pixel(sprite, back), expected) << a << " " << s << " " << d;
      }
    }
  }
}

// The composite, whatever instructions it is made of, gives the plain
// per-channel formula for every alpha, at every position in a row (rows of
// widths that are not a multiple of any vector width).
TEST(CompositeSprite, MatchesFormulaForEveryAlphaAndRowPosition) {
  Sprite sprite;
  sprite.image_width = 37;
  sprite.image_height = 29;
  for (int j = 0; j < sprite.image_height; ++j) {
    for (int i = 0; i < sprite.image_width; ++i) {
      const std::uint32_t n = static_cast<std::uint32_t>(j * sprite.image_width + i);
      // Odd rows carry a solid run, which the composite copies.
      const std::uint32_t alpha = (j % 2 == 1 && i >= 5 && i < 30) ? 255 : n % 256;
      sprite.pixels.push_back(alpha << 24 | ((n * 37) & 0xFF) << 16 | ((n * 101) & 0xFF) << 8 |
                              ((255 - n) & 0xFF));
    }
  }
  for (bool measured : {false, true}) {
    if (measured) {
      measure_sprite(sprite);
      ASSERT_EQ(sprite.solid_begin[1], 5);
      ASSERT_EQ(sprite.solid_end[1], 30);
    }
    for (int x0 : {0, 1, 3, 8}) {
      for (int x1 : {37, 36, 34, 9, 20}) {
        const int width = x1 - x0, height = 29;
        const std::size_t stride = static_cast<std::size_t>(width) * 4 + 4;
        std::vector<unsigned char> rows(stride * height);
        for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<unsigned char>(k * 53);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
        composite_sprite(sprite, 0, 0, x0, 0, x1, height, rows.data(), stride, out.data());
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const std::uint32_t s = sprite.pixels[static_cast<std::size_t>(y) * 37 + x0 + x];
            const unsigned char* d = rows.data() + y * stride + x * 4;
            const std::uint32_t a = s >> 24;
            auto mix = [a](std::uint32_t sc, std::uint32_t dc) {
              return (sc * a + dc * (255 - a)) / 255;
            };
            const std::uint32_t expected = mix((s >> 16) & 0xFF, d[2]) << 16 |
                                           mix((s >> 8) & 0xFF, d[1]) << 8 | mix(s & 0xFF, d[0]);
            ASSERT_EQ(out[static_cast<std::size_t>(y) * width + x], expected)
                << x0 << ".." << x1 << " at " << x << "," << y << " measured " << measured;
          }
        }
      }
    }
  }
}

// The composite reads a sub-rectangle of the sprite over backdrop rows with
// a byte stride larger than the row, little-endian bytes B, G, R, X.
TEST_F(RoundedBoxTest, CompositeReadsStridedLittleEndianRows) {
  const Sprite s = rasterise_sprite(gradient_key(20, 10, 4, 1.0));
  // The sprite's top-left at (-5, 3): the rectangle x 0..12, y 8..20.
  const int sx = -5, sy = 3, x0 = 0, y0 = 8, x1 = 12, y1 = 20;
  const int width = x1 - x0, height = y1 - y0;
  const std::size_t stride = static_cast<std::size_t>(width) * 4 + 12;
  std::vector<unsigned char> rows(stride * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = rows.data() + y * stride + x * 4;
      p[0] = static_cast<unsigned char>(x * 20);  // blue
      p[1] = static_cast<unsigned char>(y * 20);  // green
      p[2] = 0x80;                                // red
      p[3] = 0x77;                                // padding byte
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height, 0xDEADBEEF);
  composite_sprite(s, sx, sy, x0, y0, x1, y1, rows.data(), stride, out.data());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t d = 0x77800000u | static_cast<std::uint32_t>(y * 20) << 8 |
                              static_cast<std::uint32_t>(x * 20);
      const std::uint32_t expected = blend_pixel(at(s, x0 + x - sx, y0 + y - sy), d);
      ASSERT_EQ(out[static_cast<std::size_t>(y) * width + x], expected) << x << "," << y;
    }
  }
}

}  // namespace

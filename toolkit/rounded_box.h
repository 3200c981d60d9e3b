// Rounded, anti-aliased boxes with a soft border, a vertical gradient and a
// drop shadow, rasterised on the client: the key of a box, the two
// rasterisers, the sprite cache and the composite over backdrop pixels. All
// pure functions over pixel buffers; rounded_box_render.h draws a box on the
// server with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "images/pixel_layout.h"

// Everything that determines a rasterised sprite.
struct ShapeKey {
  int width = 0;
  int height = 0;
  int radius = 0;  // already clamped to min(width, height) / 2
  int border_ramp = 1;
  int shadow_offset = 6;
  int shadow_blur = 16;
  double shadow_alpha = 0;
  Rgb top_colour;
  Rgb bottom_colour;
  Rgb border_colour;
  Rgb backdrop;
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// A hash of every field (+0.0 and -0.0 alike, as they compare equal).
std::size_t shape_key_hash(const ShapeKey& key);

// A rasterised box grown by `margin` on every side: pixels are
// alpha << 24 | r << 16 | g << 8 | b (straight alpha), rows from the top.
struct Sprite {
  ShapeKey key;
  std::vector<std::uint32_t> pixels;
  int image_width = 0;
  int image_height = 0;
  int margin = 0;
  // The smallest rectangle of the image (in image pixels) outside which
  // every pixel is transparent; empty at (0, 0) when all are. Only this part
  // needs reading back and writing: the shadow fades out well inside the
  // margin.
  Rect ink;
  // Per image row, the widest run solid_begin[j] <= i < solid_end[j] of
  // fully opaque pixels, which the composite copies instead of blending.
  // Rows without an entry (or an empty run) are blended throughout, which
  // gives the same result.
  std::vector<int> solid_begin;
  std::vector<int> solid_end;
};

// Fills the ink rectangle and the solid runs from the pixels (rasterise_sprite
// does this; for a sprite whose pixels were set by hand).
void measure_sprite(Sprite& sprite);

// Radius for a box of w x h from the rounded look's scales.
int corner_radius(int w, int h, int min_radius);

// The key of a box of width x height from the rounded look: the radius
// clamped to [0, min(width, height) / 2], shadow_alpha = strength x
// shadow_opacity, and `backdrop` or else RoundedLook.backdrop.
ShapeKey make_shape_key(int width, int height, int radius, Rgb top_colour, Rgb bottom_colour,
                        Rgb border_colour, double strength,
                        std::optional<Rgb> backdrop = std::nullopt);

// |shadow_offset| + shadow_blur + 2 with a shadow, 2 without.
int sprite_margin(const ShapeKey& key);

// The image with alpha.
Sprite rasterise_sprite(const ShapeKey& key);

// The opaque variant over key.backdrop (0x00RRGGBB), same size as the sprite.
std::vector<std::uint32_t> rasterise_opaque(const ShapeKey& key);

// Exact integer division by 255 for x in 0..65025 (the range of a sum of
// two 8-bit products whose weights add up to 255).
constexpr std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// One sprite pixel `s` (straight alpha in the top byte) over a backdrop
// pixel `d` (0x??RRGGBB): per channel (s * a + d * (255 - a)) / 255, which is
// exactly s for a = 255 and d for a = 0, so no branch is needed. Red and blue
// are blended side by side in two 16-bit lanes of one word; no lane can carry
// into the next since each stays below 65536. The result's top byte is 0.
constexpr std::uint32_t blend_pixel(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  const std::uint32_t na = 255 - a;
  std::uint32_t rb = (s & 0xFF00FFu) * a + (d & 0xFF00FFu) * na;
  std::uint32_t g = (s & 0xFF00u) * a + (d & 0xFF00u) * na;
  rb = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  g = ((g + 0x100u + ((g >> 8) & 0xFFFF00u)) >> 8) & 0xFF00u;
  return rb | g;
}

// Blends the part of the sprite that covers the drawable rectangle
// x0 <= x < x1, y0 <= y < y1 over backdrop pixels. The sprite's top-left
// pixel sits at drawable position (sx, sy) and the rectangle must lie within
// the sprite. `backdrop` holds the rectangle's pixels as 32-bit little-endian
// values (0x??RRGGBB), row y0 + k starting at backdrop + k * backdrop_stride
// bytes, which is the layout of a 32-bit LSBFirst XImage, so its data can be
// passed as it is. `out` receives (x1 - x0) * (y1 - y0) pixels 0x00RRGGBB in
// host order, rows packed.
void composite_sprite(const Sprite& sprite, int sx, int sy, int x0, int y0, int x1, int y1,
                      const unsigned char* backdrop, std::size_t backdrop_stride,
                      std::uint32_t* out);

// The same over pixel values of the visual that `codec` reads and writes:
// the part of the sprite over `area` (drawable pixels, within the sprite),
// `under` holding the area's pixel values in host order, row k at under +
// k * under_stride, and `out` receiving the area's new values, rows packed.
// With 0x??RRGGBB values (codec.rgb888) this is composite_sprite. Otherwise
// every value is decoded, blended in 8 bits per channel and encoded again,
// except where the sprite is wholly transparent: there the value stays as
// it was, so the pixels around a box keep every bit of a deep visual.
void composite_sprite_values(const Sprite& sprite, int sx, int sy, const Rect& area,
                             const PixelCodec& codec, const std::uint32_t* under,
                             std::size_t under_stride, std::uint32_t* out);

// The process-wide sprite cache: the sprite for `key`, rasterised on a miss.
// Inserting while it holds more than 1024 sprites empties it first, so the
// reference is good until the next call with another key.
const Sprite& cached_sprite(const ShapeKey& key);
std::size_t sprite_cache_size();
void clear_sprite_cache();

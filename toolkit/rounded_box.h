// Rounded, anti-aliased boxes with a soft border, a vertical gradient and a
// drop shadow, rasterised on the client and composited over the drawable.
// The rasterisers and the composite are pure functions over pixel buffers;
// render_rounded_box is the thin Xlib part.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/rgb.h"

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

// A rasterised box grown by `margin` on every side: pixels are
// alpha << 24 | r << 16 | g << 8 | b (straight alpha), rows from the top.
struct Sprite {
  ShapeKey key;
  std::vector<std::uint32_t> pixels;
  int image_width = 0;
  int image_height = 0;
  int margin = 0;
};

// Radius for a box of w x h from the rounded look's scales.
int corner_radius(int w, int h, int min_radius);

int sprite_margin(const ShapeKey& key);

// The image with alpha.
Sprite rasterise_sprite(const ShapeKey& key);

// The opaque variant over key.backdrop (0x00RRGGBB), same size as the sprite.
std::vector<std::uint32_t> rasterise_opaque(const ShapeKey& key);

// Blends the sprite part that covers the drawable rectangle x0..x1, y0..y1
// over `backdrop` pixels. The sprite's top-left sits at (sx, sy). `backdrop`
// and `out` hold (x1 - x0) * (y1 - y0) pixels 0x??RRGGBB, row by row.
void composite_sprite(const Sprite& sprite, int sx, int sy, int x0, int y0, int x1, int y1,
                      const std::uint32_t* backdrop, std::uint32_t* out);

// The process-wide sprite cache (bounded: emptied wholesale past 1024).
const Sprite& cached_sprite(const ShapeKey& key);
std::size_t sprite_cache_size();
void clear_sprite_cache();

// Draws the box; false when nothing was drawn and the caller must fall back
// to plain X11 drawing.
bool render_rounded_box(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                        int bottom, int radius, Rgb top_colour, Rgb bottom_colour,
                        Rgb border_colour, double strength,
                        std::optional<Rgb> backdrop = std::nullopt);

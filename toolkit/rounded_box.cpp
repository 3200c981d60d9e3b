#include "toolkit/rounded_box.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "cli/themes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct ShapeKeyHash {
  std::size_t operator()(const ShapeKey& k) const noexcept { return shape_key_hash(k); }
};

}  // namespace

std::size_t shape_key_hash(const ShapeKey& k) {
  std::size_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  mix(static_cast<std::uint32_t>(k.width));
  mix(static_cast<std::uint32_t>(k.height));
  mix(static_cast<std::uint32_t>(k.radius));
  mix(static_cast<std::uint32_t>(k.border_ramp));
  mix(static_cast<std::uint32_t>(k.shadow_offset));
  mix(static_cast<std::uint32_t>(k.shadow_blur));
  // +0.0 and -0.0 compare equal, so they must hash alike.
  mix(std::bit_cast<std::uint64_t>(k.shadow_alpha == 0 ? 0.0 : k.shadow_alpha));
  for (const Rgb& c : {k.top_colour, k.bottom_colour, k.border_colour, k.backdrop}) {
    mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.r)) << 42) ^
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.g)) << 21) ^
        static_cast<std::uint32_t>(c.b));
  }
  return h;
}

namespace {

// The sprites rasterised so far, by key. One record for the process, used
// from the main thread only (no lock); emptied wholesale when inserting past
// kSpriteCacheBound.
struct SpriteCache {
  std::unordered_map<ShapeKey, Sprite, ShapeKeyHash> sprites;
};

SpriteCache& sprite_cache() {
  static SpriteCache cache;
  return cache;
}

constexpr std::size_t kSpriteCacheBound = 1024;

int clamp_channel(long v) { return static_cast<int>(std::clamp(v, 0L, 255L)); }

// Per-row fill colour of the vertical gradient, for every image row.
std::vector<Rgb> row_colours(const ShapeKey& key, int margin, int image_height) {
  std::vector<Rgb> rows(static_cast<std::size_t>(image_height));
  const int h = key.height;
  for (int j = 0; j < image_height; ++j) {
    const int t = j - margin;
    const double f = h < 2 ? 0.0 : std::clamp(static_cast<double>(t) / (h - 1), 0.0, 1.0);
    auto mix = [f](int top, int bottom) {
      return clamp_channel(std::lround(top + (bottom - top) * f));
    };
    rows[static_cast<std::size_t>(j)] =
        Rgb{mix(key.top_colour.r, key.bottom_colour.r), mix(key.top_colour.g, key.bottom_colour.g),
            mix(key.top_colour.b, key.bottom_colour.b)};
  }
  return rows;
}

// Signed distance from (px, py) to the rounded rectangle 0..w by 0..h with
// corner radius r: negative inside, positive outside.
inline double rounded_distance(double px, double py, double w, double h, double r) {
  const double qx = std::fabs(px - w / 2) - (w / 2 - r);
  const double qy = std::fabs(py - h / 2) - (h / 2 - r);
  const double mx = std::max(qx, 0.0);
  const double my = std::max(qy, 0.0);
  return std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0) - r;
}

// What both rasterisers need for one pixel outside the interior shortcut.
struct EdgePixel {
  double coverage;  // of the box itself, 0..1
  double shadow;    // opacity of the shadow under it, 0..A
  Rgb colour;       // row colour after the border blend
};

EdgePixel edge_pixel(const ShapeKey& key, int x, int y, Rgb row) {
  const double w = key.width;
  const double h = key.height;
  const double r = key.radius;
  const double px = x + 0.5;
  const double py = y + 0.5;
  const double d = rounded_distance(px, py, w, h, r);
  double shadow = 0;
  if (key.shadow_alpha > 0) {
    const double ds = rounded_distance(px, py - key.shadow_offset, w, h, r);
    const double t = 0.5 - ds / (key.shadow_blur > 0 ? key.shadow_blur : 1);
    const double k = t <= 0 ? 0.0 : t >= 1 ? 1.0 : t * t * (3 - 2 * t);
    shadow = key.shadow_alpha * k;
  }
  EdgePixel p{std::clamp(0.5 - d, 0.0, 1.0), shadow, row};
  const int b = key.border_ramp;
  // Where the box does not cover the pixel its colour does not show (most
  // of the shadow), so the blend is skipped there.
  if (p.coverage > 0 && b > 0 && d > -b) {
    const double factor = std::clamp((d + b) / b, 0.0, 1.0);
    auto mix = [factor](int c, int border) {
      return clamp_channel(std::lround(c + (border - c) * factor));
    };
    p.colour = Rgb{mix(row.r, key.border_colour.r), mix(row.g, key.border_colour.g),
                   mix(row.b, key.border_colour.b)};
  }
  return p;
}

std::uint32_t pack(Rgb c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b);
}

// Calls `pixel(i, j, x, y, row)` for every image pixel outside the interior
// and `fill(j, first, last, row)` for the interior run of each row. The
// interior is where r < x < w - r - 1, b < y < h - b - 1 and b < x < w - b - 1:
// pixels whose centre lies more than the border ramp inside the straight
// part of the box, fully covered and in the plain row colour.
template <typename Edge, typename Fill>
void for_each_pixel(const ShapeKey& key, int margin, int image_width, int image_height, Edge pixel,
                    Fill fill) {
  const int w = key.width, h = key.height, r = key.radius, b = key.border_ramp;
  const int first = std::max(r, b) + 1 + margin;                 // first interior column
  const int last = std::min(w - r - 1, w - b - 1) - 1 + margin;  // last interior column
  const std::vector<Rgb> rows = row_colours(key, margin, image_height);
  for (int j = 0; j < image_height; ++j) {
    const int y = j - margin;
    const Rgb row = rows[static_cast<std::size_t>(j)];
    const bool has_interior = b < y && y < h - b - 1 && first <= last;
    const int edge_end = has_interior ? first : image_width;
    for (int i = 0; i < edge_end; ++i) pixel(i, j, i - margin, y, row);
    if (!has_interior) continue;
    fill(j, first, last, row);
    for (int i = last + 1; i < image_width; ++i) pixel(i, j, i - margin, y, row);
  }
}

std::uint32_t load_le32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

#if defined(__SSE2__)
// blend_pixel for the 4 pixels whose channels are spread over the 16-bit
// lanes of `s` and `d` (B, G, R, A / X of each pixel in turn).
inline __m128i blend_lanes(__m128i s, __m128i d) {
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  // At most 255 * 255 and 65280 after the rounding terms: no lane overflows.
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, na));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                        8);
}
#endif

// One row of the composite: n sprite pixels (host order) over n backdrop
// pixels (little-endian bytes).
void composite_row(const std::uint32_t* s, const unsigned char* d, std::uint32_t* out,
                   std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // x86 is little-endian, so a host-order sprite pixel is the bytes B, G,
  // R, A, like the backdrop's B, G, R, X.
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    const __m128i lo = blend_lanes(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = blend_lanes(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
  }
#endif
  for (; i < n; ++i) out[i] = blend_pixel(s[i], load_le32(d + 4 * i));
}

// Fully opaque sprite pixels: the colour without the alpha byte.
void copy_rgb(const std::uint32_t* s, std::uint32_t* out, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(sv, rgb));
  }
#endif
  for (; i < n; ++i) out[i] = s[i] & 0xFFFFFFu;
}

}  // namespace

int corner_radius(int w, int h, int min_radius) {
  const RoundedLook& look = rounded_look();
  int d = std::min(std::max(look.base_radius, min_radius), 40);
  const double scale = (h >= 90 || w >= 300) ? look.large_radius_scale : look.small_radius_scale;
  long r = std::lround(d * scale);
  r = std::min<long>(r, std::min(w, h) / 2);
  return static_cast<int>(std::max(r, 0L));
}

ShapeKey make_shape_key(int width, int height, int radius, Rgb top_colour, Rgb bottom_colour,
                        Rgb border_colour, double strength, std::optional<Rgb> backdrop) {
  const RoundedLook& look = rounded_look();
  ShapeKey key;
  key.width = width;
  key.height = height;
  key.radius = std::max(0, std::min(radius, std::min(width, height) / 2));
  key.border_ramp = look.border_ramp;
  key.shadow_offset = look.shadow_offset;
  key.shadow_blur = look.shadow_blur;
  key.shadow_alpha = strength * look.shadow_opacity;
  key.top_colour = top_colour;
  key.bottom_colour = bottom_colour;
  key.border_colour = border_colour;
  key.backdrop = backdrop.value_or(look.backdrop);
  return key;
}

int sprite_margin(const ShapeKey& key) {
  return key.shadow_alpha > 0 ? std::abs(key.shadow_offset) + key.shadow_blur + 2 : 2;
}

Sprite rasterise_sprite(const ShapeKey& key) {
  Sprite sprite;
  sprite.key = key;
  sprite.margin = sprite_margin(key);
  sprite.image_width = key.width + 2 * sprite.margin;
  sprite.image_height = key.height + 2 * sprite.margin;
  const int iw = sprite.image_width;
  sprite.pixels.assign(static_cast<std::size_t>(iw) * static_cast<std::size_t>(sprite.image_height),
                       0);
  std::uint32_t* out = sprite.pixels.data();
  for_each_pixel(
      key, sprite.margin, iw, sprite.image_height,
      [&](int i, int j, int x, int y, Rgb row) {
        const EdgePixel p = edge_pixel(key, x, y, row);
        const double c = p.coverage;
        const double a = p.shadow * (1 - c) + c;
        if (a <= 0) return;
        auto channel = [c, a](int v) {
          return static_cast<std::uint32_t>(clamp_channel(std::lround(v * c / a)));
        };
        out[static_cast<std::size_t>(j) * iw + i] =
            static_cast<std::uint32_t>(clamp_channel(std::lround(255 * a))) << 24 |
            channel(p.colour.r) << 16 | channel(p.colour.g) << 8 | channel(p.colour.b);
      },
      [&](int j, int first, int last, Rgb row) {
        std::uint32_t* line = out + static_cast<std::size_t>(j) * iw;
        std::fill(line + first, line + last + 1, 0xFF000000u | pack(row));
      });
  measure_sprite(sprite);
  return sprite;
}

std::vector<std::uint32_t> rasterise_opaque(const ShapeKey& key) {
  const int margin = sprite_margin(key);
  const int iw = key.width + 2 * margin;
  const int ih = key.height + 2 * margin;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih));
  std::uint32_t* out = pixels.data();
  const Rgb back = key.backdrop;
  for_each_pixel(
      key, margin, iw, ih,
      [&](int i, int j, int x, int y, Rgb row) {
        const EdgePixel p = edge_pixel(key, x, y, row);
        auto shade = [&p](int v) { return clamp_channel(std::lround(v - v * p.shadow)); };
        const Rgb g{shade(back.r), shade(back.g), shade(back.b)};
        Rgb result = g;
        if (p.coverage > 0) {
          auto mix = [&p](int under, int over) {
            return clamp_channel(std::lround(under + (over - under) * p.coverage));
          };
          result = Rgb{mix(g.r, p.colour.r), mix(g.g, p.colour.g), mix(g.b, p.colour.b)};
        }
        out[static_cast<std::size_t>(j) * iw + i] = pack(result);
      },
      [&](int j, int first, int last, Rgb row) {
        std::uint32_t* line = out + static_cast<std::size_t>(j) * iw;
        std::fill(line + first, line + last + 1, pack(row));
      });
  return pixels;
}

void measure_sprite(Sprite& sprite) {
  const int iw = sprite.image_width;
  const int ih = sprite.image_height;
  sprite.solid_begin.assign(static_cast<std::size_t>(ih), 0);
  sprite.solid_end.assign(static_cast<std::size_t>(ih), 0);
  int x0 = iw, y0 = ih, x1 = 0, y1 = 0;
  for (int j = 0; j < ih; ++j) {
    const std::uint32_t* row = sprite.pixels.data() + static_cast<std::size_t>(j) * iw;
    int best_begin = 0, best_end = 0;
    for (int i = 0; i < iw;) {
      if ((row[i] >> 24) != 255) {
        ++i;
        continue;
      }
      int end = i;
      while (end < iw && (row[end] >> 24) == 255) ++end;
      if (end - i > best_end - best_begin) {
        best_begin = i;
        best_end = end;
      }
      i = end;
    }
    sprite.solid_begin[static_cast<std::size_t>(j)] = best_begin;
    sprite.solid_end[static_cast<std::size_t>(j)] = best_end;
    int first = 0;
    while (first < iw && (row[first] >> 24) == 0) ++first;
    if (first == iw) continue;
    int last = iw - 1;
    while ((row[last] >> 24) == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
    y0 = std::min(y0, j);
    y1 = j + 1;
  }
  if (x0 >= x1) x0 = y0 = x1 = y1 = 0;
  sprite.ink = Rect::from_edges(x0, y0, x1, y1);
}

void composite_sprite(const Sprite& sprite, int sx, int sy, int x0, int y0, int x1, int y1,
                      const unsigned char* backdrop, std::size_t backdrop_stride,
                      std::uint32_t* out) {
  const int width = x1 - x0;
  const std::size_t sprite_stride = static_cast<std::size_t>(sprite.image_width);
  for (int y = y0; y < y1; ++y) {
    const std::size_t j = static_cast<std::size_t>(y - sy);
    const std::uint32_t* s = sprite.pixels.data() + j * sprite_stride + (x0 - sx);
    const unsigned char* d = backdrop + static_cast<std::size_t>(y - y0) * backdrop_stride;
    std::uint32_t* o = out + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(width);
    // The row in three parts: blended, copied (the solid run), blended.
    int solid_from = width, solid_to = width;
    if (j < sprite.solid_begin.size() && j < sprite.solid_end.size()) {
      solid_from = std::clamp(sprite.solid_begin[j] + sx - x0, 0, width);
      solid_to = std::clamp(sprite.solid_end[j] + sx - x0, solid_from, width);
    }
    composite_row(s, d, o, static_cast<std::size_t>(solid_from));
    copy_rgb(s + solid_from, o + solid_from, static_cast<std::size_t>(solid_to - solid_from));
    composite_row(s + solid_to, d + 4 * static_cast<std::size_t>(solid_to), o + solid_to,
                  static_cast<std::size_t>(width - solid_to));
  }
}

void composite_sprite_values(const Sprite& sprite, int sx, int sy, const Rect& area,
                             const PixelCodec& codec, const std::uint32_t* under,
                             std::size_t under_stride, std::uint32_t* out) {
  const std::size_t width = static_cast<std::size_t>(area.width);
  // composite_sprite reads its backdrop as 32-bit little-endian values: a
  // little-endian host's own 0x??RRGGBB values are exactly that.
  if constexpr (std::endian::native == std::endian::little) {
    if (codec.rgb888) {
      composite_sprite(sprite, sx, sy, area.x, area.y, area.right(), area.bottom(),
                       reinterpret_cast<const unsigned char*>(under), under_stride * 4, out);
      return;
    }
  }
  std::vector<unsigned char> backdrop(width * 4);
  const std::size_t sprite_stride = static_cast<std::size_t>(sprite.image_width);
  for (int y = area.y; y < area.bottom(); ++y) {
    const std::size_t k = static_cast<std::size_t>(y - area.y);
    const std::uint32_t* d = under + k * under_stride;
    std::uint32_t* o = out + k * width;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint32_t colour = codec.rgb888 ? d[i] : decode_pixel(codec, d[i]);
      backdrop[4 * i] = static_cast<unsigned char>(colour);
      backdrop[4 * i + 1] = static_cast<unsigned char>(colour >> 8);
      backdrop[4 * i + 2] = static_cast<unsigned char>(colour >> 16);
      backdrop[4 * i + 3] = 0;
    }
    composite_sprite(sprite, sx, sy, area.x, y, area.right(), y + 1, backdrop.data(), width * 4, o);
    if (codec.rgb888) continue;
    const std::uint32_t* s =
        sprite.pixels.data() + static_cast<std::size_t>(y - sy) * sprite_stride + (area.x - sx);
    for (std::size_t i = 0; i < width; ++i) {
      o[i] = (s[i] >> 24) == 0 ? d[i] : encode_pixel(codec, o[i]);
    }
  }
}

const Sprite& cached_sprite(const ShapeKey& key) {
  auto& sprites = sprite_cache().sprites;
  auto found = sprites.find(key);
  if (found != sprites.end()) return found->second;
  Sprite sprite = rasterise_sprite(key);
  if (sprites.size() > kSpriteCacheBound) sprites.clear();
  return sprites.emplace(key, std::move(sprite)).first->second;
}

std::size_t sprite_cache_size() { return sprite_cache().sprites.size(); }

void clear_sprite_cache() { sprite_cache().sprites.clear(); }

#include "toolkit/backdrop_ledger.h"

#include <bit>
#include <cstring>

namespace {

Rect relative(const Rect& r, const Rect& to) { return Rect{r.x - to.x, r.y - to.y, r.width, r.height}; }

bool covers(const Rect& outer, const Rect& inner) { return intersection(outer, inner) == inner; }

void mix(std::size_t& h, std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

void mix_rect(std::size_t& h, const Rect& r) {
  mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.x)) << 32) ^
             static_cast<std::uint32_t>(r.y));
  mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.width)) << 32) ^
             static_cast<std::uint32_t>(r.height));
}

// The sprite of `key` at (sx, sy) over `out` (width x height, host-order
// 0x00RRGGBB) within `area`, in place.
void composite_in_place(std::vector<std::uint32_t>& out, int width, const ShapeKey& key, int sx,
                        int sy, const Rect& area, std::vector<std::uint32_t>& scratch) {
  const Sprite& sprite = cached_sprite(key);
  const std::size_t stride = static_cast<std::size_t>(width);
  const std::size_t row_bytes = static_cast<std::size_t>(area.width) * 4;
  // composite_sprite reads the backdrop as 32-bit little-endian values; a
  // little-endian host's own pixels are exactly that.
  std::vector<unsigned char> little;
  const unsigned char* backdrop = nullptr;
  std::size_t backdrop_stride = 0;
  const std::size_t first = static_cast<std::size_t>(area.y) * stride +
                            static_cast<std::size_t>(area.x);
  if constexpr (std::endian::native == std::endian::little) {
    backdrop = reinterpret_cast<const unsigned char*>(out.data() + first);
    backdrop_stride = stride * 4;
  } else {
    little.resize(row_bytes * static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        const std::uint32_t v = out[first + static_cast<std::size_t>(y) * stride +
                                    static_cast<std::size_t>(x)];
        unsigned char* p = little.data() + static_cast<std::size_t>(y) * row_bytes +
                           static_cast<std::size_t>(x) * 4;
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        p[2] = static_cast<unsigned char>(v >> 16);
        p[3] = static_cast<unsigned char>(v >> 24);
      }
    }
    backdrop = little.data();
    backdrop_stride = row_bytes;
  }
  scratch.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
  composite_sprite(sprite, sx, sy, area.x, area.y, area.right(), area.bottom(), backdrop,
                   backdrop_stride, scratch.data());
  for (int y = 0; y < area.height; ++y) {
    std::memcpy(out.data() + first + static_cast<std::size_t>(y) * stride,
                scratch.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width),
                row_bytes);
  }
}

}  // namespace

void open_ledger(BackdropLedger& ledger, const Rect& extent, std::uint32_t base) {
  ledger.open = true;
  ledger.extent = extent;
  ledger.base = base & 0xFFFFFFu;
  ledger.ops.clear();
}

void close_ledger(BackdropLedger& ledger) {
  ledger.open = false;
  ledger.ops.clear();
}

void record_fill(BackdropLedger& ledger, const Rect& area, std::uint32_t pixel) {
  if (!ledger.open || area.empty()) return;
  LedgerOp op;
  op.kind = LedgerOp::Kind::Fill;
  op.area = area;
  op.pixel = pixel & 0xFFFFFFu;
  ledger.ops.push_back(op);
}

void record_other(BackdropLedger& ledger, const Rect& area) {
  if (!ledger.open || area.empty()) return;
  LedgerOp op;
  op.kind = LedgerOp::Kind::Other;
  op.area = area;
  ledger.ops.push_back(op);
}

void record_box(BackdropLedger& ledger, const ShapeKey& key, int sx, int sy, const Rect& area) {
  if (!ledger.open || area.empty()) return;
  LedgerOp op;
  op.kind = LedgerOp::Kind::Box;
  op.area = area;
  op.key = key;
  op.sx = sx;
  op.sy = sy;
  ledger.ops.push_back(op);
}

std::optional<BoxRecipe> box_recipe(const BackdropLedger& ledger, const ShapeKey& key, int sx,
                                    int sy, const Rect& area) {
  if (!ledger.open || area.empty()) return std::nullopt;
  // Only what comes after the last fill over the whole area matters.
  std::size_t from = 0;
  std::uint32_t base = ledger.base;
  for (std::size_t i = ledger.ops.size(); i-- > 0;) {
    const LedgerOp& op = ledger.ops[i];
    if (op.kind == LedgerOp::Kind::Fill && covers(op.area, area)) {
      from = i + 1;
      base = op.pixel;
      break;
    }
  }
  BoxRecipe recipe;
  recipe.key = key;
  recipe.sx = sx - area.x;
  recipe.sy = sy - area.y;
  recipe.width = area.width;
  recipe.height = area.height;
  recipe.base = base;
  for (std::size_t i = from; i < ledger.ops.size(); ++i) {
    const LedgerOp& op = ledger.ops[i];
    const Rect common = intersection(op.area, area);
    if (common.empty()) continue;
    if (op.kind == LedgerOp::Kind::Other) return std::nullopt;
    LedgerOp under = op;
    under.area = relative(common, area);
    if (op.kind == LedgerOp::Kind::Box) {
      under.sx = op.sx - area.x;
      under.sy = op.sy - area.y;
    }
    recipe.under.push_back(under);
  }
  return recipe;
}

std::size_t box_recipe_hash(const BoxRecipe& r) {
  std::size_t h = shape_key_hash(r.key);
  mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.sx)) << 32) ^
             static_cast<std::uint32_t>(r.sy));
  mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.width)) << 32) ^
             static_cast<std::uint32_t>(r.height));
  mix(h, r.base);
  for (const LedgerOp& op : r.under) {
    mix(h, static_cast<std::uint64_t>(op.kind));
    mix_rect(h, op.area);
    if (op.kind == LedgerOp::Kind::Fill) mix(h, op.pixel);
    if (op.kind == LedgerOp::Kind::Box) {
      mix(h, shape_key_hash(op.key));
      mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(op.sx)) << 32) ^
                 static_cast<std::uint32_t>(op.sy));
    }
  }
  return h;
}

void compose_recipe(const BoxRecipe& recipe, std::vector<std::uint32_t>& out) {
  const int width = recipe.width;
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(recipe.height),
             recipe.base);
  std::vector<std::uint32_t> scratch;
  for (const LedgerOp& op : recipe.under) {
    if (op.kind == LedgerOp::Kind::Fill) {
      for (int y = op.area.y; y < op.area.bottom(); ++y) {
        std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::fill(row + op.area.x, row + op.area.right(), op.pixel);
      }
    } else if (op.kind == LedgerOp::Kind::Box) {
      composite_in_place(out, width, op.key, op.sx, op.sy, op.area, scratch);
    }
  }
  // The box last: its own sprite is looked up after those under it, since a
  // lookup may replace what an earlier one returned.
  composite_in_place(out, width, recipe.key, recipe.sx, recipe.sy,
                     Rect{0, 0, width, recipe.height}, scratch);
}

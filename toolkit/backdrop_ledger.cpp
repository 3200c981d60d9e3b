/*
 * Keeps the drawing done on one drawable as an ordered list of operations and computes a box's
 * pixels from that list. A ledger is opened with its base colour, then the record functions append
 * to it in drawing order. box_recipe cuts the list down to what matters under one box and shifts
 * it to that box's own origin; compose_recipe replays the result into a client-side buffer. The
 * order of the operations must survive throughout, since boxes blend with whatever was drawn
 * before them.
 */
#include "toolkit/backdrop_ledger.h"

#include <cstring>

namespace {

Rect relative(const Rect& r, const Rect& to) {
  return Rect{r.x - to.x, r.y - to.y, r.width, r.height};
}

bool covers(const Rect& outer, const Rect& inner) { return intersection(outer, inner) == inner; }

// The shifted h makes the result depend on the order of the values, as the order of operations
// does in a recipe.
void mix(std::size_t& h, std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

void mix_rect(std::size_t& h, const Rect& r) {
  // Each coordinate goes through 32 unsigned bits first: x = 1, y = -1 gives 0x00000001FFFFFFFF,
  // while a sign-extended y would flip the half that holds x.
  mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.x)) << 32) ^
             static_cast<std::uint32_t>(r.y));
  mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.width)) << 32) ^
             static_cast<std::uint32_t>(r.height));
}

// The sprite of `key` at (sx, sy) over the pixel values `out` (width
// pixels a row) within `area`, in place.
void composite_in_place(std::vector<std::uint32_t>& out, int width, const ShapeKey& key, int sx,
                        int sy, const Rect& area, const PixelCodec& codec,
                        std::vector<std::uint32_t>& scratch) {
  // The reference is used up before this function returns, so a later lookup cannot disturb it.
  const Sprite& sprite = cached_sprite(key);
  const std::size_t stride = static_cast<std::size_t>(width);
  // With width 100 and an area at (3, 2) this is 2 * 100 + 3 = 203. The area must lie within
  // `out`; nothing here checks it.
  const std::size_t first =
      static_cast<std::size_t>(area.y) * stride + static_cast<std::size_t>(area.x);
  scratch.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
  composite_sprite_values(sprite, sx, sy, area, codec, out.data() + first, stride, scratch.data());
  const std::size_t row_bytes = static_cast<std::size_t>(area.width) * sizeof(std::uint32_t);
  // The scratch rows are packed at area.width while those of `out` are `width` apart, so they go
  // back one at a time.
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
  ledger.base = base;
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
  // The fields a fill does not use keep their defaults, because the defaulted comparison of
  // recipes looks at them too.
  op.pixel = pixel;
  ledger.ops.push_back(op);
}

// A box overlapping such an area gets no recipe until a later fill covers the box's whole area.
void record_other(BackdropLedger& ledger, const Rect& area) {
  if (!ledger.open || area.empty()) return;
  LedgerOp op;
  op.kind = LedgerOp::Kind::Other;
  op.area = area;
  ledger.ops.push_back(op);
}

// Call it after box_recipe for the same box, or the box would count as lying under itself.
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
  // Runs from the newest operation to the oldest; testing before the decrement keeps the unsigned
  // index from wrapping on an empty list. Two fills that cover the area only together do not
  // count.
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
    // For an area {20, 10, 100, 40} and a fill {0, 30, 200, 100}, the common part {20, 30, 100,
    // 20} becomes {0, 20, 100, 20}.
    under.area = relative(common, area);
    if (op.kind == LedgerOp::Kind::Box) {
      // The sprite's origin is shifted but not cut, so it may be negative.
      under.sx = op.sx - area.x;
      under.sy = op.sy - area.y;
    }
    recipe.under.push_back(under);
  }
  return recipe;
}

// Mixes only fields that equality also compares, so equal recipes hash alike.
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

void compose_recipe(const BoxRecipe& recipe, const PixelCodec& codec,
                    std::vector<std::uint32_t>& out) {
  const int width = recipe.width;
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(recipe.height),
             recipe.base);
  std::vector<std::uint32_t> scratch;
  for (const LedgerOp& op : recipe.under) {
    if (op.kind == LedgerOp::Kind::Fill) {
      // No clipping is needed, as box_recipe has already cut the operation to the area.
      for (int y = op.area.y; y < op.area.bottom(); ++y) {
        std::uint32_t* row =
            out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::fill(row + op.area.x, row + op.area.right(), op.pixel);
      }
    } else if (op.kind == LedgerOp::Kind::Box) {
      composite_in_place(out, width, op.key, op.sx, op.sy, op.area, codec, scratch);
    }
  }
  // The box last: its own sprite is looked up after those under it, since a
  // lookup may replace what an earlier one returned.
  composite_in_place(out, width, recipe.key, recipe.sx, recipe.sy, Rect{0, 0, width, recipe.height},
                     codec, scratch);
}

// What a full repaint has put on its drawable so far, as far as drawing a
// rounded box needs to know it: the colour the drawable was cleared to, the
// solid fills on it, the boxes composited onto it, and where anything else
// (text, lines, arcs) went. From the ledger the pixels under a new box
// follow without reading them back, unless something else lies under it.
//
// A box's recipe is everything that decides the pixels of its ink once it
// is drawn: the box itself and what the ledger says lies under the ink, all
// relative to the ink's corner. Equal recipes give equal pixels, wherever
// and in whichever frame they occur, so the recipe is the key under which a
// composited box can be kept (box_cache.h). All pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/rect.h"
#include "toolkit/rounded_box.h"

struct LedgerOp {
  enum class Kind {
    Fill,   // `area` filled with the pixel value `pixel`
    Box,    // the sprite of `key` composited with its top-left at (sx, sy);
            // `area` is the part of its ink that was drawn
    Other,  // anything at all drawn within `area`
  };
  Kind kind = Kind::Other;
  Rect area;
  std::uint32_t pixel = 0;
  ShapeKey key;
  int sx = 0;
  int sy = 0;
  friend bool operator==(const LedgerOp&, const LedgerOp&) = default;
};

struct BackdropLedger {
  bool open = false;
  Rect extent;             // the drawable's area
  std::uint32_t base = 0;  // the pixel value all of it was filled with first
  std::vector<LedgerOp> ops;
};

// A ledger for a drawable of `extent` just filled with `base`.
void open_ledger(BackdropLedger& ledger, const Rect& extent, std::uint32_t base);
void close_ledger(BackdropLedger& ledger);

// Each records nothing while the ledger is closed, or for an empty area.
void record_fill(BackdropLedger& ledger, const Rect& area, std::uint32_t pixel);
void record_other(BackdropLedger& ledger, const Rect& area);
void record_box(BackdropLedger& ledger, const ShapeKey& key, int sx, int sy, const Rect& area);

struct BoxRecipe {
  ShapeKey key;
  int sx = 0;  // the sprite's top-left relative to the area's
  int sy = 0;
  int width = 0;  // of the area
  int height = 0;
  std::uint32_t base = 0;
  std::vector<LedgerOp> under;  // relative to the area, cut to it, in order
  friend bool operator==(const BoxRecipe&, const BoxRecipe&) = default;
};

// The recipe of the box of `key` with its sprite's top-left at (sx, sy),
// drawn over `area` (its ink within the ledger's extent). None when
// something other than fills and boxes lies under the area, or the ledger
// is closed. What a later fill covers wholly is left out.
std::optional<BoxRecipe> box_recipe(const BackdropLedger& ledger, const ShapeKey& key, int sx,
                                    int sy, const Rect& area);

std::size_t box_recipe_hash(const BoxRecipe& recipe);
struct BoxRecipeHash {
  std::size_t operator()(const BoxRecipe& r) const noexcept { return box_recipe_hash(r); }
};

// The area's pixel values once the box is drawn, as the renderer would
// composite it over what the recipe says lies there, for the visual whose
// colours `codec` reads and writes (composite_sprite_values): rows packed.
void compose_recipe(const BoxRecipe& recipe, const PixelCodec& codec,
                    std::vector<std::uint32_t>& out);

// The ledger of a repaint and the recipes of the boxes drawn over it: when a
// box's backdrop is known, what its recipe holds, and that composing a
// recipe gives what blending the box over the real pixels would.
#include "toolkit/backdrop_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/themes.h"
#include "tests/support/test_visual.h"

namespace {

constexpr std::uint32_t kBase = 0x0D1117;
constexpr std::uint32_t kTable = 0x3B4252;
constexpr std::uint32_t kBorder = 0x4C566A;

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rounded_look() = RoundedLook{};
    clear_sprite_cache();
    open_ledger(ledger, Rect{0, 0, 400, 300}, kBase);
  }
  void TearDown() override {
    rounded_look() = RoundedLook{};
    clear_sprite_cache();
  }

  // A box of w x h at (left, top) with a shadow, as the painters make it.
  struct Placed {
    ShapeKey key;
    int sx, sy;
    Rect ink;
  };
  static Placed place(int left, int top, int w, int h, Rgb face) {
    Placed p;
    p.key = make_shape_key(w, h, 8, face, Rgb{face.r / 2, face.g / 2, face.b / 2}, Rgb{60, 60, 60},
                           1.0);
    const Sprite& s = cached_sprite(p.key);
    p.sx = left - s.margin;
    p.sy = top - s.margin;
    p.ink = intersection(Rect{p.sx + s.ink.x, p.sy + s.ink.y, s.ink.width, s.ink.height},
                         Rect{0, 0, 400, 300});
    return p;
  }
  std::optional<BoxRecipe> recipe(const Placed& p) const {
    return box_recipe(ledger, p.key, p.sx, p.sy, p.ink);
  }
  void draw(const Placed& p) { record_box(ledger, p.key, p.sx, p.sy, p.ink); }

  BackdropLedger ledger;
};

TEST_F(LedgerTest, AnythingElseUnderTheInkMakesTheBackdropUnknown) {
  const Placed box = place(100, 100, 120, 34, {220, 120, 60});
  record_other(ledger, Rect{0, 0, 90, 20});  // far away: text in a corner
  ASSERT_TRUE(recipe(box).has_value());
  record_other(ledger, Rect{box.ink.x - 3, box.ink.y - 3, 4, 4});  // touches one corner pixel
  EXPECT_FALSE(recipe(box).has_value());
  record_fill(ledger, inflated(box.ink, 1), kTable);  // painted over wholly: known again
  ASSERT_TRUE(recipe(box).has_value());
  EXPECT_EQ(recipe(box)->base, kTable);
  EXPECT_TRUE(recipe(box)->under.empty()) << "what the fill covers no longer counts";

  close_ledger(ledger);
  EXPECT_FALSE(recipe(box).has_value());
  record_fill(ledger, Rect{0, 0, 10, 10}, kTable);
  EXPECT_TRUE(ledger.ops.empty()) << "a closed ledger records nothing";
}

TEST_F(LedgerTest, RecipesAreRelativeToTheInk) {
  // The same box over the same neighbours in another place gets the same
  // recipe; a change of colour, of neighbour or of backdrop another one.
  const Placed left_neighbour = place(20, 40, 80, 34, {200, 200, 200});
  const Placed box = place(110, 40, 80, 34, {220, 120, 60});
  record_fill(ledger, Rect{10, 30, 200, 40}, kTable);
  draw(left_neighbour);
  const std::optional<BoxRecipe> here = recipe(box);
  ASSERT_TRUE(here.has_value());
  ASSERT_EQ(here->under.size(), 2u) << "the fill and the neighbour's shadow";
  EXPECT_EQ(here->under[1].kind, LedgerOp::Kind::Box);

  open_ledger(ledger, Rect{0, 0, 400, 300}, kBase);
  const Placed left_there = place(20, 140, 80, 34, {200, 200, 200});
  const Placed there = place(110, 140, 80, 34, {220, 120, 60});
  record_fill(ledger, Rect{10, 130, 200, 40}, kTable);
  draw(left_there);
  ASSERT_TRUE(recipe(there).has_value());
  EXPECT_EQ(*recipe(there), *here);
  EXPECT_EQ(box_recipe_hash(*recipe(there)), box_recipe_hash(*here));

  const Placed recoloured = place(110, 140, 80, 34, {220, 120, 61});
  EXPECT_FALSE(*recipe(recoloured) == *here);
  open_ledger(ledger, Rect{0, 0, 400, 300}, kBase);
  record_fill(ledger, Rect{10, 130, 200, 40}, kBorder);
  draw(left_there);
  EXPECT_FALSE(*recipe(there) == *here) << "another fill colour under it";
  open_ledger(ledger, Rect{0, 0, 400, 300}, kBase);
  record_fill(ledger, Rect{10, 130, 200, 40}, kTable);
  draw(place(20, 140, 80, 34, {201, 200, 200}));
  EXPECT_FALSE(*recipe(there) == *here) << "another neighbour under its shadow";
}

struct VisualCase {
  const char* name;
  std::uint32_t masks[3];  // red, green, blue
};

// What the renderer does on the server, done here on a buffer of pixel
// values: the fills, then each box read back, blended over what is there in
// 8 bits per channel and written back in the visual's own precision, the
// pixels the sprite leaves transparent untouched.
std::vector<std::uint32_t> paint_by_hand(const TestVisual& visual, int width, int height,
                                         std::uint32_t base, const std::vector<LedgerOp>& ops) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(width * height), base);
  for (const LedgerOp& op : ops) {
    if (op.kind == LedgerOp::Kind::Fill) {
      for (int y = op.area.y; y < op.area.bottom(); ++y)
        for (int x = op.area.x; x < op.area.right(); ++x)
          image[static_cast<std::size_t>(y * width + x)] = op.pixel;
      continue;
    }
    const Sprite& sprite = cached_sprite(op.key);
    for (int y = op.area.y; y < op.area.bottom(); ++y)
      for (int x = op.area.x; x < op.area.right(); ++x) {
        std::uint32_t& pixel = image[static_cast<std::size_t>(y * width + x)];
        const std::uint32_t s =
            sprite.pixels[static_cast<std::size_t>((y - op.sy) * sprite.image_width + x - op.sx)];
        if ((s >> 24) == 0) continue;
        pixel = static_cast<std::uint32_t>(visual.encode(reference_blend(s, visual.decode(pixel))));
      }
  }
  return image;
}

class ComposeTest : public LedgerTest, public ::testing::WithParamInterface<VisualCase> {};

TEST_P(ComposeTest, ComposingARecipeEqualsBlendingOverThePixels) {
  const VisualCase& c = GetParam();
  const TestVisual visual(c.masks[0], c.masks[1], c.masks[2]);
  const PixelCodec codec = make_pixel_codec(*make_colour_masks(c.masks[0], c.masks[1], c.masks[2]));
  const auto base = static_cast<std::uint32_t>(visual.encode(kBase));
  const auto table = static_cast<std::uint32_t>(visual.encode(kTable));
  const auto border = static_cast<std::uint32_t>(visual.encode(kBorder));
  open_ledger(ledger, Rect{0, 0, 400, 300}, base);
  // A table's frame and a row of header cells whose shadows overlap each
  // other and a panel's shadow above them: the situation of heatlog's
  // window, where every cell's backdrop holds the cells before it.
  const Placed panel = place(20, 25, 360, 100, {46, 52, 64});
  draw(panel);
  record_fill(ledger, Rect{20, 133, 360, 120}, table);
  record_fill(ledger, Rect{20, 133, 360, 1}, border);
  record_fill(ledger, Rect{20, 133, 1, 120}, border);
  std::vector<Placed> cells;
  for (int x = 21, j = 0; j < 3; ++j) {
    const int w = j == 1 ? 140 : 70;
    cells.push_back(place(x, 134, w, 20, {67, 76, 94}));
    x += w;
  }
  for (std::size_t j = 0; j < cells.size(); ++j) {
    const Placed& cell = cells[j];
    const std::optional<BoxRecipe> r = recipe(cell);
    ASSERT_TRUE(r.has_value());
    // The first cell reaches out of the table to the panel's shadow; the
    // others lie on the table's fill, which hides what was under it, and on
    // the shadow of the cell before.
    EXPECT_EQ(r->under.front().kind, j == 0 ? LedgerOp::Kind::Box : LedgerOp::Kind::Fill);
    EXPECT_EQ(r->under.back().kind, j == 0 ? LedgerOp::Kind::Fill : LedgerOp::Kind::Box);
    std::vector<std::uint32_t> composed;
    compose_recipe(*r, codec, composed);
    std::vector<LedgerOp> all = ledger.ops;
    LedgerOp self;
    self.kind = LedgerOp::Kind::Box;
    self.key = cell.key;
    self.sx = cell.sx;
    self.sy = cell.sy;
    self.area = cell.ink;
    all.push_back(self);
    const std::vector<std::uint32_t> by_hand = paint_by_hand(visual, 400, 300, base, all);
    long wrong = 0;
    for (int y = 0; y < cell.ink.height; ++y)
      for (int x = 0; x < cell.ink.width; ++x)
        wrong += composed[static_cast<std::size_t>(y * cell.ink.width + x)] !=
                 by_hand[static_cast<std::size_t>((cell.ink.y + y) * 400 + cell.ink.x + x)];
    EXPECT_EQ(wrong, 0) << "cell at " << cell.ink.x;
    draw(cell);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, ComposeTest,
    ::testing::Values(VisualCase{"Depth24", {0xFF0000, 0x00FF00, 0x0000FF}},
                      VisualCase{"Depth16", {0xF800, 0x07E0, 0x001F}},
                      VisualCase{"Depth15", {0x7C00, 0x03E0, 0x001F}},
                      VisualCase{"Depth30", {0x3FF00000, 0x000FFC00, 0x000003FF}},
                      VisualCase{"Depth24Bgr", {0x0000FF, 0x00FF00, 0xFF0000}}),
    [](const ::testing::TestParamInfo<VisualCase>& tested) {
      return std::string(tested.param.name);
    });

}  // namespace

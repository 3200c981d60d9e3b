// Where a clipped repaint may draw: the parts of a box inside the clip, and
// a clip set inside another.
#include "toolkit/paint_clip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Drawable kBuffer = 7;
constexpr Drawable kWindow = 8;

TEST(PaintClip, PartsOfABoxInsideTheClip) {
  PaintClip clip;
  EXPECT_EQ(clipped_parts(clip, kBuffer, Rect{0, 0, 50, 50}), (std::vector<Rect>{{0, 0, 50, 50}}))
      << "no clip: all of it";
  clip.drawable = kBuffer;
  clip.rects = {{40, 0, 3, 100}, {0, 60, 100, 3}, {200, 200, 5, 5}};
  EXPECT_EQ(clipped_parts(clip, kBuffer, Rect{0, 0, 50, 50}), (std::vector<Rect>{{40, 0, 3, 50}}));
  EXPECT_TRUE(clipped_parts(clip, kBuffer, Rect{100, 100, 50, 50}).empty()) << "wholly outside";
  EXPECT_EQ(clipped_parts(clip, kWindow, Rect{0, 0, 5, 5}), (std::vector<Rect>{{0, 0, 5, 5}}))
      << "another drawable is not clipped";
}

TEST(PaintClip, AClipInsideAnotherIsCutToIt) {
  PaintClip region;
  region.drawable = kBuffer;
  region.rects = {{100, 100, 3, 150}, {50, 180, 800, 3}};
  // A widget limits itself to its box while the region is in force.
  const Rect box[] = {{20, 100, 920, 175}};
  const PaintClip inner = nested_clip(region, kBuffer, box);
  EXPECT_EQ(inner.drawable, kBuffer);
  EXPECT_EQ(inner.rects, (std::vector<Rect>{{100, 100, 3, 150}, {50, 180, 800, 3}}));
  const Rect small[] = {{0, 0, 60, 200}, {500, 0, 10, 10}};
  EXPECT_EQ(nested_clip(region, kBuffer, small).rects, (std::vector<Rect>{{50, 180, 10, 3}}));
  EXPECT_TRUE(nested_clip(region, kBuffer, std::span<const Rect>{}).rects.empty())
      << "nothing at all may be drawn";
  const PaintClip elsewhere = nested_clip(region, kWindow, small);
  EXPECT_EQ(elsewhere.rects, (std::vector<Rect>{{0, 0, 60, 200}, {500, 0, 10, 10}}));
  EXPECT_EQ(nested_clip(PaintClip{}, kBuffer, small).rects, elsewhere.rects);
}

}  // namespace

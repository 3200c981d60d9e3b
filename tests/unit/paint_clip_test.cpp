// Where a clipped repaint may draw: the parts of a box inside the clip, and
// a clip set inside another.
#include "toolkit/paint_clip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two different ids are enough here: the checks depend on whether a clip names the same drawable
// as the call.
constexpr Drawable kBuffer = 7;
constexpr Drawable kWindow = 8;

TEST(PaintClip, PartsOfABoxInsideTheClip) {
  PaintClip clip;
  EXPECT_EQ(clipped_parts(clip, kBuffer, Rect{0, 0, 50, 50}), (std::vector<Rect>{{0, 0, 50, 50}}))
      << "no clip: all of it";
  clip.drawable = kBuffer;
  // Against the box covering columns and rows 0 to 49, the first rectangle keeps its columns 40 to
  // 42 but is cut from 100 rows to 50. The second starts at row 60 and the third at 200, so
  // neither adds a part.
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
  // The box spans columns 20 to 939 and rows 100 to 274, which holds both region rectangles, so
  // they come back uncut and in order.
  const PaintClip inner = nested_clip(region, kBuffer, box);
  EXPECT_EQ(inner.drawable, kBuffer);
  EXPECT_EQ(inner.rects, (std::vector<Rect>{{100, 100, 3, 150}, {50, 180, 800, 3}}));
  // The first box shares columns 50 to 59 of rows 180 to 182 with the region's wide rectangle, and
  // ends before column 100 where the tall one starts. The second box ends at row 9, above the
  // whole region.
  const Rect small[] = {{0, 0, 60, 200}, {500, 0, 10, 10}};
  EXPECT_EQ(nested_clip(region, kBuffer, small).rects, (std::vector<Rect>{{50, 180, 10, 3}}));
  EXPECT_TRUE(nested_clip(region, kBuffer, std::span<const Rect>{}).rects.empty())
      << "nothing at all may be drawn";
  // The region names the other drawable, so it cuts nothing and the boxes come back as given.
  const PaintClip elsewhere = nested_clip(region, kWindow, small);
  EXPECT_EQ(elsewhere.rects, (std::vector<Rect>{{0, 0, 60, 200}, {500, 0, 10, 10}}));
  EXPECT_EQ(nested_clip(PaintClip{}, kBuffer, small).rects, elsewhere.rects);
}

TEST(PaintClip, ABandIsLeftOutOnlyWhenNoRectangleMeetsIt) {
  // GC is a pointer type in Xlib, so casting two integers gives distinct handles without creating
  // a GC.
  GC const gc = reinterpret_cast<GC>(0x10);
  GC const other_gc = reinterpret_cast<GC>(0x20);
  PaintClip clip;
  clip.drawable = kBuffer;
  clip.gc = gc;
  clip.rects = {{100, 200, 50, 10}, {0, 0, 0, 500}};  // the second holds no pixel
  struct Band {
    // A band has no right edge, and `bottom` is exclusive: 180 to 200 misses a clip starting at
    // row 200, while 195 to 201 shares that row.
    int left, top, bottom;
    bool away;
    const char* what;
  };
  const Band bands[] = {
      {0, 180, 200, true, "the rows above, ending where the clip starts"},
      {0, 210, 230, true, "the rows below"},
      {0, 195, 201, false, "one row in common"},
      {149, 205, 206, false, "from the clip's last column on"},
      {150, 205, 206, true, "right of the clip"},
      {-5000, 205, 206, false, "from far left, running on into the clip"},
  };
  for (const Band& b : bands) {
    EXPECT_EQ(clips_away_band(clip, kBuffer, gc, b.left, b.top, b.bottom), b.away) << b.what;
  }
  // The same band is left out when drawable and GC both match, so only the mismatch can make this
  // false.
  EXPECT_FALSE(clips_away_band(clip, kWindow, gc, 0, 210, 230)) << "another drawable";
  EXPECT_FALSE(clips_away_band(clip, kBuffer, other_gc, 0, 210, 230)) << "another GC";
  EXPECT_FALSE(clips_away_band(PaintClip{}, kBuffer, gc, 0, 210, 230)) << "no clip in force";
  // Drawable and GC stay set, so the emptied clip is still in force.
  clip.rects.clear();
  EXPECT_TRUE(clips_away_band(clip, kBuffer, gc, 0, 0, 1)) << "a clip that allows nothing";
}

TEST(PaintClip, ABoxIsLeftOutOnlyWhenNoRectangleMeetsIt) {
  GC const gc = reinterpret_cast<GC>(0x10);
  PaintClip clip;
  clip.drawable = kBuffer;
  clip.gc = gc;
  clip.rects = {{100, 200, 50, 10}, {0, 0, 0, 500}};  // the second holds no pixel
  struct Box {
    Rect area;
    bool away;
    const char* what;
  };
  // Unlike a band, a box also ends on the right. The last one crosses column 0 in rows 100 to 199,
  // where only the zero-width rectangle lies, so it must still count as away.
  const Box boxes[] = {
      {{0, 0, 100, 200}, true, "above and left, touching the clip's corner"},
      {{150, 200, 10, 10}, true, "right of the clip, starting where it ends"},
      {{149, 209, 10, 10}, false, "the clip's last pixel in common"},
      {{110, 150, 10, 50}, true, "ending on the row where the clip starts"},
      {{110, 150, 10, 51}, false, "one row into the clip"},
      {{0, 0, 1000, 1000}, false, "around the whole clip"},
      {{0, 100, 5, 100}, true, "across the rectangle that holds nothing"},
  };
  for (const Box& b : boxes) {
    EXPECT_EQ(clips_away(clip, kBuffer, gc, b.area), b.away) << b.what;
  }
  // This pixel lies inside the first rectangle, so it can be left out only because the list was
  // emptied.
  const Rect inside{120, 205, 1, 1};
  EXPECT_FALSE(clips_away(clip, kWindow, gc, Rect{0, 0, 5, 5})) << "another drawable";
  EXPECT_FALSE(clips_away(clip, kBuffer, reinterpret_cast<GC>(0x20), Rect{0, 0, 5, 5}))
      << "another GC";
  EXPECT_FALSE(clips_away(PaintClip{}, kBuffer, gc, Rect{0, 0, 5, 5})) << "no clip in force";
  clip.rects.clear();
  EXPECT_TRUE(clips_away(clip, kBuffer, gc, inside)) << "a clip that allows nothing";
}

}  // namespace

// A clipped repaint on a real server: drawing through the GC lands only in
// the clip, a clip inside another only where both allow, and a rounded box
// blended within a clip gives there exactly what it gives unclipped, leaving
// everything else untouched.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>

#include "tests/support/scoped_theme.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/paint_clip.h"
#include "toolkit/rounded_box.h"
#include "toolkit/rounded_box_render.h"

namespace {

// Reads pixmaps back and compares each pixel with what its position should hold, to show where
// clipped drawing lands. The small window supplies the connection, the GC and the depth, while the
// drawing goes to two off-screen pixmaps of this size: canvas_ for clipped output and reference_
// for the same drawing unclipped. ScopedPaintClip sets the clip on the shared GC for the length of
// a block, and paint_clip() reports the one in force, so the nesting of the blocks decides the
// order in which clips end.
constexpr int kSize = 200;

class PaintClipX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), 64, 64);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    // The pixmaps take the window's depth because X refuses to draw with a GC on a drawable of
    // another depth.
    for (Pixmap* p : {&canvas_, &reference_}) {
      *p = XCreatePixmap(display_, window_->window(), kSize, kSize,
                         static_cast<unsigned>(DefaultDepth(display_, window_->screen())));
    }
  }
  void TearDown() override {
    // A null display_ means SetUp stopped before the pixmaps were created. Otherwise they are
    // freed while window_ still holds the connection open.
    if (display_ == nullptr) return;
    XFreePixmap(display_, canvas_);
    XFreePixmap(display_, reference_);
  }

  void fill(Pixmap p, unsigned long pixel) { window_->fill(p, pixel, 0, 0, kSize, kSize); }
  // A fill of everything with the GC as it is, clip and all.
  void fill_through_gc(Pixmap p, unsigned long pixel) {
    XSetForeground(display_, window_->gc(), pixel);
    XFillRectangle(display_, p, window_->gc(), 0, 0, kSize, kSize);
  }
  // Right and bottom edges are exclusive: {10, 10, 100, 20} covers x 10 to 109 and y 10 to 29.
  static bool inside(int x, int y, const Rect& r) {
    return x >= r.x && x < r.right() && y >= r.y && y < r.bottom();
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  Pixmap canvas_ = 0;
  Pixmap reference_ = 0;
};

TEST_F(PaintClipX11Test, NestedClipsDrawWhereBothAllowAndUnwindInOrder) {
  const Rect outer_rects[] = {{10, 10, 100, 20}, {10, 100, 20, 80}};
  const Rect inner_rects[] = {{50, 0, 150, 150}};
  fill(canvas_, 0);
  {
    const ScopedPaintClip outer(display_, window_->gc(), canvas_, outer_rects);
    {
      const ScopedPaintClip inner(display_, window_->gc(), canvas_, inner_rects);
      // The inner clip starts at x 50 and ends before y 150. It cuts the first outer rectangle to
      // x 50 to 109, 60 wide, and misses the second, which ends at x 29, so one rectangle remains.
      EXPECT_EQ(paint_clip().rects, (std::vector<Rect>{{50, 10, 60, 20}}));
      fill_through_gc(canvas_, 0xFFFFFF);
    }
    EXPECT_EQ(paint_clip().rects,
              (std::vector<Rect>(std::begin(outer_rects), std::end(outer_rects))));
    // This fill also checks the unwinding: had the inner clip stayed on the GC, x 10 to 49 of the
    // first rectangle would still be 0.
    fill_through_gc(canvas_, 0x0000FF);
  }
  EXPECT_EQ(paint_clip().drawable, 0u);
  PixelReadback image(display_, canvas_, 0, 0, kSize, kSize);
  ASSERT_TRUE(image.ok());
  long wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // The outer clip's second fill covers the inner clip's first.
      const bool in_outer = inside(x, y, outer_rects[0]) || inside(x, y, outer_rects[1]);
      wrong += (image.at(x, y) & 0xFFFFFF) != (in_outer ? 0x0000FFu : 0u);
    }
  EXPECT_EQ(wrong, 0);
  fill_through_gc(canvas_, 0x00FF00);
  EXPECT_EQ(PixelReadback(display_, canvas_, 0, 0, kSize, kSize).count_not(0x00FF00), 0)
      << "the GC draws everywhere again";
}

TEST_F(PaintClipX11Test, ABoxBlendedInAClipMatchesTheWholeBoxThere) {
  ScopedTheme theme("nord");
  // The first two strips cross at x 20 to 22, y 90 to 92, so the clip list contains overlapping
  // rectangles. The first also runs through all three bands of the backdrop.
  const Rect clip_rects[] = {{20, 20, 3, 160}, {20, 90, 160, 3}, {120, 30, 40, 20}};
  // Both pixmaps need the same backdrop, because blending mixes the box with what is already
  // there.
  for (Pixmap p : {canvas_, reference_}) {
    fill(p, 0x102030);
    window_->fill(p, 0xC08040, 0, 70, kSize, 30);  // a backdrop that is not one colour
  }
  ASSERT_TRUE(render_rounded_box(display_, reference_, window_->gc(), 30, 40, 170, 140, 12,
                                 {200, 210, 220}, {180, 190, 200}, {60, 60, 60}, 1.0));
  {
    const ScopedPaintClip clip(display_, window_->gc(), canvas_, clip_rects);
    ASSERT_TRUE(render_rounded_box(display_, canvas_, window_->gc(), 30, 40, 170, 140, 12,
                                   {200, 210, 220}, {180, 190, 200}, {60, 60, 60}, 1.0));
  }
  PixelReadback clipped(display_, canvas_, 0, 0, kSize, kSize);
  PixelReadback whole(display_, reference_, 0, 0, kSize, kSize);
  ASSERT_TRUE(clipped.ok() && whole.ok());
  long wrong_inside = 0, touched_outside = 0, changed_inside = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool in =
          inside(x, y, clip_rects[0]) || inside(x, y, clip_rects[1]) || inside(x, y, clip_rects[2]);
      // Rebuilds the backdrop painted above: rows 70 to 99 hold the band, the rest the base
      // colour.
      const unsigned long before = (y >= 70 && y < 100) ? 0xC08040 : 0x102030;
      if (in) {
        wrong_inside += clipped.at(x, y) != whole.at(x, y);
        // Counted because two pixmaps that were both left untouched would also agree with each
        // other.
        changed_inside += clipped.at(x, y) != before;
      } else {
        // The mask keeps the 24 colour bits, since the expected value is a bare colour constant.
        touched_outside += (clipped.at(x, y) & 0xFFFFFF) != before;
      }
    }
  EXPECT_EQ(wrong_inside, 0);
  EXPECT_EQ(touched_outside, 0);
  EXPECT_GT(changed_inside, 100) << "the box was drawn at all";
}

}  // namespace

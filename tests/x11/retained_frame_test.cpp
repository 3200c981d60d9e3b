// The retained frame on a real server: what each render mode restores on
// Expose from the pixmap a repaint finished in, and when a capture counts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>

#include "cli/options.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/retained_frame.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

class RetainedFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), kWidth, kHeight);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    saved_mode_ = render_mode_setting();
    retained_frame() = RetainedFrame{};
    red_ = pixel(255, 0, 0);
    blue_ = pixel(0, 0, 255);
    green_ = pixel(0, 255, 0);
    back_buffer_ = XCreatePixmap(display_, window_->window(), kWidth, kHeight,
                                 static_cast<unsigned>(DefaultDepth(display_, window_->screen())));
  }
  void TearDown() override {
    render_mode_setting() = saved_mode_;
    retained_frame() = RetainedFrame{};
    if (back_buffer_ != 0) XFreePixmap(display_, back_buffer_);
  }

  unsigned long pixel(int r, int g, int b) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(r << 8);
    colour.green = static_cast<unsigned short>(g << 8);
    colour.blue = static_cast<unsigned short>(b << 8);
    colour.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(display_, DefaultColormap(display_, window_->screen()), &colour);
    return colour.pixel;
  }

  // The "finished window" as a repaint leaves it in the back buffer: left
  // half red, right half blue.
  void paint_frame() {
    window_->fill(back_buffer_, red_, 0, 0, kWidth / 2, kHeight);
    window_->fill(back_buffer_, blue_, kWidth / 2, 0, kWidth - kWidth / 2, kHeight);
  }
  void scribble() { window_->fill(window_->window(), green_, 0, 0, kWidth, kHeight); }
  void capture(int window_width = kWidth, int window_height = kHeight) {
    capture_retained_frame(window_->window(), back_buffer_, kWidth, kHeight, window_width,
                           window_height);
  }

  // First Expose (no frame yet), then the repaint and its capture.
  void expose_and_capture() {
    EXPECT_FALSE(restore(0, 0, kWidth, kHeight));
    paint_frame();
    capture();
    XSync(display_, False);
  }

  // An Expose of the window, whose size is `shown_` as the window's owner
  // learnt it from its last ConfigureNotify.
  bool restore(int x, int y, int width, int height) {
    bool restored = restore_from_retained(display_, window_->window(), shown_width_, shown_height_,
                                          x, y, width, height);
    XSync(display_, False);
    return restored;
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  RenderMode saved_mode_ = RenderMode::Retained;
  unsigned long red_ = 0, blue_ = 0, green_ = 0;
  Pixmap back_buffer_ = 0;
  int shown_width_ = kWidth;
  int shown_height_ = kHeight;
};

TEST_F(RetainedFrameTest, NoCaptureBeforeTheFirstExpose) {
  render_mode_setting() = RenderMode::Retained;
  paint_frame();
  capture();
  EXPECT_EQ(retained_frame().pixmap, 0u);
  EXPECT_FALSE(retained_frame().exposed);
  expose_and_capture();
  EXPECT_TRUE(retained_frame().exposed);
  EXPECT_TRUE(retained_frame().valid);
  EXPECT_EQ(retained_frame().pixmap, back_buffer_);
  EXPECT_EQ(retained_frame().width, kWidth);
  EXPECT_EQ(retained_frame().height, kHeight);
  EXPECT_EQ(retained_frame().window, window_->window());
}

// The back buffer already holds the frame: capturing it costs the server
// nothing, and a restore shows what the buffer holds then with the one copy,
// no question to the server.
TEST_F(RetainedFrameTest, CaptureSendsNoRequestAndRestoreShowsTheBuffer) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  window_->fill(back_buffer_, green_, 0, 0, kWidth, kHeight);
  XSync(display_, False);
  const unsigned long before = XNextRequest(display_);
  capture();
  EXPECT_EQ(XNextRequest(display_), before);
  window_->fill(window_->window(), red_, 0, 0, kWidth, kHeight);
  XSync(display_, False);
  const unsigned long before_restore = XNextRequest(display_);
  EXPECT_TRUE(
      restore_from_retained(display_, window_->window(), kWidth, kHeight, 0, 0, kWidth, kHeight));
  EXPECT_EQ(XNextRequest(display_) - before_restore, 1u) << "the copy alone";
  XSync(display_, False);
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth, kHeight).count_not(green_), 0);
}

TEST_F(RetainedFrameTest, RetainedRestoresTheWholeFrameWhateverTheRectangle) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  scribble();
  EXPECT_TRUE(restore(150, 100, 1, 1));
  PixelReadback image(display_, window_->window(), 0, 0, kWidth, kHeight);
  ASSERT_TRUE(image.ok());
  for (int y : {0, kHeight / 2, kHeight - 1}) {
    EXPECT_EQ(image.at(0, y), red_);
    EXPECT_EQ(image.at(kWidth / 2 - 1, y), red_);
    EXPECT_EQ(image.at(kWidth / 2, y), blue_);
    EXPECT_EQ(image.at(kWidth - 1, y), blue_);
  }
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth / 2, kHeight).count_not(red_),
            0);
}

TEST_F(RetainedFrameTest, DirtyCopiesOnlyTheClippedRectangle) {
  struct Case {
    const char* what;
    int x, y, width, height;
    // The restored area of the window (empty: none).
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {"inside", 90, 20, 30, 10, 90, 20, 120, 30},
      {"past the top left", -10, -20, 40, 50, 0, 0, 30, 30},
      {"past the bottom right", 180, 140, 100, 100, 180, 140, kWidth, kHeight},
      {"wholly outside", 300, 200, 50, 50, 0, 0, 0, 0},
      {"wholly left", -60, 10, 50, 50, 0, 0, 0, 0},
      {"width 0: whole frame", 10, 10, 0, 5, 0, 0, kWidth, kHeight},
      {"height 0: whole frame", 10, 10, 5, 0, 0, 0, kWidth, kHeight},
  };
  render_mode_setting() = RenderMode::Dirty;
  expose_and_capture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scribble();
    EXPECT_TRUE(restore(c.x, c.y, c.width, c.height));
    PixelReadback image(display_, window_->window(), 0, 0, kWidth, kHeight);
    ASSERT_TRUE(image.ok());
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        bool restored = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        unsigned long want = !restored ? green_ : x < kWidth / 2 ? red_ : blue_;
        wrong += image.at(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(RetainedFrameTest, ResizeInvalidatesUntilTheNextCapture) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  XResizeWindow(display_, window_->window(), 260, 180);
  XSync(display_, False);
  shown_width_ = 260;
  shown_height_ = 180;
  scribble();
  EXPECT_FALSE(restore(0, 0, 260, 180));
  EXPECT_FALSE(retained_frame().valid);
  // Nothing was copied back.
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth, kHeight).count_not(green_), 0);

  // The repaint at the new size finishes in the same buffer, now smaller
  // than the window: a restore copies what the buffer holds and leaves the
  // rest of the window alone (the server has painted its background there).
  window_->fill(back_buffer_, blue_, 0, 0, kWidth, kHeight);
  capture(260, 180);
  EXPECT_TRUE(retained_frame().valid);
  EXPECT_EQ(retained_frame().width, 260);
  EXPECT_EQ(retained_frame().height, 180);
  window_->fill(window_->window(), green_, 0, 0, 260, 180);
  EXPECT_TRUE(restore(0, 0, 0, 0));
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth, kHeight).count_not(blue_), 0);
  PixelReadback beyond(display_, window_->window(), kWidth, 0, 260 - kWidth, 180);
  ASSERT_TRUE(beyond.ok());
  EXPECT_EQ(beyond.count_not(green_), 0);
}

// A window whose painting does not depend on its size keeps its frame
// through a resize: the Expose the new size brings is answered from it,
// and beyond the buffer the window keeps the background the server put
// there. Nothing is kept for another window or an invalid frame.
TEST_F(RetainedFrameTest, AFrameKeptAtTheNewSizeAnswersTheExposeOfAResize) {
  render_mode_setting() = RenderMode::Retained;
  keep_retained_frame_at_size(window_->window(), 300, 200);
  EXPECT_FALSE(retained_frame().valid) << "no frame yet: nothing to keep";
  expose_and_capture();
  keep_retained_frame_at_size(window_->window() + 1, 300, 200);
  EXPECT_EQ(retained_frame().width, kWidth) << "another window's size changes nothing";

  XResizeWindow(display_, window_->window(), 300, 200);
  XSync(display_, False);
  shown_width_ = 300;
  shown_height_ = 200;
  keep_retained_frame_at_size(window_->window(), 300, 200);
  scribble();
  window_->fill(window_->window(), green_, 0, 0, 300, 200);
  EXPECT_TRUE(restore(0, 0, 300, 200));
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth / 2, kHeight).count_not(red_),
            0);
  EXPECT_EQ(PixelReadback(display_, window_->window(), kWidth / 2, 0, kWidth - kWidth / 2, kHeight)
                .count_not(blue_),
            0);
  PixelReadback beyond(display_, window_->window(), kWidth, 0, 300 - kWidth, 200);
  ASSERT_TRUE(beyond.ok());
  EXPECT_EQ(beyond.count_not(green_), 0);
}

// A repaint while the window is unmapped still finishes in the buffer, so
// the Expose after mapping shows it; another window is not restored.
TEST_F(RetainedFrameTest, OtherWindowIsNotRestoredAndAnUnmappedRepaintCounts) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  {
    X11TestWindow other_connection_window(server_->display_name(), 50, 50);
    ASSERT_TRUE(other_connection_window.ok());
    EXPECT_FALSE(
        restore_from_retained(display_, other_connection_window.window(), 50, 50, 0, 0, 10, 10));
  }

  XUnmapWindow(display_, window_->window());
  XSync(display_, False);
  window_->fill(back_buffer_, green_, 0, 0, kWidth, kHeight);
  capture();
  EXPECT_TRUE(retained_frame().valid);
  XMapWindow(display_, window_->window());
  XSync(display_, False);
  EXPECT_TRUE(restore(0, 0, kWidth, kHeight));
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth, kHeight).count_not(green_), 0);
}

TEST_F(RetainedFrameTest, ImmediateSetsExposedButNeverKeepsAFrame) {
  render_mode_setting() = RenderMode::Immediate;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(restore(0, 0, kWidth, kHeight));
    EXPECT_TRUE(retained_frame().exposed);
    paint_frame();
    capture();
    EXPECT_EQ(retained_frame().pixmap, 0u);
    EXPECT_FALSE(retained_frame().valid);
  }
}

}  // namespace

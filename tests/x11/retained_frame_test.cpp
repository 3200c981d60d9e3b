// The retained frame on a real server: what each render mode restores on
// Expose and when a capture makes or replaces the pixmap.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>

#include "common/options.h"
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
  }
  void TearDown() override {
    render_mode_setting() = saved_mode_;
    retained_frame() = RetainedFrame{};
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

  // The "finished window": left half red, right half blue.
  void paint_frame() {
    window_->fill(window_->window(), red_, 0, 0, kWidth / 2, kHeight);
    window_->fill(window_->window(), blue_, kWidth / 2, 0, kWidth - kWidth / 2, kHeight);
  }
  void scribble() { window_->fill(window_->window(), green_, 0, 0, kWidth, kHeight); }

  // First Expose (no frame yet), then the repaint and its capture.
  void expose_and_capture() {
    EXPECT_FALSE(restore_from_retained(display_, window_->window(), 0, 0, kWidth, kHeight));
    paint_frame();
    capture_retained_frame(display_, window_->window());
    XSync(display_, False);
  }

  bool restore(int x, int y, int width, int height) {
    bool restored = restore_from_retained(display_, window_->window(), x, y, width, height);
    XSync(display_, False);
    return restored;
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  RenderMode saved_mode_ = RenderMode::Retained;
  unsigned long red_ = 0, blue_ = 0, green_ = 0;
};

TEST_F(RetainedFrameTest, NoCaptureBeforeTheFirstExpose) {
  render_mode_setting() = RenderMode::Retained;
  paint_frame();
  capture_retained_frame(display_, window_->window());
  EXPECT_EQ(retained_frame().pixmap, 0u);
  EXPECT_FALSE(retained_frame().exposed);
  expose_and_capture();
  EXPECT_TRUE(retained_frame().exposed);
  EXPECT_TRUE(retained_frame().valid);
  EXPECT_NE(retained_frame().pixmap, 0u);
  EXPECT_EQ(retained_frame().width, kWidth);
  EXPECT_EQ(retained_frame().height, kHeight);
  EXPECT_EQ(retained_frame().window, window_->window());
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

TEST_F(RetainedFrameTest, ResizeInvalidatesAndTheNextCaptureMakesANewPixmap) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  Pixmap old_pixmap = retained_frame().pixmap;
  XResizeWindow(display_, window_->window(), 260, 180);
  XSync(display_, False);
  scribble();
  EXPECT_FALSE(restore(0, 0, 260, 180));
  EXPECT_FALSE(retained_frame().valid);
  // Nothing was copied back.
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth, kHeight).count_not(green_),
            0);

  window_->fill(window_->window(), blue_, 0, 0, 260, 180);
  capture_retained_frame(display_, window_->window());
  XSync(display_, False);
  const RetainedFrame& frame = retained_frame();
  EXPECT_TRUE(frame.valid);
  EXPECT_EQ(frame.width, 260);
  EXPECT_EQ(frame.height, 180);
  ASSERT_NE(frame.pixmap, 0u);
  EXPECT_NE(frame.pixmap, old_pixmap);
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  ASSERT_TRUE(XGetGeometry(display_, frame.pixmap, &root, &x, &y, &width, &height, &border,
                           &depth));
  EXPECT_EQ(width, 260u);
  EXPECT_EQ(height, 180u);

  // The old pixmap is gone: asking for its geometry is a BadDrawable error.
  static int last_error = 0;
  last_error = 0;
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
    last_error = event->error_code;
    return 0;
  });
  XGetGeometry(display_, old_pixmap, &root, &x, &y, &width, &height, &border, &depth);
  XSync(display_, False);
  XSetErrorHandler(previous);
  EXPECT_EQ(last_error, BadDrawable);

  scribble();
  EXPECT_TRUE(restore(0, 0, 0, 0));
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, 260, 180).count_not(blue_), 0);
}

TEST_F(RetainedFrameTest, UnchangedSizeReusesThePixmap) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  Pixmap pixmap = retained_frame().pixmap;
  window_->fill(window_->window(), green_, 0, 0, kWidth, kHeight);
  capture_retained_frame(display_, window_->window());
  EXPECT_EQ(retained_frame().pixmap, pixmap);
  paint_frame();
  EXPECT_TRUE(restore(0, 0, kWidth, kHeight));
  EXPECT_EQ(PixelReadback(display_, window_->window(), 0, 0, kWidth, kHeight).count_not(green_),
            0);
}

TEST_F(RetainedFrameTest, OtherWindowOrUnmappedWindowIsNotRestoredOrCaptured) {
  render_mode_setting() = RenderMode::Retained;
  expose_and_capture();
  X11TestWindow other_connection_window(server_->display_name(), 50, 50);
  ASSERT_TRUE(other_connection_window.ok());
  EXPECT_FALSE(restore_from_retained(display_, other_connection_window.window(), 0, 0, 10, 10));

  Pixmap pixmap = retained_frame().pixmap;
  retained_frame().valid = false;
  XUnmapWindow(display_, window_->window());
  XSync(display_, False);
  capture_retained_frame(display_, window_->window());
  EXPECT_FALSE(retained_frame().valid);
  EXPECT_EQ(retained_frame().pixmap, pixmap);
  EXPECT_FALSE(restore(0, 0, kWidth, kHeight));
}

TEST_F(RetainedFrameTest, ImmediateSetsExposedButNeverKeepsAFrame) {
  render_mode_setting() = RenderMode::Immediate;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(restore(0, 0, kWidth, kHeight));
    EXPECT_TRUE(retained_frame().exposed);
    paint_frame();
    capture_retained_frame(display_, window_->window());
    EXPECT_EQ(retained_frame().pixmap, 0u);
    EXPECT_FALSE(retained_frame().valid);
  }
}

}  // namespace

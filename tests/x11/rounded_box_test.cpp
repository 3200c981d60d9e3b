// The rounded box renderer against a real server: what lands on the
// drawable equals the sprite blended over what was there, clipped to the
// drawable; drawables that cannot be read get the opaque variant.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/scoped_theme.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/rounded_box.h"
#include "toolkit/rounded_box_render.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 160;

const Rgb kTop{227, 227, 227};
const Rgb kBottom{214, 214, 214};
const Rgb kBorder{60, 60, 60};

// A background that differs at every pixel, so a misplaced read or write
// shows.
std::uint32_t pattern(int x, int y) {
  return static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
         static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x + y) & 0xFF);
}

// Sprite pixel s over backdrop d, per channel, as plainly as possible.
std::uint32_t reference_blend(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * a + dc * (255 - a)) / 255) << shift;
  }
  return out;
}

class RoundedBoxX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), kWidth, kHeight);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    pixmap_ = XCreatePixmap(display_, window_->window(), kWidth, kHeight,
                            static_cast<unsigned>(DefaultDepth(display_, window_->screen())));
    paint_pattern(pixmap_);
    clear_sprite_cache();
  }
  void TearDown() override {
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    clear_sprite_cache();
  }

  void paint_pattern(Drawable drawable) {
    const int screen = window_->screen();
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen),
                                 static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                                 nullptr, kWidth, kHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * kHeight);
    image->data = data.data();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) XPutPixel(image, x, y, pattern(x, y));
    }
    XPutImage(display_, drawable, window_->gc(), image, 0, 0, 0, 0, kWidth, kHeight);
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display_, False);
  }

  // What the pixmap must hold after drawing `key`'s sprite with its
  // top-left at (sx, sy) over the pattern.
  static std::uint32_t expected_at(const Sprite& sprite, int sx, int sy, int x, int y) {
    const int i = x - sx, j = y - sy;
    if (i < 0 || j < 0 || i >= sprite.image_width || j >= sprite.image_height) return pattern(x, y);
    return reference_blend(sprite.pixels[static_cast<std::size_t>(j) * sprite.image_width + i],
                           pattern(x, y));
  }

  void expect_sprite_over_pattern(const ShapeKey& key, int left, int top) {
    const Sprite sprite = rasterise_sprite(key);
    const int sx = left - sprite.margin, sy = top - sprite.margin;
    PixelReadback pixels(display_, pixmap_, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(pixels.ok());
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t want = expected_at(sprite, sx, sy, x, y);
        if (pixels.at(x, y) != want && wrong++ < 5) {
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " got " << pixels.at(x, y)
                        << " want " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  long changed_pixels() {
    PixelReadback pixels(display_, pixmap_, 0, 0, kWidth, kHeight);
    long changed = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) changed += pixels.at(x, y) != pattern(x, y);
    }
    return changed;
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  Pixmap pixmap_ = 0;
  ScopedTheme theme_{"github-dark"};
};

TEST_F(RoundedBoxX11Test, CompositesOverTheDrawableExactly) {
  struct Case {
    int left, top, right, bottom, radius;
    double strength;
  };
  const Case cases[] = {
      {60, 40, 260, 74, 8, 1.0},      // inside, with shadow
      {30, 30, 140, 64, 8, 0.5},      // text-entry strength
      {-40, 20, 100, 60, 10, 1.0},    // straddling the left edge
      {250, 120, 400, 190, 18, 1.0},  // straddling the right and bottom edges
      {100, -30, 200, 10, 6, 0.0},    // straddling the top, no shadow
      {5, 5, 8, 8, 1, 1.0},           // the smallest box drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "-" << c.right << "," << c.bottom);
    paint_pattern(pixmap_);
    ASSERT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), c.left, c.top, c.right,
                                   c.bottom, c.radius, kTop, kBottom, kBorder, c.strength));
    const ShapeKey key = make_shape_key(c.right - c.left, c.bottom - c.top, c.radius, kTop, kBottom,
                                        kBorder, c.strength);
    expect_sprite_over_pattern(key, c.left, c.top);
  }
}

TEST_F(RoundedBoxX11Test, BoxesOffTheDrawableDrawNothingButSucceed) {
  const int boxes[][4] = {
      {400, 20, 500, 60}, {-200, 20, -30, 60}, {20, 200, 120, 240}, {20, -100, 120, -30}};
  for (const auto& b : boxes) {
    EXPECT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), b[0], b[1], b[2], b[3], 8,
                                   kTop, kBottom, kBorder, 1.0));
  }
  EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(RoundedBoxX11Test, RefusesBoxesOfTwoPixelsOrLess) {
  EXPECT_FALSE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 10, 12, 60, 0, kTop,
                                  kBottom, kBorder, 1.0));
  EXPECT_FALSE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 10, 60, 12, 0, kTop,
                                  kBottom, kBorder, 1.0));
  EXPECT_FALSE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 10, 5, 60, 0, kTop, kBottom,
                                  kBorder, 1.0));
  EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(RoundedBoxX11Test, ClampedRadiusSharesOneSprite) {
  ASSERT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), 0, 0, 300, 26, 50, kTop, kBottom,
                                 kBorder, 1.0));
  ASSERT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), 0, 0, 300, 26, 13, kTop, kBottom,
                                 kBorder, 1.0));
  EXPECT_EQ(sprite_cache_size(), 1u);
  ASSERT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), 0, 0, 300, 26, 13, kTop, kBottom,
                                 kBorder, 0.5));
  EXPECT_EQ(sprite_cache_size(), 2u);
}

int g_other_errors = 0;
int count_errors(Display*, XErrorEvent*) {
  ++g_other_errors;
  return 0;
}

// A drawable that is gone is a refusal, not the end of the process; errors
// of other requests still reach the handler that was installed before.
TEST_F(RoundedBoxX11Test, VanishedDrawableIsARefusalAndOtherErrorsPassThrough) {
  XErrorHandler previous = XSetErrorHandler(count_errors);
  g_other_errors = 0;
  Pixmap gone = XCreatePixmap(display_, window_->window(), 50, 50,
                              static_cast<unsigned>(DefaultDepth(display_, window_->screen())));
  XFreePixmap(display_, gone);
  // An error still in flight from before the call must not be swallowed.
  XFreePixmap(display_, gone);
  EXPECT_FALSE(render_rounded_box(display_, gone, window_->gc(), 5, 5, 40, 40, 8, kTop, kBottom,
                                  kBorder, 1.0));
  XSync(display_, False);
  EXPECT_EQ(g_other_errors, 1);
  XFreePixmap(display_, gone);
  XSync(display_, False);
  EXPECT_EQ(g_other_errors, 2);
  // A drawable drawn on before (whose size is remembered) and gone since.
  Pixmap once = XCreatePixmap(display_, window_->window(), 50, 50,
                              static_cast<unsigned>(DefaultDepth(display_, window_->screen())));
  EXPECT_TRUE(render_rounded_box(display_, once, window_->gc(), 5, 5, 40, 40, 8, kTop, kBottom,
                                 kBorder, 1.0));
  XFreePixmap(display_, once);
  EXPECT_FALSE(render_rounded_box(display_, once, window_->gc(), 5, 5, 40, 40, 8, kTop, kBottom,
                                  kBorder, 1.0));
  XSync(display_, False);
  EXPECT_EQ(g_other_errors, 2);
  XSetErrorHandler(previous);
}

Bool is_map_notify(Display*, XEvent* event, XPointer arg) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(arg);
}

// A window hanging off the screen's left edge cannot be read back
// (BadMatch): the renderer draws the opaque variant over the backdrop
// instead, and the process lives on.
TEST_F(RoundedBoxX11Test, UnreadableWindowGetsTheOpaqueVariant) {
  Display* d = display_;
  const int screen = window_->screen();
  const int window_x = -60;
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), window_x, 100, 300, 120, 0,
                                 BlackPixel(d, screen), WhitePixel(d, screen));
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  XEvent event;
  XIfEvent(d, &event, is_map_notify, reinterpret_cast<XPointer>(&w));

  const int left = 20, top = 30, right = 220, bottom = 64;
  ASSERT_TRUE(render_rounded_box(d, w, window_->gc(), left, top, right, bottom, 8, kTop, kBottom,
                                 kBorder, 1.0));
  const ShapeKey key = make_shape_key(right - left, bottom - top, 8, kTop, kBottom, kBorder, 1.0);
  EXPECT_EQ(key.backdrop, (Rgb{0x0d, 0x11, 0x17}));  // github-dark's background
  const std::vector<std::uint32_t> opaque = rasterise_opaque(key);
  const int margin = sprite_margin(key);
  const int iw = right - left + 2 * margin, ih = bottom - top + 2 * margin;
  // Read the on-screen part from the root window.
  const int visible_from = -window_x;  // window column at the screen's left edge
  const int sx = left - margin, sy = top - margin;
  PixelReadback root(d, RootWindow(d, screen), 0, 100 + sy, sx + iw - visible_from, ih);
  ASSERT_TRUE(root.ok());
  long wrong = 0;
  for (int j = 0; j < ih; ++j) {
    for (int i = visible_from - sx; i < iw; ++i) {
      const std::uint32_t want = opaque[static_cast<std::size_t>(j) * iw + i];
      wrong += root.at(sx + i - visible_from, j) != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  XDestroyWindow(d, w);
  XSync(d, False);
}

// The renderer remembers the size of the drawable it last drew on; a window
// that shrinks or grows afterwards is still clipped to its real size.
TEST_F(RoundedBoxX11Test, FollowsAWindowThatChangesSize) {
  Display* d = display_;
  const int screen = window_->screen();
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 300, 150, 0, BlackPixel(d, screen),
                                 BlackPixel(d, screen));
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  XEvent event;
  XIfEvent(d, &event, is_map_notify, reinterpret_cast<XPointer>(&w));
  const Rgb fill{200, 60, 60};
  auto draw = [&](int left, int top, int right, int bottom) {
    return render_rounded_box(d, w, window_->gc(), left, top, right, bottom, 6, fill, fill, fill,
                              0.0);
  };
  ASSERT_TRUE(draw(40, 40, 100, 80));  // remembers 300 x 150
  XResizeWindow(d, w, 120, 100);
  XSync(d, False);
  // Within the remembered size, straddling the window's new right edge: the
  // first read fails, the size is asked for anew, and the visible part is
  // drawn.
  EXPECT_TRUE(draw(90, 10, 150, 50));
  {
    PixelReadback p(d, w, 0, 0, 120, 100);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.at(119, 30), 0xC83C3Cu);
    EXPECT_EQ(p.at(100, 30), 0xC83C3Cu);
    // Composited, not the opaque variant: the margin keeps the window's
    // black instead of the theme's backdrop.
    EXPECT_EQ(p.at(88, 30), 0u);
  }
  XResizeWindow(d, w, 300, 150);
  XSync(d, False);
  EXPECT_TRUE(draw(40, 40, 100, 80));
  XResizeWindow(d, w, 120, 100);
  XSync(d, False);
  // Within the remembered size but wholly outside the window now.
  EXPECT_TRUE(draw(200, 40, 260, 80));
  XResizeWindow(d, w, 400, 200);
  XSync(d, False);
  // Beyond the remembered size: asked for anew, drawn whole.
  EXPECT_TRUE(draw(300, 120, 380, 180));
  {
    PixelReadback p(d, w, 0, 0, 400, 200);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.at(340, 150), 0xC83C3Cu);
    EXPECT_EQ(p.at(379, 150), 0xC83C3Cu);
    EXPECT_EQ(p.at(381, 150), 0u);
  }
  XDestroyWindow(d, w);
  XSync(d, False);
}

}  // namespace

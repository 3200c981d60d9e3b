// The rounded box renderer against a real server, on TrueColor screens of
// every depth: what lands on the drawable equals the sprite blended over what
// was there, in 8 bits a channel and stored at the visual's precision,
// clipped to the drawable; drawables that cannot be read get the opaque
// variant; corners are anti-aliased and cast a shadow; and the box cache
// draws exactly what blending over the real pixels draws. Expected pixels
// come from the tests' own reading of the visual's masks (test_visual.h).
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scoped_theme.h"
#include "tests/support/test_visual.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/box_cache.h"
#include "toolkit/rounded_box.h"
#include "toolkit/rounded_box_render.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 160;

const Rgb kTop{227, 227, 227};
const Rgb kBottom{214, 214, 214};
const Rgb kBorder{60, 60, 60};

// A colour that differs at every pixel, so a misplaced read or write shows.
std::uint32_t pattern(int x, int y) {
  return static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
         static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x + y) & 0xFF);
}

int channel_sum(std::uint32_t rgb) {
  return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

struct DepthCase {
  const char* name;
  int depth;
  int visual_class;  // Xvfb -cc; -1 the server's own (TrueColor above 8 bits)
};

class RoundedBoxX11Test : public ::testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override {
    const DepthCase& c = GetParam();
    if (c.depth == 24 && c.visual_class < 0) {
      HEATLOG_REQUIRE_XVFB(server_);
    } else {
      own_server_ = std::make_unique<XvfbServer>();
      HEATLOG_START_XVFB(
          *own_server_,
          (XvfbOptions{
              .width = 640, .height = 480, .depth = c.depth, .visual_class = c.visual_class}));
      server_ = own_server_.get();
    }
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), kWidth, kHeight);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    const Visual* visual = DefaultVisual(display_, window_->screen());
    ASSERT_EQ(visual->c_class, TrueColor);
    ASSERT_EQ(DefaultDepth(display_, window_->screen()), c.depth);
    visual_ = std::make_unique<TestVisual>(visual->red_mask, visual->green_mask, visual->blue_mask);
    pixmap_ =
        XCreatePixmap(display_, window_->window(), kWidth, kHeight, static_cast<unsigned>(c.depth));
    paint_pattern(pixmap_);
    clear_sprite_cache();
  }
  void TearDown() override {
    if (display_ != nullptr) release_box_cache(display_);
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    clear_sprite_cache();
  }

  unsigned long pixel_of(std::uint32_t rgb) const { return visual_->encode(rgb); }

  void paint_pattern(Drawable drawable) {
    const int screen = window_->screen();
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen),
                                 static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                                 nullptr, kWidth, kHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * kHeight);
    image->data = data.data();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) XPutPixel(image, x, y, pixel_of(pattern(x, y)));
    }
    XPutImage(display_, drawable, window_->gc(), image, 0, 0, 0, 0, kWidth, kHeight);
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display_, False);
  }

  // What the pixmap must hold after drawing the sprite with its top-left at
  // (sx, sy) over the pattern: the blend, stored at the visual's precision;
  // the pattern itself wherever the sprite is transparent.
  unsigned long expected_at(const Sprite& sprite, int sx, int sy, int x, int y) const {
    const unsigned long under = pixel_of(pattern(x, y));
    const int i = x - sx, j = y - sy;
    if (i < 0 || j < 0 || i >= sprite.image_width || j >= sprite.image_height) return under;
    const std::uint32_t s = sprite.pixels[static_cast<std::size_t>(j) * sprite.image_width + i];
    if ((s >> 24) == 0) return under;
    return pixel_of(reference_blend(s, visual_->decode(under)));
  }

  void expect_sprite_over_pattern(const ShapeKey& key, int left, int top) {
    const Sprite sprite = rasterise_sprite(key);
    const int sx = left - sprite.margin, sy = top - sprite.margin;
    PixelReadback pixels(display_, pixmap_, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(pixels.ok());
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long want = expected_at(sprite, sx, sy, x, y);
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
      for (int x = 0; x < kWidth; ++x) changed += pixels.at(x, y) != pixel_of(pattern(x, y));
    }
    return changed;
  }

  std::vector<unsigned long> grab() {
    PixelReadback p(display_, pixmap_, 0, 0, kWidth, kHeight);
    std::vector<unsigned long> pixels;
    if (!p.ok()) return pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(p.at(x, y));
    return pixels;
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<XvfbServer> own_server_;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  std::unique_ptr<TestVisual> visual_;
  Pixmap pixmap_ = 0;
  ScopedTheme theme_{"github-dark"};
};

TEST_P(RoundedBoxX11Test, CompositesOverTheDrawableExactly) {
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

TEST_P(RoundedBoxX11Test, BoxesOffTheDrawableDrawNothingButSucceed) {
  const int boxes[][4] = {
      {400, 20, 500, 60}, {-200, 20, -30, 60}, {20, 200, 120, 240}, {20, -100, 120, -30}};
  for (const auto& b : boxes) {
    EXPECT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), b[0], b[1], b[2], b[3], 8,
                                   kTop, kBottom, kBorder, 1.0));
  }
  EXPECT_EQ(changed_pixels(), 0);
}

TEST_P(RoundedBoxX11Test, RefusesBoxesOfTwoPixelsOrLess) {
  EXPECT_FALSE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 10, 12, 60, 0, kTop,
                                  kBottom, kBorder, 1.0));
  EXPECT_FALSE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 10, 60, 12, 0, kTop,
                                  kBottom, kBorder, 1.0));
  EXPECT_FALSE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 10, 5, 60, 0, kTop, kBottom,
                                  kBorder, 1.0));
  EXPECT_EQ(changed_pixels(), 0);
}

TEST_P(RoundedBoxX11Test, ClampedRadiusSharesOneSprite) {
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
TEST_P(RoundedBoxX11Test, VanishedDrawableIsARefusalAndOtherErrorsPassThrough) {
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
TEST_P(RoundedBoxX11Test, UnreadableWindowGetsTheOpaqueVariant) {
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
      const unsigned long want = pixel_of(opaque[static_cast<std::size_t>(j) * iw + i]);
      wrong += root.at(sx + i - visible_from, j) != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  XDestroyWindow(d, w);
  XSync(d, False);
}

// The renderer remembers the size of the drawable it last drew on; a window
// that shrinks or grows afterwards is still clipped to its real size.
TEST_P(RoundedBoxX11Test, FollowsAWindowThatChangesSize) {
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
    EXPECT_EQ(p.at(119, 30), pixel_of(0xC83C3C));
    EXPECT_EQ(p.at(100, 30), pixel_of(0xC83C3C));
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
    EXPECT_EQ(p.at(340, 150), pixel_of(0xC83C3C));
    EXPECT_EQ(p.at(379, 150), pixel_of(0xC83C3C));
    EXPECT_EQ(p.at(381, 150), 0u);
  }
  XDestroyWindow(d, w);
  XSync(d, False);
}

// A button's corner over a darker backdrop: the edge passes through colours
// between the backdrop and the box, and below the box its shadow darkens the
// backdrop, fading out before the sprite's margin ends.
TEST_P(RoundedBoxX11Test, CornersAreAntiAliasedAndCastAShadow) {
  const unsigned long background = pixel_of(0x4C566A);
  window_->fill(pixmap_, background, 0, 0, kWidth, kHeight);
  const int left = 40, top = 30, right = 220, bottom = 64;
  const Rgb top_colour{200, 204, 214}, bottom_colour{170, 176, 190};
  ASSERT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), left, top, right, bottom, 8,
                                 top_colour, bottom_colour, Rgb{110, 120, 140}, 1.0));
  const std::vector<unsigned long> shown = grab();
  ASSERT_FALSE(shown.empty());
  auto colour_at = [&](int x, int y) {
    return visual_->decode(shown[static_cast<std::size_t>(y) * kWidth + x]);
  };
  const std::uint32_t back = visual_->decode(background);
  const std::uint32_t face = colour_at((left + right) / 2, top + 4);
  std::set<std::uint32_t> between;
  for (int y = top; y < top + 8; ++y) {
    for (int x = left; x < left + 8; ++x) {
      const std::uint32_t c = colour_at(x, y);
      if (channel_sum(c) > channel_sum(back) && channel_sum(c) < channel_sum(face))
        between.insert(c);
    }
  }
  // Even 3-3-2 bits per channel keep a few steps of the edge.
  const std::size_t least = visual_->step() > 16 ? 2 : 4;
  EXPECT_GE(between.size(), least)
      << "too few intermediate colours in the corner: not anti-aliased";
  // The shadow: darker than the backdrop just below the box, gone far below.
  const int mid = (left + right) / 2;
  EXPECT_LT(channel_sum(colour_at(mid, bottom + 2)), channel_sum(back));
  EXPECT_LT(channel_sum(colour_at(mid, bottom + 8)), channel_sum(colour_at(mid, bottom + 14)) + 1);
  EXPECT_EQ(colour_at(mid, bottom + 40), back);
  // The fill itself is the gradient's colour of its row (rounded to 8 bits),
  // at the visual's precision.
  const double f = 4.0 / (bottom - top - 1);
  const double step = 0.5 + visual_->step() / 2;
  EXPECT_NEAR(static_cast<double>((face >> 16) & 0xFF),
              top_colour.r + (bottom_colour.r - top_colour.r) * f, step);
  EXPECT_NEAR(static_cast<double>((face >> 8) & 0xFF),
              top_colour.g + (bottom_colour.g - top_colour.g) * f, step);
  EXPECT_NEAR(static_cast<double>(face & 0xFF), top_colour.b + (bottom_colour.b - top_colour.b) * f,
              step);
}

// Full repaints of a back buffer with the box cache on: boxes whose
// backdrop the ledger knows are composed on the client and copied from
// pixmaps. Every copy equals blending the box over what the drawable really
// holds, and the frame equals a repaint that blends every box afresh.
TEST_P(RoundedBoxX11Test, TheBoxCacheDrawsWhatBlendingDraws) {
  const unsigned long base = pixel_of(0x0D1117);
  const unsigned long table = pixel_of(0x3B4252);
  const unsigned long line = pixel_of(0x4C566A);
  auto repaint = [&] {
    window_->fill(pixmap_, base, 0, 0, kWidth, kHeight);
    begin_box_repaint(display_, pixmap_, Rect{0, 0, kWidth, kHeight}, base);
    EXPECT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), 10, 8, 310, 60, 12, kTop,
                                   kBottom, kBorder, 1.0));  // a panel
    auto fill = [&](unsigned long pixel, const Rect& r) {
      window_->fill(pixmap_, pixel, r.x, r.y, r.width, r.height);
      note_fill(pixmap_, r, pixel);
    };
    fill(table, Rect{10, 70, 300, 80});
    fill(line, Rect{10, 70, 300, 1});
    // Header cells whose shadows reach the panel's and each other's.
    for (int x = 11, j = 0; j < 3; ++j) {
      const int w = j == 1 ? 120 : 80;
      EXPECT_TRUE(render_rounded_box(display_, pixmap_, window_->gc(), x, 71, x + w, 91, 6,
                                     Rgb{67, 76, 94}, Rgb{59, 66, 82}, Rgb{76, 86, 106}, 1.0));
      x += w;
    }
    end_box_repaint();
    XSync(display_, False);
  };
  BoxCache& cache = box_cache();
  cache.verify = true;
  cache.mismatches = 0;
  cache.copies = 0;
  repaint();
  repaint();
  const std::vector<unsigned long> cached = grab();
  cache.verify = false;
  EXPECT_GT(cache.copies, 0) << "no box was drawn from the cache";
  EXPECT_EQ(cache.mismatches, 0) << "cached boxes differ from blending them over the drawable";

  clear_sprite_cache();
  cache.bypass = true;
  repaint();
  cache.bypass = false;
  const std::vector<unsigned long> blended = grab();
  ASSERT_EQ(cached.size(), blended.size());
  long differing = 0;
  for (std::size_t i = 0; i < cached.size(); ++i) differing += cached[i] != blended[i];
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(TrueColor, RoundedBoxX11Test,
                         ::testing::Values(DepthCase{"Depth24", 24, -1},
                                           DepthCase{"Depth16", 16, -1},
                                           DepthCase{"Depth30", 30, -1},
                                           DepthCase{"Depth15", 15, -1}, DepthCase{"Depth8", 8, 4}),
                         [](const ::testing::TestParamInfo<DepthCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace

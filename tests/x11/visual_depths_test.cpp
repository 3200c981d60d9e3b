// The rounded look on TrueColor screens of every depth: boxes are read back,
// blended and written through the visual's own masks, their corners are
// anti-aliased and cast a shadow, and the box cache draws exactly what
// blending over the real pixels draws. The expectations come from the
// tests' own reading of the visual's masks (test_visual.h).
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/rect.h"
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

std::uint32_t blend(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * a + dc * (255 - a)) / 255) << shift;
  }
  return out;
}

int channel_sum(std::uint32_t rgb) {
  return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

// A colour that differs at every pixel, so a misplaced read or write shows.
std::uint32_t pattern(int x, int y) {
  return static_cast<std::uint32_t>((x * 7) & 0xFF) << 16 |
         static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 |
         static_cast<std::uint32_t>((x + y) & 0xFF);
}

const Rgb kTop{200, 204, 214};
const Rgb kBottom{170, 176, 190};
const Rgb kBorder{110, 120, 140};
const std::uint32_t kBackground = 0x0D1117;

struct DepthCase {
  const char* name;
  int depth;
  int visual_class;  // Xvfb -cc; -1 the server's own (TrueColor above 8 bits)
};

class VisualDepthTest : public ::testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override {
    const DepthCase& c = GetParam();
    HEATLOG_START_XVFB(server_, (XvfbOptions{.width = 640,
                                             .height = 480,
                                             .depth = c.depth,
                                             .visual_class = c.visual_class}));
    window_ = std::make_unique<X11TestWindow>(server_.display_name(), kWidth, kHeight);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    const Visual* visual = DefaultVisual(display_, window_->screen());
    ASSERT_EQ(visual->c_class, TrueColor);
    ASSERT_EQ(DefaultDepth(display_, window_->screen()), c.depth);
    visual_ = std::make_unique<TestVisual>(visual->red_mask, visual->green_mask, visual->blue_mask);
    pixmap_ = XCreatePixmap(display_, window_->window(), kWidth, kHeight,
                            static_cast<unsigned>(c.depth));
    clear_sprite_cache();
  }
  void TearDown() override {
    if (display_ != nullptr) release_box_cache(display_);
    if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
    clear_sprite_cache();
  }

  void paint_pattern() {
    const int screen = window_->screen();
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen),
                                 static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
                                 nullptr, kWidth, kHeight, 32, 0);
    ASSERT_NE(image, nullptr);
    std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * kHeight);
    image->data = data.data();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) XPutPixel(image, x, y, visual_->encode(pattern(x, y)));
    }
    XPutImage(display_, pixmap_, window_->gc(), image, 0, 0, 0, 0, kWidth, kHeight);
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display_, False);
  }

  std::vector<unsigned long> grab() {
    PixelReadback p(display_, pixmap_, 0, 0, kWidth, kHeight);
    std::vector<unsigned long> pixels;
    if (!p.ok()) return pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(p.at(x, y));
    return pixels;
  }

  bool draw(int left, int top, int right, int bottom, int radius, double strength) {
    return render_rounded_box(display_, pixmap_, window_->gc(), left, top, right, bottom, radius,
                              kTop, kBottom, kBorder, strength);
  }

  XvfbServer server_;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  std::unique_ptr<TestVisual> visual_;
  Pixmap pixmap_ = 0;
  ScopedTheme theme_{"nord"};
};

// Every pixel is the sprite blended over the pattern in 8 bits and stored at
// the visual's precision; where the sprite is transparent the pattern stays
// exactly as it was.
TEST_P(VisualDepthTest, CompositesThroughTheVisualsMasks) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "-" << c.right << "," << c.bottom);
    paint_pattern();
    ASSERT_TRUE(draw(c.left, c.top, c.right, c.bottom, c.radius, c.strength));
    const Sprite sprite = rasterise_sprite(
        make_shape_key(c.right - c.left, c.bottom - c.top, c.radius, kTop, kBottom, kBorder,
                       c.strength));
    const int sx = c.left - sprite.margin, sy = c.top - sprite.margin;
    const std::vector<unsigned long> shown = grab();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kWidth) * kHeight);
    long wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long under = visual_->encode(pattern(x, y));
        unsigned long want = under;
        const int i = x - sx, j = y - sy;
        if (i >= 0 && j >= 0 && i < sprite.image_width && j < sprite.image_height) {
          const std::uint32_t s = sprite.pixels[static_cast<std::size_t>(j) * sprite.image_width + i];
          if ((s >> 24) != 0) want = visual_->encode(blend(s, visual_->decode(under)));
        }
        const unsigned long got = shown[static_cast<std::size_t>(y) * kWidth + x];
        if (got != want && wrong++ < 5) {
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " got " << got << " want " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A button's corner over a darker backdrop: the edge passes through colours
// between the backdrop and the box, and below the box its shadow darkens the
// backdrop, fading out before the sprite's margin ends.
TEST_P(VisualDepthTest, CornersAreAntiAliasedAndCastAShadow) {
  const unsigned long background = visual_->encode(0x4C566A);
  window_->fill(pixmap_, background, 0, 0, kWidth, kHeight);
  const int left = 40, top = 30, right = 220, bottom = 64;
  ASSERT_TRUE(draw(left, top, right, bottom, 8, 1.0));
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
      if (channel_sum(c) > channel_sum(back) && channel_sum(c) < channel_sum(face)) between.insert(c);
    }
  }
  // Even 3-3-2 bits per channel keep a few steps of the edge.
  const std::size_t least = visual_->step() > 16 ? 2 : 4;
  EXPECT_GE(between.size(), least) << "too few intermediate colours in the corner: not anti-aliased";
  // The shadow: darker than the backdrop just below the box, gone far below.
  const int mid = (left + right) / 2;
  EXPECT_LT(channel_sum(colour_at(mid, bottom + 2)), channel_sum(back));
  EXPECT_LT(channel_sum(colour_at(mid, bottom + 8)), channel_sum(colour_at(mid, bottom + 14)) + 1);
  EXPECT_EQ(colour_at(mid, bottom + 40), back);
  // The fill itself is the gradient's colour of its row (rounded to 8 bits),
  // at the visual's precision.
  const double f = 4.0 / (bottom - top - 1);
  const double step = 0.5 + visual_->step() / 2;
  EXPECT_NEAR(static_cast<double>((face >> 16) & 0xFF), kTop.r + (kBottom.r - kTop.r) * f, step);
  EXPECT_NEAR(static_cast<double>((face >> 8) & 0xFF), kTop.g + (kBottom.g - kTop.g) * f, step);
  EXPECT_NEAR(static_cast<double>(face & 0xFF), kTop.b + (kBottom.b - kTop.b) * f, step);
}

// Full repaints of a back buffer with the box cache on: boxes whose
// backdrop the ledger knows are composed on the client and copied from
// pixmaps. Every copy equals blending the box over what the drawable really
// holds, and the frame equals a repaint that blends every box afresh.
TEST_P(VisualDepthTest, TheBoxCacheDrawsWhatBlendingDraws) {
  const unsigned long base = visual_->encode(kBackground);
  const unsigned long table = visual_->encode(0x3B4252);
  const unsigned long line = visual_->encode(0x4C566A);
  auto repaint = [&] {
    window_->fill(pixmap_, base, 0, 0, kWidth, kHeight);
    begin_box_repaint(display_, pixmap_, Rect{0, 0, kWidth, kHeight}, base);
    EXPECT_TRUE(draw(10, 8, 310, 60, 12, 1.0));  // a panel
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

INSTANTIATE_TEST_SUITE_P(TrueColor, VisualDepthTest,
                         ::testing::Values(DepthCase{"Depth8", 8, 4}, DepthCase{"Depth15", 15, -1},
                                           DepthCase{"Depth16", 16, -1},
                                           DepthCase{"Depth24", 24, -1},
                                           DepthCase{"Depth30", 30, -1}),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

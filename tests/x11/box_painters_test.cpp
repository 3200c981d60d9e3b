// The box painters on a real server: the anti-aliased look with the colours,
// radius and strength derived from the style, and the plain X11 fallbacks.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <memory>

#include "tests/support/scoped_theme.h"
#include "tests/support/test_visual.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/box_painters.h"
#include "toolkit/draw_context.h"
#include "toolkit/rounded_box.h"
#include "toolkit/rounded_box_render.h"
#include "toolkit/shading.h"

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 240;

// Straight from the server: the colour cache is keyed by connection and
// these tests open several.
unsigned long pixel_for(Display* display, int screen, Rgb c) {
  XColor colour{};
  colour.red = static_cast<unsigned short>(c.r << 8);
  colour.green = static_cast<unsigned short>(c.g << 8);
  colour.blue = static_cast<unsigned short>(c.b << 8);
  colour.flags = DoRed | DoGreen | DoBlue;
  EXPECT_NE(XAllocColor(display, DefaultColormap(display, screen), &colour), 0);
  return colour.pixel;
}

Style test_style(Display* display, int screen, int corner_radius, int border_width) {
  Style s;
  s.face_rgb = Rgb{225, 225, 225};
  s.pressed_rgb = Rgb{120, 120, 120};
  s.border_rgb = Rgb{60, 60, 60};
  s.text_rgb = Rgb{20, 20, 20};
  s.face_pixel = pixel_for(display, screen, s.face_rgb);
  s.pressed_pixel = pixel_for(display, screen, s.pressed_rgb);
  s.border_pixel = pixel_for(display, screen, s.border_rgb);
  s.text_pixel = pixel_for(display, screen, s.text_rgb);
  s.valid = true;
  s.corner_radius = corner_radius;
  s.border_width = border_width;
  s.name = "default";
  return s;
}

// A drawing surface on one server: a pixmap the size of the test area,
// filled with one background pixel before every case.
class Surface {
 public:
  explicit Surface(const std::string& display_name) : window_(display_name, 64, 64) {
    if (!window_.ok()) return;
    pixmap_ = XCreatePixmap(display(), window_.window(), kWidth, kHeight,
                            static_cast<unsigned>(DefaultDepth(display(), screen())));
  }
  ~Surface() {
    if (pixmap_ != 0) XFreePixmap(display(), pixmap_);
  }
  bool ok() const { return window_.ok() && pixmap_ != 0; }
  Display* display() const { return window_.display(); }
  int screen() const { return window_.screen(); }
  GC gc() const { return window_.gc(); }
  Pixmap pixmap() const { return pixmap_; }
  void clear(unsigned long pixel) { window_.fill(pixmap_, pixel, 0, 0, kWidth, kHeight); }
  std::unique_ptr<PixelReadback> read() const {
    return std::make_unique<PixelReadback>(display(), pixmap_, 0, 0, kWidth, kHeight);
  }

 private:
  X11TestWindow window_;
  Pixmap pixmap_ = 0;
};

// The box as the renderer must have drawn it over a uniform background.
long mismatches_with_sprite(const PixelReadback& pixels, const ShapeKey& key, int left, int top,
                            std::uint32_t background) {
  const Sprite sprite = rasterise_sprite(key);
  long wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int i = x - left + sprite.margin, j = y - top + sprite.margin;
      std::uint32_t want = background;
      if (i >= 0 && j >= 0 && i < sprite.image_width && j < sprite.image_height) {
        want = reference_blend(sprite.pixels[static_cast<std::size_t>(j) * sprite.image_width + i],
                               background);
      }
      wrong += pixels.at(x, y) != want;
    }
  }
  return wrong;
}

class BoxPaintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    surface_ = std::make_unique<Surface>(server_->display_name());
    ASSERT_TRUE(surface_->ok());
    d_ = surface_->display();
    white_ = WhitePixel(d_, surface_->screen());
    surface_->clear(white_);
    last_rounded_fill() = LastRoundedFill{};
    panel_rounded() = false;
    clear_sprite_cache();
  }
  void TearDown() override {
    last_rounded_fill() = LastRoundedFill{};
    panel_rounded() = false;
  }
  Style style(int corner_radius, int border_width) {
    return test_style(d_, surface_->screen(), corner_radius, border_width);
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<Surface> surface_;
  Display* d_ = nullptr;
  unsigned long white_ = 0;
};

// Plain fills: two rectangles and four arcs when the corners fit, one
// rectangle when 2r reaches the smaller side. Both without a theme and for a
// style that is not valid while rounding is on.
TEST_F(BoxPaintersTest, FillFallbackShapes) {
  for (bool themed : {false, true}) {
    SCOPED_TRACE(themed ? "blank style, rounding on" : "no theme");
    std::unique_ptr<ScopedTheme> theme;
    if (themed) theme = std::make_unique<ScopedTheme>("github-dark");
    ASSERT_EQ(rounding_active(), themed);
    surface_->clear(white_);
    Style s = style(6, 1);
    s.valid = !themed;
    fill_styled_box(d_, surface_->pixmap(), surface_->gc(), s, 20, 20, 75, 54);    // 55 x 34
    fill_styled_box(d_, surface_->pixmap(), surface_->gc(), s, 100, 20, 112, 60);  // 12 x 40
    EXPECT_FALSE(last_rounded_fill().active);
    EXPECT_EQ(last_rounded_fill().box.x, 100);
    EXPECT_EQ(last_rounded_fill().box.bottom(), 60);
    const auto p = surface_->read();
    const unsigned long face = s.face_pixel;
    struct Probe {
      int x, y;
      bool filled;
    };
    const Probe probes[] = {
        {20, 20, false}, {74, 20, false}, {20, 53, false}, {74, 53, false},   // arcs cut corners
        {26, 20, true},  {20, 26, true},  {68, 53, true},  {74, 47, true},    // rectangles
        {47, 37, true},  {75, 37, false}, {19, 37, false}, {47, 54, false},   // inside, outside
        {100, 20, true}, {111, 59, true}, {100, 59, true}, {112, 30, false},  // one rectangle
    };
    for (const Probe& probe : probes) {
      EXPECT_EQ(p->at(probe.x, probe.y), probe.filled ? face : white_) << probe.x << "," << probe.y;
    }
  }
}

TEST_F(BoxPaintersTest, OutlineFallbackLinesAndArcs) {
  Style s = style(6, 1);
  outline_styled_box(d_, surface_->pixmap(), surface_->gc(), s, 20, 20, 75, 54);
  s.corner_radius = 0;
  outline_styled_box(d_, surface_->pixmap(), surface_->gc(), s, 100, 20, 140, 50);
  const auto p = surface_->read();
  const unsigned long border = s.border_pixel;
  EXPECT_EQ(p->at(40, 20), border);
  EXPECT_EQ(p->at(75, 37), border);  // the right line is at x = right
  EXPECT_EQ(p->at(40, 54), border);
  EXPECT_EQ(p->at(20, 37), border);
  EXPECT_EQ(p->at(20, 20), white_);  // the arc rounds the corner off
  EXPECT_EQ(p->at(47, 37), white_);
  EXPECT_EQ(p->at(100, 20), border);  // square corners with radius 0
  EXPECT_EQ(p->at(140, 50), border);
}

// The anti-aliased painters draw exactly the renderer's sprite for the
// style's derived colours, with each painter's radius and strength.
TEST_F(BoxPaintersTest, RenderedPaintersUseDerivedColoursRadiusAndStrength) {
  ScopedTheme theme("github-dark");
  const Style s = style(6, 1);
  const Rgb top{227, 227, 227}, bottom{214, 214, 214}, border{60, 60, 60};
  const std::uint32_t background = static_cast<std::uint32_t>(white_);
  struct Case {
    const char* name;
    void (*paint)(Display*, Drawable, GC, const Style&, int, int, int, int);
    int left, top, right, bottom, radius;
    double strength;
  };
  const Case cases[] = {
      {"entry body", fill_styled_box, 40, 40, 260, 74, 8, 0.5},
      {"panel", draw_styled_panel, 40, 40, 440, 180, 18, 1.0},
      // Buttons take the small-box radius whatever their size.
      {"button", draw_button_face, 40, 40, 440, 180, 8, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface_->clear(white_);
    c.paint(d_, surface_->pixmap(), surface_->gc(), s, c.left, c.top, c.right, c.bottom);
    const ShapeKey key = make_shape_key(c.right - c.left, c.bottom - c.top, c.radius, top, bottom,
                                        border, c.strength);
    EXPECT_EQ(mismatches_with_sprite(*surface_->read(), key, c.left, c.top, background), 0);
  }
  EXPECT_TRUE(last_rounded_fill().active);  // from the entry body only
}

TEST_F(BoxPaintersTest, OutlineAfterRoundedFill) {
  ScopedTheme theme("github-dark");
  const int left = 40, top = 40, right = 260, bottom = 74;
  for (int border_width : {1, 2}) {
    SCOPED_TRACE(border_width);
    surface_->clear(white_);
    const Style s = style(6, border_width);
    fill_styled_box(d_, surface_->pixmap(), surface_->gc(), s, left, top, right, bottom);
    ASSERT_TRUE(last_rounded_fill().active);
    const auto before = surface_->read();
    outline_styled_box(d_, surface_->pixmap(), surface_->gc(), s, left, top, right, bottom);
    EXPECT_FALSE(last_rounded_fill().active);
    const auto after = surface_->read();
    long changed = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) changed += before->at(x, y) != after->at(x, y);
    }
    if (border_width == 1) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_EQ(after->at(150, top), s.border_pixel);
      EXPECT_EQ(after->at(right, 57), s.border_pixel);
      EXPECT_EQ(after->at(left, 57), s.border_pixel);
      EXPECT_EQ(after->at(150, bottom), s.border_pixel);
    }
  }
  // A fill of another box does not spare this box's outline, and the skip is
  // used up by the first outline.
  const Style s = style(6, 1);
  for (int other_left : {left + 1, left}) {
    surface_->clear(white_);
    fill_styled_box(d_, surface_->pixmap(), surface_->gc(), s, other_left, top, right, bottom);
    outline_styled_box(d_, surface_->pixmap(), surface_->gc(), s, left, top, right, bottom);
    if (other_left == left) {
      EXPECT_NE(surface_->read()->at(150, top), s.border_pixel);
      outline_styled_box(d_, surface_->pixmap(), surface_->gc(), s, left, top, right, bottom);
    }
    EXPECT_EQ(surface_->read()->at(150, top), s.border_pixel) << other_left;
  }
}

TEST_F(BoxPaintersTest, ColourPanelSubstitutesWhiteAndFallsBackToTheForeground) {
  ScopedTheme theme("github-dark");
  const Rgb white{255, 255, 255};
  const int left = 40, top = 40, right = 240, bottom = 120;
  const int radius = corner_radius(right - left, bottom - top, 0);
  const std::uint32_t background = static_cast<std::uint32_t>(white_);
  Style valid = style(6, 1);
  Style blank;
  struct Case {
    const Style* style;
    bool substitute;
    Rgb fill, border;
  };
  const Case cases[] = {
      {&valid, true, valid.face_rgb, valid.border_rgb},
      {&valid, false, white, valid.border_rgb},
      // Without a valid style neither the face nor the border colour exist:
      // white stays, the border is the colour darkened.
      {&blank, true, white, Rgb{199, 199, 199}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "substitute " << c.substitute << " valid " << c.style->valid);
    surface_->clear(white_);
    panel_rounded() = false;
    fill_colour_panel(d_, surface_->pixmap(), surface_->gc(), *c.style, white, true, 1.0, left, top,
                      right, bottom, c.substitute);
    EXPECT_TRUE(panel_rounded());
    const RoundedLook& look = rounded_look();
    const ShapeKey key =
        make_shape_key(right - left, bottom - top, radius, lighten(c.fill, look.lighten_amount),
                       darken(c.fill, look.darken_amount), c.border, 1.0);
    EXPECT_EQ(mismatches_with_sprite(*surface_->read(), key, left, top, background), 0);
  }

  // Not rounded: a plain rectangle in the GC's foreground, and the flag
  // cleared.
  surface_->clear(white_);
  panel_rounded() = true;
  XSetForeground(d_, surface_->gc(), valid.border_pixel);
  fill_colour_panel(d_, surface_->pixmap(), surface_->gc(), valid, white, false, 1.0, left, top,
                    right, bottom, true);
  EXPECT_FALSE(panel_rounded());
  const auto p = surface_->read();
  EXPECT_EQ(p->at(left, top), valid.border_pixel);
  EXPECT_EQ(p->at(right - 1, bottom - 1), valid.border_pixel);
  EXPECT_EQ(p->at(right, bottom - 1), white_);
}

// A visual without a direct colour mapping (8-bit PseudoColor, and
// DirectColor, whose colours depend on its colormap): the renderer refuses,
// so every painter draws its plain X11 version even with rounding on.
struct FlatVisual {
  const char* name;
  int depth;
  int visual_class;  // Xvfb -cc; -1 the server's own
};

class BoxPaintersFlatTest : public ::testing::TestWithParam<FlatVisual> {};

TEST_P(BoxPaintersFlatTest, RendererRefusesAndPaintersFallBack) {
  const FlatVisual& v = GetParam();
  XvfbServer server;
  HEATLOG_START_XVFB(
      server,
      (XvfbOptions{.width = 640, .height = 480, .depth = v.depth, .visual_class = v.visual_class}));
  Surface surface(server.display_name());
  ASSERT_TRUE(surface.ok());
  Display* d = surface.display();
  ASSERT_EQ(DefaultDepth(d, surface.screen()), v.depth);
  ScopedTheme theme("github-dark");
  ASSERT_TRUE(rounding_active());
  last_rounded_fill() = LastRoundedFill{};
  const unsigned long white = WhitePixel(d, surface.screen());
  surface.clear(white);
  const Style s = test_style(d, surface.screen(), 6, 1);

  EXPECT_FALSE(render_rounded_box(d, surface.pixmap(), surface.gc(), 20, 20, 75, 54, 8, s.face_rgb,
                                  s.face_rgb, s.border_rgb, 1.0));
  fill_styled_box(d, surface.pixmap(), surface.gc(), s, 20, 20, 75, 54);
  EXPECT_FALSE(last_rounded_fill().active);
  draw_button_face(d, surface.pixmap(), surface.gc(), s, 100, 20, 155, 54);
  XSetForeground(d, surface.gc(), s.pressed_pixel);
  fill_colour_panel(d, surface.pixmap(), surface.gc(), s, Rgb{255, 255, 255}, true, 1.0, 200, 20,
                    255, 54, true);
  EXPECT_FALSE(panel_rounded());
  const auto p = surface.read();
  // The plain fill: face inside, arcs cutting the corners, no shadow below.
  EXPECT_EQ(p->at(20, 20), white);
  EXPECT_EQ(p->at(26, 20), s.face_pixel);
  EXPECT_EQ(p->at(47, 37), s.face_pixel);
  EXPECT_EQ(p->at(47, 58), white);
  // The button: fill plus the one-pixel outline.
  EXPECT_EQ(p->at(127, 37), s.face_pixel);
  EXPECT_EQ(p->at(127, 20), s.border_pixel);
  EXPECT_EQ(p->at(155, 37), s.border_pixel);
  // The colour panel: the GC's foreground, square corners.
  EXPECT_EQ(p->at(200, 20), s.pressed_pixel);
  EXPECT_EQ(p->at(254, 53), s.pressed_pixel);
  last_rounded_fill() = LastRoundedFill{};
}

INSTANTIATE_TEST_SUITE_P(Visuals, BoxPaintersFlatTest,
                         ::testing::Values(FlatVisual{"PseudoColor8", 8, -1},
                                           FlatVisual{"DirectColor24", 24, 5}),
                         [](const ::testing::TestParamInfo<FlatVisual>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace

// The real binary started with a theme and --screenshot on X servers of
// every kind of screen: the PNG it writes is what its window shows, read
// back independently through the visual's own masks or colormap; on
// TrueColor screens of every depth the buttons are rounded, anti-aliased
// and cast a shadow, and where the visual has no direct colour mapping they
// are drawn flat.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/png_inspect.h"
#include "tests/support/screen_colours.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 680;

// The "Log + graph" button of the fixed layout.
constexpr int kButtonLeft = 20, kButtonTop = 545, kButtonRight = 200, kButtonBottom = 579;

struct ScreenCase {
  const char* name;
  int depth;
  int visual_class;  // Xvfb -cc; -1 the server's own
  bool rounded;      // the visual takes the rounded look
};

double sum(const ExactColour& c) { return c.r + c.g + c.b; }

class ScreenshotOnEveryScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenshotOnEveryScreen, ThePictureIsTheWindowAsShown) {
  const ScreenCase& c = GetParam();
  XvfbServer server;
  HEATLOG_START_XVFB(
      server,
      (XvfbOptions{
          .width = 1280, .height = 1024, .depth = c.depth, .visual_class = c.visual_class}));
  XDriver driver(server.display_name());
  ASSERT_TRUE(driver.connected());
  TempDir home;
  HeatlogRun run(driver, home);
  const std::string shot = home.file("shot.png");
  ASSERT_TRUE(run.start({"--theme", "nord", "--screenshot", shot})) << run.failure();
  // The window as the server holds it, read while the run waits for its
  // capture; nothing moves it in between.
  const std::vector<ExactColour> screen =
      exact_colours(driver.display(), run.window(), 0, 0, kWidth, kHeight);
  ASSERT_EQ(screen.size(), static_cast<std::size_t>(kWidth) * kHeight);
  ASSERT_TRUE(run.child().wait(20000)) << "no end after the screenshot";
  ASSERT_TRUE(run.child().exited());
  EXPECT_EQ(run.child().exit_code(), 0) << run.err();
  EXPECT_EQ(run.err(), "screenshot written to " + shot + "\n");
  const StoredPng png = inspect_stored_png(read_file(shot));
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.width, static_cast<std::uint32_t>(kWidth));
  ASSERT_EQ(png.height, static_cast<std::uint32_t>(kHeight));
  const double worst = largest_channel_difference(png.rgb, screen);
  std::printf(
      "%s: PNG against the window read back, %d x %d pixels, 3 channels each: "
      "largest channel difference %.3f\n",
      c.name, kWidth, kHeight, worst);
  EXPECT_LE(worst, 0.5) << "a channel is not the nearest 8-bit value of what the window shows";

  auto at = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * kWidth + x]; };
  const ExactColour background = at(5, 600);
  // The colours in the button's top-left corner: a flat box has its face,
  // its outline and the backdrop there; an anti-aliased edge over its own
  // shadow passes through many more.
  std::set<std::uint32_t> corner;
  for (int y = kButtonTop; y < kButtonTop + 8; ++y) {
    for (int x = kButtonLeft; x < kButtonLeft + 8; ++x) {
      const std::size_t i =
          3 * (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x));
      corner.insert(static_cast<std::uint32_t>(png.rgb[i]) << 16 |
                    static_cast<std::uint32_t>(png.rgb[i + 1]) << 8 | png.rgb[i + 2]);
    }
  }
  const ExactColour below = at((kButtonLeft + kButtonRight) / 2, kButtonBottom + 2);
  std::printf(
      "%s: %zu colours in the button's top-left 8 x 8 corner; below the button the "
      "channels add up to %.1f, the backdrop's to %.1f\n",
      c.name, corner.size(), sum(below), sum(background));
  if (c.rounded) {
    EXPECT_GE(corner.size(), 8u) << "the corner is not anti-aliased";
    EXPECT_LT(sum(below), sum(background) - 3) << "no shadow under the button";
  } else {
    EXPECT_LE(corner.size(), 3u) << "a flat box has its face, its outline and the backdrop";
    EXPECT_NEAR(sum(below), sum(background), 0.01) << "a flat box casts no shadow";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenshotOnEveryScreen,
                         ::testing::Values(ScreenCase{"PseudoColor8", 8, -1, false},
                                           ScreenCase{"TrueColor16", 16, -1, true},
                                           ScreenCase{"TrueColor24", 24, -1, true},
                                           ScreenCase{"DirectColor24", 24, 5, false},
                                           ScreenCase{"TrueColor30", 30, -1, true}),
                         [](const ::testing::TestParamInfo<ScreenCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace

// Colour allocation through the cache and style registration on a real server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/test_util.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/draw_context.h"
#include "toolkit/font_loader.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/toolkit_caches.h"

namespace {

// Tells a cached colour from a fresh one by counting the requests sent to the X server, and reads
// pixels back from the server to check what a style holds. Tests on this fixture get a new
// connection and empty caches; context() wraps that connection for register_style, and query()
// turns a pixel into its channels. Tests that depend on caching set SLATEKIT_NO_CACHE through
// ScopedEnv before their first allocation. Request counters are compared with a value taken inside
// the same test, so their starting value does not matter.
class DrawContextX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), 120, 80);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    screen_ = window_->screen();
    // Every test decides the switch itself; the caches are keyed by display
    // pointer, which a new connection may reuse.
    reset_toolkit_caches_for_tests();
  }
  // Runs even when SetUp skipped or failed, in which case display_ may still be null. The fonts
  // are released here because window_, which holds the connection, is destroyed only after this
  // returns.
  void TearDown() override {
    if (display_ != nullptr) release_cached_fonts(display_);
    reset_toolkit_caches_for_tests();
  }

  // The server fills in 16-bit channels for the pixel, so callers shift right by 8 to compare with
  // an 8-bit Rgb value.
  XColor query(unsigned long pixel) {
    XColor colour{};
    colour.pixel = pixel;
    XQueryColor(display_, DefaultColormap(display_, screen_), &colour);
    return colour;
  }

  // The result borrows the window and GC from window_, so it must not be used after the fixture is
  // gone. It starts with no styles.
  DrawContext context() {
    DrawContext context;
    context.display = display_;
    context.window = window_->window();
    context.screen = screen_;
    context.gc = window_->gc();
    return context;
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  int screen_ = 0;
};

TEST(ColourRequest, ShiftsChannelsAndFlagsAllThree) {
  XColor white = colour_request(255, 255, 255);
  // A channel is moved up eight bits with the low byte left at zero: 255 * 256 is 0xFF00, not
  // 0xFFFF.
  EXPECT_EQ(white.red, 0xFF00);
  EXPECT_EQ(white.green, 0xFF00);
  EXPECT_EQ(white.blue, 0xFF00);
  EXPECT_EQ(white.flags, DoRed | DoGreen | DoBlue);
  XColor mixed = colour_request(1, 0x80, 0);
  EXPECT_EQ(mixed.red, 0x0100);
  EXPECT_EQ(mixed.green, 0x8000);
  EXPECT_EQ(mixed.blue, 0);
}

TEST_F(DrawContextX11Test, PixelsShowTheRequestedColours) {
  ScopedEnv env("SLATEKIT_NO_CACHE", std::nullopt);
  const Rgb colours[] = {{255, 255, 255}, {0, 0, 0}, {0x12, 0x34, 0x56}, {1, 254, 128}};
  for (const Rgb& c : colours) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    XColor back = query(alloc_pixel(display_, screen_, c));
    // Just the top byte is compared, since the server reports the value it really allocated and
    // its low byte may differ from the request.
    EXPECT_EQ(back.red >> 8, c.r);
    EXPECT_EQ(back.green >> 8, c.g);
    EXPECT_EQ(back.blue >> 8, c.b);
  }
  // The 0xFF00 request for white still lands on the screen's white pixel
  // (a 24-bit TrueColor screen keeps the top eight bits of each channel).
  EXPECT_EQ(alloc_pixel(display_, screen_, 255, 255, 255), WhitePixel(display_, screen_));
}

TEST_F(DrawContextX11Test, RepeatedColourMakesNoSecondRequest) {
  ScopedEnv env("SLATEKIT_NO_CACHE", std::nullopt);
  long before = x_request_counts().alloc_color;
  unsigned long first = alloc_pixel(display_, screen_, 10, 20, 30);
  EXPECT_EQ(x_request_counts().alloc_color, before + 1);
  // The Rgb overload and the three-number overload have to share one cache entry, so the counter
  // stays where it was.
  EXPECT_EQ(alloc_pixel(display_, screen_, Rgb{10, 20, 30}), first);
  EXPECT_EQ(x_request_counts().alloc_color, before + 1);
  // One step in a single channel makes a different key: 10,20,31 costs a request although 10,20,30
  // is cached.
  alloc_pixel(display_, screen_, 10, 20, 31);
  EXPECT_EQ(x_request_counts().alloc_color, before + 2);
  EXPECT_EQ(toolkit_caches().colours.size(), 2u);

  // Another connection is another key.
  Display* other = XOpenDisplay(server_->display_name().c_str());
  ASSERT_NE(other, nullptr);
  alloc_pixel(other, DefaultScreen(other), 10, 20, 30);
  EXPECT_EQ(x_request_counts().alloc_color, before + 3);
  reset_toolkit_caches_for_tests();
  XCloseDisplay(other);
}

TEST_F(DrawContextX11Test, SwitchValuesDecideWhetherColoursAreCached) {
  struct Case {
    std::optional<std::string> value;
    long requests_for_two_calls;
  };
  // Just the exact values "on" and "1" turn caching off here, giving two requests for two calls.
  // Upper case, another word, a trailing space or an unset variable leave it on.
  const Case cases[] = {{"on", 2}, {"1", 2}, {"ON", 1}, {"yes", 1}, {"1 ", 1}, {std::nullopt, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    // Without this, the entry cached in the "ON" case would still be there for "yes", which would
    // then count 0 requests instead of 1.
    reset_toolkit_caches_for_tests();
    ScopedEnv env("SLATEKIT_NO_CACHE", c.value);
    long before = x_request_counts().alloc_color;
    unsigned long first = alloc_pixel(display_, screen_, 200, 100, 50);
    EXPECT_EQ(alloc_pixel(display_, screen_, 200, 100, 50), first);
    EXPECT_EQ(x_request_counts().alloc_color - before, c.requests_for_two_calls);
    EXPECT_EQ(toolkit_caches().colours.size(), c.requests_for_two_calls == 2 ? 0u : 1u);
  }
}

TEST_F(DrawContextX11Test, RegisterStyleFillsPixelsColoursAndFont) {
  ScopedEnv env("SLATEKIT_NO_CACHE", std::nullopt);
  DrawContext ctx = context();
  CapturedStream out;
  // The colours go in as face, pressed, border and text, followed by the corner radius and the
  // border width.
  register_style(ctx, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6, 1,
                 "-misc-fixed-medium-r-normal--13-*", out.get());
  ASSERT_EQ(ctx.styles.size(), 1u);
  const Style& style = ctx.styles[0];
  EXPECT_TRUE(style.valid);
  EXPECT_EQ(style.name, "default");
  EXPECT_EQ(style.corner_radius, 6);
  EXPECT_EQ(style.border_width, 1);
  ASSERT_TRUE(style.font);
  EXPECT_EQ(style.font.ascent + style.font.descent, 13);
  EXPECT_EQ(style.face_rgb, (Rgb{225, 225, 225}));
  EXPECT_EQ(style.pressed_rgb, (Rgb{120, 120, 120}));
  EXPECT_EQ(style.border_rgb, (Rgb{60, 60, 60}));
  EXPECT_EQ(style.text_rgb, (Rgb{20, 20, 20}));
  // One channel per pixel is enough because these colours are greys, with red, green and blue
  // equal.
  EXPECT_EQ(query(style.face_pixel).red >> 8, 225);
  EXPECT_EQ(query(style.pressed_pixel).green >> 8, 120);
  EXPECT_EQ(query(style.border_pixel).blue >> 8, 60);
  EXPECT_EQ(query(style.text_pixel).red >> 8, 20);
  EXPECT_EQ(out.contents(), "");
}

TEST_F(DrawContextX11Test, RegisteringANameTwiceFindsTheFirst) {
  DrawContext ctx = context();
  register_style(ctx, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6, 1,
                 "fixed");
  register_style(ctx, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 9, 3,
                 "fixed");
  // The second registration is appended, not merged or refused; find_style returns the earlier
  // entry, so radius 6 and border 1 win over 9 and 3.
  ASSERT_EQ(ctx.styles.size(), 2u);
  EXPECT_EQ(find_style(ctx, "dark").corner_radius, 6);
  EXPECT_EQ(find_style(ctx, "dark").border_width, 1);
}

TEST_F(DrawContextX11Test, BogusFontNameFallsBackToFixed) {
  DrawContext ctx = context();
  CapturedStream out;
  register_style(ctx, "s", {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 0, 1,
                 "-nosuch-font-medium-r-normal--13-*", out.get());
  ASSERT_EQ(ctx.styles.size(), 1u);
  EXPECT_EQ(ctx.styles[0].font, load_font(display_, "fixed"));
  // Falling back to another font is silent; the failure line is printed when no name in the list
  // loads.
  EXPECT_EQ(out.contents(), "");
}

TEST_F(DrawContextX11Test, NoLoadableFontLeavesStylesUnchangedAndPrintsOnce) {
  // This server has "fixed"; the unusable fallbacks stand in for a server
  // without it. The default list is checked by the failure-line unit test.
  ScopedEnv env("SLATEKIT_NO_CACHE", "1");
  const std::array<std::string, 2> fallbacks{"-nosuch-a-*", "-nosuch-b-*"};
  DrawContext ctx = context();
  CapturedStream out;
  long colour_requests = x_request_counts().alloc_color;
  long font_requests = x_request_counts().load_query_font;
  register_style(ctx, "broken", {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, 0, 1,
                 "-nosuch-requested-*", fallbacks, out.get());
  EXPECT_TRUE(ctx.styles.empty());
  EXPECT_EQ(out.contents(),
            "Failed to load any font (tried: -nosuch-requested-*, -nosuch-a-*, -nosuch-b-*)\n");
  EXPECT_EQ(x_request_counts().alloc_color - colour_requests, 4);  // pixels still allocated
  // One attempt for the requested name plus one for each of the two fallbacks.
  EXPECT_EQ(x_request_counts().load_query_font - font_requests, 3);
  // Looking up a name that was not registered still returns a style, marked as not valid.
  EXPECT_FALSE(find_style(ctx, "broken").valid);
}

}  // namespace

// Fonts through the font cache, the bounded text-width cache, and a centred
// label drawn on a real server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "cli/themes.h"
#include "tests/support/test_util.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/draw_context.h"
#include "toolkit/font_loader.h"
#include "toolkit/text.h"
#include "toolkit/text_pen.h"
#include "toolkit/toolkit_caches.h"

namespace {

// Gives each test a window on the shared server and empty toolkit caches. The caches, the rounded
// look and the environment outlive a single test, so they are put back both before and after;
// otherwise request counts and cache sizes would depend on the order of the tests.
class TextX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), 64, 64);
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    reset_toolkit_caches_for_tests();
    rounded_look() = RoundedLook{};
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp skipped or failed, so display_ can still be null here.
    // The fonts are released while the connection is open, since window_ is destroyed only after
    // TearDown, and before the reset empties the cache that lists them.
    if (display_ != nullptr) release_cached_fonts(display_);
    reset_toolkit_caches_for_tests();
    rounded_look() = RoundedLook{};
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  Display* display_ = nullptr;
  // Members are constructed before SetUp runs, so both variables are already unset when the caches
  // are reset, whatever the caller's environment holds.
  ScopedEnv no_cache_{"SLATEKIT_NO_CACHE", std::nullopt};
  ScopedEnv rounded_{"SLATEKIT_ROUNDED", std::nullopt};
};

TEST_F(TextX11Test, FontCacheLoadsANameOnce) {
  // The counters are running totals, so the tests compare differences and not absolute values.
  long before = x_request_counts().load_query_font;
  EXPECT_FALSE(load_font(display_, ""));
  EXPECT_EQ(x_request_counts().load_query_font, before);

  const FontHandle first = load_font(display_, "fixed");
  ASSERT_TRUE(first);
  EXPECT_EQ(load_font(display_, "fixed"), first);
  EXPECT_EQ(x_request_counts().load_query_font, before + 1);

  // Failures are not remembered.
  EXPECT_FALSE(load_font(display_, "-nosuch-font-*"));
  EXPECT_FALSE(load_font(display_, "-nosuch-font-*"));
  // One request for "fixed" and one for each of the two failed loads. The empty name was refused
  // without a request.
  EXPECT_EQ(x_request_counts().load_query_font, before + 3);
  EXPECT_EQ(toolkit_caches().fonts.size(), 1u);
}

TEST_F(TextX11Test, WithCachingOffEveryLoadIsARequest) {
  // Overrides the fixture's unset variable until this test ends.
  ScopedEnv env("SLATEKIT_NO_CACHE", "1");
  long before = x_request_counts().load_query_font;
  const FontHandle first = load_font(display_, "fixed");
  const FontHandle second = load_font(display_, "fixed");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Each load opens the font again on the server, so the two handles carry different ids although
  // the name is the same.
  EXPECT_NE(first, second);
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(x_request_counts().load_query_font, before + 2);
  EXPECT_TRUE(toolkit_caches().fonts.empty());

  long widths = x_request_counts().text_width;
  EXPECT_EQ(text_width(first, "abc"), text_width(first, "abc"));
  EXPECT_EQ(x_request_counts().text_width, widths + 2);
  EXPECT_EQ(text_width_cache_size(), 0u);
  // With caching off these fonts were never entered in the cache, so the release in TearDown does
  // not know them and the test frees them itself.
  XFreeFont(display_, x_font_struct(first));
  XFreeFont(display_, x_font_struct(second));
}

TEST_F(TextX11Test, FallbacksGiveFixedForABogusName) {
  CapturedStream out;
  const FontHandle font = load_font_with_fallbacks(display_, "-nosuch-font-*", out.get());
  ASSERT_TRUE(font);
  // The fallback goes through the same cache, so it returns the very handle that a plain load of
  // "fixed" gives.
  EXPECT_EQ(font, load_font(display_, "fixed"));
  EXPECT_EQ(load_font_with_fallbacks(display_, "", out.get()), font);
  // Falling back is silent, even when a stream for messages is passed.
  EXPECT_EQ(out.contents(), "");
}

TEST_F(TextX11Test, WidthsAreMeasuredOnceAndMatchTheServerFont) {
  const FontHandle font = load_font(display_, "fixed");
  ASSERT_TRUE(font);
  long before = x_request_counts().text_width;
  int width = text_width(font, "Temperature");
  EXPECT_EQ(width, XTextWidth(x_font_struct(font), "Temperature", 11));
  EXPECT_EQ(width, 66);  // "fixed" is 6 pixels per character
  EXPECT_EQ(text_width(font, "Temperature"), width);
  // Only the first text_width call measured; the second was answered from the cache. The direct
  // XTextWidth call above does not go through the counter.
  EXPECT_EQ(x_request_counts().text_width, before + 1);
  // The key joins the font id and the text, so the entry can be looked up without measuring.
  EXPECT_EQ(toolkit_caches().text_widths.count(text_width_key(font.id, "Temperature")), 1u);
}

TEST_F(TextX11Test, WidthCacheEmptiesWholesaleAtItsBound) {
  const FontHandle font = load_font(display_, "fixed");
  ASSERT_TRUE(font);
  for (int i = 0; i < 8193; ++i) {
    // Appended, not "t" + ...: GCC 12 at -O3 warns (-Wrestrict) inside the
    // inlined insert that operator+ uses.
    std::string text = "t";
    text += std::to_string(i);
    text_width(font, text);
  }
  // The bound is checked before a new entry goes in: the last insert found 8192 entries and was
  // still let in, giving 8193.
  EXPECT_EQ(text_width_cache_size(), 8193u);
  long before = x_request_counts().text_width;
  text_width(font, "t8192");  // already there: no measuring, no clearing
  EXPECT_EQ(text_width_cache_size(), 8193u);
  EXPECT_EQ(x_request_counts().text_width, before);
  // A text not yet cached finds 8193 entries, so the whole cache is emptied and only this one is
  // stored. Its 8 characters at 6 pixels make 48.
  EXPECT_EQ(text_width(font, "one more"), 48);
  EXPECT_EQ(text_width_cache_size(), 1u);
  EXPECT_EQ(text_width(font, "one more"), 48);
  EXPECT_EQ(x_request_counts().text_width, before + 1);
}

TEST_F(TextX11Test, TwoFontsMeasuringOneTextUseTwoEntries) {
  const FontHandle first = load_font(display_, "fixed");
  const FontHandle second = load_font(display_, "8x13");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  ASSERT_NE(first.id, second.id);
  // Three characters at 6 pixels make 18, and at 8 pixels 24. If the key were the text alone, the
  // second font would get the first one's width.
  EXPECT_EQ(text_width(first, "abc"), 18);
  EXPECT_EQ(text_width(second, "abc"), 24);
  EXPECT_EQ(text_width_cache_size(), 2u);
}

// Draws a label into a white pixmap and reads back where the black ink is.
class BoxLabelX11Test : public TextX11Test {
 protected:
  void SetUp() override {
    TextX11Test::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before window_ and display_ are used.
    if (IsSkipped() || HasFatalFailure()) return;
    int screen = window_->screen();
    pixmap_ = XCreatePixmap(display_, window_->window(), kWidth, kHeight,
                            static_cast<unsigned>(DefaultDepth(display_, screen)));
    white_ = WhitePixel(display_, screen);
    black_ = BlackPixel(display_, screen);
    window_->fill(pixmap_, white_, 0, 0, kWidth, kHeight);
    style_.font = load_font(display_, "fixed");
    ASSERT_TRUE(style_.font);
    style_.text_pixel = black_;
    style_.valid = true;
  }

  struct Ink {
    long pixels = 0;
    // The minimums start above any coordinate in the pixmap and the maximums below, so the first
    // ink pixel sets all four. An Ink without pixels keeps these values.
    int min_x = 1 << 20, max_x = -1, min_y = 1 << 20, max_y = -1;
    friend bool operator==(const Ink&, const Ink&) = default;
  };
  // Scans the whole pixmap and counts every pixel that is not white. If the readback fails the
  // result is empty, so tests that expect text first assert that pixels is above 0.
  Ink ink() {
    PixelReadback image(display_, pixmap_, 0, 0, kWidth, kHeight);
    Ink result;
    if (!image.ok()) return result;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (image.at(x, y) == white_) continue;
        ++result.pixels;
        result.min_x = std::min(result.min_x, x);
        result.max_x = std::max(result.max_x, x);
        result.min_y = std::min(result.min_y, y);
        result.max_y = std::max(result.max_y, y);
      }
    }
    return result;
  }

  // The ink of `text` drawn directly at (x, baseline) on a cleared pixmap.
  Ink reference(int x, int baseline, const std::string& text) {
    // This wipes the label being tested, so its ink must be read before reference() is called.
    window_->fill(pixmap_, white_, 0, 0, kWidth, kHeight);
    XSetFont(display_, window_->gc(), style_.font.id);
    XSetForeground(display_, window_->gc(), black_);
    XDrawString(display_, pixmap_, window_->gc(), x, baseline, text.data(),
                static_cast<int>(text.size()));
    return ink();
  }

  static constexpr int kWidth = 300;
  static constexpr int kHeight = 80;
  Pixmap pixmap_ = 0;
  unsigned long white_ = 0;
  unsigned long black_ = 0;
  Style style_;
};

TEST_F(BoxLabelX11Test, TextIsCentredInTheBox) {
  // "Hello" in "fixed": 30 pixels wide, ascent 11, descent 2.
  draw_box_label(display_, pixmap_, window_->gc(), style_, 20, 10, 220, 50, "Hello");
  Ink drawn = ink();
  ASSERT_GT(drawn.pixels, 0);
  // The box is given by its edges and not by a size: 20 to 220 is 200 wide, and 10 to 50 is 40
  // high.
  int x = 20 + (200 - 30) / 2;            // 105
  int baseline = 10 + (40 + 11 - 2) / 2;  // 34
  EXPECT_GE(drawn.min_x, x);
  EXPECT_LT(drawn.max_x, x + 30);
  EXPECT_GE(drawn.min_y, baseline - style_.font.ascent);
  EXPECT_LT(drawn.max_y, baseline);  // no descenders in "Hello"
  // Equal pixel count and equal bounds in all four directions show that the label landed at
  // exactly this position.
  EXPECT_EQ(drawn, reference(x, baseline, "Hello"));
}

TEST_F(BoxLabelX11Test, TooWideTextIsElidedInsideTheBox) {
  // 50 pixels less the reserve of 4 leave 46: "Hell..." (42 pixels), centred
  // at (50 - 42) / 2 = 4, baseline (20 + 11 - 2) / 2 = 14.
  draw_box_label(display_, pixmap_, window_->gc(), style_, 0, 0, 50, 20, "Hello, world");
  Ink drawn = ink();
  ASSERT_GT(drawn.pixels, 0);
  EXPECT_LT(drawn.max_x, 50);
  // Seven characters at 6 pixels take 42 of the 46 available; one more would need 48.
  EXPECT_EQ(drawn, reference(4, 14, "Hell..."));
}

TEST_F(BoxLabelX11Test, NothingIsDrawnWithoutRoomFontOrText) {
  struct Case {
    const char* what;
    int right;
    bool font;
    const char* text;
    bool rounding;
  };
  const Case cases[] = {
      {"box narrower than the reserve", 3, true, "Hello", false},
      {"box exactly the reserve", 4, true, "Hello", false},
      {"no font", 200, false, "Hello", false},
      {"empty text", 200, true, "", false},
      {"rounded reserve of 28", 28, true, "Hello", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The look is shared state, so it is set for each case and not only for the rounded one.
    rounded_look().enabled = c.rounding;
    Style style = style_;
    if (!c.font) style.font = FontHandle{};
    draw_box_label(display_, pixmap_, window_->gc(), style, 0, 0, c.right, 40, c.text);
    // The pixmap is not cleared between cases. It stays white from SetUp as long as no case draws,
    // so ink from one case would also show in those after it.
    EXPECT_EQ(ink().pixels, 0);
  }
}

TEST_F(BoxLabelX11Test, RoundedLookWidensTheMargin) {
  // Reserve 2 x 14 leaves 12 pixels in a 40-pixel box: a bare "He", at the margin.
  rounded_look().enabled = true;
  draw_box_label(display_, pixmap_, window_->gc(), style_, 0, 0, 40, 20, "Hello");
  Ink drawn = ink();
  ASSERT_GT(drawn.pixels, 0);
  // The 12 pixels hold two characters of 6, while "..." alone would need 18, so the text is cut
  // without dots and fills columns 14 to 25.
  EXPECT_GE(drawn.min_x, 14);
  EXPECT_LT(drawn.max_x, 14 + 12);
}

}  // namespace

namespace {

// What a text's ink can touch (text_ink with the reach font_handle reads
// from the server's metrics) holds every pixel the server draws for it, in
// fonts whose glyphs stay in their cells and in one whose glyphs lean out.
TEST_F(TextX11Test, DrawnTextStaysInsideItsInk) {
  const char* names[] = {"-misc-fixed-medium-r-normal--13-*", "fixed",
                         "-misc-fixed-medium-o-normal--13-*-*-*-*-*-iso8859-1",
                         "-*-*-medium-i-*-*-14-*-*-*-*-*-iso8859-1",
                         "-*-*-bold-o-*-*-14-*-*-*-*-*-iso8859-1"};
  // Mixes descenders, tall strokes and letters that tend to lean out of their cells, with such
  // letters at the start.
  const std::string text = "fjy_|WQ/ljf{}";
  int measured = 0;
  for (const char* name : names) {
    const FontHandle font = load_font(display_, name);
    // A server may lack some of these fonts, so a missing one is passed over; the count at the end
    // makes sure enough were measured.
    if (!font) continue;
    ++measured;
    constexpr int kSize = 200;
    Pixmap canvas = XCreatePixmap(display_, window_->window(), kSize, kSize,
                                  static_cast<unsigned>(DefaultDepth(display_, window_->screen())));
    window_->fill(canvas, 0, 0, 0, kSize, kSize);
    GC gc = window_->gc();
    XSetFont(display_, gc, font.id);
    XSetForeground(display_, gc, WhitePixel(display_, window_->screen()));
    // Starting well inside the canvas leaves room on every side, so ink that leaves the rectangle
    // is counted and not clipped at the edge.
    const int x = 60, baseline = 100;
    XDrawString(display_, canvas, gc, x, baseline, text.data(), static_cast<int>(text.size()));
    const Rect ink = text_ink(font, x, baseline, text_width(font, text));
    PixelReadback drawn(display_, canvas, 0, 0, kSize, kSize);
    ASSERT_TRUE(drawn.ok());
    long outside = 0, inside = 0;
    for (int py = 0; py < kSize; ++py)
      for (int px = 0; px < kSize; ++px) {
        if (drawn.at(px, py) == 0) continue;
        // The right and bottom edges lie just outside the rectangle, so they are compared with
        // less-than.
        const bool in = px >= ink.x && px < ink.right() && py >= ink.y && py < ink.bottom();
        (in ? inside : outside) += 1;
      }
    EXPECT_EQ(outside, 0) << name;
    // Without this check a font that drew nothing at all would pass.
    EXPECT_GT(inside, 0) << name;
    XFreePixmap(display_, canvas);
  }
  EXPECT_GE(measured, 3) << "the fixed fonts are always there";
}

}  // namespace

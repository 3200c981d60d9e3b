// Labels, buttons and text entries painted on a real server, checked pixel
// by pixel.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "cli/themes.h"
#include "tests/support/scoped_theme.h"
#include "tests/support/test_util.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/draw_context.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/text.h"
#include "toolkit/toolkit_caches.h"
#include "widgets/button.h"
#include "widgets/label.h"
#include "widgets/text_entry.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 240;
constexpr const char* kFont = "-misc-fixed-medium-r-normal--13-*";

class BasicWidgetsPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    window_ = std::make_unique<X11TestWindow>(server_->display_name(), kWidth, kHeight);
    ASSERT_TRUE(window_->ok());
    reset_toolkit_caches_for_tests();
    rounded_look() = RoundedLook{};
    context_.display = window_->display();
    context_.window = window_->window();
    context_.screen = window_->screen();
    context_.gc = window_->gc();
  }
  void TearDown() override {
    if (window_ && window_->ok()) release_cached_fonts(window_->display());
    reset_toolkit_caches_for_tests();
    rounded_look() = RoundedLook{};
  }

  // The "default" style as heatlog registers it without a theme.
  void register_default() {
    register_style(context_, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                   {20, 20, 20}, 6, 1, kFont);
    ASSERT_EQ(context_.styles.size(), 1u);
    ASSERT_TRUE(context_.styles[0].font);
  }

  template <typename Widget>
  Widget make(int x, int y, int w, int h) {
    return Widget(widget_connection(context_, window_->window()), Rect{x, y, w, h});
  }

  unsigned long pixel(Rgb c) { return alloc_pixel(window_->display(), window_->screen(), c); }
  void clear() { window_->fill(window_->window(), pixel({255, 255, 255}), 0, 0, kWidth, kHeight); }
  std::unique_ptr<PixelReadback> read(int x, int y, int w, int h) {
    return std::make_unique<PixelReadback>(window_->display(), window_->window(), x, y, w, h);
  }
  long count(const PixelReadback& image, unsigned long value) {
    return static_cast<long>(image.width()) * image.height() - image.count_not(value);
  }

  XvfbServer* server_ = nullptr;
  std::unique_ptr<X11TestWindow> window_;
  DrawContext context_;
  ScopedEnv no_cache_{"SLATEKIT_NO_CACHE", std::nullopt};
  ScopedEnv rounded_{"SLATEKIT_ROUNDED", std::nullopt};
};

TEST_F(BasicWidgetsPaintTest, LabelHighlightCoversTheSelectedBytes) {
  register_default();
  clear();
  Label label = make<Label>(20, 12, 400, 26);
  label.look.text = "Hello world";
  label.look.selectable = true;
  label.look.selection_start = 2;
  label.look.selection_end = 5;
  label.paint();

  // The highlight starts after "He" and spans "llo", one pixel inside the
  // line box: L = ascent + descent + 2, y0 = 12 + (26 - L) / 2.
  const FontHandle font = context_.styles[0].font;
  const int line = font.ascent + font.descent + 2;
  const int x0 = 22 + text_width(font, "He");
  const int w = text_width(font, "llo");
  const int y0 = 12 + (26 - line) / 2 + 1;
  const int h = line - 2;
  const Rgb highlight{160, 190, 230};
  auto inside = read(x0, y0, w, h);
  ASSERT_TRUE(inside->ok());
  const long lit = count(*inside, pixel(highlight));
  const long ink = count(*inside, pixel({20, 20, 20}));
  EXPECT_GT(lit, w * h / 2);
  EXPECT_EQ(lit + ink, w * h) << "only highlight and text inside the span";
  // One column either side and the rows above and below carry no highlight.
  for (auto [x, y, ew, eh] : {std::array{x0 - 1, y0, 1, h}, std::array{x0 + w, y0, 1, h},
                              std::array{x0, y0 - 1, w, 1}, std::array{x0, y0 + h, w, 1}}) {
    auto edge = read(x, y, ew, eh);
    ASSERT_TRUE(edge->ok());
    EXPECT_EQ(count(*edge, pixel(highlight)), 0) << x << "," << y;
  }
  // The unselected "He" is drawn too, in the style's text colour.
  auto before = read(22, 17, 12, 15);
  EXPECT_GT(count(*before, pixel({20, 20, 20})), 0);
}

TEST_F(BasicWidgetsPaintTest, DisabledLabelUsesItsOwnColourAndLeavesTheStyle) {
  register_default();
  clear();
  Label label = make<Label>(20, 12, 400, 26);
  label.look.text = "Disabled";
  label.frame().enabled = false;
  label.paint();
  auto text = read(20, 12, 400, 26);
  EXPECT_GT(count(*text, pixel({140, 140, 140})), 0);
  EXPECT_EQ(count(*text, pixel({20, 20, 20})), 0);
  EXPECT_EQ(context_.styles[0].text_rgb, (Rgb{20, 20, 20}));
}

TEST_F(BasicWidgetsPaintTest, PressedButtonFaceTakesThePressedColour) {
  register_default();
  struct Case {
    const char* name;
    bool pressed;
    Rgb face;
  } cases[] = {{"idle", false, {225, 225, 225}}, {"pressed", true, {120, 120, 120}}};
  for (const Case& c : cases) {
    clear();
    Button button = make<Button>(20, 20, 220, 34);
    button.look.text = "Show example data";
    if (c.pressed) {
      ASSERT_TRUE(button.press(100, 30, 1));
    }
    button.paint();
    // Inside the focus rectangle (left + 3), left of the centred caption.
    auto face = read(25, 25, 15, 2);
    ASSERT_TRUE(face->ok());
    EXPECT_EQ(count(*face, pixel(c.face)), 30) << c.name;
    // The registered style keeps its face colour.
    EXPECT_EQ(context_.styles[0].face_rgb, (Rgb{225, 225, 225})) << c.name;
  }
}

TEST_F(BasicWidgetsPaintTest, PressedButtonFaceIsRenderedFromThePressedRgbWhenThemed) {
  ScopedTheme theme("github-dark");
  ASSERT_TRUE(rounding_active());
  const Palette& p = theme.get()->palette;
  context_.theme = theme.get();
  register_style(context_, "default", p[PaletteSurface], p[PaletteBorder], p[PaletteText],
                 p[PaletteText], 6, 1, kFont);
  ASSERT_EQ(context_.styles.size(), 1u);
  clear();
  Button button = make<Button>(20, 20, 220, 34);
  button.look.text = "x";
  ASSERT_TRUE(button.press(100, 30, 1));
  button.paint();
  // The anti-aliased face is a gradient between lighten and darken of the
  // pressed colour; sample the middle row left of the caption.
  auto face = read(30, 37, 1, 1);
  ASSERT_TRUE(face->ok());
  const unsigned long got = face->at(0, 0);
  const Rgb pressed = p[PaletteBorder];
  bool near = false;
  for (int dr = -6; dr <= 6 && !near; ++dr) {
    for (int dg = -6; dg <= 6 && !near; ++dg) {
      for (int db = -6; db <= 6 && !near; ++db) {
        near = pixel({pressed.r + dr, pressed.g + dg, pressed.b + db}) == got;
      }
    }
  }
  EXPECT_TRUE(near) << "pixel " << std::hex << got;
}

TEST_F(BasicWidgetsPaintTest, DisabledButtonCaptionIsGrey) {
  register_default();
  clear();
  Button button = make<Button>(20, 20, 220, 34);
  button.look.text = "Run selftest";
  button.frame().enabled = false;
  button.paint();
  auto face = read(21, 21, 218, 32);
  ASSERT_TRUE(face->ok());
  EXPECT_GT(count(*face, pixel({140, 140, 140})), 20);
  EXPECT_EQ(count(*face, pixel({20, 20, 20})), 0);
  EXPECT_GT(count(*face, pixel({225, 225, 225})), 218 * 32 / 2);
}

TEST_F(BasicWidgetsPaintTest, EntryDrawsSelectionAndCaret) {
  register_default();
  clear();
  TextEntry entry = make<TextEntry>(110, 20, 300, 34);
  entry.look.text = "abcdef";
  ASSERT_TRUE(entry.handle_click(118 + 6, 30, 1));  // focus, caret at 1
  entry.look.caret = 4;                             // select bytes 1 .. 4
  entry.look.caret_colour = {200, 0, 0};
  entry.paint();

  const FontHandle font = context_.styles[0].font;
  const int sx = 118 + text_width(font, "a");
  const int sw = text_width(font, "bcd");
  // Selection: bytes 1 .. 4, rows top + 4 .. bottom - 4 (its last column
  // lies under the caret).
  const Rgb selection{180, 205, 245};
  auto selected = read(sx, 24, sw - 1, 26);
  ASSERT_TRUE(selected->ok());
  const long lit = count(*selected, pixel(selection));
  EXPECT_GT(lit, sw * 26 / 2);
  EXPECT_EQ(lit + count(*selected, pixel({20, 20, 20})), (sw - 1) * 26);
  auto outside = read(sx - 1, 24, 1, 26);
  EXPECT_EQ(count(*outside, pixel(selection)), 0);
  auto below = read(sx, 50, sw, 1);
  EXPECT_EQ(count(*below, pixel(selection)), 0);

  // Caret at the end of "abcd", from top + 5 to bottom - 5. The focus ring
  // left the shared GC's line width at 2, so the caret line is two pixels
  // wide (and, with butt caps, its end point is not drawn).
  const int cx = 118 + text_width(font, "abcd");
  auto caret = read(cx - 1, 25, 2, 24);
  EXPECT_EQ(count(*caret, pixel({200, 0, 0})), 48);
  auto around = read(110, 20, 300, 34);
  EXPECT_EQ(count(*around, pixel({200, 0, 0})), 48);
  // The focus ring: two pixels of the focus-border colour around the left edge.
  auto ring = read(109, 37, 2, 1);
  EXPECT_EQ(count(*ring, pixel({60, 120, 200})), 2);
  auto inner = read(111, 37, 1, 1);
  EXPECT_EQ(count(*inner, pixel({60, 120, 200})), 0);
}

TEST_F(BasicWidgetsPaintTest, PasswordDrawsAsterisksAtTheRealPositions) {
  register_default();
  auto paint_entry = [&](const char* text, bool password, bool reveal) {
    clear();
    TextEntry entry = make<TextEntry>(110, 20, 300, 34);
    entry.look.text = text;
    entry.look.password = password;
    entry.look.reveal = reveal;
    entry.paint();
    return read(110, 20, 300, 34);
  };
  auto same = [](const PixelReadback& a, const PixelReadback& b) {
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.at(x, y) != b.at(x, y)) return false;
      }
    }
    return true;
  };
  auto masked = paint_entry("abc", true, false);
  auto stars = paint_entry("***", false, false);
  auto plain = paint_entry("abc", false, false);
  auto revealed = paint_entry("abc", true, true);
  ASSERT_TRUE(masked->ok() && stars->ok() && plain->ok() && revealed->ok());
  EXPECT_TRUE(same(*masked, *stars));
  EXPECT_FALSE(same(*masked, *plain));
  EXPECT_TRUE(same(*revealed, *plain));
}

// The text goes out in runs, not a glyph at a time: every glyph must still
// land where the layout puts it, the ones cut by either end of the text
// area included. The reference is the same field painted without text, then
// every glyph the layout shows drawn on its own at its place.
TEST_F(BasicWidgetsPaintTest, EntryTextShowsEveryGlyphWhereTheLayoutPutsIt) {
  register_default();
  const FontHandle font = context_.styles[0].font;
  struct Case {
    const char* text;
    int scroll_x;
    bool password;
    const char* what;
  };
  const Case cases[] = {
      {"/home/someone/.local/state/heatlog/history.log and on past the end", 0, false,
       "running past the right end"},
      {"/home/someone/.local/state/heatlog/history.log and on past the end", 83, false,
       "scrolled: a glyph cut at the left end"},
      {"secret words that run past the right end of the field", 40, true, "masked, scrolled"},
  };
  for (const Case& c : cases) {
    auto paint_entry = [&](bool with_text) {
      clear();
      TextEntry entry = make<TextEntry>(110, 20, 300, 34);
      entry.look.text = with_text ? c.text : "";
      entry.look.placeholder.clear();
      entry.look.password = c.password;
      entry.look.scroll_x = c.scroll_x;
      entry.paint();
      if (with_text) return read(110, 20, 300, 34);
      entry.look.text = c.text;
      const TextEntry::PaintLayout layout = entry.paint_layout(font);
      Display* d = window_->display();
      XSetFont(d, window_->gc(), font.id);
      XSetForeground(d, window_->gc(), context_.styles[0].text_pixel);
      for (int i = 0; i < static_cast<int>(entry.look.text.size()); ++i) {
        if (!entry.glyph_shown(layout, i)) continue;
        const char* glyph = c.password ? "*" : c.text + i;
        XDrawString(d, window_->window(), window_->gc(),
                    layout.origin + layout.prefix[static_cast<std::size_t>(i)] - c.scroll_x,
                    layout.baseline, glyph, 1);
      }
      return read(110, 20, 300, 34);
    };
    auto painted = paint_entry(true);
    auto reference = paint_entry(false);
    ASSERT_TRUE(painted->ok() && reference->ok()) << c.what;
    long differing = 0;
    for (int y = 0; y < painted->height(); ++y) {
      for (int x = 0; x < painted->width(); ++x)
        differing += painted->at(x, y) != reference->at(x, y);
    }
    EXPECT_EQ(differing, 0) << c.what;
    EXPECT_GT(count(*painted, context_.styles[0].text_pixel), 100) << c.what << ": no text drawn";
  }
}

TEST_F(BasicWidgetsPaintTest, EmptyFocusedEntryShowsPlaceholderAndCaretAtTheOrigin) {
  register_default();
  clear();
  TextEntry entry = make<TextEntry>(110, 20, 300, 34);
  entry.look.text.clear();
  entry.look.caret = entry.look.anchor = 0;
  entry.look.focused = true;
  entry.look.caret_colour = {200, 0, 0};
  entry.paint();
  // Two pixels wide: the focus ring set the GC's line width.
  auto caret = read(117, 25, 2, 24);
  EXPECT_EQ(count(*caret, pixel({200, 0, 0})), 48);
  auto placeholder = read(119, 21, 100, 32);
  EXPECT_GT(count(*placeholder, pixel({150, 150, 150})), 20);
}

}  // namespace

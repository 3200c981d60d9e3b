// The toolkit's pure parts: style lookup and recolouring, channel shading,
// the colour cache key, the cache switch, text measuring without a font and
// through the width cache, elision, the text margin and the placement of a
// centred label.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "cli/themes.h"
#include "tests/support/fake_font.h"
#include "tests/support/test_util.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/shading.h"
#include "toolkit/text.h"
#include "toolkit/toolkit_caches.h"

namespace {

// The radius doubles as a tag: the lookups below tell by it which style was returned, even where
// two share a name.
Style named_style(const std::string& name, int corner_radius) {
  Style style;
  style.name = name;
  style.corner_radius = corner_radius;
  style.valid = true;
  return style;
}

// Without styles even the name "default" finds nothing. The result is marked as not valid, yet
// still has a border width of 1.
TEST(FindStyle, EmptyContextGivesBlankStyle) {
  DrawContext context;
  for (const char* name : {"", "default"}) {
    Style style = find_style(context, name);
    EXPECT_FALSE(style.valid);
    EXPECT_EQ(style.border_width, 1);
    EXPECT_EQ(style.corner_radius, 0);
    EXPECT_FALSE(style.font);
    EXPECT_EQ(style.face_pixel, 0u);
    EXPECT_EQ(style.text_pixel, 0u);
    EXPECT_EQ(style.text_rgb, (Rgb{0, 0, 0}));
    EXPECT_TRUE(style.name.empty());
  }
}

// The name is tried first and the current style only after that. A bad index is repaired in the
// context itself, while rows with a good index leave it alone.
TEST(FindStyle, ResolvesNameThenCurrentStyle) {
  struct Case {
    const char* name;
    int current_style;
    int expected_radius;
    int current_after;
  };
  const Case cases[] = {
      {"dark", 0, 2, 0},      // found by name, current untouched
      {"default", 1, 1, 1},   // the first of two entries named "default"
      {"", 1, 2, 1},          // no name: the current style
      {"missing", 1, 2, 1},   // unknown name: the current style, no error
      {"", 5, 1, 0},          // out of range: repaired to 0
      {"missing", -1, 1, 0},  // negative: repaired to 0
      {"Dark", 2, 3, 2},      // names compare case-sensitively
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.current_style));
    DrawContext context;
    // Rebuilt for each row because find_style may rewrite current_style. Index 1 is "dark", with
    // radius 2.
    context.styles = {named_style("default", 1), named_style("dark", 2), named_style("default", 3)};
    context.current_style = c.current_style;
    EXPECT_EQ(find_style(context, c.name).corner_radius, c.expected_radius);
    EXPECT_EQ(context.current_style, c.current_after);
  }
}

TEST(Recolour, ChangesOneRoleAndMakesTheStyleValid) {
  Style blank;
  // Differs from the default of 1, so its survival shows that the rest of the style is copied. The
  // pixel is stored as passed in, not derived from the colour.
  blank.border_width = 3;
  const Style face = with_face_colour(blank, Rgb{1, 2, 3}, 7);
  EXPECT_TRUE(face.valid);
  EXPECT_EQ(face.face_rgb, (Rgb{1, 2, 3}));
  EXPECT_EQ(face.face_pixel, 7u);
  EXPECT_EQ(face.border_pixel, 0u);
  EXPECT_EQ(face.border_width, 3);
  const Style border = with_border_colour(blank, Rgb{4, 5, 6}, 8);
  EXPECT_TRUE(border.valid);
  EXPECT_EQ(border.border_rgb, (Rgb{4, 5, 6}));
  EXPECT_EQ(border.border_pixel, 8u);
  EXPECT_EQ(border.face_pixel, 0u);
  const Style text = with_text_colour(blank, Rgb{7, 8, 9}, 9);
  EXPECT_TRUE(text.valid);
  EXPECT_EQ(text.text_rgb, (Rgb{7, 8, 9}));
  EXPECT_EQ(text.text_pixel, 9u);
  EXPECT_EQ(text.face_rgb, (Rgb{0, 0, 0}));
}

TEST(Shading, LightenAndDarkenRoundHalvesAwayFromZero) {
  EXPECT_EQ(lighten(0, 0.5), 128);  // 127.5
  EXPECT_EQ(lighten(100, 0.07), 111);
  EXPECT_EQ(lighten(255, 0.3), 255);
  EXPECT_EQ(lighten(40, 0.0), 40);
  EXPECT_EQ(darken(50, 0.25), 38);  // 37.5
  EXPECT_EQ(darken(200, 0.05), 190);
  EXPECT_EQ(darken(0, 0.5), 0);
  EXPECT_EQ(darken(255, 1.0), 0);
  EXPECT_EQ(lighten(Rgb{0, 100, 255}, 0.5), (Rgb{128, 178, 255}));
  EXPECT_EQ(darken(Rgb{50, 200, 1}, 0.25), (Rgb{38, 150, 1}));
}

// Channels out of range must not spill into their neighbours: 263 keeps 7 and -1 keeps 0xFF.
TEST(ColourCacheKey, PacksTheLowEightBitsOfEachChannel) {
  EXPECT_EQ(pack_rgb(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(pack_rgb(256 + 7, -1, 0), 0x07FF00u);
}

TEST(CacheSwitch, OnlyExactOneOrOnTurnsCachingOff) {
  struct Case {
    std::optional<std::string> value;
    bool caching;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"1", false}, {"on", false}, {"ON", true},  {"yes", true},
      {"1 ", true},         {"", true},   {"0", true},   {"off", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    // The answer is remembered after the first call, so each row has to forget the previous one
    // before asking.
    reset_toolkit_caches_for_tests();
    ScopedEnv env("SLATEKIT_NO_CACHE", c.value);
    EXPECT_EQ(caching_enabled(), c.caching);
  }
  reset_toolkit_caches_for_tests();
}

TEST(CacheSwitch, EnvironmentIsReadOnlyOnce) {
  reset_toolkit_caches_for_tests();
  {
    ScopedEnv env("SLATEKIT_NO_CACHE", "1");
    EXPECT_FALSE(caching_enabled());
  }
  // Clearing the variable changes nothing while the answer is remembered; the reset below makes
  // the next call read it again.
  ScopedEnv env("SLATEKIT_NO_CACHE", std::nullopt);
  EXPECT_FALSE(caching_enabled());
  reset_toolkit_caches_for_tests();
  EXPECT_TRUE(caching_enabled());
}

TEST(TextWidth, WithoutFontEightPixelsPerByteAndNothingCached) {
  reset_toolkit_caches_for_tests();
  long requests = x_request_counts().text_width;
  EXPECT_EQ(text_width(FontHandle{}, "abc"), 24);
  EXPECT_EQ(text_width(FontHandle{}, ""), 0);
  // The length comes from the view, so the embedded NUL counts as a byte: 3 * 8 = 24.
  EXPECT_EQ(text_width(FontHandle{}, std::string_view("a\0b", 3)), 24);
  EXPECT_EQ(text_width_cache_size(), 0u);
  EXPECT_EQ(x_request_counts().text_width, requests);
}

// The explicit lengths keep the NUL in the expected strings, where a plain literal would stop at
// it. Without it, id 1 with "2a" and id 12 with "a" would both read "12a".
TEST(TextWidth, KeyIsDecimalFidNulAndBytes) {
  EXPECT_EQ(text_width_key(123, "ab"), std::string("123\0ab", 6));
  EXPECT_EQ(text_width_key(0, ""), std::string("0\0", 2));
  EXPECT_EQ(text_width_key(4194305, "x"), std::string("4194305\0x", 9));
  // Without a separator these two would collide.
  EXPECT_NE(text_width_key(1, "2a"), text_width_key(12, "a"));
}

// A font no server has: five pixels per byte, every measurement counted.
int measurements = 0;
int five_per_byte(const FontHandle&, std::string_view text) {
  ++measurements;
  return 5 * static_cast<int>(text.size());
}
// The address of a static stays valid after the return and makes the font non-null. The id is what
// separates fonts in the cache keys.
FontHandle counting_font(unsigned long id) {
  static int server_font;
  return FontHandle{&server_font, id, 10, 3, five_per_byte};
}

TEST(TextWidthCache, MeasuresEachFontAndTextOnceWhileCaching) {
  struct Case {
    std::optional<std::string> no_cache;
    int measurements;  // for the five calls below
    std::size_t entries;
  };
  // The five calls hold three different pairs of font id and text: 1 with "abc", 2 with "abc" and
  // 1 with "abcd". With caching off each call measures and nothing is stored.
  const Case cases[] = {{std::nullopt, 3, 3}, {"1", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no_cache.value_or("<unset>"));
    reset_toolkit_caches_for_tests();
    ScopedEnv env("SLATEKIT_NO_CACHE", c.no_cache);
    measurements = 0;
    const long requests = x_request_counts().text_width;
    const FontHandle a = counting_font(1), b = counting_font(2);
    EXPECT_EQ(text_width(a, "abc"), 15);
    EXPECT_EQ(text_width(a, "abc"), 15);
    EXPECT_EQ(text_width(b, "abc"), 15);  // another font id, another entry
    EXPECT_EQ(text_width(a, "abcd"), 20);
    EXPECT_EQ(text_width(a, "abcd"), 20);
    EXPECT_EQ(measurements, c.measurements);
    EXPECT_EQ(x_request_counts().text_width - requests, c.measurements);
    EXPECT_EQ(text_width_cache_size(), c.entries);
  }
  reset_toolkit_caches_for_tests();
}

// More than 8192 entries trigger the clearing, but only when something new is to be stored. The
// 8193rd text still goes in because it finds 8192; the next new one empties the cache and is then
// its only entry.
TEST(TextWidthCache, EmptiesWholesaleWhenFullAndSomethingNewComes) {
  reset_toolkit_caches_for_tests();
  ScopedEnv env("SLATEKIT_NO_CACHE", std::nullopt);
  const FontHandle font = counting_font(3);
  for (int i = 0; i < 8193; ++i) text_width(font, std::string("t").append(std::to_string(i)));
  EXPECT_EQ(text_width_cache_size(), 8193u);
  measurements = 0;
  text_width(font, "t8192");  // a hit: nothing measured, nothing cleared
  EXPECT_EQ(measurements, 0);
  EXPECT_EQ(text_width_cache_size(), 8193u);
  EXPECT_EQ(text_width(font, "new"), 15);
  EXPECT_EQ(text_width_cache_size(), 1u);
  EXPECT_EQ(toolkit_caches().text_widths.count(text_width_key(3, "new")), 1u);
  reset_toolkit_caches_for_tests();
}

TEST(TextWidthCache, KeepsNoTextLongerThanALineShows) {
  reset_toolkit_caches_for_tests();
  ScopedEnv env("SLATEKIT_NO_CACHE", std::nullopt);
  const FontHandle font = counting_font(4);
  struct Case {
    std::size_t bytes;
    bool kept;
  };
  const Case cases[] = {{kLongestCachedText, true},
                        {kLongestCachedText + 1, false},
                        {std::size_t{100} * 1024, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string text(c.bytes, 'p');
    measurements = 0;
    EXPECT_EQ(text_width(font, text), 5 * static_cast<int>(c.bytes));
    EXPECT_EQ(text_width(font, text), 5 * static_cast<int>(c.bytes));
    EXPECT_EQ(measurements, c.kept ? 1 : 2);  // a long text is measured each time
    EXPECT_EQ(toolkit_caches().text_widths.count(text_width_key(4, text)), c.kept ? 1u : 0u);
  }
  // Whatever was measured, no key holds more than the longest kept text.
  for (const auto& [key, width] : toolkit_caches().text_widths) {
    // The key adds the single digit of font id 4 and the NUL to the text, hence 2.
    EXPECT_LE(key.size(), kLongestCachedText + 2) << width;
  }
  reset_toolkit_caches_for_tests();
}

// When the text is too wide, the ellipsis takes 24 pixels and whole bytes fill the rest: at 47 the
// remaining 23 hold two, giving "ab...". Below 24 the ellipsis does not fit and a plain prefix is
// used, so 23 gives "ab" and 7 gives nothing.
TEST(ElideText, ShortensWithEllipsisOrBarePrefix) {
  Style no_font;  // 8 px per byte: "abcdef" is 48, "..." is 24
  struct Case {
    std::string text;
    int max_width;
    std::string expected;
  };
  const Case cases[] = {
      {"abcdef", 0, ""},           {"abcdef", -5, ""},         {"abcdef", 48, "abcdef"},
      {"abcdef", 100, "abcdef"},   {"abcdef", 47, "ab..."},    {"abcdef", 40, "ab..."},
      {"abcdef", 24, "..."},       {"abcdef", 31, "..."},      {"abcdef", 23, "ab"},
      {"abcdef", 7, ""},           {"abcdef", 8, "a"},         {"", 10, ""},
      {"abcdefgh", 56, "abcd..."}, {"abcdefgh", 55, "abc..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.max_width));
    EXPECT_EQ(elide_text(no_font, c.text, c.max_width), c.expected);
  }
}

// With rounding the pad is 0.9 times the font height, held between 16 and 40, then rounded and
// raised to at least 2. Without rounding it is 2 at both heights tried.
TEST(TextPad, DependsOnRoundingAndFontHeight) {
  RoundedLook look;
  EXPECT_EQ(text_pad_for(13, false, look), 2);
  EXPECT_EQ(text_pad_for(60, false, look), 2);
  EXPECT_EQ(text_pad_for(0, true, look), 14);  // base 16 * 0.9 = 14.4
  EXPECT_EQ(text_pad_for(16, true, look), 14);
  EXPECT_EQ(text_pad_for(25, true, look), 23);  // 22.5 rounds up
  EXPECT_EQ(text_pad_for(30, true, look), 27);
  EXPECT_EQ(text_pad_for(90, true, look), 36);  // capped at 40
  look.text_pad_scale = 0.01;
  EXPECT_EQ(text_pad_for(16, true, look), 2);  // never below 2
}

TEST(TextPad, FollowsTheRoundingSwitch) {
  // There is no fixture here to reset the shared look, so it is copied and put back at the end.
  RoundedLook saved = rounded_look();
  Style no_font;
  {
    ScopedEnv env("SLATEKIT_ROUNDED", std::nullopt);
    rounded_look().enabled = false;
    EXPECT_EQ(text_pad(no_font), 2);
    rounded_look().enabled = true;
    EXPECT_EQ(text_pad(no_font), 14);
  }
  {
    // enabled is still true at this point, so the 2 comes from the variable alone.
    ScopedEnv env("SLATEKIT_ROUNDED", "off");
    EXPECT_EQ(text_pad(no_font), 2);
  }
  rounded_look() = saved;
}

// x is left plus half the spare width, but at least left + pad: a 36-wide label in 40 has 2 on
// each side, so pad 14 wins and x is 24. The baseline is half of top + bottom + ascent - descent,
// rounded down: (5 + 25 + 11 - 2) / 2 = 19.5 gives 19.
TEST(BoxLabelPosition, CentresOrKeepsTheMargin) {
  struct Case {
    int left, top, right, bottom, text_w, pad, ascent, descent;
    int x, baseline;
  };
  const Case cases[] = {
      {0, 0, 100, 20, 40, 2, 11, 2, 30, 14},   // centred: (100 - 40) / 2
      {10, 5, 111, 25, 40, 2, 11, 2, 40, 19},  // odd room rounds down
      {10, 0, 50, 20, 36, 14, 11, 2, 24, 14},  // centring leaves less than pad
      {0, 0, 30, 20, 50, 2, 11, 2, 2, 14},     // wider than the box
      {0, 0, 100, 2, 10, 2, 2, 7, 45, -2},     // baseline floors: (2 - 5) / 2 -> -2
      {0, 10, 100, 11, 10, 2, 0, 0, 45, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.right) + " w " +
                 std::to_string(c.text_w));
    LabelPosition position =
        box_label_position(c.left, c.top, c.right, c.bottom, c.text_w, c.pad, c.ascent, c.descent);
    EXPECT_EQ(position.x, c.x);
    EXPECT_EQ(position.baseline, c.baseline);
  }
}

TEST(FontFailureLine, NamesRequestThenFallbacks) {
  EXPECT_EQ(font_failure_line("-misc-fixed-medium-r-normal--13-*", default_font_fallbacks()),
            "Failed to load any font (tried: -misc-fixed-medium-r-normal--13-*, fixed, "
            "helvetica)\n");
  // An empty request is left out of the list, with no stray comma in its place.
  EXPECT_EQ(font_failure_line("", default_font_fallbacks()),
            "Failed to load any font (tried: fixed, helvetica)\n");
  const std::array<std::string, 1> one{"a"};
  EXPECT_EQ(font_failure_line("r", one), "Failed to load any font (tried: r, a)\n");
}

}  // namespace

namespace {

// The pen box starts at baseline minus ascent, 50 - 11 = 39, and is 11 + 3 = 14 high. The four
// extra numbers extend it left, right, up and down: x is 100 - 2, width 70 + 2 + 5, y 39 - 1 and
// height 14 + 1 + 4.
TEST(TextInk, ThePenBoxGrownByTheFontsReach) {
  FontHandle font = fake_font<7>(11, 3);
  EXPECT_EQ(text_ink(font, 100, 50, 70), (Rect{100, 39, 70, 14})) << "ink inside the cells";
  font = fake_font<7>(11, 3, 2, 5, 1, 4);
  EXPECT_EQ(text_ink(font, 100, 50, 70), (Rect{98, 38, 77, 19}));
}

}  // namespace

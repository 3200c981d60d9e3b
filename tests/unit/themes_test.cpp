/*
 * Checks the table of named themes: its printed list, exact lookup by name, selected palette
 * entries, and what applying a theme does to the rounded look. Lookup feeds the rest, since
 * apply_theme_style takes the pointer that find_theme returns, or null for no theme. The rounded
 * look is process-wide state, so the fixture resets it before and after each test.
 */
#include "cli/themes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/test_util.h"

namespace {

class ThemesTest : public ::testing::Test {
 protected:
  void SetUp() override { rounded_look() = RoundedLook{}; }
  void TearDown() override { SetUp(); }
};

TEST_F(ThemesTest, ListShowsTwelvePaddedLinesInTableOrder) {
  CapturedStream out;
  print_theme_list(out.get());
  std::string text = out.contents();
  EXPECT_EQ(text.rfind("Available themes (--theme <name> or SLATEKIT_THEME=<name>):\n", 0), 0u);
  // One heading line and twelve themes make 13; each newline found adds true as 1.
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 13u);
  // Names are padded to 21 columns, so github-dark is followed by 10 spaces and catppuccin-mocha
  // by 5.
  EXPECT_NE(text.find("\n  github-dark          GitHub Primer dark; most-installed VS Code color "
                      "theme family. (dark)\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("\n  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"),
      std::string::npos);
  EXPECT_TRUE(
      text.ends_with("  solarized-light      Ink-on-cream Solarized counterpart sharing the accent "
                     "set. (light)\n"));
}

TEST_F(ThemesTest, LookupIsExactAndCaseSensitive) {
  struct Case {
    const char* name;
    const char* found;
  } cases[] = {
      {"solarized-light", "solarized-light"},
      {"github-dark", "github-dark"},
      {"nord", "nord"},
      {"Nord", nullptr},
      {"SOLARIZED-LIGHT", nullptr},
      {"nord ", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const Theme* theme = find_theme(c.name);
    // Null is the normal answer for an unknown name, so only the other branch may read
    // theme->name.
    if (c.found == nullptr) {
      EXPECT_EQ(theme, nullptr) << c.name;
    } else {
      ASSERT_NE(theme, nullptr) << c.name;
      EXPECT_STREQ(theme->name, c.found);
    }
  }
}

TEST_F(ThemesTest, PalettesMatchTheirDocumentedColours) {
  const Theme* nord = find_theme("nord");
  ASSERT_NE(nord, nullptr);
  EXPECT_EQ(nord->palette[PaletteBackground], (Rgb{0x2e, 0x34, 0x40}));
  EXPECT_EQ(nord->palette[PaletteExtra], (Rgb{0x81, 0xa1, 0xc1}));
  const Theme* latte = find_theme("catppuccin-latte");
  ASSERT_NE(latte, nullptr);
  EXPECT_EQ(latte->palette[PaletteAccent], (Rgb{0x88, 0x39, 0xef}));
  // The second green/yellow/red equal the first in every theme.
  ASSERT_EQ(theme_table().size(), 12u);
  for (const Theme& theme : theme_table()) {
    EXPECT_EQ(theme.palette[PaletteGreen2], theme.palette[PaletteGreen]) << theme.name;
    EXPECT_EQ(theme.palette[PaletteYellow2], theme.palette[PaletteYellow]) << theme.name;
    EXPECT_EQ(theme.palette[PaletteRed2], theme.palette[PaletteRed]) << theme.name;
  }
}

TEST_F(ThemesTest, ApplyingAThemeSwitchesTheRoundedLookOn) {
  struct Case {
    const char* theme;
    std::optional<std::string> rounded_env;
    bool enabled;
    double opacity;
  } cases[] = {
      {"github-dark", std::nullopt, true, 0.45},
      {"github-light", std::nullopt, true, 0.18},
      {"catppuccin-latte", std::string(""), true, 0.18},
      {"solarized-light", std::string("yes"), true, 0.18},
      {"nord", std::string("off"), false, 0.45},
      {"nord", std::string("0"), false, 0.45},
  };
  for (const Case& c : cases) {
    // Without this the backdrop of the previous row would survive into the nord rows, where
    // rounding is off and the default 13, 17, 23 is expected.
    SetUp();
    ScopedEnv env("SLATEKIT_ROUNDED", c.rounded_env);
    const Theme* theme = find_theme(c.theme);
    apply_theme_style(theme);
    EXPECT_EQ(rounded_look().enabled, c.enabled) << c.theme;
    EXPECT_EQ(rounding_active(), c.enabled) << c.theme;
    // The shadow opacity depends on the theme and not on the variable: nord gets 0.45 even with
    // rounding off.
    EXPECT_DOUBLE_EQ(rounded_look().shadow_opacity, c.opacity) << c.theme;
    Rgb expected_backdrop = c.enabled ? theme->palette[PaletteBackground] : Rgb{13, 17, 23};
    EXPECT_EQ(rounded_look().backdrop, expected_backdrop) << c.theme;
    EXPECT_EQ(rounded_look().base_radius, 16);
  }
}

TEST_F(ThemesTest, NoThemeLeavesRoundingOffAndTheSwitchIsReadAtEveryCall) {
  apply_theme_style(nullptr);
  EXPECT_FALSE(rounding_active());
  apply_theme_style(find_theme("dracula"));
  EXPECT_TRUE(rounding_active());
  {
    // The theme stays applied, so the answer changes only because rounding_active looks at the
    // variable again. The comparison is exact: "OFF" in the next block does not switch rounding
    // off.
    ScopedEnv env("SLATEKIT_ROUNDED", "off");
    EXPECT_FALSE(rounding_active());
  }
  {
    ScopedEnv env("SLATEKIT_ROUNDED", "OFF");
    EXPECT_TRUE(rounding_active());
  }
}

}  // namespace

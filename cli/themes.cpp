/*
 * Holds the constant table of colour themes and the one record of rounded-drawing settings that a
 * chosen theme switches on. A theme name is looked up in the table, and the resulting pointer goes
 * to apply_theme_style, which copies what it needs from that theme into the shared look. Drawing
 * code can then ask rounding_active whether rounded boxes apply. The environment variable
 * SLATEKIT_ROUNDED can veto the look both when a theme is applied and at each later query.
 */
#include "cli/themes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Splits a 0xRRGGBB literal into bytes. Each cast keeps only the low eight bits, so no masks are
// needed: 0x2f81f7 shifted right by 8 is 0x2f81, which the cast cuts to 0x81. Being constexpr, it
// lets the whole table be built at compile time.
constexpr PaletteColour C(unsigned hex) {
  return PaletteColour{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                       static_cast<std::uint8_t>(hex)};
}

// Table order is list order and lookup order.
constexpr Theme kThemes[] = {
    {"github-dark",
     "GitHub Dark",
     "GitHub Primer dark; most-installed VS Code color theme family.",
     true,
     {{C(0x0d1117), C(0xe6edf3), C(0x161b22), C(0x2f81f7), C(0x1f6feb), C(0x30363d), C(0x8b949e),
       C(0x3fb950), C(0xd29922), C(0xf85149), C(0x2f81f7), C(0x3fb950), C(0xd29922), C(0xf85149),
       C(0xbc8cff), C(0x39c5cf), C(0xdb6d28), C(0xf778ba)}}},
    {"one-dark",
     "One Dark",
     "Atom One Dark blue-grey dark theme.",
     true,
     {{C(0x282c34), C(0xabb2bf), C(0x21252b), C(0x61afef), C(0x3e4451), C(0x4b5263), C(0x828997),
       C(0x98c379), C(0xe5c07b), C(0xe06c75), C(0x61afef), C(0x98c379), C(0xe5c07b), C(0xe06c75),
       C(0xc678dd), C(0x56b6c2), C(0xd19a66), C(0xabb2bf)}}},
    {"dracula",
     "Dracula",
     "Dark purple-grey with candy-bright pink, purple, green and cyan.",
     true,
     {{C(0x282a36), C(0xf8f8f2), C(0x343746), C(0xbd93f9), C(0x44475a), C(0x44475a), C(0x6272a4),
       C(0x50fa7b), C(0xf1fa8c), C(0xff5555), C(0xbd93f9), C(0x50fa7b), C(0xf1fa8c), C(0xff5555),
       C(0xff79c6), C(0x8be9fd), C(0xffb86c), C(0xf8f8f2)}}},
    {"monokai",
     "Monokai",
     "Sublime-era olive-black with hot pink, lime and orange.",
     true,
     {{C(0x272822), C(0xf8f8f2), C(0x3e3d31), C(0x66d9ef), C(0x49483e), C(0x75715e), C(0xa59f85),
       C(0xa6e22e), C(0xe6db74), C(0xf92672), C(0x66d9ef), C(0xa6e22e), C(0xe6db74), C(0xf92672),
       C(0xae81ff), C(0xa1efe4), C(0xfd971f), C(0xf8f8f2)}}},
    {"tokyo-night",
     "Tokyo Night",
     "Deep blue-black city-night palette with neon blue and violet.",
     true,
     {{C(0x1a1b26), C(0xc0caf5), C(0x24283b), C(0x7aa2f7), C(0x292e42), C(0x3b4261), C(0x9aa5ce),
       C(0x9ece6a), C(0xe0af68), C(0xf7768e), C(0x7aa2f7), C(0x9ece6a), C(0xe0af68), C(0xf7768e),
       C(0xbb9af7), C(0x7dcfff), C(0xff9e64), C(0x73daca)}}},
    {"catppuccin-mocha",
     "Catppuccin Mocha",
     "Soothing pastel dark flavour of Catppuccin.",
     true,
     {{C(0x1e1e2e), C(0xcdd6f4), C(0x313244), C(0xcba6f7), C(0x45475a), C(0x585b70), C(0xa6adc8),
       C(0xa6e3a1), C(0xf9e2af), C(0xf38ba8), C(0x89b4fa), C(0xa6e3a1), C(0xf9e2af), C(0xf38ba8),
       C(0xcba6f7), C(0x94e2d5), C(0xfab387), C(0xf5c2e7)}}},
    {"nord",
     "Nord",
     "Arctic north-bluish polar-night and frost palette.",
     true,
     {{C(0x2e3440), C(0xeceff4), C(0x3b4252), C(0x88c0d0), C(0x434c5e), C(0x4c566a), C(0xd8dee9),
       C(0xa3be8c), C(0xebcb8b), C(0xbf616a), C(0x88c0d0), C(0xa3be8c), C(0xebcb8b), C(0xbf616a),
       C(0xb48ead), C(0x8fbcbb), C(0xd08770), C(0x81a1c1)}}},
    {"solarized-dark",
     "Solarized Dark",
     "CIELAB-designed low-contrast teal-on-navy classic.",
     true,
     {{C(0x002b36), C(0x93a1a1), C(0x073642), C(0x268bd2), C(0x073642), C(0x586e75), C(0x839496),
       C(0x859900), C(0xb58900), C(0xdc322f), C(0x268bd2), C(0x859900), C(0xb58900), C(0xdc322f),
       C(0x6c71c4), C(0x2aa198), C(0xcb4b16), C(0xd33682)}}},
    {"gruvbox-dark",
     "Gruvbox Dark",
     "Warm retro-groove browns, cream, mustard and orange.",
     true,
     {{C(0x282828), C(0xebdbb2), C(0x3c3836), C(0x83a598), C(0x504945), C(0x665c54), C(0xbdae93),
       C(0xb8bb26), C(0xfabd2f), C(0xfb4934), C(0x83a598), C(0xb8bb26), C(0xfabd2f), C(0xfb4934),
       C(0xd3869b), C(0x8ec07c), C(0xfe8019), C(0xebdbb2)}}},
    {"github-light",
     "GitHub Light",
     "GitHub Primer light; familiar white and blue-grey.",
     false,
     {{C(0xffffff), C(0x1f2328), C(0xf6f8fa), C(0x0969da), C(0xddf4ff), C(0xd0d7de), C(0x59636e),
       C(0x1a7f37), C(0x9a6700), C(0xcf222e), C(0x0969da), C(0x1a7f37), C(0x9a6700), C(0xcf222e),
       C(0x8250df), C(0x1b7c83), C(0xbc4c00), C(0xbf3989)}}},
    {"catppuccin-latte",
     "Catppuccin Latte",
     "Pastel light flavour of Catppuccin.",
     false,
     {{C(0xeff1f5), C(0x4c4f69), C(0xe6e9ef), C(0x8839ef), C(0xccd0da), C(0xbcc0cc), C(0x5c5f77),
       C(0x2f8a20), C(0xdf8e1d), C(0xd20f39), C(0x1e66f5), C(0x2f8a20), C(0xdf8e1d), C(0xd20f39),
       C(0x8839ef), C(0x179299), C(0xfe640b), C(0xea76cb)}}},
    {"solarized-light",
     "Solarized Light",
     "Ink-on-cream Solarized counterpart sharing the accent set.",
     false,
     {{C(0xfdf6e3), C(0x586e75), C(0xeee8d5), C(0x268bd2), C(0xeee8d5), C(0x93a1a1), C(0x657b83),
       C(0x6b7f00), C(0xb58900), C(0xdc322f), C(0x268bd2), C(0x6b7f00), C(0xb58900), C(0xdc322f),
       C(0x6c71c4), C(0x2aa198), C(0xcb4b16), C(0xd33682)}}},
};

// The match is exact and case-sensitive, so "OFF" or "false" leaves rounding permitted, as does an
// unset variable. The null test must come first because strcmp may not be given a null pointer.
bool rounding_switched_off() {
  const char* value = std::getenv("SLATEKIT_ROUNDED");
  return value != nullptr && (std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0);
}

}  // namespace

// The span views static storage, so it and pointers to its entries stay valid for the whole run.
std::span<const Theme> theme_table() { return kThemes; }

// Compares against the short key only, not the display title: "nord" matches while "Nord" does
// not. The result points into the constant table, so callers keep the pointer and must not free
// it.
const Theme* find_theme(std::string_view name) {
  for (const Theme& theme : kThemes) {
    if (name == theme.name) return &theme;
  }
  return nullptr;
}

// Does not flush; the option parser does that after calling it, for the output and the error
// stream alike.
void print_theme_list(std::FILE* stream) {
  std::fputs("Available themes (--theme <name> or SLATEKIT_THEME=<name>):\n", stream);
  for (const Theme& theme : kThemes) {
    // The 20-column field lines the descriptions up; the longest names now, such as
    // "catppuccin-mocha", take 16, and a name over 20 would push its own description right.
    std::fprintf(stream, "  %-20s %s (%s)\n", theme.name, theme.description,
                 theme.dark ? "dark" : "light");
  }
}

// Built with the defaults on the first call, so rounding starts disabled until a theme is applied.
// Callers get a reference to the same record, not a copy.
RoundedLook& rounded_look() {
  static RoundedLook look;
  return look;
}

void apply_theme_style(const Theme* theme) {
  // An early return leaves the record as it was; it does not switch off a look that an earlier
  // call enabled.
  if (theme == nullptr || rounding_switched_off()) return;
  RoundedLook& look = rounded_look();
  look.enabled = true;
  // Light themes get a fainter shadow, 0.18 against 0.45. Fields not assigned here, such as the
  // radii and blur, keep their current values.
  look.shadow_opacity = theme->dark ? 0.45 : 0.18;
  // For "nord" the background 0x2e3440 gives a backdrop of 46, 52, 64.
  look.backdrop = theme->palette[PaletteBackground];
}

// Both conditions are needed: the flag remembers that a theme was applied, while the variable can
// still turn rounding off afterwards without touching the record.
bool rounding_active() { return rounded_look().enabled && !rounding_switched_off(); }

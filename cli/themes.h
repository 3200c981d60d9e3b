// The built-in colour themes (theme_table) and the rounded look a theme switches on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "graphics/rgb.h"

// Palette entries by index. heatlog colours with entries 0..6 only; the rest
// are carried for the other utilities of the family.
enum PaletteEntry : int {
  PaletteBackground = 0,
  PaletteText = 1,
  PaletteSurface = 2,
  PaletteAccent = 3,
  PaletteSelection = 4,
  PaletteBorder = 5,
  PaletteMuted = 6,
  PaletteGreen = 7,
  PaletteYellow = 8,
  PaletteRed = 9,
  PaletteBlue = 10,
  PaletteGreen2 = 11,
  PaletteYellow2 = 12,
  PaletteRed2 = 13,
  PalettePurple = 14,
  PaletteCyan = 15,
  PaletteOrange = 16,
  PaletteExtra = 17,
  PaletteSize = 18,
};

struct PaletteColour {
  std::uint8_t r, g, b;
};

struct Palette {
  PaletteColour colours[PaletteSize];
  Rgb operator[](PaletteEntry entry) const {
    const PaletteColour& c = colours[entry];
    return Rgb{c.r, c.g, c.b};
  }
};

// One entry of the constant theme table; entries are only ever pointed to.
struct Theme {
  const char* name;
  const char* title;
  const char* description;
  bool dark;
  Palette palette;
};

// The whole table, in list and lookup order.
std::span<const Theme> theme_table();

// First entry whose name equals `name` byte for byte; nullptr if none.
const Theme* find_theme(std::string_view name);

// "Available themes ..." followed by one line per theme.
void print_theme_list(std::FILE* stream);

// Parameters of rounded, anti-aliased drawing and the text margins that go
// with it. One process-wide record; only apply_theme_style writes it.
struct RoundedLook {
  bool enabled = false;
  double large_radius_scale = 1.1;
  double small_radius_scale = 0.5;
  double text_pad_scale = 0.9;
  int base_radius = 16;
  int border_ramp = 1;
  int shadow_offset = 6;
  int shadow_blur = 16;
  double shadow_opacity = 0.45;
  double lighten_amount = 0.07;
  double darken_amount = 0.05;
  Rgb backdrop{13, 17, 23};
  friend bool operator==(const RoundedLook&, const RoundedLook&) = default;
};

RoundedLook& rounded_look();

// Switches the rounded look on for `theme` unless SLATEKIT_ROUNDED is "0" or
// "off"; nothing happens for a null theme.
void apply_theme_style(const Theme* theme);

// True while the rounded look is on and SLATEKIT_ROUNDED (read at every call)
// is neither "0" nor "off". The look itself needs a TrueColor screen (of any
// depth); on a colormapped or DirectColor screen the box painters draw flat
// boxes even while this is true (rounded_box_render.h).
bool rounding_active();

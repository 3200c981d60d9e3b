// A font for unit tests without a server: `Advance` pixels per byte, the
// given ascent and descent, and optionally ink reaching past the text's box.
// Each handle gets an id of its own, so the text-width cache never mixes two
// fakes up.
#pragma once

#include <string_view>

#include "toolkit/font.h"

template <int Advance>
int measure_fixed_advance(const FontHandle&, std::string_view text) {
  return Advance * static_cast<int>(text.size());
}

template <int Advance>
FontHandle fake_font(int ascent, int descent, int ink_left = 0, int ink_right = 0,
                     int ink_above = 0, int ink_below = 0) {
  static int server_font;  // only its address is used: the handle counts as loaded
  static unsigned long next_id = 0xFA4E0000 + 0x1000 * Advance;
  FontHandle font;
  font.server_font = &server_font;
  font.id = next_id++;
  font.ascent = ascent;
  font.descent = descent;
  font.measure = measure_fixed_advance<Advance>;
  font.ink_left = ink_left;
  font.ink_right = ink_right;
  font.ink_above = ink_above;
  font.ink_below = ink_below;
  return font;
}

/*
 * Moves each channel a fraction of the way to 255 or to 0.
 */
#include "toolkit/shading.h"

#include <cmath>

// lighten(100, 0.2) gives 100 + 31 = 131; amounts within 0..1 keep channels in range.
int lighten(int c, double amount) { return static_cast<int>(std::lround(c + (255 - c) * amount)); }

int darken(int c, double amount) { return static_cast<int>(std::lround(c - c * amount)); }

Rgb lighten(Rgb c, double amount) {
  return Rgb{lighten(c.r, amount), lighten(c.g, amount), lighten(c.b, amount)};
}

Rgb darken(Rgb c, double amount) {
  return Rgb{darken(c.r, amount), darken(c.g, amount), darken(c.b, amount)};
}

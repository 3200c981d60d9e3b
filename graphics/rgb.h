// A colour as three 0..255 channels: the form in which styles, widgets and
// the rounded renderer pass colours around.
#pragma once

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

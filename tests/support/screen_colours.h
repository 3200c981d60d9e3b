// What a window shows, read by the tests on their own: XGetImage, and every
// pixel turned into a colour through the window's visual (TrueColor: its
// masks, test_visual.h) or its colormap (every other class, XQueryColors),
// without rounding, so that a picture can be measured against it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

struct ExactColour {
  double r = 0;
  double g = 0;
  double b = 0;
};

// The window's area, rows from the top; empty when it cannot be read.
std::vector<ExactColour> exact_colours(Display* display, Window window, int x, int y, int width,
                                       int height);

// The largest distance of a channel of `rgb` (three bytes a pixel, as the
// PNG reader gives them) from the exact colours: at most 0.5 when every
// channel is the nearest 8-bit value.
double largest_channel_difference(const std::vector<std::uint8_t>& rgb,
                                  const std::vector<ExactColour>& exact);

/*
 * Reads a window's pixels back from the X server and measures a picture against them in unrounded
 * channel values from 0 to 255. The visual's class picks the route for a pixel: TrueColor pixels
 * are split by the visual's masks without asking the server, others are looked up in the window's
 * colormap.
 */
#include "tests/support/screen_colours.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/support/test_visual.h"

std::vector<ExactColour> exact_colours(Display* display, Window window, int x, int y, int width,
                                       int height) {
  std::vector<ExactColour> colours;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return colours;
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return colours;
  const Visual* v = attributes.visual;
  const TestVisual masks(v->red_mask, v->green_mask, v->blue_mask);
  // One XQueryColors round trip per distinct pixel value instead of one per pixel.
  std::map<unsigned long, ExactColour> looked_up;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      if (v->c_class == TrueColor) {
        colours.push_back({masks.exact(pixel, 0), masks.exact(pixel, 1), masks.exact(pixel, 2)});
        continue;
      }
      auto found = looked_up.find(pixel);
      if (found == looked_up.end()) {
        XColor c{};
        c.pixel = pixel;
        XQueryColors(display, attributes.colormap, &c, 1);
        // XColor channels run to 65535, so 32768 becomes about 127.502 here rather than a rounded
        // 128.
        found = looked_up
                    .emplace(pixel, ExactColour{c.red * 255.0 / 65535, c.green * 255.0 / 65535,
                                                c.blue * 255.0 / 65535})
                    .first;
      }
      colours.push_back(found->second);
    }
  }
  XDestroyImage(image);
  return colours;
}

double largest_channel_difference(const std::vector<std::uint8_t>& rgb,
                                  const std::vector<ExactColour>& exact) {
  // A picture of another size counts as the largest possible distance, so it can't pass for a
  // match.
  if (rgb.size() != 3 * exact.size()) return 255;
  double worst = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    worst =
        std::max({worst, std::fabs(rgb[3 * i] - exact[i].r), std::fabs(rgb[3 * i + 1] - exact[i].g),
                  std::fabs(rgb[3 * i + 2] - exact[i].b)});
  }
  return worst;
}

/*
 * Resolves an RGB colour to a pixel value, going to the server only when caching is off or the
 * cache has no entry. The request counter therefore counts calls to XAllocColor, not calls to
 * alloc_pixel.
 */
#include "toolkit/pixels.h"

#include <tuple>

#include "toolkit/toolkit_caches.h"

XColor colour_request(int r, int g, int b) {
  XColor colour{};
  colour.red = static_cast<unsigned short>(r << 8);
  colour.green = static_cast<unsigned short>(g << 8);
  colour.blue = static_cast<unsigned short>(b << 8);
  colour.flags = DoRed | DoGreen | DoBlue;
  return colour;
}

unsigned long alloc_pixel(Display* display, int screen, int r, int g, int b) {
  bool cached = caching_enabled();
  auto key = std::make_tuple(display, screen, pack_rgb(r, g, b));
  ToolkitCaches& caches = toolkit_caches();
  if (cached) {
    auto found = caches.colours.find(key);
    if (found != caches.colours.end()) return found->second;
  }
  XColor colour = colour_request(r, g, b);
  ++caches.requests.alloc_color;
  // XAllocColor returns 0 on failure; otherwise it fills in colour.pixel, which belongs to this
  // colormap.
  if (XAllocColor(display, DefaultColormap(display, screen), &colour) == 0) {
    // Not remembered: the next request for this colour asks the server again.
    return BlackPixel(display, screen);
  }
  if (cached) caches.colours[key] = colour.pixel;
  return colour.pixel;
}

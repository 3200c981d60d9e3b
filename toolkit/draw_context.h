// What every widget paints with: the drawing context, named styles, and the
// turning of RGB colours into X pixels through a cache.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/rgb.h"

// One named widget style. The pixel and the RGB of each role sit side by side:
// the plain X11 fallbacks draw with the pixel, the anti-aliased renderer
// blends in RGB.
struct Style {
  unsigned long face_pixel = 0;
  unsigned long pressed_pixel = 0;
  unsigned long border_pixel = 0;
  unsigned long text_pixel = 0;
  Rgb face_rgb;
  Rgb pressed_rgb;
  Rgb border_rgb;
  Rgb text_rgb;
  bool valid = false;
  int corner_radius = 0;
  int border_width = 1;
  XFontStruct* font = nullptr;
  std::string name;
};

struct DrawContext {
  std::vector<Style> styles;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int current_style = 0;
};

// Appends a style (nothing when none of font_name, "fixed", "helvetica"
// loads; the failure line then goes to `out`).
void register_style(DrawContext& context, const std::string& name, Rgb face, Rgb pressed,
                    Rgb border, Rgb text, int corner_radius, int border_width,
                    const std::string& font_name, std::FILE* out = stdout);

// A copy of the style to paint with: the first named `name`, else the
// current one (repairing an out-of-range current_style to 0), else a blank
// style when the context has none.
Style find_style(DrawContext& context, const std::string& name);

// The X pixel for an RGB colour on the screen's default colormap (black when
// the server cannot allocate it). Cached per (display, screen, colour).
unsigned long alloc_pixel(Display* display, int screen, int r, int g, int b);
inline unsigned long alloc_pixel(Display* display, int screen, Rgb colour) {
  return alloc_pixel(display, screen, colour.r, colour.g, colour.b);
}

// Shade one 0..255 channel towards white or black.
int lighten(int c, double amount);
int darken(int c, double amount);
Rgb lighten(Rgb c, double amount);
Rgb darken(Rgb c, double amount);

// The switch shared by the colour, font and text-width caches: read from
// SLATEKIT_NO_CACHE ("1" or "on" turns caching off) on first use.
bool caching_enabled();

// Counts of the server requests the caches exist to avoid. Tests read them
// to see whether a request reached the server.
struct XRequestCounts {
  long alloc_color = 0;
  long load_query_font = 0;
  long text_width = 0;
};
XRequestCounts& x_request_counts();

// What every widget paints with: the drawing context, named styles, and the
// turning of RGB colours into X pixels through a cache.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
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

// The same with the names tried after font_name given explicitly (the form
// above passes "fixed" and "helvetica"); lets the no-font path be exercised
// on a server that has every ordinary font.
void register_style(DrawContext& context, const std::string& name, Rgb face, Rgb pressed,
                    Rgb border, Rgb text, int corner_radius, int border_width,
                    const std::string& font_name, std::span<const std::string> fallbacks,
                    std::FILE* out);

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

// The XAllocColor request for an RGB colour: 16-bit channels formed by a
// shift (255 -> 0xFF00), all three channels flagged.
XColor colour_request(int r, int g, int b);

// The colour cache key's RGB part: (r & 255) << 16 | (g & 255) << 8 | (b & 255).
unsigned long pack_rgb(int r, int g, int b);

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

// The process-wide caches of the toolkit and the switch they share, in one
// record created on first use and kept until the process ends; the X
// resources it names (pixels, fonts) are never returned to the server.
//  - colours: (display, screen, packed RGB) -> pixel; no bound.
//  - fonts: (display, name) -> loaded font; successful loads only; no bound.
//  - text_widths: decimal fid + NUL + text bytes -> width; emptied wholesale
//    when an insertion is due while it holds more than 8192 entries.
struct ToolkitCaches {
  enum class Switch { Unknown, On, Off };
  Switch caching = Switch::Unknown;  // read from SLATEKIT_NO_CACHE on first use
  std::map<std::tuple<Display*, int, unsigned long>, unsigned long> colours;
  std::map<std::pair<Display*, std::string>, XFontStruct*> fonts;
  std::unordered_map<std::string, int> text_widths;
  std::string width_key_buffer;  // reused for lookups so a hit allocates nothing
  XRequestCounts requests;
};
ToolkitCaches& toolkit_caches();

// Puts the switch back to unknown (so SLATEKIT_NO_CACHE is read again) and
// empties the three caches. The request counts are left alone.
void reset_toolkit_caches_for_tests();

#include "toolkit/draw_context.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/text.h"

ToolkitCaches& toolkit_caches() {
  // Never destroyed: the fonts stay reachable through the cache until the
  // process ends (they are never unloaded), so a leak checker running after
  // static destructors does not report them; the system reclaims the memory.
  static ToolkitCaches* caches = new ToolkitCaches;
  return *caches;
}

void reset_toolkit_caches_for_tests() {
  ToolkitCaches& caches = toolkit_caches();
  caches.caching = ToolkitCaches::Switch::Unknown;
  caches.colours.clear();
  caches.fonts.clear();
  caches.text_widths.clear();
}

XRequestCounts& x_request_counts() { return toolkit_caches().requests; }

bool caching_enabled() {
  ToolkitCaches& caches = toolkit_caches();
  if (caches.caching == ToolkitCaches::Switch::Unknown) {
    const char* value = std::getenv("SLATEKIT_NO_CACHE");
    bool off = value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
    caches.caching = off ? ToolkitCaches::Switch::Off : ToolkitCaches::Switch::On;
  }
  return caches.caching == ToolkitCaches::Switch::On;
}

void register_style(DrawContext& context, const std::string& name, Rgb face, Rgb pressed,
                    Rgb border, Rgb text, int corner_radius, int border_width,
                    const std::string& font_name, std::FILE* out) {
  register_style(context, name, face, pressed, border, text, corner_radius, border_width,
                 font_name, default_font_fallbacks(), out);
}

void register_style(DrawContext& context, const std::string& name, Rgb face, Rgb pressed,
                    Rgb border, Rgb text, int corner_radius, int border_width,
                    const std::string& font_name, std::span<const std::string> fallbacks,
                    std::FILE* out) {
  Style style;
  style.face_pixel = alloc_pixel(context.display, context.screen, face);
  style.pressed_pixel = alloc_pixel(context.display, context.screen, pressed);
  style.border_pixel = alloc_pixel(context.display, context.screen, border);
  style.text_pixel = alloc_pixel(context.display, context.screen, text);
  style.face_rgb = face;
  style.pressed_rgb = pressed;
  style.border_rgb = border;
  style.text_rgb = text;
  style.valid = true;
  style.corner_radius = corner_radius;
  style.border_width = border_width;
  style.name = name;
  // The pixels stay allocated even when no font loads: nothing is freed
  // before the connection closes.
  style.font = load_font_with_fallbacks(context.display, font_name, fallbacks, out);
  if (style.font == nullptr) return;
  context.styles.push_back(std::move(style));
}

Style find_style(DrawContext& context, const std::string& name) {
  if (!name.empty()) {
    for (const Style& style : context.styles) {
      if (style.name == name) return style;
    }
  }
  if (context.styles.empty()) return Style{};
  int count = static_cast<int>(context.styles.size());
  if (context.current_style < 0 || context.current_style >= count) {
    context.current_style = 0;
  }
  return context.styles[static_cast<std::size_t>(context.current_style)];
}

unsigned long pack_rgb(int r, int g, int b) {
  return (static_cast<unsigned long>(r & 255) << 16) | (static_cast<unsigned long>(g & 255) << 8) |
         static_cast<unsigned long>(b & 255);
}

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
  if (XAllocColor(display, DefaultColormap(display, screen), &colour) == 0) {
    // Not remembered: the next request for this colour asks the server again.
    return BlackPixel(display, screen);
  }
  if (cached) caches.colours[key] = colour.pixel;
  return colour.pixel;
}

int lighten(int c, double amount) {
  return static_cast<int>(std::lround(c + (255 - c) * amount));
}

int darken(int c, double amount) { return static_cast<int>(std::lround(c - c * amount)); }

Rgb lighten(Rgb c, double amount) {
  return Rgb{lighten(c.r, amount), lighten(c.g, amount), lighten(c.b, amount)};
}

Rgb darken(Rgb c, double amount) {
  return Rgb{darken(c.r, amount), darken(c.g, amount), darken(c.b, amount)};
}

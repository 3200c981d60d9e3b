// What every widget paints with: the drawing context (the server handles,
// the named styles, the selected theme) and the styles themselves. The one
// context of a window is passed to every widget it holds; nothing here
// talks to the server (styles.h registers a style on it).
#pragma once

#include <string>
#include <vector>

#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/font.h"

struct Theme;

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
  FontHandle font;
  std::string name;
  friend bool operator==(const Style&, const Style&) = default;
};

struct DrawContext {
  std::vector<Style> styles;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int current_style = 0;
  // The selected theme (null: the built-in light look). Widget constructors
  // take their colours from it, so it is set before the widgets are built.
  const Theme* theme = nullptr;
};

// A copy of the style to paint with: the first named `name`, else the
// current one (repairing an out-of-range current_style to 0), else a blank
// style when the context has none.
Style find_style(DrawContext& context, const std::string& name);

// The style with one role in another colour. A recoloured style counts as
// valid, so the rounded look paints it even when it started blank.
Style with_face_colour(Style style, Rgb colour, unsigned long pixel);
Style with_border_colour(Style style, Rgb colour, unsigned long pixel);
Style with_text_colour(Style style, Rgb colour, unsigned long pixel);

// The main window's placement and the colours of its default style, worked
// out from the options and the theme without a server.
#pragma once

#include "cli/options.h"
#include "cli/themes.h"
#include "graphics/rect.h"
#include "graphics/rgb.h"

// Where the window goes and how big it is.
using WindowGeometry = Rect;

// Full screen: (0, 0) with the screen size minus 2 each way; otherwise
// (20, 20) with the options' size, 960 x 680 for a zero width or height.
WindowGeometry main_window_geometry(const CommonOptions& options, int screen_width,
                                    int screen_height);

// Whether the window's size is the user's (--geometry gave it) or the
// program's: what WM_NORMAL_HINTS tells the window manager (USSize or
// PSize). The position is always the program's; no option sets it.
bool size_from_user(const CommonOptions& options);

// The colours of the "default" style: from the theme's palette when one is
// selected, else the built-in light look.
struct StyleColours {
  Rgb face;
  Rgb pressed;
  Rgb border;
  Rgb text;
};
StyleColours default_style_colours(const Theme* theme);

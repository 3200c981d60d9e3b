// Loading core fonts from the server, through the font cache of
// toolkit_caches.h, and the handles pure code measures them through.
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <span>
#include <string>

#include "toolkit/font.h"

// A core font by name, through the font cache; an empty handle for an empty
// name or a font the server does not have.
FontHandle load_font(Display* display, const std::string& name);

// `requested` (when not empty), then "fixed", then "helvetica". When none
// loads, prints "Failed to load any font (tried: ...)" to `out`; an empty
// handle.
FontHandle load_font_with_fallbacks(Display* display, const std::string& requested,
                                    std::FILE* out = stdout);

// The same with the names tried after `requested` given explicitly.
FontHandle load_font_with_fallbacks(Display* display, const std::string& requested,
                                    std::span<const std::string> fallbacks, std::FILE* out);

// The handle of a font Xlib loaded (empty for null), measuring with
// XTextWidth; and the font behind a handle.
FontHandle font_handle(XFontStruct* font);
XFontStruct* x_font_struct(const FontHandle& font);

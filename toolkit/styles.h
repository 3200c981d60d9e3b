// Styles on the server: registering one in a drawing context (its four
// pixels allocated, its font loaded) and the look every disabled widget
// paints with.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "graphics/rgb.h"
#include "toolkit/draw_context.h"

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

// How a disabled widget looks: `style` with its text in `text_colour`.
Style disabled_look(const DrawContext& context, const Style& style, Rgb text_colour);

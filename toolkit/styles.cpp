/*
 * Builds styles from colours and a font and appends them to context.styles. Colours become pixels
 * first, then the font is loaded, and a style joins the list only if that succeeded.
 */
#include "toolkit/styles.h"

#include <utility>

#include "toolkit/font_loader.h"
#include "toolkit/pixels.h"

void register_style(DrawContext& context, const std::string& name, Rgb face, Rgb pressed,
                    Rgb border, Rgb text, int corner_radius, int border_width,
                    const std::string& font_name, std::FILE* out) {
  // The extra fallbacks argument selects the overload below, so this call does not recurse.
  register_style(context, name, face, pressed, border, text, corner_radius, border_width, font_name,
                 default_font_fallbacks(), out);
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
  // Nothing is returned, so a caller can tell a missing font by context.styles not having grown.
  if (!style.font) return;
  // Names are not compared with earlier entries: registering one twice appends a second style.
  context.styles.push_back(std::move(style));
}

// Each call allocates the text pixel again; the style passed in is const.
Style disabled_look(const DrawContext& context, const Style& style, Rgb text_colour) {
  return with_text_colour(style, text_colour,
                          alloc_pixel(context.display, context.screen, text_colour));
}

/*
 * Picks a style from the drawing context and derives recoloured variants of it. Styles travel by
 * value, so recolouring one leaves the context's list untouched; the single write to the context
 * is the repair of current_style during a lookup.
 */
#include "toolkit/draw_context.h"

Style find_style(DrawContext& context, const std::string& name) {
  if (!name.empty()) {
    for (const Style& style : context.styles) {
      if (style.name == name) return style;
    }
  }
  if (context.styles.empty()) return Style{};
  int count = static_cast<int>(context.styles.size());
  // With three styles, an index of 3 or -1 becomes 0, and later lookups see the repaired value.
  if (context.current_style < 0 || context.current_style >= count) {
    context.current_style = 0;
  }
  return context.styles[static_cast<std::size_t>(context.current_style)];
}

Style with_face_colour(Style style, Rgb colour, unsigned long pixel) {
  // The pressed colours keep their old values.
  style.face_pixel = pixel;
  style.face_rgb = colour;
  style.valid = true;
  return style;
}

Style with_border_colour(Style style, Rgb colour, unsigned long pixel) {
  style.border_pixel = pixel;
  style.border_rgb = colour;
  style.valid = true;
  return style;
}

Style with_text_colour(Style style, Rgb colour, unsigned long pixel) {
  style.text_pixel = pixel;
  style.text_rgb = colour;
  style.valid = true;
  return style;
}

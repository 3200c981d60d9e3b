// TextEntry::paint, the Xlib part of the text entry: the body and its ring,
// then selection, text (or placeholder) and caret where paint_layout puts
// them.
#include <X11/Xlib.h>

#include "toolkit/box_painters.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_flush.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "toolkit/text.h"
#include "toolkit/text_pen.h"
#include "widgets/text_entry.h"

namespace {

// The glyphs of the text that reach into the text area, each where the
// layout puts it. Glyphs that follow each other where the server's own
// advance puts them (every one, unless a mask's width differs from the
// glyph's) go out as one string, not one request a glyph.
void put_glyphs(const TextEntry& entry, const TextEntry::PaintLayout& layout, const TextPen& pen,
                bool masked) {
  std::string run;
  int run_x = 0;
  int run_end = 0;
  const auto send_run = [&] {
    if (!run.empty()) pen.put(run_x, layout.baseline, run);
    run.clear();
  };
  pen.ink();
  const std::string& text = entry.look.text;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    if (!entry.glyph_shown(layout, i)) {
      send_run();
      continue;
    }
    const std::string_view glyph =
        masked ? std::string_view("*")
               : std::string_view(text).substr(static_cast<std::size_t>(i), 1);
    const int x = layout.origin + layout.prefix[static_cast<std::size_t>(i)] - entry.look.scroll_x;
    if (!run.empty() && x != run_end) send_run();
    if (run.empty()) run_x = x;
    run += glyph;
    run_end = x + text_width(pen.font, glyph);
  }
  send_run();
}

}  // namespace

void TextEntry::paint() {
  if (!frame().visible) return;
  const auto& [display, screen, drawable, gc, context] = frame().connection;
  const Rect& box = frame().box;
  const bool enabled = frame().enabled;
  const Style style = find_style(*context, frame().style_name);
  Display* cd = context->display;
  const int cs = context->screen;

  const Rgb& fill = enabled ? look.background : look.disabled_background;
  fill_styled_box(display, drawable, gc, with_face_colour(style, fill, alloc_pixel(cd, cs, fill)),
                  box.x, box.y, box.right(), box.bottom());
  if (look.focused) {
    Style ring =
        with_border_colour(style, look.focus_border, alloc_pixel(cd, cs, look.focus_border));
    ring.border_width = kFocusRingWidth;
    outline_styled_box(display, drawable, gc, ring, box.x, box.y, box.right(), box.bottom());
  } else {
    outline_styled_box(display, drawable, gc, style, box.x, box.y, box.right(), box.bottom());
  }

  const PaintLayout layout = paint_layout(style.font);
  if (layout.selection) {
    const Rect& band = *layout.selection;
    XSetForeground(display, gc, alloc_pixel(cd, cs, look.selection));
    XFillRectangle(display, drawable, gc, band.x, band.y, static_cast<unsigned>(band.width),
                   static_cast<unsigned>(band.height));
  }

  if (!look.text.empty()) {
    const TextPen pen =
        text_pen(display, drawable, gc,
                 enabled ? style : disabled_look(*context, style, look.disabled_text));
    put_glyphs(*this, layout, pen, look.password && !look.reveal);
  } else {
    const TextPen pen{display, drawable, gc, style.font,
                      alloc_pixel(cd, cs, look.placeholder_text)};
    pen.write(layout.origin, layout.baseline, look.placeholder);
  }

  if (look.focused && enabled && look.caret_shown) {
    XSetForeground(display, gc, alloc_pixel(cd, cs, look.caret_colour));
    XDrawLine(display, drawable, gc, layout.caret_x, box.y + 5, layout.caret_x, box.bottom() - 5);
  }
  flush_painted(display);
}

#include "toolkit/box_painters.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

#include "cli/themes.h"
#include "toolkit/paint_clip.h"
#include "toolkit/rounded_box.h"
#include "toolkit/rounded_box_render.h"
#include "toolkit/shading.h"
#include "toolkit/text.h"

namespace {

// What the painters tell later painters within one widget's paint: whether
// the last fill already drew its own border, and whether the last colour
// panel was drawn rounded. One record for the process, main thread only.
struct BoxPainterState {
  LastRoundedFill last_fill;
  bool panel_rounded = false;
};

BoxPainterState& state() {
  static BoxPainterState s;
  return s;
}

struct Shades {
  Rgb top;
  Rgb bottom;
  Rgb border;
};

Shades shades_of(Rgb face, Rgb border) {
  const RoundedLook& look = rounded_look();
  return Shades{lighten(face, look.lighten_amount), darken(face, look.darken_amount), border};
}

bool render_with_style(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                       int top, int right, int bottom, int radius, double strength) {
  const Shades s = shades_of(style.face_rgb, style.border_rgb);
  return render_rounded_box(display, drawable, gc, left, top, right, bottom, radius, s.top,
                            s.bottom, s.border, strength);
}

// The four corner arcs of a box with corners of radius r, filled or drawn.
template <typename ArcCall>
void corner_arcs(int left, int top, int right, int bottom, int r, ArcCall arc) {
  // Start angles are in 64ths of a degree, counter-clockwise from three o'clock: 5760 is 90
  // degrees, 11520 is 180 and 17280 is 270. Each arc sits in a square of side 2r, so with right 50
  // and r 6 the right-hand squares begin at x 38.
  const unsigned size = static_cast<unsigned>(2 * r);
  arc(left, top, size, 5760);
  arc(right - 2 * r, top, size, 0);
  arc(right - 2 * r, bottom - 2 * r, size, 17280);
  arc(left, bottom - 2 * r, size, 11520);
}

// Whether the clip in force leaves out every pixel the plain painters draw
// for the box from (left, top) to (right, bottom): its fill, and an outline
// whose lines lie on its edges (the right and bottom ones on the column and
// row past them) and spread half the border's width out. Such a box is sent
// to the server only for it to be thrown away.
bool plain_box_clipped_away(Drawable drawable, GC gc, const Style& style, int left, int top,
                            int right, int bottom) {
  if (right < left || bottom < top) return false;
  const Rect drawn = Rect::from_edges(left, top, right + 1, bottom + 1);
  return clips_away(paint_clip(), drawable, gc, inflated(drawn, std::max(style.border_width, 1)));
}

}  // namespace

LastRoundedFill& last_rounded_fill() { return state().last_fill; }

bool& panel_rounded() { return state().panel_rounded; }

void fill_styled_box(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                     int top, int right, int bottom) {
  const int w = right - left;
  const int h = bottom - top;
  LastRoundedFill& last = state().last_fill;
  last = LastRoundedFill{false, Rect::from_edges(left, top, right, bottom)};
  if (rounding_active() && style.valid &&
      render_with_style(display, drawable, gc, style, left, top, right, bottom,
                        corner_radius(w, h, font_height(style)), 0.5)) {
    last.active = true;
    return;
  }
  const int r = style.corner_radius;
  XSetForeground(display, gc, style.face_pixel);
  if (plain_box_clipped_away(drawable, gc, style, left, top, right, bottom)) return;
  if (r > 0 && 2 * r < std::min(w, h)) {
    XFillRectangle(display, drawable, gc, left + r, top, static_cast<unsigned>(w - 2 * r),
                   static_cast<unsigned>(h));
    XFillRectangle(display, drawable, gc, left, top + r, static_cast<unsigned>(w),
                   static_cast<unsigned>(h - 2 * r));
    corner_arcs(left, top, right, bottom, r, [&](int x, int y, unsigned size, int start) {
      XFillArc(display, drawable, gc, x, y, size, size, start, 5760);
    });
    return;
  }
  XFillRectangle(display, drawable, gc, left, top, static_cast<unsigned>(std::max(w, 0)),
                 static_cast<unsigned>(std::max(h, 0)));
}

void outline_styled_box(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                        int top, int right, int bottom) {
  LastRoundedFill& last = state().last_fill;
  if (last.active && last.box == Rect::from_edges(left, top, right, bottom)) {
    last.active = false;
    // The anti-aliased fill already has its one-pixel soft border.
    if (style.border_width < 2) return;
  }
  XSetForeground(display, gc, style.border_pixel);
  XGCValues values;
  values.line_width = style.border_width;
  XChangeGC(display, gc, GCLineWidth, &values);
  // The GC is left as drawing would leave it, for the painters after.
  if (plain_box_clipped_away(drawable, gc, style, left, top, right, bottom)) return;
  const int r = style.corner_radius;
  if (r <= 0) {
    XDrawRectangle(display, drawable, gc, left, top,
                   static_cast<unsigned>(std::max(right - left, 0)),
                   static_cast<unsigned>(std::max(bottom - top, 0)));
    return;
  }
  XDrawLine(display, drawable, gc, left + r, top, right - r, top);
  XDrawLine(display, drawable, gc, right, top + r, right, bottom - r);
  XDrawLine(display, drawable, gc, left, top + r, left, bottom - r);
  XDrawLine(display, drawable, gc, left + r, bottom, right - r, bottom);
  corner_arcs(left, top, right, bottom, r, [&](int x, int y, unsigned size, int start) {
    XDrawArc(display, drawable, gc, x, y, size, size, start, 5760);
  });
}

void draw_styled_panel(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                       int top, int right, int bottom) {
  if (rounding_active() && style.valid &&
      render_with_style(display, drawable, gc, style, left, top, right, bottom,
                        corner_radius(right - left, bottom - top, font_height(style)), 1.0)) {
    return;
  }
  // If the renderer has just refused, fill_styled_box asks it again at strength 0.5 before it
  // fills plainly.
  fill_styled_box(display, drawable, gc, style, left, top, right, bottom);
  outline_styled_box(display, drawable, gc, style, left, top, right, bottom);
}

void draw_button_face(Display* display, Drawable drawable, GC gc, const Style& style, int left,
                      int top, int right, int bottom) {
  if (rounding_active() && style.valid) {
    // Buttons always take the small-box factor, whatever their size.
    const RoundedLook& look = rounded_look();
    const int d = std::min(std::max(look.base_radius, font_height(style)), 40);
    long radius = std::lround(d * look.small_radius_scale);
    // The radius is capped at half the shorter side. With d 18 and a scale of 0.5 it is 9, and on
    // a button 60 by 16 it becomes 8; max is applied last so that inverted edges give 0 and not a
    // negative radius.
    radius = std::max(0L, std::min<long>(radius, std::min(right - left, bottom - top) / 2));
    if (render_with_style(display, drawable, gc, style, left, top, right, bottom,
                          static_cast<int>(radius), 1.0)) {
      return;
    }
  }
  fill_styled_box(display, drawable, gc, style, left, top, right, bottom);
  outline_styled_box(display, drawable, gc, style, left, top, right, bottom);
}

void fill_colour_panel(Display* display, Drawable drawable, GC gc, const Style& style, Rgb colour,
                       bool rounded, double strength, int left, int top, int right, int bottom,
                       bool substitute_white) {
  bool& drawn_rounded = state().panel_rounded;
  // Cleared first, so a refused or plain panel reports false.
  drawn_rounded = false;
  const int w = right - left;
  const int h = bottom - top;
  if (rounding_active() && rounded) {
    // Only exact white is replaced, and before shades_of runs, so that top and bottom derive from
    // the style's face.
    if (substitute_white && style.valid && colour == Rgb{255, 255, 255}) colour = style.face_rgb;
    const Shades s = shades_of(colour, style.valid ? style.border_rgb : darken(colour, 0.22));
    if (render_rounded_box(display, drawable, gc, left, top, right, bottom,
                           corner_radius(w, h, font_height(style)), s.top, s.bottom, s.border,
                           strength)) {
      drawn_rounded = true;
      return;
    }
  }
  XFillRectangle(display, drawable, gc, left, top, static_cast<unsigned>(std::max(w, 0)),
                 static_cast<unsigned>(std::max(h, 0)));
}

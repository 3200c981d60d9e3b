#include "toolkit/paint_clip.h"

#include <X11/Xlib.h>

namespace {

PaintClip& clip_record() {
  static PaintClip clip;
  return clip;
}

void set_gc_clip(Display* display, GC gc, const PaintClip& clip) {
  if (clip.drawable == 0) {
    XSetClipMask(display, gc, None);
    return;
  }
  std::vector<XRectangle> x_rects;
  for (const Rect& r : clip.rects) {
    if (r.empty()) continue;
    x_rects.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y),
                                 static_cast<unsigned short>(r.width),
                                 static_cast<unsigned short>(r.height)});
  }
  // No rectangle at all clips everything away, as it should.
  XSetClipRectangles(display, gc, 0, 0, x_rects.data(), static_cast<int>(x_rects.size()), Unsorted);
}

}  // namespace

const PaintClip& paint_clip() { return clip_record(); }

ScopedPaintClip::ScopedPaintClip(Display* display, GC gc, Drawable drawable,
                                 std::span<const Rect> rects)
    : display_(display), gc_(gc), outer_(clip_record()) {
  clip_record() = nested_clip(outer_, drawable, rects);
  clip_record().gc = gc;
  set_gc_clip(display_, gc_, clip_record());
}

ScopedPaintClip::~ScopedPaintClip() {
  clip_record() = outer_;
  set_gc_clip(display_, gc_, outer_);
}

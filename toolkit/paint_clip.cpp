#include "toolkit/paint_clip.h"

#include <X11/Xlib.h>

namespace {

PaintClip& clip_record() {
  static PaintClip clip;
  return clip;
}

}  // namespace

const PaintClip& paint_clip() { return clip_record(); }

std::vector<Rect> clipped_parts(const PaintClip& clip, Drawable drawable, const Rect& area) {
  if (clip.drawable == 0 || clip.drawable != drawable) return {area};
  return parts_within(clip.rects, area);
}

ScopedPaintClip::ScopedPaintClip(Display* display, GC gc, Drawable drawable,
                                 std::span<const Rect> rects)
    : display_(display), gc_(gc) {
  PaintClip& clip = clip_record();
  clip.drawable = drawable;
  clip.rects.assign(rects.begin(), rects.end());
  std::vector<XRectangle> x_rects;
  for (const Rect& r : rects) {
    if (r.empty()) continue;
    x_rects.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y),
                                 static_cast<unsigned short>(r.width),
                                 static_cast<unsigned short>(r.height)});
  }
  XSetClipRectangles(display_, gc_, 0, 0, x_rects.data(), static_cast<int>(x_rects.size()),
                     Unsorted);
}

ScopedPaintClip::~ScopedPaintClip() {
  XSetClipMask(display_, gc_, None);
  clip_record() = PaintClip{};
}

// The part of a drawable a repaint is limited to. While a clip is set the
// server limits every drawing request on the GC to its rectangles, and the
// box renderer, which reads pixels back and blends them on the client,
// limits its own work to them as well. One record for the process, main
// thread only. Clips nest: a clip set while another is in force on the same
// drawable is cut to it, and the outer one is back when the inner one ends.
#pragma once

#include <span>
#include <vector>

#include "graphics/rect.h"
#include "graphics/x_handles.h"

struct PaintClip {
  Drawable drawable = 0;  // 0: nothing is clipped
  GC gc = nullptr;        // the GC whose clip the rectangles are
  std::vector<Rect> rects;
};

const PaintClip& paint_clip();

// The rectangles of `clip` that hold part of `area` on `drawable`, cut to
// it; `area` alone when `drawable` is not the clipped one.
inline std::vector<Rect> clipped_parts(const PaintClip& clip, Drawable drawable, const Rect& area) {
  if (clip.drawable == 0 || clip.drawable != drawable) return {area};
  return parts_within(clip.rects, area);
}

// Whether the clip leaves out everything drawn with `gc` on `drawable` in
// the rows from `top` to `bottom` (exclusive) from column `left` on to the
// right: a clip is in force there and none of its rectangles meets that
// band. What it leaves out need not be sent at all.
inline bool clips_away_band(const PaintClip& clip, Drawable drawable, GC gc, int left, int top,
                            int bottom) {
  if (clip.drawable == 0 || clip.drawable != drawable || clip.gc != gc) return false;
  for (const Rect& r : clip.rects) {
    if (!r.empty() && r.y < bottom && r.bottom() > top && r.right() > left) return false;
  }
  return true;
}

// Whether the clip leaves out everything drawn with `gc` on `drawable`
// within `area`: a clip is in force there and none of its rectangles meets
// it. A painter whose every pixel lies in `area` need not send anything.
inline bool clips_away(const PaintClip& clip, Drawable drawable, GC gc, const Rect& area) {
  if (clip.drawable == 0 || clip.drawable != drawable || clip.gc != gc) return false;
  for (const Rect& r : clip.rects) {
    if (overlaps(r, area)) return false;
  }
  return true;
}

// The clip that `rects` on `drawable` give inside `outer`: the rectangles
// cut to the outer clip's when that one clips the same drawable, else
// `rects` alone. Disjoint rectangles stay disjoint.
inline PaintClip nested_clip(const PaintClip& outer, Drawable drawable,
                             std::span<const Rect> rects) {
  PaintClip clip;
  clip.drawable = drawable;
  for (const Rect& r : rects) {
    if (r.empty()) continue;
    if (outer.drawable != drawable) {
      clip.rects.push_back(r);
      continue;
    }
    for (const Rect& part : parts_within(outer.rects, r)) clip.rects.push_back(part);
  }
  return clip;
}

// Limits drawing with `gc` on `drawable` to `rects` (within any clip already
// in force there) while alive; afterwards the clip before is back.
class ScopedPaintClip {
 public:
  ScopedPaintClip(Display* display, GC gc, Drawable drawable, std::span<const Rect> rects);
  ~ScopedPaintClip();
  ScopedPaintClip(const ScopedPaintClip&) = delete;
  ScopedPaintClip& operator=(const ScopedPaintClip&) = delete;

 private:
  Display* display_;
  GC gc_;
  PaintClip outer_;
};

// The part of a drawable a repaint is limited to. While a clip is set the
// server limits every drawing request on the GC to its rectangles, and the
// box renderer, which reads pixels back and blends them on the client,
// limits its own work to them as well. One record for the process, main
// thread only; a clip is set for one repaint and taken away after it.
#pragma once

#include <span>
#include <vector>

#include "common/rect.h"
#include "common/x_handles.h"

struct PaintClip {
  Drawable drawable = 0;  // 0: nothing is clipped
  std::vector<Rect> rects;
};

const PaintClip& paint_clip();

// The rectangles of `clip` that hold part of `area` on `drawable`, cut to
// it; `area` alone when `drawable` is not the clipped one.
std::vector<Rect> clipped_parts(const PaintClip& clip, Drawable drawable, const Rect& area);

// Sets `rects` as the clip of `gc` and records them for `drawable` while
// alive; afterwards the GC draws everywhere again.
class ScopedPaintClip {
 public:
  ScopedPaintClip(Display* display, GC gc, Drawable drawable, std::span<const Rect> rects);
  ~ScopedPaintClip();
  ScopedPaintClip(const ScopedPaintClip&) = delete;
  ScopedPaintClip& operator=(const ScopedPaintClip&) = delete;

 private:
  Display* display_;
  GC gc_;
};

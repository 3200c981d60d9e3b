#include "toolkit/frame_flush.h"

#include <X11/Xlib.h>

namespace {

// How many frames are open: nested repaints flush once, at the outermost end.
int& open_frames() {
  static int depth = 0;
  return depth;
}

}  // namespace

void flush_painted(Display* display) {
  if (open_frames() == 0) XFlush(display);
}

ScopedFrame::ScopedFrame(Display* display) : display_(display) { ++open_frames(); }

ScopedFrame::~ScopedFrame() {
  if (--open_frames() == 0) XFlush(display_);
}

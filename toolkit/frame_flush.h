// Sending a frame in one write. A widget's paint ends by flushing what it
// drew, so that a widget painted on its own shows at once; while the window
// paints a whole frame, those flushes wait for the one at the frame's end,
// and the frame goes to the server in one write (or as few as Xlib's buffer
// allows). One record for the process, main thread only.
#pragma once

#include "graphics/x_handles.h"

// The flush at the end of a widget's paint: XFlush, unless a frame is open.
void flush_painted(Display* display);

// Opens a frame on `display` for as long as it lives; the last one to close
// flushes.
class ScopedFrame {
 public:
  explicit ScopedFrame(Display* display);
  ~ScopedFrame();
  ScopedFrame(const ScopedFrame&) = delete;
  ScopedFrame& operator=(const ScopedFrame&) = delete;

 private:
  Display* display_;
};

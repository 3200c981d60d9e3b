// The retained frame: a server-side copy of the finished window, used to
// answer Expose events without repainting every widget.
#pragma once

#include "common/x_handles.h"

struct RetainedFrame {
  Pixmap pixmap = 0;
  int width = 0;
  int height = 0;
  bool valid = false;    // pixmap holds a complete, current copy of window
  bool exposed = false;  // no capture happens before the first Expose
  Window window = 0;
};

// The one frame of the process (main thread only).
RetainedFrame& retained_frame();

// Answers an Expose from the frame; false when the caller must repaint.
bool restore_from_retained(Display* display, Window window, int x, int y, int width, int height);

// Keeps a copy of the window after a full repaint (not in immediate mode).
void capture_retained_frame(Display* display, Window window);

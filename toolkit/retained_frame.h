// The retained frame: a server-side copy of the finished window, used to
// answer Expose events without repainting every widget. The window paints
// into a back buffer of its own (a pixmap at least as large as its layout)
// and copies it to the screen, so that pixmap already is the copy: capturing
// a frame only records it, and no pixels move until an Expose asks for them.
#pragma once

#include "graphics/x_handles.h"

struct RetainedFrame {
  Pixmap pixmap = 0;  // the drawable the frame is kept in; the window owns it
  int width = 0;      // the window's size when the frame was captured
  int height = 0;
  int pixmap_width = 0;  // the pixmap's own size
  int pixmap_height = 0;
  bool valid = false;    // pixmap holds a complete, current copy of window
  bool exposed = false;  // no capture happens before the first Expose
  Window window = 0;
};

// The one frame of the process (main thread only).
RetainedFrame& retained_frame();

// Answers an Expose from the frame, copying with the screen's default GC;
// false when the caller must repaint (immediate mode, no frame yet, another
// window, or a window whose size changed since the capture). The window is
// `window_width` x `window_height` as its last ConfigureNotify told: the
// server sends that before the Expose a new size brings, so the size needs
// no round trip to ask for it.
bool restore_from_retained(Display* display, Window window, int window_width, int window_height,
                           int x, int y, int width, int height);

// `window` is now `width` x `height`, and the frame is still its current
// copy: for a window whose painting does not depend on its size (a fixed
// layout in a pixmap that holds all of it), so that the Expose a new size
// brings is answered from the frame. Nothing unless the frame is valid and
// of `window`.
void keep_retained_frame_at_size(Window window, int width, int height);

// Records `pixmap` (of pixmap_width x pixmap_height), into which a repaint of
// `window` (window_width x window_height) has just finished, as the frame;
// nothing in immediate mode or before the first Expose. No request is sent.
void capture_retained_frame(Window window, Pixmap pixmap, int pixmap_width, int pixmap_height,
                            int window_width, int window_height);

#include "toolkit/retained_frame.h"

#include <X11/Xlib.h>

#include <algorithm>

#include "cli/options.h"

namespace {

GC frame_gc(Display* display) { return DefaultGC(display, DefaultScreen(display)); }

// Copies the frame's x0 <= x < x1, y0 <= y < y1 to the window, limited to
// what the pixmap holds: beyond it the window shows its background, which
// the server has painted before sending the Expose.
void copy_back(Display* display, Window window, const RetainedFrame& frame, int x0, int y0, int x1,
               int y1) {
  x1 = std::min(x1, frame.pixmap_width);
  y1 = std::min(y1, frame.pixmap_height);
  // An area wholly beyond the pixmap ends here; otherwise the negative difference would become a
  // huge unsigned size.
  if (x0 >= x1 || y0 >= y1) return;
  XCopyArea(display, frame.pixmap, window, frame_gc(display), x0, y0,
            static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), x0, y0);
}

}  // namespace

RetainedFrame& retained_frame() {
  static RetainedFrame frame;
  return frame;
}

bool restore_from_retained(Display* display, Window window, int window_width, int window_height,
                           int x, int y, int width, int height) {
  RetainedFrame& frame = retained_frame();
  frame.exposed = true;
  RenderMode mode = render_mode_setting();
  if (mode == RenderMode::Immediate) return false;
  if (!frame.valid || frame.pixmap == 0 || frame.window != window) return false;
  if (window_width != frame.width || window_height != frame.height) {
    // The repaint that follows captures the frame at the new size.
    frame.valid = false;
    return false;
  }
  if (mode == RenderMode::Dirty && width > 0 && height > 0) {
    copy_back(display, window, frame, std::max(x, 0), std::max(y, 0),
              std::min(frame.width, x + width), std::min(frame.height, y + height));
  } else {
    copy_back(display, window, frame, 0, 0, frame.width, frame.height);
  }
  XFlush(display);
  return true;
}

void capture_retained_frame(Window window, Pixmap pixmap, int pixmap_width, int pixmap_height,
                            int window_width, int window_height) {
  RetainedFrame& frame = retained_frame();
  if (render_mode_setting() == RenderMode::Immediate) return;
  if (!frame.exposed || pixmap == 0) return;
  frame.window = window;
  frame.pixmap = pixmap;
  frame.pixmap_width = pixmap_width;
  frame.pixmap_height = pixmap_height;
  frame.width = window_width;
  frame.height = window_height;
  frame.valid = true;
}

void keep_retained_frame_at_size(Window window, int width, int height) {
  RetainedFrame& frame = retained_frame();
  if (!frame.valid || frame.window != window) return;
  // The pixmap's own size stays as captured, and copy_back still limits the copy to it when the
  // window grows.
  frame.width = width;
  frame.height = height;
}

#include "toolkit/retained_frame.h"

#include <X11/Xlib.h>

#include <algorithm>

#include "common/options.h"

namespace {

GC frame_gc(Display* display) { return DefaultGC(display, DefaultScreen(display)); }

}  // namespace

RetainedFrame& retained_frame() {
  static RetainedFrame frame;
  return frame;
}

bool restore_from_retained(Display* display, Window window, int x, int y, int width, int height) {
  RetainedFrame& frame = retained_frame();
  frame.exposed = true;
  RenderMode mode = render_mode_setting();
  if (mode == RenderMode::Immediate) return false;
  if (!frame.valid || frame.pixmap == 0 || frame.window != window) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  if (attributes.width != frame.width || attributes.height != frame.height) {
    // The repaint that follows captures a new frame at the new size.
    frame.valid = false;
    return false;
  }
  if (mode == RenderMode::Dirty && width > 0 && height > 0) {
    int x0 = std::max(x, 0);
    int x1 = std::min(frame.width, x + width);
    int y0 = std::max(y, 0);
    int y1 = std::min(frame.height, y + height);
    if (x0 < x1 && y0 < y1) {
      XCopyArea(display, frame.pixmap, window, frame_gc(display), x0, y0,
                static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), x0, y0);
    }
    XFlush(display);
    return true;
  }
  XCopyArea(display, frame.pixmap, window, frame_gc(display), 0, 0,
            static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), 0, 0);
  XFlush(display);
  return true;
}

void capture_retained_frame(Display* display, Window window) {
  RetainedFrame& frame = retained_frame();
  if (render_mode_setting() == RenderMode::Immediate) return;
  if (!frame.exposed) return;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  if (attributes.map_state != IsViewable) return;
  if (frame.window != window) {
    frame.valid = false;
    frame.window = window;
  }
  if (frame.pixmap != 0) {
    if (attributes.width == frame.width && attributes.height == frame.height) {
      XCopyArea(display, window, frame.pixmap, frame_gc(display), 0, 0,
                static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), 0, 0);
      frame.valid = true;
      return;
    }
    XFreePixmap(display, frame.pixmap);
    frame.pixmap = 0;
  }
  frame.width = attributes.width;
  frame.height = attributes.height;
  frame.valid = false;
  frame.pixmap =
      XCreatePixmap(display, window, static_cast<unsigned>(frame.width),
                    static_cast<unsigned>(frame.height), static_cast<unsigned>(attributes.depth));
  XCopyArea(display, window, frame.pixmap, frame_gc(display), 0, 0,
            static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), 0, 0);
  frame.valid = true;
}

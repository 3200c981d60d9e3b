#include "app/window_loss.h"

#include <X11/Xlib.h>

#include <atomic>

namespace {

// What the error handler knows, for the whole process. The handler runs on
// whichever thread reads the error from the connection, hence the atomic
// flag.
struct WindowLossWatch {
  Display* display = nullptr;
  Window window = 0;
  XErrorHandler previous = nullptr;
  std::atomic<bool> lost{false};
};

WindowLossWatch& watch() {
  static WindowLossWatch state;
  return state;
}

bool about_a_missing_drawable(const XErrorEvent* error) {
  return error->error_code == BadWindow || error->error_code == BadDrawable ||
         error->error_code == BadPixmap;
}

int on_x_error(Display* display, XErrorEvent* error) {
  WindowLossWatch& w = watch();
  if (display == w.display && about_a_missing_drawable(error)) {
    if (error->resourceid == w.window && error->error_code != BadPixmap) {
      w.lost = true;
      return 0;
    }
    // Once the window is gone, what was made from it is missing too: a
    // pixmap created for it (as the retained frame is) failed with the
    // window's error, and its later uses fail naming the pixmap.
    if (w.lost) return 0;
  }
  return w.previous != nullptr ? w.previous(display, error) : 0;
}

}  // namespace

void watch_for_window_loss(Display* display, Window window) {
  WindowLossWatch& w = watch();
  w.display = display;
  w.window = window;
  w.lost = false;
  const XErrorHandler previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) w.previous = previous;
}

bool window_lost() { return watch().lost; }

/*
 * Opens a window on a test server and reads pixels back from it. The constructor returns once the
 * window is mapped, fill() draws through the default GC, and PixelReadback takes a copy of a
 * rectangle that later drawing does not change. Drawing and reading each pass through XSync(), so
 * a readback sees the fills made before it.
 */
#include "tests/support/x11_test_window.h"

#include <X11/Xutil.h>

#include "toolkit/font_loader.h"
#include "toolkit/toolkit_caches.h"

namespace {

Bool is_map_notify(Display*, XEvent* event, XPointer arg) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(arg);
}

}  // namespace

X11TestWindow::X11TestWindow(const std::string& display_name, int width, int height) {
  display_ = XOpenDisplay(display_name.c_str());
  if (display_ == nullptr) return;
  screen_ = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen_), 0, 0,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                BlackPixel(display_, screen_), WhitePixel(display_, screen_));
  // StructureNotifyMask has to be selected before the map request, or MapNotify would not be sent
  // here and XIfEvent(), which has no timeout, would block.
  XSelectInput(display_, window_, StructureNotifyMask);
  XMapWindow(display_, window_);
  XEvent event;
  XIfEvent(display_, &event, is_map_notify, reinterpret_cast<XPointer>(&window_));
  XSync(display_, False);
}

X11TestWindow::~X11TestWindow() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void X11TestWindow::fill(Drawable drawable, unsigned long pixel, int x, int y, int width,
                         int height) const {
  XSetForeground(display_, gc(), pixel);
  XFillRectangle(display_, drawable, gc(), x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XSync(display_, False);
}

PixelReadback::PixelReadback(Display* display, Drawable drawable, int x, int y, int width,
                             int height)
    : width_(width), height_(height) {
  XSync(display, False);
  image_ = XGetImage(display, drawable, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), AllPlanes, ZPixmap);
}

PixelReadback::~PixelReadback() {
  if (image_ != nullptr) XDestroyImage(image_);
}

// Valid only when ok(), since a failed XGetImage() leaves image_ null.
unsigned long PixelReadback::at(int x, int y) const { return XGetPixel(image_, x, y); }

long PixelReadback::count_not(unsigned long pixel) const {
  long count = 0;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) count += at(x, y) != pixel;
  }
  return count;
}

void release_cached_fonts(Display* display) {
  auto& fonts = toolkit_caches().fonts;
  for (auto it = fonts.begin(); it != fonts.end();) {
    if (it->first.first == display) {
      XFreeFont(display, x_font_struct(it->second));
      // erase() returns the next entry, as the iterator to the erased one is no longer valid.
      it = fonts.erase(it);
    } else {
      ++it;
    }
  }
}

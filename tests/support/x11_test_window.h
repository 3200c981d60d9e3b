// A mapped top-level window on a test server, and pixel read-back helpers.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Opens its own connection to `display_name`, creates a white window of the
// given size, maps it and waits for MapNotify. Closes the connection at the end.
class X11TestWindow {
 public:
  X11TestWindow(const std::string& display_name, int width, int height);
  ~X11TestWindow();
  X11TestWindow(const X11TestWindow&) = delete;
  X11TestWindow& operator=(const X11TestWindow&) = delete;

  bool ok() const { return display_ != nullptr && window_ != 0; }
  Display* display() const { return display_; }
  Window window() const { return window_; }
  int screen() const { return screen_; }
  GC gc() const { return DefaultGC(display_, screen_); }

  // Fills a rectangle of the window (or any drawable) with one pixel value.
  void fill(Drawable drawable, unsigned long pixel, int x, int y, int width, int height) const;

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  int screen_ = 0;
};

// The pixels of a drawable's rectangle, read with XGetImage after XSync.
class PixelReadback {
 public:
  PixelReadback(Display* display, Drawable drawable, int x, int y, int width, int height);
  ~PixelReadback();
  PixelReadback(const PixelReadback&) = delete;
  PixelReadback& operator=(const PixelReadback&) = delete;

  bool ok() const { return image_ != nullptr; }
  unsigned long at(int x, int y) const;  // relative to the rectangle
  int width() const { return width_; }
  int height() const { return height_; }
  // Number of pixels in the rectangle that differ from `pixel`.
  long count_not(unsigned long pixel) const;

 private:
  XImage* image_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// Unloads the fonts the toolkit's font cache holds for `display` and drops
// them from the cache. The toolkit never unloads fonts; a test that closes
// its connection calls this first so the font records are not leaked.
void release_cached_fonts(Display* display);

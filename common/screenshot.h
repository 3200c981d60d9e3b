// Photographing the application's own window: the pixels come from the X
// server, an all-black capture is retried a bounded number of times, and the
// result goes to the PNG writer.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How many captures are tried before an all-black window counts as black.
inline constexpr int kCaptureAttempts = 3;

// The pause before each capture, after the server has caught up: 300 ms.
// `attempt` counts from 0.
void settle_before_capture(int attempt);

// Fills `rgb` (height rows of 3 * width bytes) from a ZPixmap image, taking
// each pixel value as 0xRRGGBB. A 32-bit LSBFirst image is read straight from
// its rows; every other layout goes through XGetPixel. True when any byte is
// not zero.
bool copy_image_rgb(XImage* image, int width, int height, std::uint8_t* rgb);

// The pixels of one capture: height rows of 3 * width bytes, red, green, blue.
struct WindowImage {
  int width = 0;
  int height = 0;
  std::unique_ptr<std::uint8_t[]> rgb;
};

// Captures `window` into `image`: up to kCaptureAttempts captures, each after
// XSync and `settle`; a capture that is all zero is retried. The caller holds
// the display lock. No file is touched. False with `error_out` =
// "XGetImage failed" (no image, for example when the window is not wholly on
// the screen: the X error is absorbed, not fatal) or "screenshot is solid
// black after retries".
bool capture_window_image(Display* display, Window window, WindowImage& image,
                          std::string& error_out,
                          const std::function<void(int attempt)>& settle = settle_before_capture);

// Captures `window` under the display lock, releases the lock and only then
// writes the PNG to `path` (write_png_rgb), so a slow or refused file never
// holds up the connection. The caller must not hold the display lock. False
// with `error_out` as above, or "cannot write screenshot " + path.
bool capture_window(Display* display, Window window, const std::string& path,
                    std::string& error_out,
                    const std::function<void(int attempt)>& settle = settle_before_capture);

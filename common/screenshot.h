// Photographing the application's own window: the pixels come from the X
// server, an all-black capture is retried a bounded number of times, and the
// result goes to the PNG writer.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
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

// Captures `window` and writes it to `path` as a PNG. Up to kCaptureAttempts
// captures, each after XSync and `settle`; a capture that is all zero is
// retried. The caller holds the display lock. False with `error_out` =
// "XGetImage failed" (no image, for example when the window is not wholly on
// the screen: the X error is absorbed, not fatal), "screenshot is solid black
// after retries", or "cannot write screenshot " + path.
bool capture_window(Display* display, Window window, const std::string& path,
                    std::string& error_out,
                    const std::function<void(int attempt)>& settle = settle_before_capture);

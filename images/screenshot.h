// Photographing the application's own window: the pixels come from the X
// server, an all-black capture is retried a bounded number of times, and the
// result goes to the PNG writer.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "images/pixel_layout.h"

// How many captures are tried before an all-black window counts as black.
inline constexpr int kCaptureAttempts = 3;

// The pause before each capture, after the server has caught up: 300 ms.
// `attempt` counts from 0.
void settle_before_capture(int attempt);

// How the pixel values of a window's visual become colours, as the server
// describes them. TrueColor and DirectColor: red, green and blue are bit
// fields of the value, scaled to 8 bits (TrueColor) or looked up in the
// colormap channel by channel (DirectColor; the codec's decoding tables then
// hold what the colormap says). PseudoColor, StaticColor, GrayScale and
// StaticGray: the value is an index into `colormap`.
struct VisualColours {
  enum class Source { Masks, ColormapIndex };
  Source source = Source::Masks;
  PixelCodec codec;
  unsigned long colormap = 0;  // the window's Colormap
};

// The colours of the window described by `attributes`. False with
// `error_out` when its visual cannot be read: masks that are not one run of
// bits each, an unknown visual class, or no colormap where one is needed.
bool read_visual_colours(Display* display, const XWindowAttributes& attributes,
                         VisualColours& colours, std::string& error_out);

// Fills `rgb` (height rows of 3 * width bytes) from a ZPixmap image whose
// pixel values hold colours as `codec` decodes them. An image of 32-bit
// LSBFirst pixels with 8-bit channels at bits 16, 8 and 0 is read straight
// from its rows. True when any byte is not zero.
bool copy_image_rgb(XImage* image, const PixelCodec& codec, int width, int height,
                    std::uint8_t* rgb);

// The same for a colormapped visual: every distinct pixel value of the image
// is looked up in `colormap` once (XQueryColors) and its 16-bit channels
// scaled to 8 bits. False with `error_out` when the colormap cannot be read;
// `drawn` tells whether any byte is not zero.
bool copy_colormapped_rgb(Display* display, XImage* image, unsigned long colormap, int width,
                          int height, std::uint8_t* rgb, bool& drawn, std::string& error_out);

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
// the screen: the X error is absorbed, not fatal), "screenshot is solid
// black after retries", or the refusal of read_visual_colours or
// copy_colormapped_rgb: never a picture in colours the window does not show.
bool capture_window_image(Display* display, Window window, WindowImage& image,
                          std::string& error_out,
                          const std::function<void(int attempt)>& settle = settle_before_capture);

// Captures `window` under the display lock, releases the lock and only then
// writes the PNG to `path` (write_png_rgb), so a slow or refused file never
// holds up the connection. The caller must not hold the display lock. False
// with `error_out` as above, or write_png_rgb's "cannot write screenshot
// <path>: <reason>".
bool capture_window(Display* display, Window window, const std::string& path,
                    std::string& error_out,
                    const std::function<void(int attempt)>& settle = settle_before_capture);

#include "common/screenshot.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/png_writer.h"

namespace {

// X errors raised while the capture runs (a window partly off the screen makes
// XGetImage fail with BadMatch) are recorded instead of ending the process;
// XGetImage then returns no image, which is reported. The caller holds the
// display lock, so no other request of this connection is in flight.
int absorbed_x_errors = 0;
int absorb_x_error(Display*, XErrorEvent*) {
  ++absorbed_x_errors;
  return 0;
}

}  // namespace

void settle_before_capture(int) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

bool copy_image_rgb(XImage* image, int width, int height, std::uint8_t* rgb) {
  std::uint8_t any = 0;
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    // Pixel value b0 | b1 << 8 | b2 << 16 | b3 << 24: blue, green, red in memory order.
    for (int y = 0; y < height; ++y) {
      const auto* source = reinterpret_cast<const std::uint8_t*>(image->data) +
                           static_cast<std::size_t>(y) * image->bytes_per_line;
      std::uint8_t* out = rgb + static_cast<std::size_t>(y) * 3 * width;
      for (int x = 0; x < width; ++x) {
        const std::uint8_t red = source[4 * x + 2];
        const std::uint8_t green = source[4 * x + 1];
        const std::uint8_t blue = source[4 * x];
        out[3 * x] = red;
        out[3 * x + 1] = green;
        out[3 * x + 2] = blue;
        any |= red | green | blue;
      }
    }
    return any != 0;
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = rgb + static_cast<std::size_t>(y) * 3 * width;
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out[3 * x] = static_cast<std::uint8_t>(pixel >> 16);
      out[3 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
      out[3 * x + 2] = static_cast<std::uint8_t>(pixel);
      any |= out[3 * x] | out[3 * x + 1] | out[3 * x + 2];
    }
  }
  return any != 0;
}

bool capture_window(Display* display, Window window, const std::string& path,
                    std::string& error_out, const std::function<void(int attempt)>& settle) {
  int width = 0;
  int height = 0;
  XErrorHandler previous = XSetErrorHandler(absorb_x_error);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    width = attributes.width;
    height = attributes.height;
  }

  std::vector<std::uint8_t> rgb;
  bool drawn = false;
  bool got_image = true;
  for (int attempt = 0; attempt < kCaptureAttempts && !drawn; ++attempt) {
    XSync(display, False);
    settle(attempt);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
      got_image = false;
      break;
    }
    rgb.assign(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    drawn = copy_image_rgb(image, width, height, rgb.data());
    XDestroyImage(image);
  }
  XSync(display, False);
  XSetErrorHandler(previous);

  if (!got_image) {
    error_out = "XGetImage failed";
    return false;
  }
  if (!drawn) {
    error_out = "screenshot is solid black after retries";
    return false;
  }
  return write_png_rgb(path, width, height, rgb.data(), error_out);
}

#include "common/screenshot.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "common/png_writer.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// X errors raised while the capture runs (a window partly off the screen makes
// XGetImage fail with BadMatch) are recorded instead of ending the process;
// XGetImage then returns no image, which is reported. The caller holds the
// display lock, so no other request of this connection is in flight.
int absorbed_x_errors = 0;
// The counter is never reset, so a caller must save its value before a request and compare
// afterwards. That works for XQueryColors because it waits for the server's reply, and an error
// arrives before it returns.
int absorb_x_error(Display*, XErrorEvent*) {
  ++absorbed_x_errors;
  return 0;
}

// One row of 32-bit little-endian pixels to red, green, blue; the result is
// nonzero when any colour byte is.
std::uint32_t copy_bgrx_row_plain(const std::uint8_t* __restrict source,
                                  std::uint8_t* __restrict out, int width) {
  std::uint32_t any = 0;
  for (int x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, source + 4 * x, 4);
    // The fourth byte carries no colour. Left in, it could make an all-black row count as drawn.
    // Bytes 33 22 11 FF (hex) in memory become pixel 0x112233 and are written as 11 22 33.
    pixel &= 0xFFFFFFu;
    out[3 * x] = static_cast<std::uint8_t>(pixel >> 16);
    out[3 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
    out[3 * x + 2] = static_cast<std::uint8_t>(pixel);
    any |= pixel;
  }
  return any;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels per step with byte shuffles: four 16-byte loads become four
// 12-byte stores (each written as 16 bytes, the last 4 overwritten by the next
// store; the step stops while two more pixels of the row follow, and the rest
// goes the plain way).
__attribute__((target("ssse3"))) std::uint32_t copy_bgrx_row_ssse3(
    const std::uint8_t* __restrict source, std::uint8_t* __restrict out, int width) {
  // Each index names the source byte for that output position, so 2, 1, 0 reverses the first
  // pixel's blue, green, red. An index of -1 writes zero, which fills the four spare bytes at the
  // end.
  const __m128i to_rgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  __m128i any = _mm_setzero_si128();
  int x = 0;
  // The last store of a step begins at output byte 3 * x + 36 and writes 16 bytes, so it needs 52
  // bytes from the step's start. Seventeen pixels give 51, one too few, while eighteen give 54. A
  // row of 33 pixels therefore takes one step and leaves 17 to the plain copy.
  for (; x + 18 <= width; x += 16) {
    for (int part = 0; part < 4; ++part) {
      const __m128i pixels =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * (x + 4 * part)));
      any = _mm_or_si128(any, _mm_and_si128(pixels, colour));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * (x + 4 * part)),
                       _mm_shuffle_epi8(pixels, to_rgb));
    }
  }
  const std::uint32_t rest = copy_bgrx_row_plain(source + 4 * x, out + 3 * x, width - x);
  // The comparison sets a mask bit for each zero byte, so 0xFFFF means that no colour was seen.
  // Otherwise this adds 1 to the result: unlike the plain copy's return value, it says only zero
  // or nonzero and is not a combination of the pixels.
  return rest | static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF);
}

std::uint32_t copy_bgrx_row(const std::uint8_t* source, std::uint8_t* out, int width) {
  // Asked once, on the first call. The SSSE3 version may run only where the processor has those
  // instructions, whatever the rest of the program was built for.
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  return has_ssse3 ? copy_bgrx_row_ssse3(source, out, width)
                   : copy_bgrx_row_plain(source, out, width);
}
#else
std::uint32_t copy_bgrx_row(const std::uint8_t* source, std::uint8_t* out, int width) {
  return copy_bgrx_row_plain(source, out, width);
}
#endif

}  // namespace

// The pause is the same for each attempt. Under capture_window it runs with the display lock held,
// so another thread that locks the display waits as well.
void settle_before_capture(int) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

bool copy_image_rgb(XImage* image, int width, int height, std::uint8_t* rgb) {
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    // Pixel value b0 | b1 << 8 | b2 << 16 | b3 << 24: blue, green, red in memory order.
    std::uint32_t any = 0;
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      const auto* source = reinterpret_cast<const std::uint8_t*>(image->data) +
                           static_cast<std::size_t>(y) * image->bytes_per_line;
      any |= copy_bgrx_row(source, rgb + static_cast<std::size_t>(y) * row_bytes, width);
    }
    return any != 0;
  }
  std::uint8_t any = 0;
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

bool capture_window_image(Display* display, Window window, WindowImage& image,
                          std::string& error_out, const std::function<void(int attempt)>& settle) {
  int width = 0;
  int height = 0;
  XErrorHandler previous = XSetErrorHandler(absorb_x_error);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    width = attributes.width;
    height = attributes.height;
  }

  // Every byte is written by each capture, so the buffer needs no clearing.
  const std::size_t size = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[size > 0 ? size : 1]);
  bool drawn = false;
  bool got_image = true;
  for (int attempt = 0; attempt < kCaptureAttempts && !drawn; ++attempt) {
    XSync(display, False);
    settle(attempt);
    XImage* captured = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (captured == nullptr) {
      got_image = false;
      break;
    }
    drawn = copy_image_rgb(captured, width, height, rgb.get());
    XDestroyImage(captured);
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
  image.width = width;
  image.height = height;
  image.rgb = std::move(rgb);
  return true;
}

bool capture_window(Display* display, Window window, const std::string& path,
                    std::string& error_out, const std::function<void(int attempt)>& settle) {
  WindowImage image;
  XLockDisplay(display);
  const bool captured = capture_window_image(display, window, image, error_out, settle);
  XUnlockDisplay(display);
  // After a failed capture write_png_rgb is not called, so the null buffer is not used and
  // error_out keeps the capture's reason.
  return captured && write_png_rgb(path, image.width, image.height, image.rgb.get(), error_out);
}

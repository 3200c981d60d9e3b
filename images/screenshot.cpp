/*
 * Captures an X window as packed 8-bit RGB rows and can save them as a PNG. capture_window holds
 * the display lock while capture_window_image reads the window's attributes, lets
 * read_visual_colours choose between channel masks and colormap lookup, and fetches images until
 * one has a non-black pixel or the attempts run out. X errors raised meanwhile are counted in
 * absorbed_x_errors, and the colormap readers compare that count before and after a request to
 * learn whether it failed. The PNG is written after the lock is released.
 */
#include "images/screenshot.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "images/image_pixels.h"
#include "images/png_writer.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// X errors raised while the capture runs (a window partly off the screen makes
// XGetImage fail with BadMatch) are recorded instead of ending the process;
// XGetImage then returns no image, which is reported. The caller holds the
// display lock, so no other request of this connection is in flight.
int absorbed_x_errors = 0;
// Xlib ignores the return value; the count is what query_colours and read_direct_colour_ramps look
// at.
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
    // The source need not be aligned for 32-bit reads, so the bytes are copied instead of read
    // through a cast pointer.
    std::memcpy(&pixel, source + 4 * x, 4);
    // The fourth byte is no colour; left in, it could make a black row count as drawn.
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
  // Indexes 2, 1, 0 reverse the colour bytes of the first pixel and skip its fourth byte, and so
  // on for the other three. An index of -1 stores a zero, which fills the 4 bytes past the 12 of
  // colour.
  const __m128i to_rgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  __m128i any = _mm_setzero_si128();
  int x = 0;
  // The last store of a step begins at byte 36 of its output and ends at 52, 4 bytes past the
  // step's 48; two more pixels give 6 bytes of room. A width of 18 takes one step and leaves 2
  // pixels, a width of 17 goes wholly the plain way.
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
  // The comparison marks each zero byte, so the mask is 0xFFFF just when no colour byte was set.
  // The result is then 0 or 1, not the OR of the pixels, which is enough for a test against zero.
  return rest | static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF);
}

std::uint32_t copy_bgrx_row(const std::uint8_t* source, std::uint8_t* out, int width) {
  // The CPU is asked on the first call and the answer kept for all later rows.
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  return has_ssse3 ? copy_bgrx_row_ssse3(source, out, width)
                   : copy_bgrx_row_plain(source, out, width);
}
#else
std::uint32_t copy_bgrx_row(const std::uint8_t* source, std::uint8_t* out, int width) {
  return copy_bgrx_row_plain(source, out, width);
}
#endif

void store_rgb(std::uint8_t* out, std::uint32_t colour) {
  out[0] = static_cast<std::uint8_t>(colour >> 16);
  out[1] = static_cast<std::uint8_t>(colour >> 8);
  out[2] = static_cast<std::uint8_t>(colour);
}

constexpr const char* kUnreadableColormap = "cannot read the window's colormap";

const char* visual_class_name(int visual_class) {
  switch (visual_class) {
    case StaticGray:
      return "StaticGray";
    case GrayScale:
      return "GrayScale";
    case StaticColor:
      return "StaticColor";
    case PseudoColor:
      return "PseudoColor";
    case TrueColor:
      return "TrueColor";
    case DirectColor:
      return "DirectColor";
    default:
      return "unknown";
  }
}

// The refusal for a visual whose pixels cannot be turned into colours.
std::string undecodable_visual(const XWindowAttributes& attributes) {
  const Visual* v = attributes.visual;
  char text[200];
  if (v == nullptr) {
    std::snprintf(text, sizeof text, "cannot decode the window's pixels: no visual");
  } else {
    std::snprintf(text, sizeof text,
                  "cannot decode the window's pixels: %s visual of depth %d with red, green, "
                  "blue masks %#lx, %#lx, %#lx",
                  visual_class_name(v->c_class), attributes.depth, v->red_mask, v->green_mask,
                  v->blue_mask);
  }
  return text;
}

// XQueryColors for `pixels`, a bounded number per request, each answer
// stored in `colour_of` as 0xRRGGBB. False when the server refused (the
// error handler of the capture counted it).
bool query_colours(Display* display, unsigned long colormap,
                   const std::vector<std::uint32_t>& pixels,
                   std::unordered_map<std::uint32_t, std::uint32_t>& colour_of) {
  // 10000 pixel values, for example, go out as requests of 4096, 4096 and 1808.
  constexpr std::size_t kPerRequest = 4096;
  std::vector<XColor> asked;
  for (std::size_t from = 0; from < pixels.size(); from += kPerRequest) {
    const std::size_t n = std::min(kPerRequest, pixels.size() - from);
    // Sizing the vector to this request keeps entries of an earlier, longer one out of the loop
    // that stores the answers.
    asked.assign(n, XColor{});
    for (std::size_t i = 0; i < n; ++i) asked[i].pixel = pixels[from + i];
    const int errors_before = absorbed_x_errors;
    XQueryColors(display, colormap, asked.data(), static_cast<int>(n));
    // XQueryColors waits for its reply, so an error has reached the handler by now. Going on would
    // store the unanswered entries, still zero, as black.
    if (absorbed_x_errors != errors_before) return false;
    for (const XColor& c : asked) {
      colour_of[static_cast<std::uint32_t>(c.pixel)] =
          channel_to_8(c.red, 16) << 16 | channel_to_8(c.green, 16) << 8 | channel_to_8(c.blue, 16);
    }
  }
  return true;
}

// A DirectColor visual's channels index the colormap each on its own: the
// decoding tables become what the colormap holds for every value of every
// channel, asked for once.
bool read_direct_colour_ramps(Display* display, unsigned long colormap, PixelCodec& codec) {
  if (colormap == None) return false;
  const ColourMasks& m = codec.masks;
  // The widest channel sets the number of entries: widths 5, 6 and 5 need 64.
  const std::uint32_t entries = std::uint32_t{1}
                                << std::max({m.red.width, m.green.width, m.blue.width});
  std::vector<XColor> asked(entries);
  auto field = [](const ChannelMask& c, std::uint32_t v) {
    // A narrower channel stays at its top value once v passes it, so its bits cannot spill into a
    // neighbour: at width 5, v = 40 asks for 31 again. The size checks below skip those repeats.
    return std::min(v, (std::uint32_t{1} << c.width) - 1) << c.shift;
  };
  for (std::uint32_t v = 0; v < entries; ++v) {
    // One entry serves all three channels, since its red, green and blue answers each come from
    // that channel's own index.
    asked[v].pixel = field(m.red, v) | field(m.green, v) | field(m.blue, v);
  }
  const int errors_before = absorbed_x_errors;
  XQueryColors(display, colormap, asked.data(), static_cast<int>(entries));
  if (absorbed_x_errors != errors_before) return false;
  // With masks in the rgb888 layout the flag would send copy_image_rgb past the tables, and the
  // colormap would have no effect.
  codec.rgb888 = false;
  for (std::uint32_t v = 0; v < entries; ++v) {
    if (v < codec.red_in.size())
      codec.red_in[v] = static_cast<std::uint8_t>(channel_to_8(asked[v].red, 16));
    if (v < codec.green_in.size())
      codec.green_in[v] = static_cast<std::uint8_t>(channel_to_8(asked[v].green, 16));
    if (v < codec.blue_in.size())
      codec.blue_in[v] = static_cast<std::uint8_t>(channel_to_8(asked[v].blue, 16));
  }
  return true;
}

}  // namespace

// Waits the same time whatever the attempt number.
void settle_before_capture(int) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

bool read_visual_colours(Display* display, const XWindowAttributes& attributes,
                         VisualColours& colours, std::string& error_out) {
  const Visual* visual = attributes.visual;
  // X numbers its visual classes from 0, so -1 takes a missing visual to the default case.
  const int visual_class = visual != nullptr ? visual->c_class : -1;
  switch (visual_class) {
    case TrueColor:
    case DirectColor: {
      const std::optional<ColourMasks> masks = visual_colour_masks(visual);
      if (!masks) {
        error_out = undecodable_visual(attributes);
        return false;
      }
      colours.source = VisualColours::Source::Masks;
      colours.codec = make_pixel_codec(*masks);
      // The codec has to exist first: the ramps overwrite its decoding tables and use their sizes
      // as bounds.
      if (visual_class == DirectColor &&
          !read_direct_colour_ramps(display, attributes.colormap, colours.codec)) {
        error_out = kUnreadableColormap;
        return false;
      }
      return true;
    }
    case PseudoColor:
    case StaticColor:
    case GrayScale:
    case StaticGray:
      if (attributes.colormap == None) {
        error_out = kUnreadableColormap;
        return false;
      }
      // Just the colormap's id is kept here; copy_colormapped_rgb asks for colours once it knows
      // which pixel values the image holds.
      colours.source = VisualColours::Source::ColormapIndex;
      colours.colormap = attributes.colormap;
      return true;
    default:
      error_out = undecodable_visual(attributes);
      return false;
  }
}

// Returns whether any pixel is other than black, which capture_window_image takes as the sign that
// the window has been drawn. `rgb` must have room for 3 * width * height bytes.
bool copy_image_rgb(XImage* image, const PixelCodec& codec, int width, int height,
                    std::uint8_t* rgb) {
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  // copy_bgrx_row takes four bytes per pixel with blue first, so the size and byte order must
  // match as well as the masks; other images go through the codec's tables.
  if (codec.rgb888 && image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    // Pixel value b0 | b1 << 8 | b2 << 16 | b3 << 24: blue, green, red in memory order.
    std::uint32_t any = 0;
    for (int y = 0; y < height; ++y) {
      // Source rows lie bytes_per_line apart, which may include padding, while the output rows are
      // packed.
      const auto* source = reinterpret_cast<const std::uint8_t*>(image->data) +
                           static_cast<std::size_t>(y) * image->bytes_per_line;
      any |= copy_bgrx_row(source, rgb + static_cast<std::size_t>(y) * row_bytes, width);
    }
    return any != 0;
  }
  // A negative width would turn into a huge size in the cast, hence the clamp to 0.
  std::vector<std::uint32_t> row(static_cast<std::size_t>(std::max(width, 0)));
  std::uint32_t any = 0;
  for (int y = 0; y < height; ++y) {
    read_pixel_values(image, y, 0, width, row.data());
    std::uint8_t* out = rgb + static_cast<std::size_t>(y) * row_bytes;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = decode_pixel(codec, row[static_cast<std::size_t>(x)]);
      store_rgb(out + 3 * x, colour);
      any |= colour;
    }
  }
  return any != 0;
}

// Goes over the image twice: first to collect its distinct pixel values, so that the server is
// asked once for each, then to write the colours. When the query fails, `rgb` and `drawn` are left
// as they were.
bool copy_colormapped_rgb(Display* display, XImage* image, unsigned long colormap, int width,
                          int height, std::uint8_t* rgb, bool& drawn, std::string& error_out) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(std::max(width, 0)));
  // Every distinct pixel value, in the order met; runs of one value are the rule.
  std::unordered_map<std::uint32_t, std::uint32_t> colour_of;
  std::vector<std::uint32_t> distinct;
  for (int y = 0; y < height; ++y) {
    read_pixel_values(image, y, 0, width, row.data());
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[static_cast<std::size_t>(x)];
      // Comparing with the left neighbour spares a hash lookup for each pixel of a run.
      if (x > 0 && pixel == row[static_cast<std::size_t>(x) - 1]) continue;
      // emplace reports whether the value is new, its 0 being a placeholder until query_colours
      // fills in the colour. A row 5 5 7 5 yields 5 and 7: the last 5 passes the neighbour test
      // but is already in the map.
      if (colour_of.emplace(pixel, 0).second) distinct.push_back(pixel);
    }
  }
  if (!query_colours(display, colormap, distinct, colour_of)) {
    error_out = kUnreadableColormap;
    return false;
  }
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  std::uint32_t any = 0;
  for (int y = 0; y < height; ++y) {
    read_pixel_values(image, y, 0, width, row.data());
    std::uint8_t* out = rgb + static_cast<std::size_t>(y) * row_bytes;
    std::uint32_t last_pixel = 0, last_colour = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[static_cast<std::size_t>(x)];
      // The test for x == 0 is needed because last_pixel starts at 0, itself a possible pixel
      // value whose colour need not be black.
      if (x == 0 || pixel != last_pixel) {
        last_pixel = pixel;
        // The first pass entered every pixel value of this image, so find cannot miss.
        last_colour = colour_of.find(pixel)->second;
      }
      store_rgb(out + 3 * x, last_colour);
      any |= last_colour;
    }
  }
  drawn = any != 0;
  return true;
}

// `image` is filled only on success; otherwise `error_out` gives the reason. A refusal by the
// colour code is reported ahead of a failed fetch, and that ahead of an all-black picture.
bool capture_window_image(Display* display, Window window, WindowImage& image,
                          std::string& error_out, const std::function<void(int attempt)>& settle) {
  int width = 0;
  int height = 0;
  // The handler is shared by the whole process, so the previous one is kept and put back before
  // the results are judged.
  XErrorHandler previous = XSetErrorHandler(absorb_x_error);
  XWindowAttributes attributes;
  VisualColours colours;
  std::string refusal;
  bool readable = true;
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    width = attributes.width;
    height = attributes.height;
    readable = read_visual_colours(display, attributes, colours, refusal);
  }

  // Every byte is written by each capture, so the buffer needs no clearing.
  const std::size_t size = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Plain new[] leaves the bytes unset, where make_unique would zero them.
  std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[size > 0 ? size : 1]);
  bool drawn = false;
  bool got_image = true;
  for (int attempt = 0; readable && attempt < kCaptureAttempts && !drawn; ++attempt) {
    // Requests still queued are carried out by the server before the wait begins, so the settling
    // time is not spent with them unsent.
    XSync(display, False);
    settle(attempt);
    XImage* captured = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (captured == nullptr) {
      got_image = false;
      break;
    }
    if (colours.source == VisualColours::Source::Masks) {
      drawn = copy_image_rgb(captured, colours.codec, width, height, rgb.get());
    } else {
      // A refusal here clears `readable`, which ends the loop, but only after the image has been
      // destroyed below.
      readable = copy_colormapped_rgb(display, captured, colours.colormap, width, height, rgb.get(),
                                      drawn, refusal);
    }
    XDestroyImage(captured);
  }
  // Waits until the server has dealt with every request, so a late error still meets
  // absorb_x_error and not the restored handler.
  XSync(display, False);
  XSetErrorHandler(previous);

  if (!readable) {
    error_out = refusal;
    return false;
  }
  if (!got_image) {
    error_out = "XGetImage failed";
    return false;
  }
  // `drawn` depends on colour alone, so a window that really is black throughout ends here too.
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
  // Held for the whole capture, calls to `settle` included, so other threads' use of this
  // connection waits until it ends.
  XLockDisplay(display);
  const bool captured = capture_window_image(display, window, image, error_out, settle);
  XUnlockDisplay(display);
  // A failed capture skips the writer and keeps its own message in `error_out`. The file is
  // written from the copied pixels and needs no display.
  return captured && write_png_rgb(path, image.width, image.height, image.rgb.get(), error_out);
}

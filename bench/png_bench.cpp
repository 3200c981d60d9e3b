// Screenshot cost: the PNG writer against writing the same number of bytes
// with one plain write(), against libpng with compression level 0 and no
// filtering, and against the writer's algorithm taken literally (bit-by-bit
// CRC, modulo per byte, three whole copies in memory). Then the capture of a
// 7680x4320 window on a private Xvfb of that size, without the 300 ms settle
// pause (which comes on top), with its parts measured alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "images/png_writer.h"
#include "images/screenshot.h"
// Bench programs do not link the test support library; its Xvfb starter is
// compiled in directly.
#include "tests/support/xvfb_server.h"

#if defined(HEATLOG_HAVE_LIBPNG)
#include <png.h>
#endif

namespace {

// Pixels are packed RGB, three bytes each, with no padding between rows, so pixel (x, y) starts at
// 3 * (y * width + x).
struct Image {
  int width;
  int height;
  std::vector<std::uint8_t> rgb;
};

// Makes the image for a size on first request and hands out the same one afterwards, kept until
// the program ends. The vector holds pointers, so references returned earlier stay valid when it
// grows.
const Image& image(int width, int height) {
  static std::vector<Image*> images;
  for (Image* existing : images) {
    if (existing->width == width && existing->height == height) return *existing;
  }
  auto* made = new Image{width, height,
                         std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width) * height)};
  // The fixed seed gives the same pixels in every run. Shifting the 32-bit output right by 24
  // keeps its top byte, 0 to 255.
  std::mt19937 random(1);
  for (auto& byte : made->rgb) byte = static_cast<std::uint8_t>(random() >> 24);
  images.push_back(made);
  return *made;
}

// The process id in the name keeps two runs at the same time from writing to each other's files.
std::string bench_path(const char* name) {
  return "/tmp/heatlog-png-bench-" + std::to_string(getpid()) + "-" + name;
}

// Adds the PNG framing to the zlib stream: 8 bytes of signature, 25 for IHDR (length 4, type 4,
// data 13, CRC 4), 12 around a single IDAT and 12 for the empty IEND.
std::size_t png_file_size(int width, int height) {
  const std::uint64_t filtered =
      png_filtered_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  return static_cast<std::size_t>(png_zlib_stream_size(filtered) + 8 + 25 + 12 + 12);
}

// Call it after the timing loop, because the library wants the total over all iterations. The
// writers pass the same file size for the same image, which makes their byte rates comparable.
void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PlainWrite(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::size_t size = png_file_size(width, height);
  std::vector<std::uint8_t> bytes(size);
  // The smaller of the two sizes keeps the copy inside both buffers; whatever lies beyond the
  // pixels stays zero.
  std::memcpy(bytes.data(), image(width, height).rgb.data(),
              std::min(size, image(width, height).rgb.size()));
  const std::string path = bench_path("plain");
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from the first byte not yet
    // written.
    while (done < size) {
      const ssize_t wrote = write(fd, bytes.data() + done, size - done);
      if (wrote <= 0) {
        state.SkipWithError("write failed");
        break;
      }
      done += static_cast<std::size_t>(wrote);
    }
    close(fd);
  }
  set_bytes(state, size);
  std::remove(path.c_str());
}

void BM_WritePngRgb(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Image& source = image(width, height);
  const std::string path = bench_path("writer.png");
  std::string error;
  for (auto _ : state) {
    if (!write_png_rgb(path, width, height, source.rgb.data(), error))
      state.SkipWithError(error.c_str());
  }
  set_bytes(state, png_file_size(width, height));
  std::remove(path.c_str());
}

#if defined(HEATLOG_HAVE_LIBPNG)
void BM_LibpngLevel0(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Image& source = image(width, height);
  const std::string path = bench_path("libpng.png");
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back to this point, where setjmp then returns nonzero.
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      break;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 0);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      png_write_row(png, source.rgb.data() + static_cast<std::size_t>(y) * 3 * width);
    }
    // A null info pointer means that no further text or time chunks are written before IEND.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
  }
  set_bytes(state, png_file_size(width, height));
  std::remove(path.c_str());
}
#endif

// The algorithm exactly as first written down, for comparison.
namespace literal {

// Reflected CRC-32 as PNG defines it: the register starts as all ones and is inverted at the end.
// An empty IEND chunk, where only the four type bytes are covered, gives 0xAE426082.
std::uint32_t crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Bits leave at the low end, and the polynomial is mixed in only when the bit shifted out is
    // 1.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// PNG stores its integers with the highest byte first: a width of 7680 (0x1E00) becomes 00 00 1E
// 00.
void be32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

// The length field counts the data alone, while the CRC covers type and data, so the two are first
// joined in one buffer.
void chunk(std::FILE* file, const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> covered(type, type + 4);
  covered.insert(covered.end(), data.begin(), data.end());
  std::uint8_t word[4];
  be32(word, static_cast<std::uint32_t>(data.size()));
  std::fwrite(word, 1, 4, file);
  std::fwrite(covered.data(), 1, covered.size(), file);
  be32(word, crc(covered.data(), covered.size()));
  std::fwrite(word, 1, 4, file);
}

// The three copies are `filtered` (rows with their filter bytes), `zlib` (the same bytes cut into
// stored blocks) and the joined buffer inside chunk(). Each is finished before the next is begun.
void write(const std::string& path, int width, int height, const std::uint8_t* rgb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  static const std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::fwrite(signature, 1, 8, file);
  std::vector<std::uint8_t> ihdr(13);
  be32(ihdr.data(), static_cast<std::uint32_t>(width));
  be32(ihdr.data() + 4, static_cast<std::uint32_t>(height));
  // 8 bits per channel and colour type 2 (RGB). The last three bytes stay 0: deflate, the standard
  // filter method, no interlacing.
  ihdr[8] = 8;
  ihdr[9] = 2;
  chunk(file, "IHDR", ihdr);
  std::vector<std::uint8_t> filtered;
  for (int y = 0; y < height; ++y) {
    // Every row starts with its filter type; 0 means the bytes follow unchanged.
    filtered.push_back(0);
    const std::uint8_t* row = rgb + static_cast<std::size_t>(y) * 3 * width;
    filtered.insert(filtered.end(), row, row + 3 * width);
  }
  // The zlib header: deflate with a 32 KiB window, and a second byte that makes the pair a
  // multiple of 31, as 0x7801 = 31 * 991.
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  std::size_t pos = 0;
  while (pos < filtered.size()) {
    // A stored block has a 16-bit length. A 960x680 image has 680 * 2881 = 1,959,080 filtered
    // bytes, which make 29 full blocks and a last one of 58,565.
    const std::size_t len = std::min<std::size_t>(65535, filtered.size() - pos);
    // The first byte is 1 on the last block only. Then come the length and its complement, low
    // byte first, unlike the fields written by be32: 58,565 (0xE4C5) gives C5 E4 3A 1B.
    zlib.push_back(pos + len == filtered.size() ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(len));
    zlib.push_back(static_cast<std::uint8_t>(len >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~len));
    zlib.push_back(static_cast<std::uint8_t>(~len >> 8));
    zlib.insert(zlib.end(), filtered.begin() + static_cast<long>(pos),
                filtered.begin() + static_cast<long>(pos + len));
    pos += len;
  }
  // Adler-32 runs over the filtered bytes, not over the block headers. Both sums stay below 65521,
  // so b * 65536 + a fits in 32 bits.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : filtered) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  zlib.resize(zlib.size() + 4);
  be32(zlib.data() + zlib.size() - 4, b * 65536 + a);
  chunk(file, "IDAT", zlib);
  chunk(file, "IEND", {});
  std::fclose(file);
}

}  // namespace literal

void BM_LiteralAlgorithm(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const Image& source = image(width, height);
  const std::string path = bench_path("literal.png");
  for (auto _ : state) literal::write(path, width, height, source.rgb.data());
  set_bytes(state, png_file_size(width, height));
  std::remove(path.c_str());
}

// --- capture of a 7680x4320 window ---

struct BigWindow {
  // A null display means the setup failed and `error` says why; the capture benchmarks test this
  // before they touch the window.
  XvfbServer server;
  Display* display = nullptr;
  Window window = 0;
  std::string error;

  BigWindow() {
    XvfbOptions options;
    options.width = 7680;
    options.height = 4320;
    if (!server.start(options, error)) return;
    display = XOpenDisplay(server.display_name().c_str());
    if (display == nullptr) {
      error = "cannot open " + server.display_name();
      return;
    }
    window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 7680, 4320, 0, 0, 0x203040);
    // Exposure events are selected before mapping so that the first one cannot be missed. Drawing
    // has to wait for it, since what is drawn into a window not yet visible is lost.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XEvent event;
    XWindowEvent(display, window, ExposureMask, &event);
    GC gc = DefaultGC(display, DefaultScreen(display));
    // Overlapping rectangles run down the diagonal, and the server clips the last ones at the
    // window's edge. i * 4 is at most 252, so no colour channel carries into the next; i = 1 gives
    // 0x040404 ^ 0xFF8000 = 0xFB8404.
    for (int i = 0; i < 64; ++i) {
      XSetForeground(display, gc, 0x010101ul * static_cast<unsigned long>(i * 4) ^ 0xFF8000ul);
      XFillRectangle(display, window, gc, i * 120, i * 60, 900, 700);
    }
    // Waits until the server has handled all the drawing, which would otherwise be counted in the
    // first capture.
    XSync(display, False);
  }
};

// The server starts on the first call, so a run that selects only the file-writing benchmarks
// never starts one.
BigWindow& big_window() {
  static BigWindow window;  // its server is stopped when the program ends
  return window;
}

void no_settle(int) {}

void BM_CaptureWindow(benchmark::State& state) {
  BigWindow& big = big_window();
  if (big.display == nullptr) {
    state.SkipWithError(big.error.c_str());
    return;
  }
  const std::string path = bench_path("capture.png");
  std::string error;
  for (auto _ : state) {
    if (!capture_window(big.display, big.window, path, error, no_settle))
      state.SkipWithError(error.c_str());
  }
  set_bytes(state, png_file_size(7680, 4320));
  std::remove(path.c_str());
}

// Times fetching the pixels from the server, including allocating and freeing the client's image
// in each iteration.
void BM_CaptureXGetImageOnly(benchmark::State& state) {
  BigWindow& big = big_window();
  if (big.display == nullptr) {
    state.SkipWithError(big.error.c_str());
    return;
  }
  for (auto _ : state) {
    XImage* image = XGetImage(big.display, big.window, 0, 0, 7680, 4320, AllPlanes, ZPixmap);
    benchmark::DoNotOptimize(image->data);
    XDestroyImage(image);
  }
}

// The image is fetched once before the loop, so only the conversion to packed RGB is timed.
// Argument 1 selects copy_image_rgb, 0 the XGetPixel loop.
void BM_CaptureCopyRows(benchmark::State& state) {
  BigWindow& big = big_window();
  if (big.display == nullptr) {
    state.SkipWithError(big.error.c_str());
    return;
  }
  XImage* image = XGetImage(big.display, big.window, 0, 0, 7680, 4320, AllPlanes, ZPixmap);
  std::vector<std::uint8_t> rgb(3 * 7680 * 4320);
  const bool fast = state.range(0) == 1;
  // These masks describe 0xRRGGBB pixels, the layout that the shifts by 16, 8 and 0 in the slow
  // loop also assume; change both together.
  const PixelCodec codec = make_pixel_codec(*make_colour_masks(0xFF0000, 0xFF00, 0xFF));
  for (auto _ : state) {
    if (fast) {
      benchmark::DoNotOptimize(copy_image_rgb(image, codec, 7680, 4320, rgb.data()));
    } else {
      // The per-pixel XGetPixel loop every layout could use.
      for (int y = 0; y < 4320; ++y) {
        for (int x = 0; x < 7680; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          std::uint8_t* out = rgb.data() + 3 * (static_cast<std::size_t>(y) * 7680 + x);
          out[0] = static_cast<std::uint8_t>(pixel >> 16);
          out[1] = static_cast<std::uint8_t>(pixel >> 8);
          out[2] = static_cast<std::uint8_t>(pixel);
        }
      }
      benchmark::DoNotOptimize(rgb.data());
    }
  }
  XDestroyImage(image);
  state.SetLabel(fast ? "rows read straight" : "XGetPixel per pixel");
}

}  // namespace

// Each Args pair arrives as range(0), the width, and range(1), the height.
BENCHMARK(BM_PlainWrite)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePngRgb)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
#if defined(HEATLOG_HAVE_LIBPNG)
BENCHMARK(BM_LibpngLevel0)->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_LiteralAlgorithm)->Args({960, 680})->Unit(benchmark::kMillisecond);
// The count is fixed at two, so the library does not look for one that fills its minimum time.
BENCHMARK(BM_LiteralAlgorithm)->Args({7680, 4320})->Iterations(2)->Unit(benchmark::kMillisecond);
// Wall time is used because part of the work happens in the X server, whose CPU time does not
// count as this process's.
BENCHMARK(BM_CaptureWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureXGetImageOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureCopyRows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

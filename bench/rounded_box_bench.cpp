// The rounded box renderer: rasterising a sprite, and drawing a cached box
// compared with the bare read-back and upload of the same region, which is
// the floor any compositing renderer pays. Runs against a private Xvfb.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "cli/themes.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/rounded_box.h"
#include "toolkit/rounded_box_render.h"

namespace {

// Xlib allocates a fresh buffer for every XGetImage; keep freed pages in the
// process, as heatlog's main does, so both sides of the comparison measure
// the server and the pixels rather than page faults.
const bool malloc_tuned = [] {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return true;
}();

const Rgb kTop{227, 227, 227};
const Rgb kBottom{214, 214, 214};
const Rgb kBorder{60, 60, 60};

Bool is_map_notify(Display*, XEvent* event, XPointer arg) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(arg);
}

// One server, one connection and one mapped window for the whole run, a
// little larger than heatlog's 960 x 680 so that the 920-pixel box with its
// shadow margin lies wholly on it.
struct BenchX {
  XvfbServer server;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
};

BenchX* bench_x() {
  // Kept until the program ends, when its server is stopped.
  static const std::unique_ptr<BenchX> x = []() -> std::unique_ptr<BenchX> {
    auto b = std::make_unique<BenchX>();
    std::string error;
    if (!b->server.start(XvfbOptions{}, error)) {
      std::fprintf(stderr, "no Xvfb: %s\n", error.c_str());
      return nullptr;
    }
    b->display = XOpenDisplay(b->server.display_name().c_str());
    if (b->display == nullptr) return nullptr;
    const int screen = DefaultScreen(b->display);
    b->window = XCreateSimpleWindow(b->display, RootWindow(b->display, screen), 0, 0, 1000, 700, 0,
                                    BlackPixel(b->display, screen), 0x0d1117);
    XSelectInput(b->display, b->window, StructureNotifyMask);
    XMapWindow(b->display, b->window);
    XEvent event;
    XIfEvent(b->display, &event, is_map_notify, reinterpret_cast<XPointer>(&b->window));
    b->gc = DefaultGC(b->display, screen);
    // The rounded look of a dark theme.
    apply_theme_style(find_theme("github-dark"));
    return b;
  }();
  return x.get();
}

void BM_RasteriseSprite(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const ShapeKey key =
      make_shape_key(w, h, corner_radius(w, h, 0), kTop, kBottom, kBorder, 1.0, Rgb{13, 17, 23});
  for (auto _ : state) {
    Sprite sprite = rasterise_sprite(key);
    benchmark::DoNotOptimize(sprite.pixels.data());
  }
}
BENCHMARK(BM_RasteriseSprite)->Args({920, 175})->Args({180, 34})->Unit(benchmark::kMicrosecond);

void BM_CompositeOnly(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const Sprite sprite =
      rasterise_sprite(make_shape_key(w, h, corner_radius(w, h, 0), kTop, kBottom, kBorder, 1.0));
  const std::size_t n = sprite.pixels.size();
  std::vector<unsigned char> backdrop(n * 4, 0x40);
  std::vector<std::uint32_t> out(n);
  for (auto _ : state) {
    composite_sprite(sprite, 0, 0, 0, 0, sprite.image_width, sprite.image_height, backdrop.data(),
                     static_cast<std::size_t>(sprite.image_width) * 4, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CompositeOnly)->Args({920, 175})->Args({180, 34})->Unit(benchmark::kMicrosecond);

// The box at (30, 30), so that the whole sprite with its shadow margin lies
// on the window.
constexpr int kLeft = 30;
constexpr int kTop0 = 30;

void BM_RenderCachedBox(benchmark::State& state) {
  BenchX* x = bench_x();
  if (x == nullptr) {
    state.SkipWithError("no X server");
    return;
  }
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const int radius = corner_radius(w, h, 0);
  render_rounded_box(x->display, x->window, x->gc, kLeft, kTop0, kLeft + w, kTop0 + h, radius, kTop,
                     kBottom, kBorder, 1.0);
  XSync(x->display, False);
  for (auto _ : state) {
    if (!render_rounded_box(x->display, x->window, x->gc, kLeft, kTop0, kLeft + w, kTop0 + h,
                            radius, kTop, kBottom, kBorder, 1.0)) {
      state.SkipWithError("renderer refused");
      break;
    }
    XSync(x->display, False);
  }
}
BENCHMARK(BM_RenderCachedBox)->Args({920, 175})->Args({180, 34})->Unit(benchmark::kMicrosecond);

// The baseline: read back and put back a region with nothing else done,
// either the box itself (third argument 0) or the box grown by the sprite's
// whole margin (1), the most the renderer may exchange.
void BM_BareGetPutImage(benchmark::State& state) {
  BenchX* x = bench_x();
  if (x == nullptr) {
    state.SkipWithError("no X server");
    return;
  }
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const int margin =
      state.range(2) != 0 ? sprite_margin(make_shape_key(w, h, 0, kTop, kBottom, kBorder, 1.0)) : 0;
  const int x0 = kLeft - margin, y0 = kTop0 - margin;
  const unsigned iw = static_cast<unsigned>(w + 2 * margin);
  const unsigned ih = static_cast<unsigned>(h + 2 * margin);
  for (auto _ : state) {
    XImage* image = XGetImage(x->display, x->window, x0, y0, iw, ih, AllPlanes, ZPixmap);
    if (image == nullptr) {
      state.SkipWithError("XGetImage failed");
      break;
    }
    XPutImage(x->display, x->window, x->gc, image, 0, 0, x0, y0, iw, ih);
    XDestroyImage(image);
    XSync(x->display, False);
  }
}
BENCHMARK(BM_BareGetPutImage)
    ->Args({920, 175, 0})
    ->Args({920, 175, 1})
    ->Args({180, 34, 0})
    ->Args({180, 34, 1})
    ->Unit(benchmark::kMicrosecond);

double seconds_since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) * 1e-9;
}

// The goal as one figure: each iteration draws the cached box once and does
// one bare XGetImage + XPutImage of the box's own region (third argument 0)
// or of the box grown by the whole sprite margin (1), back to back, so that
// drift in the machine's load hits both sides alike. Counters: the mean
// time of each side and their ratio.
void BM_RenderToBareRatio(benchmark::State& state) {
  BenchX* x = bench_x();
  if (x == nullptr) {
    state.SkipWithError("no X server");
    return;
  }
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const int radius = corner_radius(w, h, 0);
  const int margin =
      state.range(2) != 0 ? sprite_margin(make_shape_key(w, h, 0, kTop, kBottom, kBorder, 1.0)) : 0;
  const int x0 = kLeft - margin, y0 = kTop0 - margin;
  const unsigned iw = static_cast<unsigned>(w + 2 * margin);
  const unsigned ih = static_cast<unsigned>(h + 2 * margin);
  render_rounded_box(x->display, x->window, x->gc, kLeft, kTop0, kLeft + w, kTop0 + h, radius, kTop,
                     kBottom, kBorder, 1.0);
  XSync(x->display, False);
  double render_seconds = 0, bare_seconds = 0;
  for (auto _ : state) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    render_rounded_box(x->display, x->window, x->gc, kLeft, kTop0, kLeft + w, kTop0 + h, radius,
                       kTop, kBottom, kBorder, 1.0);
    XSync(x->display, False);
    render_seconds += seconds_since(start);
    clock_gettime(CLOCK_MONOTONIC, &start);
    XImage* image = XGetImage(x->display, x->window, x0, y0, iw, ih, AllPlanes, ZPixmap);
    if (image == nullptr) {
      state.SkipWithError("XGetImage failed");
      break;
    }
    XPutImage(x->display, x->window, x->gc, image, 0, 0, x0, y0, iw, ih);
    XDestroyImage(image);
    XSync(x->display, False);
    bare_seconds += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["render_us"] = render_seconds / n * 1e6;
  state.counters["bare_us"] = bare_seconds / n * 1e6;
  state.counters["ratio"] = bare_seconds > 0 ? render_seconds / bare_seconds : 0;
}
BENCHMARK(BM_RenderToBareRatio)
    ->Args({920, 175, 0})
    ->Args({920, 175, 1})
    ->Args({180, 34, 0})
    ->Args({180, 34, 1})
    ->Unit(benchmark::kMicrosecond);

// One round trip, for scale.
void BM_GetGeometry(benchmark::State& state) {
  BenchX* x = bench_x();
  if (x == nullptr) {
    state.SkipWithError("no X server");
    return;
  }
  for (auto _ : state) {
    Window root;
    int gx, gy;
    unsigned gw, gh, border, depth;
    XGetGeometry(x->display, x->window, &root, &gx, &gy, &gw, &gh, &border, &depth);
  }
}
BENCHMARK(BM_GetGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

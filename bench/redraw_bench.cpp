// The cost of one full redraw_all of heatlog's window, plain and with a
// theme, against the baseline of uploading one whole 960 x 680 frame with
// XPutImage in the same run; and the peak resident memory of the real binary
// after a burst of pointer motion (every motion repaints the whole window).
//
// Runs on a private Xvfb that the program starts itself.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_painting.h"
#include "bench/bench_window.h"
#include "bench/process_meter.h"
#include "cli/options.h"
#include "cli/themes.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 680;

void skip_without_server(benchmark::State& state) {
  if (bench_display().display == nullptr)
    state.SkipWithError(("no X server: " + bench_display().error).c_str());
}

// Baseline: one full frame of client pixels uploaded and waited for.
void BM_FullFrameUpload(benchmark::State& state) {
  skip_without_server(state);
  if (bench_display().display == nullptr) return;
  Display* display = bench_display().display;
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 20, 20, kWidth,
                                            kHeight, 1, 0, WhitePixel(display, screen));
  XMapWindow(display, window);
  XSync(display, False);
  char* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(kWidth) * kHeight * 4));
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               data, kWidth, kHeight, 32, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      XPutPixel(image, x, y, static_cast<unsigned long>((x * 7 + y * 13) & 0xFFFFFF));
  GC gc = DefaultGC(display, screen);
  for (auto _ : state) {
    XPutImage(display, window, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    XSync(display, False);
  }
  XDestroyImage(image);
  XDestroyWindow(display, window);
  XSync(display, False);
}
BENCHMARK(BM_FullFrameUpload)->Unit(benchmark::kMicrosecond);

void redraw_loop(benchmark::State& state, const Theme* theme) {
  skip_without_server(state);
  if (bench_display().display == nullptr) return;
  BenchWindow bench(theme, RenderMode::Retained, false);
  for (auto _ : state) {
    redraw_all(bench.w);
    XSync(bench.w.display, False);
  }
}

void BM_RedrawAllPlain(benchmark::State& state) { redraw_loop(state, nullptr); }
BENCHMARK(BM_RedrawAllPlain)->Unit(benchmark::kMicrosecond);

void BM_RedrawAllThemed(benchmark::State& state) { redraw_loop(state, find_theme("nord")); }
BENCHMARK(BM_RedrawAllThemed)->Unit(benchmark::kMicrosecond);

// The real binary: 300 pointer motions over the graph, then a synthetic
// click on "Graph only" whose report shows that every motion before it was
// handled; VmHWM is read then.
void peak_memory(benchmark::State& state, const char* theme) {
  skip_without_server(state);
  if (bench_display().display == nullptr) return;
  XDriver driver(bench_display().name);
  Display* display = driver.display();
  for (auto _ : state) {
    TempDir home;
    HeatlogRun run(driver, home);
    std::vector<std::string> args;
    if (theme != nullptr) args = {"--theme", theme};
    if (!run.start(args, {{"HEATLOG_LOG", mock_history_log(120)}})) {
      state.SkipWithError(("heatlog did not come up: " + run.failure()).c_str());
      break;
    }
    const Window window = run.window();
    for (int i = 0; i < 300; ++i) {
      XWarpPointer(display, None, window, 0, 0, 0, 0, 40 + (i * 3) % 880, 110 + (i * 7) % 150);
      XSync(display, False);
    }
    send_click(display, window, 280, 562);  // "Graph only"
    const bool done = run.wait_for_output("heatlog: 120 readings", 1, 20000);
    const long kib = peak_resident_kib(run.child().pid());
    if (!done) {
      state.SkipWithError("heatlog did not answer the click");
      break;
    }
    state.counters["VmHWM_KiB"] = static_cast<double>(kib);
  }
}

void BM_PeakResidentAfterMotionPlain(benchmark::State& state) { peak_memory(state, nullptr); }
BENCHMARK(BM_PeakResidentAfterMotionPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakResidentAfterMotionThemed(benchmark::State& state) { peak_memory(state, "nord"); }
BENCHMARK(BM_PeakResidentAfterMotionThemed)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// One graph repaint with heatlog's 120 readings, plain and with the rounded
// look, against the cheapest possible frame (fill the box, round trip), on a
// private Xvfb. Every iteration ends with XSync so the server's work counts.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/heap_tuning.h"
#include "app/main_window.h"
#include "cli/themes.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/draw_context.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "widgets/graph.h"

namespace {

// Separate from the BenchWindow in bench/bench_window.h: a bare X window and the drawing context a
// Graph needs, without the rest of heatlog's window.
struct BenchWindow {
  XvfbServer server;
  Display* display = nullptr;
  int screen = 0;
  Window window = 0;
  GC gc = nullptr;
  DrawContext context;
};

BenchWindow& bench_window() {
  // Kept until the program ends, when its server is stopped.
  static const std::unique_ptr<BenchWindow> instance = [] {
    keep_large_buffers_on_the_heap();  // as the binary does at start-up
    auto w = std::make_unique<BenchWindow>();
    std::string error;
    if (!w->server.start(XvfbOptions{}, error)) {
      std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
      std::exit(1);
    }
    w->display = XOpenDisplay(w->server.display_name().c_str());
    if (w->display == nullptr) std::exit(1);
    w->screen = DefaultScreen(w->display);
    w->window = XCreateSimpleWindow(w->display, RootWindow(w->display, w->screen), 20, 20, 960, 680,
                                    0, 0, WhitePixel(w->display, w->screen));
    // Must come before the mapping: a MapNotify sent before the mask is selected would be missed,
    // and the loop below would wait forever. The loop also skips other structure events that may
    // arrive first.
    XSelectInput(w->display, w->window, StructureNotifyMask);
    XMapWindow(w->display, w->window);
    XEvent event;
    do {
      XWindowEvent(w->display, w->window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    // The baseline and the graph's context share this GC, so a foreground set by one is still in
    // force for the other.
    w->gc = DefaultGC(w->display, w->screen);
    w->context.display = w->display;
    w->context.window = w->window;
    w->context.screen = w->screen;
    w->context.gc = w->gc;
    register_style(w->context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                   {20, 20, 20}, 6, 1, "-misc-fixed-medium-r-normal--13-*");
    if (w->context.styles.empty()) std::exit(1);
    return w;
  }();
  return *instance;
}

// heatlog's graph after a refresh: one series of 120 readings between 40
// and 50, a fixed range around them and the reading numbers as labels.
std::unique_ptr<Graph> heatlog_graph(BenchWindow& w) {
  auto g = std::make_unique<Graph>(widget_connection(w.context, w.window), Rect{20, 100, 920, 175});
  g->clear_series();
  g->plotted.view_start = 0;
  g->plotted.view_count = 0;
  std::vector<double> readings;
  std::vector<std::string> labels;
  for (int i = 0; i < 120; ++i) {
    // One wave takes about 37 readings (2 pi / 0.17), so 120 readings show a little over three
    // waves between 40 and 50.
    readings.push_back(45 + 5 * std::sin(i * 0.17));
    labels.push_back(std::to_string(i + 1));
  }
  g->add_line_series("temp C", {200, 60, 60}, readings);
  g->set_x_labels(labels);
  // The fixed range is 15 wide and leaves 2.5, a sixth of it, free above and below the readings.
  g->plotted.auto_range = false;
  g->plotted.range_min = 37.5;
  g->plotted.range_max = 52.5;
  return g;
}

// Fills the same 920 x 175 box the graph occupies, so the difference from the other results is the
// cost of drawing the graph. The pixel lookup is inside the loop and counts too.
void BM_FillBoxBaseline(benchmark::State& state) {
  BenchWindow& w = bench_window();
  for (auto _ : state) {
    XSetForeground(w.display, w.gc, alloc_pixel(w.display, w.screen, 255, 255, 255));
    XFillRectangle(w.display, w.window, w.gc, 20, 100, 920, 175);
    XSync(w.display, False);
  }
}
BENCHMARK(BM_FillBoxBaseline);

void BM_GraphPaintPlain(benchmark::State& state) {
  BenchWindow& w = bench_window();
  std::unique_ptr<Graph> g = heatlog_graph(w);
  for (auto _ : state) {
    g->paint();
    XSync(w.display, False);
  }
}
BENCHMARK(BM_GraphPaintPlain);

void BM_GraphPaintPlainHovered(benchmark::State& state) {
  BenchWindow& w = bench_window();
  std::unique_ptr<Graph> g = heatlog_graph(w);
  // The point lies inside the graph's box (x from 20, y from 100). It is set once, outside the
  // timing, and each paint then starts from the same hover.
  g->handle_motion(500, 180);
  for (auto _ : state) {
    g->paint();
    XSync(w.display, False);
  }
}
BENCHMARK(BM_GraphPaintPlainHovered);

void BM_GraphPaintThemed(benchmark::State& state) {
  BenchWindow& w = bench_window();
  const Theme* saved_theme = w.context.theme;
  // The context and the look outlive this benchmark, so both are put back at the end; otherwise
  // later benchmarks in the same run would no longer measure the plain graph.
  const RoundedLook saved_look = rounded_look();
  w.context.theme = find_theme("github-dark");
  apply_theme_style(w.context.theme);
  // No return is needed: after SkipWithError the timing loop runs no iterations, and control still
  // reaches the two restoring lines at the end.
  if (!rounding_active()) state.SkipWithError("rounding is switched off (SLATEKIT_ROUNDED)");
  std::unique_ptr<Graph> g = heatlog_graph(w);
  for (auto _ : state) {
    g->paint();
    XSync(w.display, False);
  }
  w.context.theme = saved_theme;
  rounded_look() = saved_look;
}
BENCHMARK(BM_GraphPaintThemed);

}  // namespace

BENCHMARK_MAIN();

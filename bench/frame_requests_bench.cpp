// The X requests one redraw_all of heatlog's window sends, plain and with a
// theme, in the immediate and the retained render mode, with the pointer
// over the graph as after a motion: counted by the sequence numbers Xlib
// hands out (XNextRequest before and after) and, by opcode, with the bytes
// both ways and the round trips, by the RECORD extension watching the
// window's connection from two connections of its own.
//
// The time column is a by-product; redraw_bench measures the time.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/actions.h"
#include "app/heap_tuning.h"
#include "app/history_log.h"
#include "app/main_window.h"
#include "app/readings.h"
#include "bench/request_tally.h"
#include "common/options.h"
#include "common/themes.h"
#include "tests/support/test_util.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/retained_frame.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 680;
constexpr int kRecordedFrames = 20;

struct PrivateServer {
  XvfbServer xvfb;
  Display* display = nullptr;
  std::string error;
};

PrivateServer& server() {
  static PrivateServer* s = [] {
    keep_large_buffers_on_the_heap();  // as the binary does at start-up
    auto* p = new PrivateServer;
    if (p->xvfb.start(XvfbOptions{}, p->error)) {
      p->display = XOpenDisplay(p->xvfb.display_name().c_str());
      if (p->display == nullptr) p->error = "cannot connect to the private Xvfb";
    }
    return p;
  }();
  return *s;
}

// A history of 120 mock readings, as the binary shows after "Show example
// data" with 120 samples.
const std::string& mock_history() {
  static TempDir dir;
  static const std::string path = [] {
    const std::string file = dir.file("mock-120.log");
    std::FILE* null = std::fopen("/dev/null", "w");
    ReadingEnv env;
    env.out = null;
    append_readings(file, true, 120, env);
    std::fclose(null);
    return file;
  }();
  return path;
}

// heatlog's window, filled, exposed once (so the retained frame exists in
// the retained mode) and with the pointer over the graph.
struct BenchWindow {
  MainWindow w;
  BenchWindow(const Theme* theme, RenderMode mode) {
    render_mode_setting() = mode;
    if (theme != nullptr) apply_theme_style(theme);
    CommonOptions options;
    options.theme = theme;
    create_main_window(w, server().display, options);
    complete_main_window(w);
    load_history(mock_history());
    update_stats_label(w);
    rebuild_graph_and_table(w);
    XSync(w.display, False);
    restore_from_retained(w.display, w.window, 0, 0, kWidth, kHeight);  // the first Expose
    route_motion(w, 320, 180);
    redraw_all(w);
    XSync(w.display, False);
  }
  ~BenchWindow() {
    XDestroyWindow(w.display, w.window);
    XSync(w.display, False);
    rounded_look() = RoundedLook{};  // the plain look again for what follows
    retained_frame() = RetainedFrame{};
  }
};

void frame_requests(benchmark::State& state, const char* theme_name, RenderMode mode) {
  if (server().display == nullptr) {
    state.SkipWithError(("no X server: " + server().error).c_str());
    return;
  }
  const Theme* theme = theme_name != nullptr ? find_theme(theme_name) : nullptr;
  BenchWindow bench(theme, mode);
  Display* display = bench.w.display;
  unsigned long sent = 0;
  long frames = 0;
  for (auto _ : state) {
    const unsigned long first = XNextRequest(display);
    redraw_all(bench.w);
    sent += XNextRequest(display) - first;
    ++frames;
    XSync(display, False);
  }
  state.counters["xlib_requests"] = static_cast<double>(sent) / static_cast<double>(frames);

  RequestTally tally(server().xvfb.display_name(), bench.w.window);
  if (!tally.start()) {
    state.SkipWithError("the server cannot record (no RECORD extension)");
    return;
  }
  for (int i = 0; i < kRecordedFrames; ++i) redraw_all(bench.w);
  XSync(display, False);
  const RequestCounts c = tally.stop();
  // The XSync's own request and reply are not the frame's.
  const double n = kRecordedFrames;
  state.counters["requests"] = static_cast<double>(c.requests - 1) / n;
  state.counters["KiB_out"] = static_cast<double>(c.request_bytes - 4) / n / 1024;
  state.counters["round_trips"] = static_cast<double>(c.replies - 1) / n;
  state.counters["KiB_in"] = static_cast<double>(c.reply_bytes - 32 + 32LL * c.events) / n / 1024;
  state.counters["events"] = static_cast<double>(c.events) / n;
  for (int opcode = 1; opcode < 256; ++opcode) {
    long count = c.requests_by_opcode[static_cast<std::size_t>(opcode)];
    if (opcode == X_GetInputFocus) --count;  // the XSync
    if (count <= 0) continue;
    state.counters[request_name(display, opcode)] = static_cast<double>(count) / n;
  }
}

void BM_FrameRequestsPlainImmediate(benchmark::State& state) {
  frame_requests(state, nullptr, RenderMode::Immediate);
}
void BM_FrameRequestsPlainRetained(benchmark::State& state) {
  frame_requests(state, nullptr, RenderMode::Retained);
}
void BM_FrameRequestsThemedImmediate(benchmark::State& state) {
  frame_requests(state, "nord", RenderMode::Immediate);
}
void BM_FrameRequestsThemedRetained(benchmark::State& state) {
  frame_requests(state, "nord", RenderMode::Retained);
}
BENCHMARK(BM_FrameRequestsPlainImmediate)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_FrameRequestsPlainRetained)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_FrameRequestsThemedImmediate)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_FrameRequestsThemedRetained)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();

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

#include <string>

#include "app/main_window.h"
#include "bench/bench_window.h"
#include "bench/request_tally.h"
#include "common/options.h"
#include "common/themes.h"

namespace {

constexpr int kRecordedFrames = 20;

void frame_requests(benchmark::State& state, const char* theme_name, RenderMode mode) {
  if (bench_display().display == nullptr) {
    state.SkipWithError(("no X server: " + bench_display().error).c_str());
    return;
  }
  const Theme* theme = theme_name != nullptr ? find_theme(theme_name) : nullptr;
  BenchWindow bench(theme, mode, true);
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

  RequestTally tally(bench_display().name, bench.w.window);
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

// The X requests one repaint of heatlog's window sends, plain and with a
// theme, in the immediate and the retained render mode, with the pointer
// over the graph: a full repaint (redraw_all, what every click, key and
// wheel turn costs) and the repaint after a pointer move that only moves the
// crosshair (the repaint of what changed, flush_repaint). Counted by the sequence numbers Xlib
// hands out (XNextRequest before and after) and, by opcode, with the bytes both ways and the round
// trips, by the RECORD extension watching the window's connection from two connections of its own.
//
// The time column is a by-product; redraw_bench measures the time.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <benchmark/benchmark.h>

#include <string>

#include "app/input_routing.h"
#include "app/main_window.h"
#include "app/window_painting.h"
#include "bench/bench_window.h"
#include "bench/request_tally.h"
#include "cli/options.h"
#include "cli/themes.h"

namespace {

constexpr int kRecordedFrames = 20;

enum class Repaint { Full, Crosshair };

// One repaint of the kind; the crosshair moves between two points of the
// plot, so every hover repaint has old and new marks to cover.
void repaint(BenchWindow& bench, Repaint kind, long i) {
  if (kind == Repaint::Full) {
    redraw_all(bench.w);
    return;
  }
  route_motion(bench.w, i % 2 == 0 ? 420 : 320, i % 2 == 0 ? 200 : 180);
  request_repaint(bench.w);
  flush_repaint(bench.w);
}

void frame_requests(benchmark::State& state, const char* theme_name, RenderMode mode,
                    Repaint kind) {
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
    repaint(bench, kind, frames);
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
  for (int i = 0; i < kRecordedFrames; ++i) repaint(bench, kind, frames + i);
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

void register_all() {
  struct Case {
    const char* name;
    const char* theme;
    RenderMode mode;
  } cases[] = {
      {"PlainImmediate", nullptr, RenderMode::Immediate},
      {"PlainRetained", nullptr, RenderMode::Retained},
      {"ThemedImmediate", "nord", RenderMode::Immediate},
      {"ThemedRetained", "nord", RenderMode::Retained},
  };
  for (Repaint kind : {Repaint::Full, Repaint::Crosshair}) {
    for (const Case& c : cases) {
      const std::string name =
          std::string(kind == Repaint::Full ? "FullRepaint/" : "Crosshair/") + c.name;
      benchmark::RegisterBenchmark(
          name.c_str(),
          [c, kind](benchmark::State& state) { frame_requests(state, c.theme, c.mode, kind); })
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(50);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

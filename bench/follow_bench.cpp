// What a heatlog window following its log costs while nothing happens: the
// real binary shows a log with "Graph only" and is then left alone for ten
// seconds; its CPU ticks and context switches over that time are the figure
// (goal: 0 and 0). The baseline, measured in the same run on the same
// window, is ten seconds with one line appended to the log every second, so
// ten reloads and repaints.
//
// Runs on the program's private Xvfb; each heatlog keeps its home, its log
// and its scratch logs in a directory of its own.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/loaded_history.h"
#include "bench/bench_window.h"
#include "tests/support/process_usage.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"

namespace {

constexpr int kIdleSeconds = 10;

// The heatlog binary: $HEATLOG_BINARY, else ../heatlog next to this
// program's folder (the build tree's layout).
std::string heatlog_binary() {
  if (const char* given = std::getenv("HEATLOG_BINARY"); given != nullptr && *given != '\0')
    return given;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "heatlog";
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/'));
  path = path.substr(0, path.rfind('/'));
  return path + "/heatlog";
}

bool append_line(const std::string& path, long time) {
  const std::string line = history_line(time, 45.5);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return whole;
}

// The real binary showing a log of thirty readings with "Graph only", the
// pointer away from its window. Killed at the end.
struct FollowingHeatlog {
  TempDir home;
  XDriver driver{bench_display().name};
  HeatlogRun run{driver, home};
  std::string log = home.file("history.log");  // the run's HEATLOG_LOG
  std::string error;

  FollowingHeatlog() {
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += history_line(1700000000 + 60 * i, 40.0 + i % 7);
    write_file(log, lines);

    Display* display = driver.display();
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1270, 1010);
    XSync(display, False);
    if (!run.start_through({heatlog_binary()})) {
      error = "heatlog did not come up: " + run.failure();
      return;
    }
    send_click(display, run.window(), 280, 562);  // "Graph only"
    if (!run.wait_for_output("heatlog: 30 readings", 1, 10000)) {
      error = "heatlog did not show its log";
      return;
    }
    // Whatever the start-up and the click still had to do is done by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
};

// Usage over kIdleSeconds, with `appends` lines appended at even intervals.
void measure(benchmark::State& state, int appends) {
  if (bench_display().display == nullptr) {
    state.SkipWithError(("no X server: " + bench_display().error).c_str());
    return;
  }
  for (auto _ : state) {
    FollowingHeatlog heatlog;
    if (!heatlog.error.empty()) {
      state.SkipWithError(heatlog.error.c_str());
      break;
    }
    ProcessUsage before, after;
    if (!read_process_usage(heatlog.run.child().pid(), before)) {
      state.SkipWithError("no /proc entry for heatlog");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::milliseconds(kIdleSeconds * 1000 / (appends + 1));
    for (int i = 1; i <= appends; ++i) {
      std::this_thread::sleep_until(start + i * period);
      if (!append_line(heatlog.log, 1700009000L + i)) state.SkipWithError("append failed");
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(kIdleSeconds));
    if (!read_process_usage(heatlog.run.child().pid(), after)) {
      state.SkipWithError("heatlog ended");
      break;
    }
    state.counters["cpu_ticks"] = static_cast<double>(after.cpu_ticks - before.cpu_ticks);
    state.counters["context_switches"] =
        static_cast<double>(after.context_switches - before.context_switches);
  }
}

void BM_IdleFollowingWindow10s(benchmark::State& state) { measure(state, 0); }
BENCHMARK(BM_IdleFollowingWindow10s)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TenAppendsIn10s(benchmark::State& state) { measure(state, 10); }
BENCHMARK(BM_TenAppendsIn10s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// What a heatlog window following its log costs while nothing happens: the
// real binary shows a log with "Graph only" and is then left alone for ten
// seconds; its CPU ticks and context switches over that time are the figure
// (goal: 0 and 0). The baseline, measured in the same run on the same
// window, is ten seconds with one line appended to the log every second, so
// ten reloads and repaints.
//
// Runs on a private Xvfb that the program starts itself. Every heatlog start
// rewrites /tmp/heatlog-mock.log, so run it where no other heatlog starts.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/history_log.h"
#include "tests/support/process_usage.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kIdleSeconds = 10;

struct PrivateServer {
  XvfbServer xvfb;
  std::string name;
  Display* display = nullptr;

  PrivateServer() {
    std::string error;
    if (!xvfb.start(XvfbOptions{}, error)) return;
    name = xvfb.display_name();
    display = XOpenDisplay(name.c_str());
  }
  ~PrivateServer() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

PrivateServer& server() {
  static PrivateServer s;
  return s;
}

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

Window find_heatlog(Display* display) {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
    return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, "heatlog - panecraft") == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool append_line(const std::string& path, long time) {
  const std::string line = history_line(time, 45.5);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return whole;
}

// The real binary showing a scratch log of thirty readings with "Graph
// only", the pointer away from its window. Killed at the end.
struct FollowingHeatlog {
  char dir[32] = "/tmp/heatlog-follow-XXXXXX";
  std::string log, out;
  pid_t pid = -1;
  std::string error;

  FollowingHeatlog() {
    Display* display = server().display;
    if (mkdtemp(dir) == nullptr) {
      error = "no scratch directory";
      return;
    }
    log = std::string(dir) + "/history.log";
    out = std::string(dir) + "/out";
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += history_line(1700000000 + 60 * i, 40.0 + i % 7);
    std::ofstream(log) << lines;

    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1270, 1010);
    XSync(display, False);
    const std::string binary = heatlog_binary();
    pid = fork();
    if (pid == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      dup2(fd, 1);
      setenv("DISPLAY", server().name.c_str(), 1);
      setenv("HEATLOG_LOG", log.c_str(), 1);
      execl(binary.c_str(), "heatlog", static_cast<char*>(nullptr));
      _exit(127);
    }
    Window window = 0;
    for (int i = 0; i < 2000 && window == 0; ++i) {
      window = find_heatlog(display);
      if (window == 0) usleep(5000);
    }
    XWindowAttributes attributes;
    for (int i = 0; window != 0 && i < 2000; ++i) {
      if (XGetWindowAttributes(display, window, &attributes) != 0 &&
          attributes.map_state == IsViewable)
        break;
      usleep(5000);
    }
    if (window == 0) {
      error = "heatlog window did not appear";
      return;
    }
    for (int type : {ButtonPress, ButtonRelease}) {  // "Graph only"
      XEvent event{};
      event.xbutton.type = type;
      event.xbutton.window = window;
      event.xbutton.x = 280;
      event.xbutton.y = 562;
      event.xbutton.button = Button1;
      event.xbutton.same_screen = True;
      XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                 &event);
    }
    XSync(display, False);
    bool shown = false;
    for (int i = 0; i < 2000 && !shown; ++i) {
      shown = read_text(out).find("heatlog: 30 readings") != std::string::npos;
      if (!shown) usleep(5000);
    }
    if (!shown) error = "heatlog did not show its log";
    // Whatever the start-up and the click still had to do is done by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ~FollowingHeatlog() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    (void)unlink(log.c_str());
    (void)unlink(out.c_str());
    (void)rmdir(dir);
  }
};

// Usage over kIdleSeconds, with `appends` lines appended at even intervals.
void measure(benchmark::State& state, int appends) {
  if (server().display == nullptr) {
    state.SkipWithError("Xvfb could not be started");
    return;
  }
  for (auto _ : state) {
    FollowingHeatlog heatlog;
    if (!heatlog.error.empty()) {
      state.SkipWithError(heatlog.error.c_str());
      break;
    }
    ProcessUsage before, after;
    if (!read_process_usage(heatlog.pid, before)) {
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
    if (!read_process_usage(heatlog.pid, after)) {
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

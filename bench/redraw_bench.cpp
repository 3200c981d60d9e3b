// The cost of one full redraw_all of heatlog's window, plain and with a
// theme, against the baseline of uploading one whole 960 x 680 frame with
// XPutImage in the same run; and the peak resident memory of the real binary
// after a burst of pointer motion (every motion repaints the whole window).
//
// Runs on a private Xvfb that the program starts itself.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/actions.h"
#include "app/history_log.h"
#include "app/heap_tuning.h"
#include "app/main_window.h"
#include "app/readings.h"
#include "common/options.h"
#include "common/themes.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/retained_frame.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 680;

// A private X server for the whole program, stopped at exit.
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
  static PrivateServer s = [] {
    keep_large_buffers_on_the_heap();  // as the binary does at start-up
    return PrivateServer();
  }();
  return s;
}

// The program's scratch directory, removed with its log at exit. Kept in a
// plain array so the exit hook never meets a destroyed string.
char scratch_path[] = "/tmp/heatlog-bench-XXXXXX";

const char* scratch_dir() {
  static const bool made = [] {
    if (mkdtemp(scratch_path) == nullptr) return false;
    std::atexit([] {
      char log[sizeof scratch_path + 32];
      std::snprintf(log, sizeof log, "%s/mock-120.log", scratch_path);
      (void)unlink(log);
      (void)rmdir(scratch_path);
    });
    return true;
  }();
  return made ? scratch_path : "/tmp";
}

// A scratch log of `count` mock readings.
std::string mock_log(int count) {
  const std::string path = std::string(scratch_dir()) + "/mock-" + std::to_string(count) + ".log";
  std::FILE* null = std::fopen("/dev/null", "w");
  ReadingEnv env;
  env.out = null;
  (void)unlink(path.c_str());
  append_readings(path, true, count, env);
  std::fclose(null);
  return path;
}

// heatlog's window on the private server, filled from a mock log, mapped,
// exposed once (so the retained frame is kept, as in a real run).
struct BenchWindow {
  MainWindow w;
  explicit BenchWindow(const Theme* theme) {
    Display* display = server().display;
    CommonOptions options;
    options.theme = theme;
    create_main_window(w, display, options);
    complete_main_window(w);
    load_history(mock_log(120));
    update_stats_label(w);
    rebuild_graph_and_table(w);
    XSync(display, False);
    restore_from_retained(display, w.window, 0, 0, kWidth, kHeight);  // the first Expose
    redraw_all(w);
    XSync(display, False);
  }
  ~BenchWindow() {
    XDestroyWindow(w.display, w.window);
    XSync(w.display, False);
  }
};

void skip_without_server(benchmark::State& state) {
  if (server().display == nullptr) state.SkipWithError("Xvfb could not be started");
}

// Baseline: one full frame of client pixels uploaded and waited for.
void BM_FullFrameUpload(benchmark::State& state) {
  skip_without_server(state);
  if (server().display == nullptr) return;
  Display* display = server().display;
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
  if (server().display == nullptr) return;
  if (theme != nullptr) apply_theme_style(theme);
  {
    BenchWindow bench(theme);
    for (auto _ : state) {
      redraw_all(bench.w);
      XSync(bench.w.display, False);
    }
  }
  rounded_look() = RoundedLook{};  // the plain look again for what follows
}

void BM_RedrawAllPlain(benchmark::State& state) { redraw_loop(state, nullptr); }
BENCHMARK(BM_RedrawAllPlain)->Unit(benchmark::kMicrosecond);

void BM_RedrawAllThemed(benchmark::State& state) { redraw_loop(state, find_theme("nord")); }
BENCHMARK(BM_RedrawAllThemed)->Unit(benchmark::kMicrosecond);

// The heatlog binary: $HEATLOG_BINARY, else ../heatlog next to this program's
// folder (the build tree's layout).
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

long peak_resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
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

// The real binary: 300 pointer motions over the graph, then a synthetic
// click on "Graph only" whose report shows that every motion before it was
// handled; VmHWM is read then.
void peak_memory(benchmark::State& state, const char* theme) {
  skip_without_server(state);
  if (server().display == nullptr) return;
  Display* display = server().display;
  for (auto _ : state) {
    const std::string binary = heatlog_binary();
    const std::string history = mock_log(120);
    char out_template[] = "/tmp/heatlog-bench-out-XXXXXX";
    const int out_fd = mkstemp(out_template);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out_fd, 1);
      setenv("DISPLAY", server().name.c_str(), 1);
      setenv("HEATLOG_LOG", history.c_str(), 1);
      if (theme != nullptr) {
        execl(binary.c_str(), "heatlog", "--theme", theme, static_cast<char*>(nullptr));
      } else {
        execl(binary.c_str(), "heatlog", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    Window window = 0;
    for (int i = 0; i < 2000 && window == 0; ++i) {
      window = find_heatlog(display);
      if (window == 0) usleep(5000);
    }
    if (window == 0) {
      state.SkipWithError("heatlog window did not appear");
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    XWindowAttributes attributes;
    for (int i = 0; i < 2000; ++i) {
      if (XGetWindowAttributes(display, window, &attributes) != 0 &&
          attributes.map_state == IsViewable)
        break;
      usleep(5000);
    }
    for (int i = 0; i < 300; ++i) {
      XWarpPointer(display, None, window, 0, 0, 0, 0, 40 + (i * 3) % 880, 110 + (i * 7) % 150);
      XSync(display, False);
    }
    for (int type : {ButtonPress, ButtonRelease}) {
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
    bool done = false;
    for (int i = 0; i < 4000 && !done; ++i) {
      std::ifstream out(out_template);
      const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
      done = text.find("heatlog: 120 readings") != std::string::npos;
      if (!done) usleep(5000);
    }
    const long kib = peak_resident_kib(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out_fd);
    unlink(out_template);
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

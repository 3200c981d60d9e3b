// What a pointer motion over heatlog's window costs the machine: the CPU
// time of the real heatlog process plus that of the X server, read from
// /proc, against the cost of uploading one full 960 x 680 frame from a
// client (XPutImage + XSync), measured the same way in the same round.
//
// Every round, plain and with --theme nord:
//   upload   a child process uploads `frames` full frames; its CPU and the
//            server's give the cost of one frame, the unit of every ratio;
//   input    the same motions over a window of the benchmark's that only
//            counts them: the server's own cost of a motion (input_floor);
//   burst    `motions` XTEST pointer motions over heatlog's graph, each sent
//            once the server took the one before (XSync), as fast as that
//            goes: motions pile up whenever heatlog is slower, which is where
//            a program that compresses queued motion saves work;
//   paced    as many motions again, each sent only when heatlog and the
//            server are both asleep, so that every motion is exactly one
//            repaint whatever the program does with queued events;
//   clicks   `clicks` clicks on a table row, each paced the same way (the
//            same row each time);
//   memory   VmHWM of heatlog at the end.
// Then, in rounds of their own (Actions/*), every user action repeated and
// counted whole (the pointer moving there, the press, the release), twice:
// back to back (each event sent as soon as heatlog and the server sleep,
// with caches warm) and paced as a user's (each event sent once both have
// slept --quiet-ms, 15, by the run times of all their threads), each event
// counted from its send to both asleep again; against the upload and the
// floor, a click on a bare window whose client does nothing with it,
// measured both ways in the same round. Then the latency of a line appended
// to the followed log (to the DAMAGE report of heatlog's window) and a burst
// of appends; and (Idle/*) heatlog's ticks and wake-ups while it follows its
// log, alone and beside a busy directory.
// "Asleep" is read from outside: heatlog's main thread in poll and the
// server in its poll, both in state S (see process_meter.h). The benchmark
// also selects pointer motion on heatlog's window, so the server hands it a
// copy of every MotionNotify it delivers: that counts the events (`events`;
// the server merges motions it has not yet delivered, so a burst may
// deliver a few fewer than it sent).
//
// Counters (medians over the rounds), each heatlog + server CPU against one
// upload's client + server CPU:
//   per_event    burst CPU per motion event delivered;
//   per_repaint  burst CPU per repaint. The repaints of the burst are counted
//                from outside as the bytes heatlog wrote to its X connection
//                (wchar of /proc/<pid>/io) over the bytes one paced repaint
//                writes (`repaints`); without motion compression they equal
//                the events;
//   per_paced    paced CPU per motion, i.e. per repaint of a lone motion,
//                wake-ups included;
//   per_full     paced CPU per click on the table;
// each from clock ticks (utime + stime, the stated measure) and as *_ns from
// the schedstat run times, free of the 10 ms tick rounding. client_share is
// heatlog's part of the burst's CPU, KiB_out/repaint what one repaint sends,
// paced_us one paced motion's CPU in microseconds.
//
// The request counts come from separate rounds that record heatlog's
// protocol with the RECORD extension (recording makes the server copy every
// request, so no CPU is measured then): requests, bytes both ways, round
// trips and events per repaint, by opcode; and the motion events delivered
// during a recorded burst, which shows that every XTEST motion reached
// heatlog as one MotionNotify.
//
// Run: cmake --build build --target whole_process_report
// or:  build/bench/whole_process_bench [--heatlog=PATH] [--motions=N]
//        [--frames=N] [--rounds=N] [--clicks=N] [--actions=N] [--appends=N]
//        [--burst=N] [--idle-seconds=N] [--quiet-ms=N] [--only=ACTION]
//        [--render-mode=immediate|dirty|retained]
//        [--themes=plain,nord] [--depths=16,24,30] [Google Benchmark flags]
// Every depth gets a private server of its own, and every ratio is to the
// upload of a full frame on that same screen, so the depths compare as
// ratios: cmake --build build --target depth_report measures the themed
// window at 16, 24 and 30 bits in one run.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/action_table.h"
#include "bench/process_meter.h"
#include "bench/request_tally.h"
#include "tests/support/process_usage.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

#ifndef HEATLOG_BINARY
#define HEATLOG_BINARY "heatlog"
#endif

namespace {

constexpr int kFrameWidth = 960;
constexpr int kFrameHeight = 680;
constexpr const char* kTitle = "heatlog - panecraft";
constexpr const char* kUploaderMode = "--baseline-uploader";
constexpr const char* kBareWindowMode = "--bare-window";
// The uploader's window lies beside heatlog's, so neither exposes the other.
constexpr int kUploaderX = 1000;
constexpr int kUploaderY = 20;
// How long both processes must have slept before a paced event: longer than
// any settling, so that the caches are as cold as a user's next click finds
// them.
constexpr int kDefaultQuietMs = 15;

// Readings in the history log heatlog is started with.
constexpr int kPlantedReadings = 200;

// This program's settings, from its command line.
struct BenchSettings {
  std::string heatlog = HEATLOG_BINARY;
  int motions = 400;
  int frames = 400;
  int rounds = 5;
  int recorded_motions = 100;
  int clicks = 200;
  int actions = 40;  // repeats of each user action
  int appends = 20;  // lone appends to the followed log
  int burst = 50;    // appends of the burst
  int idle_seconds = 10;
  int quiet_ms = kDefaultQuietMs;  // both processes asleep before a paced event
  std::string only;                // one action alone (for a profiler), and no followed log
  std::string render_mode;         // empty: heatlog's default
  std::vector<std::string> themes = {"plain", "nord"};
  // The depths of the screens measured on, each a private server of its own.
  std::vector<int> depths = {24};
};

BenchSettings& settings() {
  static BenchSettings s;
  return s;
}

// A private X server of the run with a screen of one depth (wide enough for
// heatlog's window and the uploader's side by side) and the benchmark's own
// connection to it.
struct BenchServer {
  XvfbServer xvfb;
  std::unique_ptr<XDriver> driver;
  Display* display = nullptr;  // the driver's connection
  std::string error;
};

// The server of `depth`, started on first use and kept for the run.
std::map<int, std::unique_ptr<BenchServer>>& servers() {
  static std::map<int, std::unique_ptr<BenchServer>> by_depth;
  return by_depth;
}

BenchServer& server_of_depth(int depth) {
  std::unique_ptr<BenchServer>& s = servers()[depth];
  if (!s) {
    s = std::make_unique<BenchServer>();
    if (s->xvfb.start(XvfbOptions{2048, 1024, depth}, s->error)) {
      s->driver = std::make_unique<XDriver>(s->xvfb.display_name());
      s->display = s->driver->display();
      if (s->display == nullptr) s->error = "cannot connect to the private Xvfb";
    }
  }
  return *s;
}

// Every connection closed and every private Xvfb stopped, once all
// benchmarks have run.
void stop_servers() {
  for (auto& [depth, server] : servers()) {
    server->driver.reset();
    server->xvfb.stop();
  }
  servers().clear();
}

bool server_usable(benchmark::State& state, const BenchServer& server) {
  if (server.display != nullptr) return true;
  state.SkipWithError(("no X server: " + server.error).c_str());
  return false;
}

Bool is_map_notify(Display*, XEvent* event, XPointer window) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(window);
}

// --- The baseline: a client uploading full frames --------------------------

// The uploader process: a mapped 960 x 680 window and a frame of pixels,
// then one byte 'r' on stdout; on a byte on stdin it uploads `frames` frames,
// each XPutImage + XSync, writes 'd' and exits on the next byte.
int run_uploader(const char* display_name, int frames) {
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), kUploaderX, kUploaderY,
                                      kFrameWidth, kFrameHeight, 0, BlackPixel(display, screen),
                                      WhitePixel(display, screen));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  XIfEvent(display, &event, is_map_notify, reinterpret_cast<XPointer>(&window));
  const std::size_t size = static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 4;
  char* data = static_cast<char*>(std::malloc(size));
  if (data == nullptr) return 1;
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               data, kFrameWidth, kFrameHeight, 32, 0);
  if (image == nullptr) return 1;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      XPutPixel(image, x, y, static_cast<unsigned long>((x * 7 + y * 13) & 0xFFFFFF));
  GC gc = DefaultGC(display, screen);
  XSync(display, False);
  char byte = 'r';
  if (write(1, &byte, 1) != 1 || read(0, &byte, 1) != 1) return 1;
  for (int i = 0; i < frames; ++i) {
    XPutImage(display, window, gc, image, 0, 0, 0, 0, kFrameWidth, kFrameHeight);
    XSync(display, False);
  }
  byte = 'd';
  if (write(1, &byte, 1) != 1 || read(0, &byte, 1) != 1) return 1;
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}

// The bare-window process: a mapped 960 x 680 window where the uploader's
// lies, selecting the events heatlog's window selects, then one byte 'r' on
// stdout; it takes every event and does nothing with it, and exits once
// stdin closes.
int run_bare_window(const char* display_name) {
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), kUploaderX, kUploaderY,
                                      kFrameWidth, kFrameHeight, 0, BlackPixel(display, screen),
                                      WhitePixel(display, screen));
  XSelectInput(display, window,
               KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  XIfEvent(display, &event, is_map_notify, reinterpret_cast<XPointer>(&window));
  XSync(display, False);
  char byte = 'r';
  if (write(1, &byte, 1) != 1) return 1;
  for (;;) {
    while (XPending(display) > 0) XNextEvent(display, &event);
    pollfd waited[] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(waited, 2, -1) < 0) continue;
    if (waited[1].revents != 0) break;
  }
  XCloseDisplay(display);
  return 0;
}

struct Cost {
  ProcessSample client;  // the uploader or heatlog
  ProcessSample server;
  int count = 0;  // frames, motions or repaints
  bool ok = false;
};

// Whole-process CPU of one count, in nanoseconds (schedstat) and in clock
// ticks turned into nanoseconds.
double ns_each(const Cost& c) {
  return static_cast<double>(c.client.run_ns + c.server.run_ns) / std::max(c.count, 1);
}
double tick_ns_each(const Cost& c) {
  return static_cast<double>(c.client.ticks + c.server.ticks) * 1e9 /
         static_cast<double>(ticks_per_second()) / std::max(c.count, 1);
}

bool read_byte(int fd, char expected) {
  char byte = 0;
  return read(fd, &byte, 1) == 1 && byte == expected;
}

// A child of this bench in one of its modes (argv[0] is /proc/self/exe),
// talking over its standard input and output: `to` writes to it, `from`
// reads from it. pid -1 when it could not be started.
struct BenchChild {
  pid_t pid = -1;
  int to = -1;
  int from = -1;
};

BenchChild start_bench_child(const char* const argv[]) {
  BenchChild child;
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return child;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return child;
  }
  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls.
  child.pid = fork();
  if (child.pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  if (child.pid < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return child;
  }
  child.to = to_child[1];
  child.from = from_child[0];
  return child;
}

Cost measure_upload(BenchServer& server, int frames) {
  Cost cost;
  cost.count = frames;
  const std::string display_name = server.xvfb.display_name();
  const std::string count = std::to_string(frames);
  const char* argv[] = {"/proc/self/exe", kUploaderMode, display_name.c_str(), count.c_str(),
                        nullptr};
  const BenchChild child = start_bench_child(argv);
  if (child.pid <= 0) return cost;
  const pid_t pid = child.pid;
  const pid_t xvfb = server.xvfb.pid();
  if (read_byte(child.from, 'r')) {
    const ProcessSample client0 = sample_process(pid), server0 = sample_process(xvfb);
    const char go = 'g';
    if (write(child.to, &go, 1) == 1 && read_byte(child.from, 'd')) {
      cost.client = difference(sample_process(pid), client0);
      cost.server = difference(sample_process(xvfb), server0);
      cost.ok = cost.client.ok && cost.server.ok;
    }
  }
  close(child.to);  // the child's last read ends: it exits
  close(child.from);
  waitpid(pid, nullptr, 0);
  return cost;
}

// --- Pointer motion -------------------------------------------------------

// The i-th point of the path over the graph's plot area (window
// coordinates): every point differs from the one before, as a moving
// pointer's do.
int path_x(int i) { return 60 + (i * 7) % 840; }
int path_y(int i) { return 130 + (i * 3) % 120; }

// One XTEST motion to (x, y) of the root window, taken by the server once
// this returns.
void fake_motion(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

// The benchmark selects pointer motion on the window it moves over, so the
// server delivers every MotionNotify to it as well as to the window's own
// client: counting its copies counts the motion events delivered. (The
// server merges motions it has not delivered yet, so a burst can deliver a
// few fewer than were sent.)
int take_motion_events(Display* display, Window window) {
  XSync(display, False);
  int count = 0;
  XEvent event;
  while (XCheckTypedWindowEvent(display, window, MotionNotify, &event)) ++count;
  return count;
}

// The server's own cost of `count` motions over a window of the benchmark
// that only counts them, sent as the bursts send theirs: what a motion costs
// before a client does anything with it.
Cost measure_input_floor(BenchServer& server, int count) {
  Cost cost;
  Display* display = server.display;
  const int screen = DefaultScreen(display);
  Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kFrameWidth, kFrameHeight, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, window, StructureNotifyMask | PointerMotionMask);
  XMapWindow(display, window);
  XEvent event;
  XIfEvent(display, &event, is_map_notify, reinterpret_cast<XPointer>(&window));
  (void)take_motion_events(display, window);
  const pid_t xvfb = server.xvfb.pid();
  const ProcessSample server0 = sample_process(xvfb);
  for (int i = 0; i < count; ++i) fake_motion(display, path_x(i), path_y(i));
  const timespec pause{0, 20'000};
  for (int tries = 0; tries < 100000 && !asleep_in(xvfb, server_waits()); ++tries)
    nanosleep(&pause, nullptr);
  cost.server = difference(sample_process(xvfb), server0);
  cost.client.ok = true;
  cost.ok = cost.server.ok && asleep_in(xvfb, server_waits());
  cost.count = take_motion_events(display, window);
  XDestroyWindow(display, window);
  XSync(display, False);
  return cost;
}

// --- A user's events -------------------------------------------------------

// A user's events to one client's window through the server (XTEST), each
// sent once the client and the server have dealt with the one before. Within
// measured_events every event is also measured: from the moment both were
// asleep (paced: had been for `quiet_ms`) to the moment both are asleep
// again, so the quiet spells themselves, and a timer that fires in one,
// are not counted.
class UserInput {
 public:
  UserInput(Display* display, pid_t server) : display_(display), server_(server) {}

  // The client whose window the events go to, at (x, y) of the root.
  void aim(pid_t client, int origin_x, int origin_y) {
    client_ = client;
    origin_x_ = origin_x;
    origin_y_ = origin_y;
  }

  // The pointer to (x, y) of the window; the button or key pressed and
  // released. False when the client or the server did not settle.
  bool pointer_to(int x, int y) {
    return send([&] { fake_motion(display_, origin_x_ + x, origin_y_ + y); });
  }
  bool button(unsigned int number, bool down) {
    return send([&] {
      XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
      XSync(display_, False);
    });
  }
  bool key(KeySym keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    return send([&] {
      XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
      XSync(display_, False);
    });
  }
  // A click as a user makes one: the pointer moves there, the button goes
  // down and comes up again.
  bool click(int x, int y, unsigned int number = Button1) {
    return pointer_to(x, y) && button(number, true) && button(number, false);
  }
  bool type_key(KeySym keysym) { return key(keysym, true) && key(keysym, false); }
  // Another client's request: the window resized.
  bool resize(Window window, int width, int height) {
    return send([&] {
      XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XSync(display_, False);
    });
  }

  bool idle() { return wait_until_both_idle(client_, server_, 20000); }

  // What the client and the server spend on the events `stimulus` sends,
  // each sent after both slept `quiet_ms` (0: as soon as both sleep).
  template <typename Stimulus>
  Cost measured_events(int quiet_ms, Stimulus stimulus) {
    measuring_ = true;
    quiet_ms_ = quiet_ms;
    spent_ = Cost{};
    spent_.ok = true;
    const bool done = stimulus();
    measuring_ = false;
    Cost spent = spent_;
    spent.ok = spent.ok && done;
    return spent;
  }

 private:
  template <typename Request>
  bool send(Request request) {
    if (!measuring_) {
      request();
      return idle();
    }
    const QuietStart start = wait_until_quiet(client_, server_, quiet_ms_, 20000);
    if (!start.ok) return spent_.ok = false;
    // The client's child processes (heatlog reads its log in one) count
    // as the client: those it starts from here on.
    ChildRunTimes children = children_before(client_);
    request();
    const bool settled = wait_until_both_idle(client_, server_, 20000, "/proc", &children);
    ProcessSample client = difference(sample_process(client_), start.client);
    client.run_ns += total_ns(children);
    const ProcessSample server = difference(sample_process(server_), start.server);
    spent_.client = sum(spent_.client, client);
    spent_.server = sum(spent_.server, server);
    spent_.ok = spent_.ok && settled && client.ok && server.ok;
    return settled;
  }

  static ProcessSample sum(const ProcessSample& a, const ProcessSample& b) {
    ProcessSample total = b;
    total.ticks += a.ticks;
    total.run_ns += a.run_ns;
    total.read_bytes += a.read_bytes;
    total.written_bytes += a.written_bytes;
    total.read_calls += a.read_calls;
    total.write_calls += a.write_calls;
    return total;
  }

  Display* display_;
  pid_t server_;
  pid_t client_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
  bool measuring_ = false;
  int quiet_ms_ = 0;
  Cost spent_;
};

// The floor of every action: a window of a client that only takes its
// events (the benchmark's own child process, in place of the uploader's),
// selecting what heatlog's window selects.
class BareWindow {
 public:
  explicit BareWindow(BenchServer& server) : server_(server) {}
  ~BareWindow() {
    if (to_child_ >= 0) close(to_child_);  // the child's wait ends: it exits
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  BareWindow(const BareWindow&) = delete;
  BareWindow& operator=(const BareWindow&) = delete;

  bool start() {
    const std::string display_name = server_.xvfb.display_name();
    const char* argv[] = {"/proc/self/exe", kBareWindowMode, display_name.c_str(), nullptr};
    const BenchChild child = start_bench_child(argv);
    pid_ = child.pid;
    to_child_ = child.to;
    from_child_ = child.from;
    if (pid_ <= 0 || !read_byte(from_child_, 'r')) return false;
    input_.aim(pid_, kUploaderX, kUploaderY);
    return input_.idle();
  }

  UserInput& input() { return input_; }

 private:
  BenchServer& server_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  UserInput input_{server_.display, server_.xvfb.pid()};
};

// --- heatlog under test ---------------------------------------------------

// The directory of heatlog's scratch logs ($XDG_RUNTIME_DIR): on a tmpfs, as
// a desktop session's is, where one can be made (/dev/shm); else under /tmp.
class RuntimeDir {
 public:
  RuntimeDir() {
    char pattern[] = "/dev/shm/heatlog-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~RuntimeDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RuntimeDir(const RuntimeDir&) = delete;
  RuntimeDir& operator=(const RuntimeDir&) = delete;
  const std::string& path() const { return path_.empty() ? fallback_.path() : path_; }

 private:
  std::string path_;
  TempDir fallback_;
};

// One heatlog process on a private server, with its home, history log and
// scratch output in a directory of its own.
class HeatlogUnderTest {
 public:
  explicit HeatlogUnderTest(BenchServer& server) : server_(server) {}

  // theme "plain" starts it without --theme.
  bool start(const std::string& theme, std::string& failure) {
    plant_history();
    std::vector<std::string> argv = {settings().heatlog};
    if (theme != "plain") argv.insert(argv.end(), {"--theme", theme});
    if (!settings().render_mode.empty())
      argv.insert(argv.end(), {"--render-mode", settings().render_mode});
    if (!child_.start(argv, heatlog_env(server_.xvfb.display_name(), home_, runtime_.path()))) {
      failure = "cannot start " + settings().heatlog;
      return false;
    }
    Display* display = server_.display;
    // The start-up report ends with the graph's point count; the window
    // shows up around the same time.
    const bool up = wait_until(
        [&] {
          if (child_.wait(0)) return true;
          if (window_ == 0) window_ = server_.driver->find_window(kTitle);
          if (window_ == 0 || child_.out().find(" points\n") == std::string::npos) return false;
          XWindowAttributes attributes;
          return XGetWindowAttributes(display, window_, &attributes) != 0 &&
                 attributes.map_state == IsViewable;
        },
        20000);
    if (!up || child_.wait(0)) {
      failure = "heatlog did not come up; stderr: " + child_.err();
      return false;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window_, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSelectInput(display, window_, PointerMotionMask);
    origin_x_ = x;
    origin_y_ = y;
    input_.aim(child_.pid(), x, y);
    // One motion to the first point of the path: heatlog has handled its
    // Expose and everything before it once it sleeps after this one.
    move_to(0);
    if (!idle()) {
      failure = "heatlog did not settle after start";
      return false;
    }
    (void)take_motion_events(display, window_);
    return true;
  }

  ~HeatlogUnderTest() {
    if (child_.pid() > 0 && !child_.wait(0)) {
      child_.signal(SIGKILL);
      child_.wait(5000);
    }
  }

  pid_t pid() const { return child_.pid(); }
  Window window() const { return window_; }
  Display* display() const { return server_.display; }
  // The history log heatlog shows after "Graph only" and then follows.
  std::string history_log() const { return home_.file("history.log"); }
  std::string home() const { return home_.path(); }

  // The user's events, sent to heatlog's window (see UserInput).
  UserInput& input() { return input_; }
  bool pointer_to(int x, int y) { return input_.pointer_to(x, y); }
  bool button(unsigned int number, bool down) { return input_.button(number, down); }
  bool key(KeySym keysym, bool down) { return input_.key(keysym, down); }
  bool click(int x, int y, unsigned int number = Button1) { return input_.click(x, y, number); }
  bool type_key(KeySym keysym) { return input_.type_key(keysym); }
  // A key with a modifier held (Shift_L, Control_L).
  bool chord(KeySym modifier, KeySym keysym) {
    return key(modifier, true) && type_key(keysym) && key(modifier, false);
  }
  bool resize(int width, int height) { return input_.resize(window_, width, height); }

  // The pointer to the i-th point of the path.
  void move_to(int i) {
    fake_motion(server_.display, origin_x_ + path_x(i), origin_y_ + path_y(i));
  }

  bool idle() { return input_.idle(); }

  // What both processes spend while `stimulus` runs (false: it failed).
  template <typename Stimulus>
  Cost measured(Stimulus stimulus) {
    Cost cost;
    const ProcessSample client0 = sample_process(pid()), server0 = sample_process(server_pid());
    cost.ok = stimulus();
    cost.client = difference(sample_process(pid()), client0);
    cost.server = difference(sample_process(server_pid()), server0);
    cost.ok = cost.ok && cost.client.ok && cost.server.ok;
    return cost;
  }

  // `count` motions as fast as the server takes them; then until both
  // processes are idle again. The count is of the motion events delivered.
  Cost burst(int first, int count) {
    Cost cost = measured([&] {
      for (int i = 0; i < count; ++i) move_to(first + i);
      return idle();
    });
    cost.count = take_motion_events(server_.display, window_);
    return cost;
  }

  // `count` motions, each once both processes are idle; each is delivered
  // alone, so the count is of motion events and of repaints alike.
  Cost paced(int first, int count) {
    Cost cost = measured([&] {
      for (int i = 0; i < count; ++i) {
        move_to(first + i);
        if (!idle()) return false;
      }
      return true;
    });
    cost.count = take_motion_events(server_.display, window_);
    return cost;
  }

  // `count` clicks on a row of the table, each once both processes are
  // idle: the first selects the row, the others change nothing.
  Cost paced_clicks(int count) {
    Display* display = server_.display;
    fake_motion(display, origin_x_ + 300, origin_y_ + 340);
    const bool settled = idle();
    Cost cost = measured([&] {
      for (int i = 0; i < count && settled; ++i) {
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XSync(display, False);
        if (!idle()) return false;
      }
      return settled;
    });
    cost.count = count;
    (void)take_motion_events(display, window_);
    return cost;
  }

 private:
  pid_t server_pid() const { return server_.xvfb.pid(); }

  // A history of kPlantedReadings readings a minute apart, ending now: more
  // than the graph plots, so an appended reading moves every plotted point.
  void plant_history() {
    std::string lines;
    const long now = static_cast<long>(time(nullptr));
    for (int i = 0; i < kPlantedReadings; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%ld %.1f\n", now - 60L * (kPlantedReadings - i),
                    40.0 + (i * 7 % 13) * 0.5);
      lines += line;
    }
    write_file(history_log(), lines);
  }

  BenchServer& server_;
  TempDir home_;
  RuntimeDir runtime_;
  ChildProcess child_;
  Window window_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
  UserInput input_{server_.display, server_.xvfb.pid()};
};

// --- The benchmarks ---------------------------------------------------------

// One round: the baseline, then heatlog started afresh, a burst, a paced
// run, and its peak memory.
void whole_process_round(benchmark::State& state, const std::string& theme, int depth) {
  BenchServer& server = server_of_depth(depth);
  if (!server_usable(state, server)) return;
  const BenchSettings& s = settings();
  for (auto _ : state) {
    const Cost upload = measure_upload(server, s.frames);
    if (!upload.ok) {
      state.SkipWithError("the upload baseline failed");
      return;
    }
    const Cost input = measure_input_floor(server, s.motions);
    HeatlogUnderTest heatlog(server);
    std::string failure;
    if (!input.ok || !heatlog.start(theme, failure)) {
      state.SkipWithError(input.ok ? failure.c_str() : "the X server did not settle");
      return;
    }
    const Cost burst = heatlog.burst(1, s.motions);
    const Cost paced = heatlog.paced(1 + s.motions, s.motions);
    const Cost clicks = heatlog.paced_clicks(s.clicks);
    if (!burst.ok || !paced.ok || !clicks.ok) {
      state.SkipWithError("heatlog or the server did not settle after the motions");
      return;
    }
    // Repaints during the burst: what heatlog wrote to its connection over
    // what one paced repaint writes.
    const double written_each =
        static_cast<double>(paced.client.written_bytes) / std::max(paced.count, 1);
    const double repaints =
        written_each > 0 ? static_cast<double>(burst.client.written_bytes) / written_each : 0;
    Cost burst_repaints = burst;
    burst_repaints.count = std::max(1, static_cast<int>(std::lround(repaints)));
    const double upload_ns = ns_each(upload);
    const double upload_tick_ns = tick_ns_each(upload);
    state.counters["upload_us"] = upload_ns / 1e3;
    // One lone motion's repaint in microseconds, for comparing screens whose
    // uploads differ in size (16 bits a pixel against 32).
    state.counters["paced_us"] = ns_each(paced) / 1e3;
    // The ratios the goal is stated in: clock ticks of /proc/<pid>/stat.
    state.counters["per_event"] = tick_ns_each(burst) / upload_tick_ns;
    state.counters["per_repaint"] = tick_ns_each(burst_repaints) / upload_tick_ns;
    state.counters["per_paced"] = tick_ns_each(paced) / upload_tick_ns;
    // The same from the nanosecond run times, free of tick rounding.
    state.counters["per_event_ns"] = ns_each(burst) / upload_ns;
    state.counters["per_repaint_ns"] = ns_each(burst_repaints) / upload_ns;
    state.counters["per_paced_ns"] = ns_each(paced) / upload_ns;
    // A click on the table.
    state.counters["per_full"] = tick_ns_each(clicks) / upload_tick_ns;
    state.counters["per_full_ns"] = ns_each(clicks) / upload_ns;
    // What the server spends on a motion that no client listens to.
    state.counters["input_floor"] = ns_each(input) / upload_ns;
    state.counters["events"] = burst.count;
    state.counters["repaints"] = repaints;
    state.counters["client_share"] =
        static_cast<double>(burst.client.run_ns) /
        static_cast<double>(std::max(burst.client.run_ns + burst.server.run_ns, 1LL));
    state.counters["KiB_out/repaint"] = written_each / 1024;
    state.counters["VmHWM_KiB"] = static_cast<double>(peak_resident_kib(heatlog.pid()));
  }
}

void set_per_repaint(benchmark::State& state, Display* display, const RequestCounts& c,
                     int repaints) {
  const double n = std::max(repaints, 1);
  state.counters["requests"] = static_cast<double>(c.requests) / n;
  state.counters["KiB_out"] = static_cast<double>(c.request_bytes) / n / 1024;
  state.counters["round_trips"] = static_cast<double>(c.replies) / n;
  state.counters["KiB_in"] = static_cast<double>(c.reply_bytes + 32LL * c.events) / n / 1024;
  state.counters["events"] = static_cast<double>(c.events) / n;
  for (int opcode = 0; opcode < 256; ++opcode) {
    const long count = c.requests_by_opcode[static_cast<std::size_t>(opcode)];
    if (count == 0) continue;
    state.counters[request_name(display, opcode)] = static_cast<double>(count) / n;
  }
}

// heatlog's protocol per paced repaint, and the motion events a recorded
// burst delivered per motion sent.
void recorded_round(benchmark::State& state, const std::string& theme, int depth) {
  BenchServer& server = server_of_depth(depth);
  if (!server_usable(state, server)) return;
  const int motions = settings().recorded_motions;
  for (auto _ : state) {
    HeatlogUnderTest heatlog(server);
    std::string failure;
    if (!heatlog.start(theme, failure)) {
      state.SkipWithError(failure.c_str());
      return;
    }
    RequestTally tally(server.xvfb.display_name(), heatlog.window());
    if (!tally.start()) {
      state.SkipWithError("the server cannot record (no RECORD extension)");
      return;
    }
    const Cost paced = heatlog.paced(1, motions);
    const RequestCounts per_repaint = tally.stop();
    if (!tally.start()) {
      state.SkipWithError("the recording could not be restarted");
      return;
    }
    const Cost burst = heatlog.burst(1 + motions, motions);
    const RequestCounts during_burst = tally.stop();
    if (!paced.ok || !burst.ok) {
      state.SkipWithError("heatlog or the server did not settle after the motions");
      return;
    }
    set_per_repaint(state, server.display, per_repaint, paced.count);
    state.counters["motion_events/motion"] =
        static_cast<double>(during_burst.events_by_type[MotionNotify]) / motions;
    state.counters["motions_seen/recorded"] =
        static_cast<double>(burst.count) /
        static_cast<double>(std::max(during_burst.events_by_type[MotionNotify], 1L));
    state.counters["burst_requests/motion"] = static_cast<double>(during_burst.requests) / motions;
  }
}

// "a,b,c" as its items, empty ones left out.
std::vector<std::string> comma_list(const std::string& list) {
  std::vector<std::string> items;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    if (comma > at) items.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return items;
}

// --- What every user action costs ------------------------------------------

// The DAMAGE extension's report of every change drawn on a window, on the
// benchmark's connection: when heatlog's window changed, seen from outside.
class DamageWatch {
 public:
  DamageWatch(Display* display, Window window) : display_(display) {
    int error_base = 0;
    if (XDamageQueryExtension(display_, &event_base_, &error_base) == 0) return;
    damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
    XSync(display_, False);
  }
  ~DamageWatch() {
    if (damage_ != 0) XDamageDestroy(display_, damage_);
    XSync(display_, False);
    drain();
  }
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  bool ok() const { return damage_ != 0; }
  // Forgets the reports that came so far.
  void drain() {
    XSync(display_, False);
    XEvent event;
    while (XCheckTypedEvent(display_, event_base_ + XDamageNotify, &event)) {
    }
  }
  // Milliseconds from `since` to the first report that arrives, -1 when
  // none came within `timeout_ms`.
  double wait_ms(std::chrono::steady_clock::time_point since, int timeout_ms) {
    const auto deadline = since + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      XEvent event;
      if (XCheckTypedEvent(display_, event_base_ + XDamageNotify, &event)) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
            .count();
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return -1;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      (void)poll(&fd, 1, static_cast<int>(left.count()) + 1);
      (void)XEventsQueued(display_, QueuedAfterReading);
    }
  }

 private:
  Display* display_;
  int event_base_ = 0;
  Damage damage_ = 0;
};

// One reading appended to the log the way the recorder appends it: one
// whole line in one write.
bool append_reading(const std::string& path, int i) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%ld %.1f\n", static_cast<long>(time(nullptr)),
                              41.0 + (i % 17) * 0.5);
  const bool written = write(fd, line, static_cast<std::size_t>(n)) == n;
  close(fd);
  return written;
}

void pause_ms(int ms) {
  const timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Where the actions happen, in window coordinates (the fixed layout).
constexpr int kTableX = 300;
constexpr int kTableRowY[] = {340, 358};  // the second and third row
constexpr int kGraphX = 400;
constexpr int kGraphY = 190;
constexpr int kLogFieldX = 300;
constexpr int kLogFieldY = 512;
constexpr int kGraphOnlyX = 280;
constexpr int kExampleX = 470;
constexpr int kButtonsY = 562;
constexpr int kEmptyX = 950;  // beside the buttons, below the fields: no widget
constexpr int kEmptyY = 650;

// Every user action in turn, each as `each`(name, act) with act(i) the
// i-th repeat (an even number of repeats leave the window as they found
// it), and the steps that bring the pointer or the focus where the next
// action needs it. --only= leaves one action (and those steps). False when
// an action or a step failed.
template <typename Each>
bool every_action(HeatlogUnderTest& heatlog, Each each) {
  const std::string& only = settings().only;
  bool ok = true;
  auto action = [&](const char* name, auto act) {
    if (ok && (only.empty() || only == name)) ok = each(std::string(name), act);
  };
  // A click where there is nothing to click, in the pointer's way there
  // from elsewhere: what three events cost the two processes and the
  // benchmark's own requests when heatlog changes nothing.
  action("click_nothing", [&](int i) { return heatlog.click(kEmptyX - 10 * (i % 2), kEmptyY); });
  ok = ok && heatlog.pointer_to(kTableX, kTableRowY[0]);
  action("table_click", [&](int i) { return heatlog.click(kTableX, kTableRowY[i % 2]); });
  ok = ok && heatlog.pointer_to(kGraphX, kGraphY);
  // The pointer over the graph: the crosshair and its read-out move.
  action("motion_graph",
         [&](int i) { return heatlog.pointer_to(kGraphX + 7 * (i % 2) + 3, kGraphY + i % 2); });
  action("wheel_zoom", [&](int i) {
    const unsigned int wheel = i % 2 == 0 ? Button4 : Button5;
    return heatlog.button(wheel, true) && heatlog.button(wheel, false);
  });
  ok = ok && heatlog.click(kLogFieldX, kLogFieldY);
  action("key_in_field", [&](int i) { return heatlog.type_key(i % 2 == 0 ? XK_x : XK_BackSpace); });
  // The keys to the samples field and back.
  action("tab", [&](int i) {
    return i % 2 == 0 ? heatlog.type_key(XK_Tab) : heatlog.chord(XK_Shift_L, XK_Tab);
  });
  // The whole field copied, then selected and pasted over in turn: each
  // paste asks the clipboard's owner (heatlog itself) through the server.
  ok = ok && heatlog.chord(XK_Control_L, XK_a) && heatlog.chord(XK_Control_L, XK_c);
  action("paste", [&](int i) { return heatlog.chord(XK_Control_L, i % 2 == 0 ? XK_v : XK_a); });
  ok = ok && heatlog.click(kGraphOnlyX, kButtonsY);
  action("graph_only", [&](int) { return heatlog.click(kGraphOnlyX, kButtonsY); });
  ok = ok && heatlog.click(kExampleX, kButtonsY);
  action("example_data", [&](int) { return heatlog.click(kExampleX, kButtonsY); });
  // Each click shows the other log: the graph, the table and the lines
  // all change.
  action("switch_logs",
         [&](int i) { return heatlog.click(i % 2 == 0 ? kGraphOnlyX : kExampleX, kButtonsY); });
  action("resize", [&](int i) {
    return i % 2 == 0 ? heatlog.resize(kFrameWidth - 20, kFrameHeight - 20)
                      : heatlog.resize(kFrameWidth, kFrameHeight);
  });
  return ok;
}

// A click where the bare window's client does nothing, `n` times, the
// pointer coming from 10 pixels away each time: the floor of every action.
Cost measure_click_floor(BenchServer& server, int n, int quiet_ms) {
  BareWindow bare(server);
  Cost cost;
  if (!bare.start()) return cost;
  cost = bare.input().measured_events(quiet_ms, [&] {
    for (int i = 0; i < n; ++i)
      if (!bare.input().click(kEmptyX - 10 * (i % 2), kEmptyY)) return false;
    return true;
  });
  cost.count = n;
  return cost;
}

// The baselines of one round of actions, each heatlog + server CPU (or
// client + server) of one, in nanoseconds.
struct ActionBaselines {
  double upload_ns = 0;
  double upload_tick_ns = 0;
  double floor_ns = 0;      // paced click on the bare window
  double floor_b2b_ns = 0;  // the same back to back
};

// The table of every action of one look on one screen ("plain/depth24"),
// filled while the rounds run and printed when the benchmark ends.
std::map<std::string, ActionTable>& action_tables() {
  static std::map<std::string, ActionTable> by_round;
  return by_round;
}

std::string table_key(const std::string& theme, int depth) {
  return theme + "/depth" + std::to_string(depth);
}

// One action's counters, paced and back to back, against the baselines.
void record_action(benchmark::State& state, const std::string& name, const Cost& paced,
                   const Cost& back_to_back, const ActionBaselines& base, ActionTable& table) {
  const double paced_ns = ns_each(paced);
  add_round(table, name,
            ActionRound{paced_ns, ns_each(back_to_back),
                        static_cast<double>(paced.client.run_ns) / paced.count});
  state.counters[name] = paced_ns / base.upload_ns;
  state.counters[name + "_b2b"] = ns_each(back_to_back) / base.upload_ns;
  state.counters[name + "_x_floor"] = paced_ns / base.floor_ns;
  state.counters[name + "_over_floor"] = (paced_ns - base.floor_ns) / base.upload_ns;
  state.counters[name + "_ticks"] = tick_ns_each(paced) / base.upload_tick_ns;
  state.counters[name + "_heatlog"] =
      static_cast<double>(paced.client.run_ns) / paced.count / base.upload_ns;
  // heatlog's write calls: its X connection's (one a repaint) and its
  // reports on standard output.
  state.counters[name + "_writes"] = static_cast<double>(paced.client.write_calls) / paced.count;
}

// One round of user actions: the upload baseline and the floor (a click on
// a bare window), then heatlog started afresh and every action repeated and
// counted whole (the pointer moving there, the press and the release): first
// back to back, every event sent once heatlog and the server are asleep
// again, then paced like a user's, every event sent once both have slept
// `--quiet-ms` (15).
void actions_round(benchmark::State& state, const std::string& theme, int depth) {
  BenchServer& server = server_of_depth(depth);
  if (!server_usable(state, server)) return;
  const BenchSettings& s = settings();
  const int n = std::max(2, s.actions / 2 * 2);  // even: the text field ends as it began
  for (auto _ : state) {
    const Cost upload = measure_upload(server, s.frames);
    const Cost floor_b2b = measure_click_floor(server, n, 0);
    const Cost floor = measure_click_floor(server, n, s.quiet_ms);
    HeatlogUnderTest heatlog(server);
    std::string failure;
    if (!upload.ok || !floor.ok || !floor_b2b.ok || !heatlog.start(theme, failure)) {
      state.SkipWithError(!upload.ok  ? "the upload baseline failed"
                          : !floor.ok ? "the click on a bare window did not settle"
                                      : failure.c_str());
      return;
    }
    const ActionBaselines base{ns_each(upload), tick_ns_each(upload), ns_each(floor),
                               ns_each(floor_b2b)};
    ActionTable& table = action_tables()[table_key(theme, depth)];
    table.baselines.push_back(BaselineRound{base.upload_ns, base.floor_ns, base.floor_b2b_ns});
    state.counters["upload_us"] = base.upload_ns / 1e3;
    state.counters["floor"] = base.floor_ns / base.upload_ns;
    state.counters["floor_b2b"] = base.floor_b2b_ns / base.upload_ns;
    state.counters["floor_us"] = base.floor_ns / 1e3;
    // The bare window's client's part of the floor.
    state.counters["floor_client"] =
        static_cast<double>(floor.client.run_ns) / floor.count / base.upload_ns;
    bool ok = true;
    // `act` repeated n times back to back, then n times paced.
    auto action = [&](const std::string& name, const auto& act) {
      auto repeated = [&] {
        for (int i = 0; i < n; ++i)
          if (!act(i)) return false;
        return true;
      };
      Cost back_to_back = heatlog.input().measured_events(0, repeated);
      Cost paced = heatlog.input().measured_events(s.quiet_ms, repeated);
      back_to_back.count = paced.count = n;
      (void)take_motion_events(server.display, heatlog.window());
      record_action(state, name, paced, back_to_back, base, table);
      return back_to_back.ok && paced.ok;
    };

    ok = every_action(heatlog, action);

    if (!s.only.empty() && ok) continue;
    // The followed log: "Graph only" shows and follows it; then lone appends,
    // each after a quiet spell longer than any settling, timed to the first
    // change of the window; then a burst.
    ok = ok && heatlog.click(kGraphOnlyX, kButtonsY);
    DamageWatch damage(server.display, heatlog.window());
    if (ok && !damage.ok()) {
      state.SkipWithError("the server has no DAMAGE extension");
      return;
    }
    std::vector<double> latencies;
    Cost appends = heatlog.measured([&] {
      for (int i = 0; i < s.appends; ++i) {
        pause_ms(250);
        damage.drain();
        const auto start = std::chrono::steady_clock::now();
        if (!append_reading(heatlog.history_log(), i)) return false;
        const double ms = damage.wait_ms(start, 5000);
        if (ms < 0 || !heatlog.idle()) return false;
        latencies.push_back(ms);
      }
      return true;
    });
    appends.count = s.appends;
    ok = ok && appends.ok;
    Cost burst = heatlog.measured([&] {
      for (int i = 0; i < s.burst; ++i)
        if (!append_reading(heatlog.history_log(), i)) return false;
      pause_ms(500);
      return heatlog.idle();
    });
    ok = ok && burst.ok;
    if (!ok) {
      state.SkipWithError("an action failed, or heatlog or the server did not settle");
      return;
    }
    state.counters["append"] = ns_each(appends) / base.upload_ns;
    state.counters["append_ms"] = median_of(latencies);
    state.counters["append_ms_max"] = *std::max_element(latencies.begin(), latencies.end());
    // The reloads of the burst: what heatlog wrote to its connection over
    // what the reload of one lone append writes.
    const double written_each =
        static_cast<double>(appends.client.written_bytes) / std::max(appends.count, 1);
    state.counters["burst_reloads"] =
        written_each > 0 ? static_cast<double>(burst.client.written_bytes) / written_each : 0;
    state.counters["VmHWM_KiB"] = static_cast<double>(peak_resident_kib(heatlog.pid()));
  }
}

// heatlog's requests per action, recorded in rounds of their own (recording
// costs the server a copy of every request, so no CPU is measured then):
// requests, round trips and bytes out per action, and the requests by
// opcode ("table_click:X_CopyArea").
void action_requests_round(benchmark::State& state, const std::string& theme, int depth) {
  BenchServer& server = server_of_depth(depth);
  if (!server_usable(state, server)) return;
  const int n = std::max(2, settings().actions / 2 * 2);
  for (auto _ : state) {
    HeatlogUnderTest heatlog(server);
    std::string failure;
    if (!heatlog.start(theme, failure)) {
      state.SkipWithError(failure.c_str());
      return;
    }
    RequestTally tally(server.xvfb.display_name(), heatlog.window());
    auto each = [&](const std::string& name, const auto& act) {
      if (!tally.start()) return false;
      bool done = true;
      for (int i = 0; i < n && done; ++i) done = act(i);
      const RequestCounts c = tally.stop();
      (void)take_motion_events(server.display, heatlog.window());
      state.counters[name + "_requests"] = static_cast<double>(c.requests) / n;
      state.counters[name + "_round_trips"] = static_cast<double>(c.replies) / n;
      state.counters[name + "_KiB_out"] = static_cast<double>(c.request_bytes) / n / 1024;
      ActionRequests& sent = action_tables()[table_key(theme, depth)].requests[name];
      sent = ActionRequests{static_cast<double>(c.requests) / n,
                            static_cast<double>(c.replies) / n,
                            static_cast<double>(c.request_bytes) / n / 1024,
                            {}};
      for (int opcode = 0; opcode < 256; ++opcode) {
        const long count = c.requests_by_opcode[static_cast<std::size_t>(opcode)];
        if (count == 0) continue;
        const std::string request = request_name(server.display, opcode);
        state.counters[name + ":" + request] = static_cast<double>(count) / n;
        char per_action[32];
        std::snprintf(per_action, sizeof per_action, " %.3g", static_cast<double>(count) / n);
        sent.by_opcode += (sent.by_opcode.empty() ? "" : ", ") +
                          request.substr(request.rfind("X_", 0) == 0 ? 2 : 0) + per_action;
      }
      return done;
    };
    if (!tally.ok() || !every_action(heatlog, each)) {
      state.SkipWithError(tally.ok() ? "an action failed, or heatlog or the server did not settle"
                                     : "the server cannot record (no RECORD extension)");
      return;
    }
  }
}

// What heatlog does while nothing happens, following its history log: CPU
// ticks and wake-ups (context switches) over `idle_seconds`, first alone,
// then while another program keeps creating, writing, renaming and deleting
// files of its own in the log's directory.
void idle_round(benchmark::State& state, const std::string& theme, int depth) {
  BenchServer& server = server_of_depth(depth);
  if (!server_usable(state, server)) return;
  const BenchSettings& s = settings();
  for (auto _ : state) {
    HeatlogUnderTest heatlog(server);
    std::string failure;
    if (!heatlog.start(theme, failure) || !heatlog.click(kGraphOnlyX, kButtonsY) ||
        !heatlog.pointer_to(kFrameWidth + 100, kFrameHeight / 2)) {
      state.SkipWithError(failure.empty() ? "heatlog did not settle" : failure.c_str());
      return;
    }
    auto over_the_spell = [&](auto during) {
      ProcessUsage before{}, after{};
      const bool read = read_process_usage(heatlog.pid(), before);
      during();
      return read && read_process_usage(heatlog.pid(), after)
                 ? std::pair<long, long>{after.cpu_ticks - before.cpu_ticks,
                                         after.context_switches - before.context_switches}
                 : std::pair<long, long>{-1, -1};
    };
    const auto quiet = over_the_spell([&] { pause_ms(s.idle_seconds * 1000); });
    std::atomic<bool> stop{false};
    long operations = 0;
    const std::string dir = heatlog.home();
    const auto busy = over_the_spell([&] {
      std::thread neighbour([&] {
        for (long k = 0; !stop.load(); ++k) {
          const std::string name = dir + "/busy-" + std::to_string(k % 8);
          write_file(name + ".tmp", "some other program's data\n");
          (void)std::rename((name + ".tmp").c_str(), (name + ".dat").c_str());
          (void)std::remove((name + ".dat").c_str());
          ++operations;
          pause_ms(1);
        }
      });
      pause_ms(s.idle_seconds * 1000);
      stop = true;
      neighbour.join();
    });
    state.counters["idle_ticks"] = static_cast<double>(quiet.first);
    state.counters["idle_wakeups"] = static_cast<double>(quiet.second);
    state.counters["busy_dir_ticks"] = static_cast<double>(busy.first);
    state.counters["busy_dir_wakeups"] = static_cast<double>(busy.second);
    state.counters["busy_dir_files"] = static_cast<double>(operations);
  }
}

bool parse_settings(int argc, char** argv) {
  BenchSettings& s = settings();
  if (const char* given = std::getenv("HEATLOG_BINARY"); given != nullptr && *given != '\0')
    s.heatlog = given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // `v` is what follows the flag `arg` starts with, once `flag` says which.
    const char* v = nullptr;
    auto flag = [&arg, &v](const char* name) {
      const std::size_t n = std::strlen(name);
      v = arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
      return v != nullptr;
    };
    if (flag("--heatlog=")) {
      s.heatlog = v;
    } else if (flag("--motions=")) {
      s.motions = std::max(1, std::atoi(v));
    } else if (flag("--frames=")) {
      s.frames = std::max(1, std::atoi(v));
    } else if (flag("--rounds=")) {
      s.rounds = std::max(1, std::atoi(v));
    } else if (flag("--clicks=")) {
      s.clicks = std::max(1, std::atoi(v));
    } else if (flag("--actions=")) {
      s.actions = std::max(2, std::atoi(v));
    } else if (flag("--appends=")) {
      s.appends = std::max(1, std::atoi(v));
    } else if (flag("--burst=")) {
      s.burst = std::max(1, std::atoi(v));
    } else if (flag("--only=")) {
      s.only = v;
    } else if (flag("--quiet-ms=")) {
      s.quiet_ms = std::max(0, std::atoi(v));
    } else if (flag("--idle-seconds=")) {
      s.idle_seconds = std::max(1, std::atoi(v));
    } else if (flag("--recorded-motions=")) {
      s.recorded_motions = std::max(1, std::atoi(v));
    } else if (flag("--render-mode=")) {
      s.render_mode = v;
    } else if (flag("--themes=")) {
      s.themes = comma_list(v);
    } else if (flag("--depths=")) {
      s.depths.clear();
      for (const std::string& depth : comma_list(v)) {
        const int d = std::atoi(depth.c_str());
        if (d <= 0) {
          std::fprintf(stderr, "whole_process_bench: bad depth %s\n", depth.c_str());
          return false;
        }
        s.depths.push_back(d);
      }
    } else {
      std::fprintf(stderr, "whole_process_bench: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kUploaderMode) == 0)
    return run_uploader(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], kBareWindowMode) == 0) return run_bare_window(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (!parse_settings(argc, argv)) return 2;
  const BenchSettings& s = settings();
  // Every theme on every depth; names carry both: WholeProcess/nord/depth16.
  using Round = void (*)(benchmark::State&, const std::string&, int);
  auto register_rounds = [&s](const std::string& kind, Round round) {
    std::vector<benchmark::internal::Benchmark*> registered;
    for (int depth : s.depths) {
      for (const std::string& theme : s.themes) {
        const std::string name = kind + "/" + theme + "/depth" + std::to_string(depth);
        registered.push_back(benchmark::RegisterBenchmark(
            name.c_str(),
            [round, theme, depth](benchmark::State& state) { round(state, theme, depth); }));
        registered.back()->Iterations(1)->Unit(benchmark::kMillisecond);
      }
    }
    return registered;
  };
  for (benchmark::internal::Benchmark* b : register_rounds("WholeProcess", whole_process_round)) {
    b->Repetitions(s.rounds)->ReportAggregatesOnly(true);
  }
  for (benchmark::internal::Benchmark* b : register_rounds("Actions", actions_round)) {
    b->Repetitions(s.rounds)->ReportAggregatesOnly(true);
  }
  register_rounds("Idle", idle_round);
  register_rounds("RequestsPerRepaint", recorded_round);
  register_rounds("RequestsPerAction", action_requests_round);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The actions side by side, on standard error: standard output may be
  // the benchmark's JSON.
  for (const auto& [key, table] : action_tables()) {
    if (table.baselines.empty()) continue;
    std::fprintf(stderr, "\n%s", format_action_table("Actions/" + key, table).c_str());
  }
  stop_servers();
  return 0;
}

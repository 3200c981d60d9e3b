// Driving the real heatlog binary from a test: its window found by title on
// a private X server, its pixels read back, input sent through xdotool (the
// server's XTEST path, as a user's pointer and keyboard would) and the
// window manager's close request imitated.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/rgb.h"
#include "tests/support/test_util.h"

// A copy of a window area as pixel values (decoded with XGetPixel, so no
// byte layout is assumed).
struct PixelGrab {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> pixels;
  unsigned long at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  friend bool operator==(const PixelGrab&, const PixelGrab&) = default;
};

// Waits until `condition` holds or `timeout_ms` passed, checking every few
// milliseconds; true when it held.
bool wait_until(const std::function<bool()>& condition, int timeout_ms);

// Number of times `needle` occurs in `haystack`.
int count_of(const std::string& haystack, const std::string& needle);

class XDriver {
 public:
  explicit XDriver(const std::string& display_name);
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  bool connected() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  const std::string& display_name() const { return display_name_; }

  // The top-level window whose WM_NAME is `title` (also inside a window
  // manager's frame); 0 when there is none.
  Window find_window(const std::string& title);
  // Waits for that window to exist and be viewable; 0 after the timeout.
  Window wait_for_viewable(const std::string& title, int timeout_ms);

  // The window's area (window coordinates).
  PixelGrab grab(Window window, int x, int y, int width, int height);
  // RGB of a pixel value on the default visual.
  Rgb rgb(unsigned long pixel) const;

  // Position and size from XGetWindowAttributes.
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  Geometry geometry(Window window);

  // Window coordinates to root coordinates.
  void to_root(Window window, int x, int y, int& root_x, int& root_y);

  // Through xdotool: move the pointer to (x, y) of the window, click
  // `button`; press keys by name ("BackSpace", "End", "Down"); type text.
  bool move(Window window, int x, int y);
  // `times` presses in a row, 50 ms apart: a double or triple click.
  bool click(Window window, int x, int y, int button = 1, int times = 1);
  // Button 1 pressed at (x1, y1), moved to (x2, y2) in ten steps, released.
  bool drag(Window window, int x1, int y1, int x2, int y2);
  bool keys(const std::vector<std::string>& names);
  bool type(const std::string& text);

  // The window manager's close request: a WM_PROTOCOLS client message with
  // WM_DELETE_WINDOW in its first data word.
  void send_delete_window(Window window);
  // Destroys the window from outside, as `xdotool windowclose` does (a
  // crashing window manager takes its clients' windows along the same way).
  bool destroy_window(Window window);
  // Moves the pointer through `count` points of the window's area from
  // (x, y), one pixel right and down each time, in one xdotool run, as a
  // quick hand would; safe to call from another thread than the one using
  // this driver's connection once `root_x`/`root_y` were worked out.
  static bool sweep_pointer(const std::string& display_name, int root_x, int root_y, int count);
  // Unmaps and maps the window again, so the server exposes all of it.
  void unmap_and_map(Window window);
  // Covers part of the window with a window of this connection, then
  // removes it again, so the server exposes just that part.
  void cover_and_uncover(Window window, int x, int y, int width, int height);

 private:
  bool xdotool(const std::vector<std::string>& args);

  std::string display_name_;
  Display* display_ = nullptr;
};

// The history table's rows in heatlog's window: 18 pixels high, the first
// at y = 285 + 20 (header) + 2.
inline constexpr int kTableFirstRowY = 307;
inline constexpr int kTableRowHeight = 18;

// The environment of a heatlog a test starts: `display`; HOME and HEATLOG_LOG
// (home/history.log) in the test's private directory; the scratch logs in
// `runtime_dir` (XDG_RUNTIME_DIR); HEATLOG naming the binary, for a script
// that starts it; and no theme, render mode, rounded look or cache switch
// taken from the test's own environment.
EnvChanges heatlog_env(const std::string& display, const TempDir& home,
                       const std::string& runtime_dir);
// The same with the scratch logs in `home` itself.
EnvChanges heatlog_env(const std::string& display, const TempDir& home);
// The binary followed by `args`.
std::vector<std::string> heatlog_argv(std::vector<std::string> args = {});

// A running heatlog: the child process under the test's X server with HOME,
// HEATLOG_LOG and XDG_RUNTIME_DIR (where the scratch logs go) in a private
// directory, and its window once it showed up.
class HeatlogRun {
 public:
  HeatlogRun(XDriver& driver, const TempDir& home);
  ~HeatlogRun();

  // Starts the binary with `args` (plus `env`, which may also replace or
  // unset XDG_RUNTIME_DIR) and waits until the start-up report, or a
  // heatlog failure line, was printed and the window is viewable and drawn.
  // False (with a message in failure()) otherwise.
  bool start(const std::vector<std::string>& args = {}, const EnvChanges& env = {});
  // The same with `command` started in place of the binary: one that sets
  // something up and then execs "$HEATLOG" (a shell in a private mount
  // namespace, say).
  bool start_through(const std::vector<std::string>& command, const EnvChanges& env = {});
  // The same for a run that prints nothing one could wait for (its standard
  // output and error closed): waits only for its painted window.
  bool start_silent(const std::vector<std::string>& command, const EnvChanges& env = {});
  const std::string& failure() const { return failure_; }

  ChildProcess& child() { return child_; }
  // The private directory given as XDG_RUNTIME_DIR (home/run, mode 0700),
  // and the scratch log `name` in it.
  std::string runtime_dir() const { return home_.file("run"); }
  std::string scratch_log(const std::string& name) const { return runtime_dir() + "/" + name; }
  Window window() const { return window_; }
  std::string out() const { return child_.out(); }
  std::string err() const { return child_.err(); }

  // Waits until standard output holds `needle` at least `times` times.
  bool wait_for_output(const std::string& needle, int times = 1, int timeout_ms = 5000);
  // Waits until the window area differs from / equals `reference`.
  bool wait_for_change(const PixelGrab& reference, int x, int y, int width, int height,
                       int timeout_ms = 5000);
  bool wait_for_equal(const PixelGrab& reference, int x, int y, int width, int height,
                      int timeout_ms = 5000);
  // The whole default-size window area (960 x 680).
  PixelGrab grab_all();
  // The visible table row (0 to 8) drawn with the plain look's selection
  // colour; -1 when none.
  int selected_table_row();

  // Sends the close request and waits for the exit; true when it exited.
  bool close(int timeout_ms = 5000);
  // The same, timed: the milliseconds from the request to the exit, -1 when
  // the run did not end within timeout_ms.
  long timed_close(int timeout_ms = 5000);

 private:
  bool launch(const std::vector<std::string>& command, const EnvChanges& env);
  bool wait_for_painted_window();

  XDriver& driver_;
  const TempDir& home_;
  ChildProcess child_;
  Window window_ = 0;
  std::string failure_;
};

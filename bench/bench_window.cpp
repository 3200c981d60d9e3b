/*
 * Sets up heatlog's window inside the benchmark process, on one X connection that is opened at
 * first use and kept. A BenchWindow fills itself from a scratch log, is exposed once and is then
 * repainted in full, so timing starts from a settled frame. Render mode, rounded look and retained
 * frame are shared by the whole process: the constructor changes them and the destructor puts the
 * first two back and empties the third, so two windows must not overlap.
 */
#include "bench/bench_window.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/actions.h"
#include "app/heap_tuning.h"
#include "app/input_routing.h"
#include "app/loaded_history.h"
#include "app/shown_history.h"
#include "app/window_building.h"
#include "app/window_painting.h"
#include "history/readings.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/box_cache.h"
#include "toolkit/retained_frame.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 680;

// The scratch directory, removed with its logs at exit. Kept in a plain
// array so the exit hook never meets a destroyed string.
char scratch_path[] = "/tmp/heatlog-bench-XXXXXX";

const char* scratch_dir() {
  // Runs once; mkdtemp fills in the X's in place. The exit hook is registered only on success, so
  // the /tmp fallback is never deleted.
  static const bool made = [] {
    if (mkdtemp(scratch_path) == nullptr) return false;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_path, ignored);
    });
    return true;
  }();
  return made ? scratch_path : "/tmp";
}

}  // namespace

BenchDisplay& bench_display() {
  static BenchDisplay* d = [] {
    keep_large_buffers_on_the_heap();  // as the binary does at start-up
    auto* b = new BenchDisplay;
    if (XvfbServer* xvfb = shared_xvfb(b->error)) {
      b->name = xvfb->display_name();
      b->display = XOpenDisplay(b->name.c_str());
      if (b->display == nullptr) b->error = "cannot connect to the private Xvfb";
    }
    return b;
  }();
  return *d;
}

void send_click(Display* display, Window window, int x, int y) {
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.window = window;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    // With propagation off, the event reaches only clients that selected this mask on the window
    // itself.
    XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               &event);
  }
  XSync(display, False);
}

std::string mock_history_log(int count) {
  const std::string path = std::string(scratch_dir()) + "/mock-" + std::to_string(count) + ".log";
  std::FILE* null = std::fopen("/dev/null", "w");
  ReadingEnv env;
  env.out = null;
  (void)unlink(path.c_str());
  // Every BenchWindow uses the same path for its 120 readings, so the old file is unlinked first
  // to keep the count from growing.
  append_readings(path, true, count, env);
  std::fclose(null);
  return path;
}

BenchWindow::BenchWindow(const Theme* theme, RenderMode mode, bool pointer_over_graph)
    : saved_mode_(render_mode_setting()), saved_look_(rounded_look()) {
  render_mode_setting() = mode;
  if (theme != nullptr) apply_theme_style(theme);
  // Starts empty, so nothing kept for an earlier window can be restored into this one.
  retained_frame() = RetainedFrame{};
  CommonOptions options;
  options.theme = theme;
  create_main_window(w, bench_display().display, options);
  complete_main_window(w);
  load_history(mock_history_log(120));
  update_stats_label(w);
  rebuild_graph_and_table(w);
  XSync(w.display, False);
  // The first Expose.
  restore_from_retained(w.display, w.window, w.shown_width, w.shown_height, 0, 0, kWidth, kHeight);
  // Comes before the full redraw so that the frame left behind already includes the hover.
  if (pointer_over_graph) route_motion(w, 320, 180);
  redraw_all(w);
  XSync(w.display, False);
}

BenchWindow::~BenchWindow() {
  XDestroyWindow(w.display, w.window);
  release_box_cache(w.display);
  // Waits until the server has handled the teardown, keeping that work out of the next
  // measurement.
  XSync(w.display, False);
  render_mode_setting() = saved_mode_;
  rounded_look() = saved_look_;
  retained_frame() = RetainedFrame{};
}

// What the benchmarks that repaint heatlog's window in their own process
// share: one private X server for the program, scratch history logs of mock
// readings, and the window itself, built, filled and exposed as in a run.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "app/main_window.h"
#include "cli/options.h"
#include "sampler/sampler.h"

#include "cli/themes.h"

// The program's private Xvfb (the tests' shared one) and a connection to it;
// display is null, and error says why, when the server could not be started.
struct BenchDisplay {
  std::string name;
  Display* display = nullptr;
  std::string error;
};
BenchDisplay& bench_display();

// A click of button 1 at (x, y) of `window`, sent as a press and a release
// with XSendEvent (no pointer moves), and flushed.
void send_click(Display* display, Window window, int x, int y);

// A history log of `count` mock readings in the program's scratch directory
// (removed at exit), written afresh.
std::string mock_history_log(int count);

// heatlog's window on the private server in `mode`, with `theme` (null: the
// plain look; its rounded look is switched on for the window's lifetime),
// filled from 120 mock readings and exposed once, so the retained frame is
// kept as in a real run. With `pointer_over_graph` the pointer rests on the
// graph as after a motion, and the crosshair is part of every frame.
struct BenchWindow {
  MainWindow w;
  SharedDisplay shared;
  BenchWindow(const Theme* theme, RenderMode mode, bool pointer_over_graph);
  ~BenchWindow();
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

 private:
  RenderMode saved_mode_;
  RoundedLook saved_look_;
};

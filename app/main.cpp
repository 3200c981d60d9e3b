// heatlog's entry point: the order of a run and its exit statuses.
//
//   0  help, version or theme list printed; the window closed by the window
//      manager (or the sampling thread ending the run after a screenshot or
//      a stop signal)
//   1  no X display
//   2  invalid command line, or an event log that cannot be opened
#include <X11/Xlib.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/main_window.h"
#include "common/options.h"

namespace {

// Every pointer motion repaints the whole window, and the rounded look reads
// boxes back with XGetImage: megabyte-sized buffers allocated and freed per
// frame. Served from mmap they would be faulted in and unmapped again every
// time; kept on the heap and never trimmed, their pages are reused.
void keep_large_buffers_on_the_heap() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

// With --logging or --screenshot: the event log, the stop-signal handler and
// the sampling thread. Returns the exit status when the run must end here.
bool start_logging_if_requested(MainWindow&, int& status) {
  if (common_options.logging_path.empty() && common_options.screenshot_path.empty()) return true;
  std::fputs("error: --logging and --screenshot are not available in this build yet\n", stderr);
  status = 2;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  keep_large_buffers_on_the_heap();

  const std::vector<std::string> sampled_fields = {"max_temp_millic", "battery_percent"};
  switch (parse_common_options(argc, argv, "heatlog", "1.0.0",
                               "app options: none (GUI app; common options above)", {},
                               sampled_fields, common_options)) {
    case OptionsOutcome::ExitOk:
      return 0;
    case OptionsOutcome::ExitError:
      return 2;
    case OptionsOutcome::Continue:
      break;
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("heatlog: cannot open display\n", stderr);
    return 1;
  }

  MainWindow& window = main_window();
  create_main_window(window, display, common_options);

  int status = 0;
  if (!start_logging_if_requested(window, status)) return status;

  complete_main_window(window);
  show_example_data(window);
  run_event_loop(window);
  return 0;
}

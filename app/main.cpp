// heatlog's entry point: the order of a run and its exit statuses.
//
//   0  help, version or theme list printed; the window closed by the window
//      manager (or the sampling thread ending the run after a screenshot or
//      a stop signal)
//   1  no X display; the window destroyed by another client (as when the X
//      server goes away); help, version or theme list not written (a full
//      or closed standard output)
//   2  invalid command line (a second operand or a single-dash argument
//      among them; --logging and --screenshot leading to one file, or to the
//      history log or a scratch log), or an event log that cannot be opened
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/actions.h"
#include "app/distinct_outputs.h"
#include "app/event_loop.h"
#include "app/heap_tuning.h"
#include "app/log_operand.h"
#include "app/main_window.h"
#include "app/window_building.h"
#include "cli/options.h"
#include "eventlog/event_log.h"
#include "process/standard_streams.h"
#include "process/version.h"
#include "sampler/sampler.h"

namespace {

// Reads and checks the command line before the display is opened, so that a
// refused run has opened and written nothing: -1 to go on, else the exit
// status (help, version or theme list printed, or a command line refused).
int read_command_line(int argc, char** argv, CommonOptions& options, LogOperand& operand) {
  switch (parse_common_options(argc, argv, kEventLogAppName, kHeatlogVersion, kHeatlogArgumentsHelp,
                               {}, sampled_field_names(), options)) {
    case OptionsOutcome::ExitOk:
      return close_standard_output("heatlog") ? 0 : 1;
    case OptionsOutcome::ExitError:
      return 2;
    case OptionsOutcome::Continue:
      break;
  }
  operand = find_log_operand(options.app_args);
  if (!operand.ok) {
    report_option_error(
        operand.error, build_usage(kEventLogAppName, kHeatlogArgumentsHelp, sampled_field_names()));
    return 2;
  }
  if (const std::string clash = window_output_clash(options, operand.path); !clash.empty()) {
    std::fputs(clash.c_str(), stderr);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file or the X connection: a descriptor 0, 1 or
  // 2 left closed by the parent would otherwise be taken by it.
  if (!open_standard_descriptors()) return 1;
  // A reader of standard output that went away (a pager quit, `| head -1`)
  // must not end the run: a failed write is then reported or dropped where
  // it happens, and the event log still gets its shutdown row. Set before
  // any thread starts, so every thread inherits it.
  std::signal(SIGPIPE, SIG_IGN);
  XInitThreads();
  keep_large_buffers_on_the_heap();

  CommonOptions options;
  LogOperand operand;
  if (const int status = read_command_line(argc, argv, options, operand); status >= 0) {
    return status;
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("heatlog: cannot open display\n", stderr);
    return 1;
  }

  MainWindow window;
  create_main_window(window, display, options);

  // With --logging or --screenshot: the event log, the stop-signal handler
  // and the sampling thread, before the window is mapped. What the thread
  // shares is made once and never destroyed (see SamplerShared): the thread
  // may still use it while the process ends after main has returned.
  static SamplerShared& sampler_shared = *new SamplerShared;
  std::string error;
  if (!start_event_logging(display, window.window, options, sampler_shared, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 2;
  }

  complete_main_window(window);
  connect_button_actions(window);
  if (operand.path.empty()) {
    show_example_data(window);
  } else {
    // As "Graph only" with the path typed into the field.
    window.log_entry->set_text(operand.path);
    graph_only(window);
  }
  // Both ends return from main, so the exit hooks run: the event log's
  // shutdown row is written after the display was closed.
  if (run_event_loop(window, sampler_shared.display) == RunEnd::WindowDestroyed) {
    std::fputs("heatlog: window destroyed\n", stderr);
    return 1;
  }
  return 0;
}

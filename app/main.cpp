// heatlog's entry point: the order of a run and its exit statuses.
#include <X11/Xlib.h>

#include <cstdio>

#include "common/options.h"

int main(int argc, char** argv) {
  XInitThreads();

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
  const Theme* theme = common_options.theme;
  (void)theme;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("heatlog: cannot open display\n", stderr);
    return 1;
  }
  // The window, the event log and the event loop are not built yet.
  std::fputs("heatlog: the window is not built yet\n", stderr);
  XCloseDisplay(display);
  return 1;
}

// heatlog-record's entry point: one reading appended to the history log.
#include <csignal>
#include <string>
#include <vector>

#include "process/standard_streams.h"
#include "recorder/recorder.h"

int main(int argc, char** argv) {
  // Before the log or a sensor file is opened: a descriptor 0, 1 or 2 left
  // closed by the parent would otherwise be taken by it, and a message
  // could land in the log.
  if (!open_standard_descriptors()) return 1;
  // A reader that went away (`heatlog-record --help | head -1`) is no reason
  // to die by a signal; the failed write is reported below.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = run_recorder(std::vector<std::string>(argv + 1, argv + argc));
  // Help and version must have gone out; a run that printed nothing closes
  // standard output without a complaint.
  if (!close_standard_output("heatlog-record") && status == 0) return 1;
  return status;
}

// heatlog-record's entry point: one reading appended to the history log.
#include <csignal>
#include <string>
#include <vector>

#include "recorder/recorder.h"

int main(int argc, char** argv) {
  // A reader that went away (`heatlog-record --help | head -1`) is no reason
  // to die by a signal; the failed write is simply not retried.
  std::signal(SIGPIPE, SIG_IGN);
  return run_recorder(std::vector<std::string>(argv + 1, argv + argc));
}

/*
 * Blocks a test until a file written by a child process satisfies the caller's predicate, and
 * judges the text of an event log line by line. The wait puts an inotify descriptor and a pidfd
 * into one poll, so it reacts to writes and to the child's exit without sleeping in fixed steps.
 * The two checks share one row pattern and return the first problem found, or an empty string.
 */
#include "tests/support/event_log_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <vector>

#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"

namespace {

// Both sample values may be empty, so a row ending in "sample,45000," matches, while a shutdown
// row must have none.
const std::regex& row_pattern() {
  static const std::regex row(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,heatlog,(sample,-?\d*,-?\d*|shutdown,,))");
  return row;
}

}  // namespace

bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& ready,
                   pid_t child, int timeout_ms) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool result = false;
  for (;;) {
    // Repeated each round to pick up directories created since the last; watching one again only
    // updates its watch. For /a/b/c.log it tries /a/b, then /a, and ends at the empty string, so
    // the path has to be absolute.
    for (std::string directory = path.substr(0, path.rfind('/')); !directory.empty();
         directory = directory.substr(0, directory.rfind('/'))) {
      inotify_add_watch(watch, directory.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    }
    if (ready(read_file(path))) {
      result = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd fds[2] = {{watch, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    // The child may have written its last lines just before exiting, so one final look decides.
    if (fds[1].revents != 0) {
      result = ready(read_file(path));
      break;
    }
    // Only the wake-up matters, not the events. Left unread, they would make the next poll return
    // at once; the non-blocking descriptor ends the loop when the queue is empty.
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
  }
  close(pidfd);
  close(watch);
  return result;
}

int sample_rows(const std::string& csv) { return count_of(csv, ",heatlog,sample,"); }

std::string check_finished_log(const std::string& text, bool header_expected_first) {
  if (text.empty() || text.back() != '\n') return "the log does not end with a newline";
  const std::vector<std::string> lines = lines_of(text);
  if (header_expected_first && lines.front() != kEventLogHeader)
    return "first line " + lines.front();
  int shutdowns = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!std::regex_match(lines[i], row_pattern())) return "malformed row '" + lines[i] + "'";
    shutdowns += lines[i].find(",shutdown,") != std::string::npos;
  }
  if (shutdowns != 1) return std::to_string(shutdowns) + " shutdown rows";
  if (lines.back().find(",shutdown,,") == std::string::npos)
    return "the last row is not the shutdown row";
  return {};
}

std::string check_whole_rows(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "the log does not end with a newline";
  const std::vector<std::string> lines = lines_of(text);
  if (lines.front() != kEventLogHeader) return "first line '" + lines.front() + "'";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!std::regex_match(lines[i], row_pattern())) return "malformed row '" + lines[i] + "'";
  }
  return {};
}

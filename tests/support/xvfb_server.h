// A private X server for one test binary: Xvfb on a display it picks itself.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/test_util.h"

struct XvfbOptions {
  int width = 1280;
  int height = 1024;
  int depth = 24;
  // The class of the default visual (Xvfb -cc: 0 StaticGray ... 5
  // DirectColor); -1 leaves it to the server (TrueColor, PseudoColor at 8).
  int visual_class = -1;
};

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  // Starts Xvfb (-displayfd, -nolisten tcp). False with `error` set when the
  // binary is missing or the server did not come up.
  bool start(const XvfbOptions& options, std::string& error);
  void stop();
  bool running() const { return pid_ > 0; }
  // The server's process id (-1 when not running), for benchmarks that read
  // its CPU time.
  pid_t pid() const { return pid_; }
  // ":N", for XOpenDisplay and for DISPLAY in child processes.
  const std::string& display_name() const { return display_name_; }

 private:
  pid_t pid_ = -1;
  std::string display_name_;
};

// The server shared by every test of one binary, started on first use with
// the default options; nullptr (with `error`) when it cannot start.
XvfbServer* shared_xvfb(std::string& error);

// Use at the top of a test (or SetUp) that needs X: skips with a clear message
// when Xvfb is missing outside CI, fails in CI. Sets `server`.
#define HEATLOG_REQUIRE_XVFB(server)                                                  \
  do {                                                                                \
    std::string heatlog_xvfb_error;                                                   \
    server = shared_xvfb(heatlog_xvfb_error);                                         \
    if (server == nullptr) {                                                          \
      if (running_in_ci()) FAIL() << "X server needed in CI: " << heatlog_xvfb_error; \
      GTEST_SKIP() << "skipping X test: " << heatlog_xvfb_error;                      \
    }                                                                                 \
  } while (0)

// Same for a server of one's own (for example a depth-16 screen).
#define HEATLOG_START_XVFB(server, options)                                           \
  do {                                                                                \
    std::string heatlog_xvfb_error;                                                   \
    if (!(server).start((options), heatlog_xvfb_error)) {                             \
      if (running_in_ci()) FAIL() << "X server needed in CI: " << heatlog_xvfb_error; \
      GTEST_SKIP() << "skipping X test: " << heatlog_xvfb_error;                      \
    }                                                                                 \
  } while (0)

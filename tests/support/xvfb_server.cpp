#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(const XvfbOptions& options, std::string& error) {
  if (running()) return true;
  std::string binary = find_on_path("Xvfb");
  if (binary.empty()) {
    error = "Xvfb not found on PATH (install the xvfb package)";
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                       std::to_string(options.depth);
  // Tests may start servers while other threads run: only async-signal-safe
  // calls between fork and exec, everything else prepared here. The server
  // writes its display number to descriptor 3.
  constexpr int kDisplayFd = 3;
  const std::string fd_text = std::to_string(kDisplayFd);
  const pid_t parent = getpid();
  const std::string class_text = std::to_string(options.visual_class);
  std::vector<const char*> argv = {"Xvfb",     "-displayfd",   fd_text.c_str(), "-screen",
                                   "0",        screen.c_str(), "-nolisten",     "tcp",
                                   "-noreset", "+extension",   "XTEST"};
  if (options.visual_class >= 0) argv.insert(argv.end(), {"-cc", class_text.c_str()});
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The server goes with the process that started it, however that one
    // ends (returning, crashing, killed): no test or benchmark leaves a
    // server behind. A parent gone before this took effect is seen here.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(125);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    if (fds[1] == kDisplayFd) {
      fcntl(kDisplayFd, F_SETFD, 0);  // keep it across exec
    } else if (dup2(fds[1], kDisplayFd) < 0) {
      _exit(126);
    }
    execv(binary.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    ssize_t got = read(fds[0], &c, 1);
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    error = "Xvfb did not report a display";
    return false;
  }
  pid_ = pid;
  display_name_ = ":" + number;
  return true;
}

namespace {

// Whether the process `pid` (a child) ends within `timeout_ms`; true also
// when that cannot be watched (then the caller waits as long as it takes).
bool ends_within(pid_t pid, int timeout_ms) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;
  pollfd ended{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&ended, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  close(fd);
  return ready != 0;
}

}  // namespace

void XvfbServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A server can miss the request (one that came while it was starting up,
  // just before it went to sleep): it is killed after a while instead.
  if (!ends_within(pid_, 5000)) kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

XvfbServer* shared_xvfb(std::string& error) {
  static std::unique_ptr<XvfbServer> server;
  static std::string failure;
  if (!server && failure.empty()) {
    auto candidate = std::make_unique<XvfbServer>();
    if (candidate->start(XvfbOptions{}, failure)) {
      server = std::move(candidate);
    } else if (failure.empty()) {
      failure = "Xvfb failed to start";
    }
  }
  if (!server) error = failure;
  return server.get();
}

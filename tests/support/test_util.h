// Small helpers shared by the tests: temporary directories, files, captured
// output streams and child processes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
bool file_exists(const std::string& path);

// True when running under CI (the CI variable is set and not empty): a
// missing X server or a refused private namespace is then a failure, never a
// skip.
bool running_in_ci();
// Ends the running test (or its SetUp) when something it needs is missing
// here: a skip outside CI, a failure in CI. `what` says what is missing and
// why, for the message.
#define HEATLOG_MISSING_HERE(what)                           \
  do {                                                       \
    if (running_in_ci()) FAIL() << "needed in CI: " << what; \
    GTEST_SKIP() << "skipping: " << what;                    \
  } while (0)

// The lines of a text without their line feeds (a last line without one counts).
std::vector<std::string> lines_of(const std::string& text);

// `text` in single quotes for sh, any single quote in it closed, escaped and
// reopened.
std::string shell_quoted(const std::string& text);

// The path of the executable `name` in the first directory of $PATH that
// holds one; empty when none does.
std::string find_on_path(const std::string& name);

// A FILE* whose contents can be read back, for functions that print.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* get() const { return file_; }
  std::string contents() const;

 private:
  std::FILE* file_;
};

// Redirects the process's standard output (fd 1) into a capture while alive.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Flushes stdout and returns everything written so far.
  std::string contents();

 private:
  int saved_fd_;
  std::FILE* file_;
};

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A child process whose standard output and error go to files. Standard input
// is /dev/null. SIGPIPE has its default action in the child, whatever the
// test process does with it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool start(const std::vector<std::string>& argv, const EnvChanges& env = {},
             const std::string& working_dir = {});
  // Before start: the child's standard output is a copy of `fd` (a pipe's
  // write end, say) instead of the file; out() is then empty. The caller
  // keeps its own `fd` and closes it.
  void set_stdout(int fd) { stdout_fd_ = fd; }
  pid_t pid() const { return pid_; }
  // Waits at most timeout_ms; true when the child ended (status() is then valid).
  bool wait(int timeout_ms);
  void signal(int sig);
  // The raw wait status; exited()/exit_code()/term_signal() decode it.
  bool exited() const;
  int exit_code() const;
  int term_signal() const;
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  bool done_ = false;
  int status_ = 0;
  TempDir dir_;
};

struct RunResult {
  bool finished = false;  // false: killed after the timeout
  int status = -1;        // exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a command to completion (killed after timeout_ms).
RunResult run_command(const std::vector<std::string>& argv, const EnvChanges& env = {},
                      int timeout_ms = 30000);

// Use at the top of a test that needs root (files of other owners, say):
// without it outside CI a skip, in CI a failure.
#define HEATLOG_REQUIRE_ROOT()                                              \
  do {                                                                      \
    if (geteuid() != 0) {                                                   \
      if (running_in_ci()) FAIL() << "root needed in CI";                   \
      GTEST_SKIP() << "skipping: needs root (files owned by another user)"; \
    }                                                                       \
  } while (0)

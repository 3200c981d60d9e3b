/*
 * Gives tests temporary directories, captured output, scoped environment variables and child
 * processes, each undone when its object goes. run_command() takes a ChildProcess from start()
 * through wait() to its decoded status: start() prepares everything, forks and executes the
 * program with its output going to files in the object's own directory, wait() collects the end of
 * the child, and out() and err() read those files back. A status means something only after wait()
 * has returned true. StdoutCapture and ScopedEnv change state of the whole process, so objects for
 * the same target must end in reverse order of their creation.
 */
#include "tests/support/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

TempDir::TempDir() {
  char pattern[] = "/tmp/heatlog-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions a test may have taken away so everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // chmod() follows links, so links to directories are left out, or the mode of a directory
    // outside would change. The mode is set before the iterator steps on, which is when it opens
    // the directory.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      chmod(it->path().c_str(), 0700);
    }
  }
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

bool file_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A text of it's becomes 'it'\''s', and an empty one becomes '', still a word of its own.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

CapturedStream::CapturedStream() : file_(std::tmpfile()) {
  if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
}

CapturedStream::~CapturedStream() { std::fclose(file_); }

std::string CapturedStream::contents() const {
  std::fflush(file_);
  // The write position is taken as the size, so it must be at the end; the last seek puts it back
  // there, which stdio also needs between a read and the next write.
  long end = std::ftell(file_);
  std::string text(static_cast<size_t>(end), '\0');
  std::rewind(file_);
  size_t got = std::fread(text.data(), 1, text.size(), file_);
  text.resize(got);
  std::fseek(file_, 0, SEEK_END);
  return text;
}

StdoutCapture::StdoutCapture() : file_(std::tmpfile()) {
  if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
  // What was buffered before belongs to the old output, so it is flushed before fd 1 changes; the
  // destructor flushes for the same reason before it puts fd 1 back.
  std::fflush(stdout);
  saved_fd_ = dup(1);
  dup2(fileno(file_), 1);
}

StdoutCapture::~StdoutCapture() {
  std::fflush(stdout);
  dup2(saved_fd_, 1);
  close(saved_fd_);
  std::fclose(file_);
}

std::string StdoutCapture::contents() {
  std::fflush(stdout);
  int fd = fileno(file_);
  off_t end = lseek(fd, 0, SEEK_END);
  std::string text(static_cast<size_t>(end), '\0');
  // fd 1 shares this file's offset, so pread() reads without moving it and later output still
  // lands at the end.
  ssize_t got = pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

ScopedEnv::ScopedEnv(const std::string& name, std::optional<std::string> value) : name_(name) {
  // The old value is copied at once, since setenv() may invalidate the pointer getenv() returned;
  // an unset variable leaves old_ empty and is unset again at the end.
  if (const char* old = std::getenv(name.c_str())) old_ = old;
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The child is killed and reaped here, before the directory its output goes to is removed with the
// member dir_.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::string::size_type begin = 0;
  while (begin <= dirs.size()) {
    std::string::size_type end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

namespace {

// argv[0] as execve needs it: unchanged when it holds a "/", else found on PATH.
std::string resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string found = find_on_path(name);
  return found.empty() ? name : found;
}

// The parent's environment with `changes` applied, as NAME=VALUE texts.
std::vector<std::string> child_environment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    // Names in changes are left out here, so a removed variable stays away and a set one occurs
    // just once.
    if (changes.count(name) == 0) env.push_back(std::move(text));
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, const EnvChanges& env,
                         const std::string& working_dir) {
  // Tests start children from several threads at once, so everything is
  // prepared before fork: between fork and exec the child may only make
  // async-signal-safe calls (a lock another thread held at the fork, such as
  // malloc's, would never be released in the child).
  const std::string out_path = dir_.file("stdout");
  const std::string err_path = dir_.file("stderr");
  const std::string program = resolve_program(argv.at(0));
  const int stdout_fd = stdout_fd_;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> environment = child_environment(env);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    int in = open("/dev/null", O_RDONLY);
    int out =
        stdout_fd >= 0 ? stdout_fd : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 tells that the set-up failed, 127 that the program could not be executed; start()
    // returns true in the parent either way, so the caller sees these only as exit codes.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  done_ = false;
  return true;
}

bool ChildProcess::wait(int timeout_ms) {
  if (done_) return true;
  if (pid_ <= 0) return false;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd >= 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // poll() reports the pidfd readable once the child ends. After a signal the time left is
    // worked out again, so interruptions do not lengthen the wait.
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      pollfd p{pidfd, POLLIN, 0};
      int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno == EINTR) continue;
      break;
    }
    close(pidfd);
  }
  // WNOHANG returns 0 for a child still running, which leaves done_ false. Once reaped, a child
  // must not be signalled or waited for again, as its pid may be reused.
  pid_t got = waitpid(pid_, &status_, WNOHANG);
  if (got == pid_) done_ = true;
  return done_;
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0 && !done_) kill(pid_, sig);
}

bool ChildProcess::exited() const { return done_ && WIFEXITED(status_); }
int ChildProcess::exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int ChildProcess::term_signal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
std::string ChildProcess::out() const { return read_file(dir_.file("stdout")); }
std::string ChildProcess::err() const { return read_file(dir_.file("stderr")); }

RunResult run_command(const std::vector<std::string>& argv, const EnvChanges& env, int timeout_ms) {
  ChildProcess child;
  RunResult result;
  if (!child.start(argv, env)) return result;
  result.finished = child.wait(timeout_ms);
  // After a timeout the child is killed and waited for again, so the status is normally that of
  // the kill, 128 + 9 = 137, while finished stays false.
  if (!result.finished) {
    child.signal(SIGKILL);
    child.wait(5000);
  }
  result.status = child.exited() ? child.exit_code() : 128 + child.term_signal();
  result.out = child.out();
  result.err = child.err();
  return result;
}

bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0';
}

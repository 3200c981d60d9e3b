/*
 * Picks the directory for scratch files, creates the fallback one if needed, and hands it out as
 * an open descriptor once it has passed the privacy checks. open_scratch_dir drives the rest:
 * scratch_dir_path chooses the path, and scratch_dir_refusal judges it twice, first by name and
 * then through the descriptor. Each failure prints one line and returns a ScratchDir that is not
 * open.
 */
#include "history/scratch_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/retry_on_eintr.h"

namespace {

void say(std::FILE* err, const std::string& line) {
  std::fputs(line.c_str(), err);
  std::fflush(err);
}

// "<program>: refusing the scratch directory <dir>: <reason>".
std::string refusal_line(const ScratchEnv& env, const std::string& dir, const std::string& reason) {
  return std::string(env.program) + ": refusing the scratch directory " + dir + ": " + reason +
         "\n";
}

// "<program>: <what> <path>: <the system's text for error>".
std::string failure_line(const ScratchEnv& env, const char* what, const std::string& path,
                         int error) {
  return std::string(env.program) + ": " + what + " " + path + ": " + std::strerror(error) + "\n";
}

}  // namespace

ScratchEnv process_scratch_env() {
  ScratchEnv env;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) env.runtime_dir = runtime;
  env.uid = geteuid();
  return env;
}

// A runtime_dir that is unset, empty, relative or not a directory falls through to the fallback,
// such as /tmp/heatlog-1000 for uid 1000. stat follows links, so a link to a directory is picked
// here and left for open_scratch_dir to judge.
std::string scratch_dir_path(const ScratchEnv& env) {
  if (env.runtime_dir && !env.runtime_dir->empty() && (*env.runtime_dir)[0] == '/') {
    struct stat info {};
    if (stat(env.runtime_dir->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      return *env.runtime_dir;
    }
  }
  return env.fallback_parent + "/heatlog-" + std::to_string(env.uid);
}

std::string scratch_dir_refusal(const struct stat& info, uid_t uid) {
  // Tested before the directory check, which a link seen through lstat would fail too, with a less
  // exact reason.
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "it is not a directory";
  if (info.st_uid != uid) return "it belongs to uid " + std::to_string(info.st_uid);
  // Execute bits for group and others are not counted: 0711 passes, while 0750 leaves 0040 here
  // and is refused.
  const mode_t shared = info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
  if (shared != 0) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("group or others may read or write it (mode ") + mode + ")";
  }
  return {};
}

ScratchDir::~ScratchDir() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
ScratchDir::ScratchDir(ScratchDir&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

ScratchDir& ScratchDir::operator=(ScratchDir&& other) noexcept {
  // Without this test a self-move would close the descriptor the object is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ScratchDir open_scratch_dir(const ScratchEnv& env) {
  const std::string path = scratch_dir_path(env);
  // The paths differ when the fallback was chosen; a runtime directory is used as found, not
  // created.
  if (path != env.runtime_dir.value_or(std::string())) {
    // Made private from the start; one that exists already is checked below.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      say(env.err, failure_line(env, "cannot create the scratch directory", path, errno));
      return {};
    }
  }
  // Looking at the name first lets a link or a wrong owner be reported with its own reason, where
  // open would give just an error code.
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    say(env.err, failure_line(env, "cannot open the scratch directory", path, errno));
    return {};
  }
  if (std::string reason = scratch_dir_refusal(named, env.uid); !reason.empty()) {
    say(env.err, refusal_line(env, path, reason));
    return {};
  }
  // O_NOFOLLOW and O_DIRECTORY make the open fail if a link or another kind of file has taken the
  // name since the lstat.
  const int fd = retry_on_eintr(
      [&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) {
    say(env.err, failure_line(env, "cannot open the scratch directory", path, errno));
    return {};
  }
  // From here dir owns the descriptor, so the early returns below close it.
  ScratchDir dir(path, fd);
  // What was opened is what is used: checked again on the descriptor, in
  // case something else stood at the path a moment before.
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    say(env.err, failure_line(env, "cannot open the scratch directory", path, errno));
    return {};
  }
  if (std::string reason = scratch_dir_refusal(opened, env.uid); !reason.empty()) {
    say(env.err, refusal_line(env, path, reason));
    return {};
  }
  return dir;
}

#include "files/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Long enough to tell the temporary apart from the file it replaces, short
// enough that the temporary name fits wherever the file's name fits.
constexpr std::size_t kNameStemBytes = 200;
constexpr int kNameAttempts = 64;

// A fresh suffix per call: the process id, a counter and the clock mixed
// (splitmix64), so two processes or threads racing in one directory differ.
std::string unique_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(getpid()) << 40 ^ counter.fetch_add(1) << 20 ^
                    static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
                    static_cast<std::uint64_t>(now.tv_nsec);
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 10; ++i) {
    suffix.push_back(kDigits[x % 36]);
    x /= 36;
  }
  return suffix;
}

void close_quietly(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Gives the new file `fd` the owner, group and mode of the file it is to
// replace, before anything is written to it, so a file only its owner could
// read stays so. The owner and group are taken over where the system lets
// this process do it (as root, or for a file of its own); a refusal keeps
// the writer's, which is all an ordinary user can give. The mode is set
// after the owner, which may clear the set-id bits. The errno of a failure
// that leaves the new file more open than the old one, else 0.
int take_over_mode_and_owner(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM && errno != EINVAL) return errno;
  if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
}

// Why the path cannot name a file to replace before anything is opened
// (0 when it can): what open() would refuse as too long is refused here
// too, although the directory and the name are opened separately.
int path_error(const std::string& path) {
  if (path.empty()) return ENOENT;
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  if (path.find('\0') != std::string::npos) return EINVAL;
  return 0;
}

// Why what is at the path now cannot be replaced (0 when it can): it must
// be nothing, or a regular file (not followed), whose status then goes to
// `target` and `replaces` is set.
int target_error(int directory_fd, const std::string& name, struct stat& target, bool& replaces) {
  replaces = false;
  if (fstatat(directory_fd, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  replaces = true;
  if (S_ISREG(target.st_mode)) return 0;
  return S_ISDIR(target.st_mode) ? EISDIR : S_ISLNK(target.st_mode) ? ELOOP : EINVAL;
}

// Creates a new regular file beside `name` with a name no other file has,
// with the owner and mode of `replaced` when there is one; its descriptor,
// or -1 with `error` set. `temporary` gets its name.
int create_temporary(int directory_fd, const std::string& name, const struct stat* replaced,
                     std::string& temporary, int& error) {
  const std::string stem = "." + name.substr(0, kNameStemBytes) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = stem + unique_suffix() + ".tmp";
    int fd;
    do {
      fd = openat(directory_fd, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = errno;
      return -1;
    }
    struct stat created {};
    const bool stated = fstat(fd, &created) == 0;
    error = !stated ? errno : !S_ISREG(created.st_mode) ? EINVAL : 0;
    if (error == 0 && replaced != nullptr) error = take_over_mode_and_owner(fd, *replaced);
    if (error == 0) return fd;
    close(fd);
    unlinkat(directory_fd, temporary.c_str(), 0);
    return -1;
  }
  error = EEXIST;
  return -1;
}

}  // namespace

bool begin_file_replacement(const std::string& path, FileReplacement& replacement, int& error) {
  replacement = FileReplacement{};
  if (const int refused = path_error(path); refused != 0) {
    error = refused;
    return false;
  }
  const std::string::size_type slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error = EISDIR;
    return false;
  }

  int directory_fd;
  do {
    directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (directory_fd < 0 && errno == EINTR);
  if (directory_fd < 0) {
    error = errno;
    return false;
  }
  std::string temporary;
  int fd = -1;
  struct stat target {};
  bool replaces = false;
  if (const int refused = target_error(directory_fd, name, target, replaces); refused != 0) {
    error = refused;
  } else {
    fd = create_temporary(directory_fd, name, replaces ? &target : nullptr, temporary, error);
  }
  if (fd < 0) {
    close(directory_fd);
    return false;
  }
  replacement.directory_fd = directory_fd;
  replacement.fd = fd;
  replacement.name = name;
  replacement.temporary_name = temporary;
  return true;
}

bool finish_file_replacement(FileReplacement& replacement, bool keep) {
  if (replacement.fd < 0) {
    close_quietly(replacement.directory_fd);
    return false;
  }
  int failure = 0;
  if (keep && fsync(replacement.fd) != 0) failure = errno;
  if (close(replacement.fd) != 0 && errno != EINTR && failure == 0) failure = errno;
  replacement.fd = -1;
  bool ok = keep && failure == 0;
  if (ok && renameat(replacement.directory_fd, replacement.temporary_name.c_str(),
                     replacement.directory_fd, replacement.name.c_str()) != 0) {
    failure = errno;
    ok = false;
  }
  if (!ok) unlinkat(replacement.directory_fd, replacement.temporary_name.c_str(), 0);
  close_quietly(replacement.directory_fd);
  if (failure != 0) errno = failure;
  return ok;
}

std::string replacement_failure_reason(const std::string& path, int error) {
  struct stat info {};
  const bool there = lstat(path.c_str(), &info) == 0;
  if (error == ELOOP && there && S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (error == EINVAL && there && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return "not a regular file";
  }
  return std::strerror(error != 0 ? error : EIO);
}

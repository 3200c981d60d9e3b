#include "files/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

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
// be nothing, or a regular file (not followed).
int target_error(int directory_fd, const std::string& name) {
  struct stat target {};
  if (fstatat(directory_fd, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (S_ISREG(target.st_mode)) return 0;
  return S_ISDIR(target.st_mode) ? EISDIR : S_ISLNK(target.st_mode) ? ELOOP : EINVAL;
}

// Creates a new regular file beside `name` with a name no other file has;
// its descriptor, or -1 with `error` set. `temporary` gets its name.
int create_temporary(int directory_fd, const std::string& name, std::string& temporary,
                     int& error) {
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
    if (stated && S_ISREG(created.st_mode)) return fd;
    error = stated ? EINVAL : errno;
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
  if (const int refused = target_error(directory_fd, name); refused != 0) {
    error = refused;
  } else {
    fd = create_temporary(directory_fd, name, temporary, error);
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
  bool ok = keep;
  if (ok) ok = fsync(replacement.fd) == 0;
  if (close(replacement.fd) != 0 && errno != EINTR) ok = false;
  replacement.fd = -1;
  if (ok) {
    ok = renameat(replacement.directory_fd, replacement.temporary_name.c_str(),
                  replacement.directory_fd, replacement.name.c_str()) == 0;
  }
  if (!ok) unlinkat(replacement.directory_fd, replacement.temporary_name.c_str(), 0);
  close_quietly(replacement.directory_fd);
  return ok;
}

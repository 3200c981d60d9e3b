#include "sensors/reader_marks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr std::uint64_t kMarkMagic = 0x6b72616d2d6c6831;  // "1hl-mark", format 1
constexpr std::size_t kMarkBytes = (sizeof(ReaderMark) + 4095) / 4096 * 4096;
constexpr const char* kMarkPrefix = "reader-";

std::atomic<unsigned> marks_made{0};

// The marks directory, open, when it is this user's own and nobody else's
// (-1 otherwise); made first with `make` when it is missing.
int open_private_dir(const std::string& dir, bool make) {
  if (make && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint64_t mount_namespace() {
  struct stat info {};
  return stat("/proc/self/ns/mnt", &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// Whether the process `pid` has a SIGKILL waiting: it ends the moment the
// call that holds it returns.
bool being_killed(pid_t pid) {
  if (pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  constexpr unsigned long long kKillBit = 1ULL << (SIGKILL - 1);
  for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
    const char* at = std::strstr(text, field);
    if (at != nullptr && (std::strtoull(at + std::strlen(field), nullptr, 16) & kKillBit) != 0) {
      return true;
    }
  }
  return false;
}

bool is_mark_name(const char* name) {
  return std::strncmp(name, kMarkPrefix, std::strlen(kMarkPrefix)) == 0;
}

// What the live reader of the open mark `fd` is stuck on, into `answers`.
void take_stuck(int fd, std::int64_t each_ns, std::int64_t now_ns, SysfsAnswers& answers) {
  void* memory = mmap(nullptr, kMarkBytes, PROT_READ, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return;
  const auto* mark = static_cast<const ReaderMark*>(memory);
  const std::int64_t began = mark->began_ns.load(std::memory_order_acquire);
  const std::uint64_t ours = mount_namespace();
  const bool here = mark->mount_namespace == 0 || ours == 0 || mark->mount_namespace == ours;
  // A reader that was killed (given up on, or gone with its parent) and is
  // still there is held by its operation, however young that is.
  const bool stuck_now =
      began != 0 && (now_ns - began >= each_ns || being_killed(mark->pid.load()));
  if (mark->magic == kMarkMagic && here && stuck_now) {
    const std::uint32_t size = mark->path_size.load(std::memory_order_relaxed);
    OpenOperation stuck{std::string(mark->path, size < kMarkPathBytes ? size : 0),
                        static_cast<SysfsOperation>(mark->kind.load(std::memory_order_relaxed))};
    const std::int64_t since = mark->began_unix.load(std::memory_order_relaxed);
    // Taken only when the operation is still the same one after the copy.
    if (!stuck.path.empty() && mark->began_ns.load(std::memory_order_acquire) == began) {
      record_as(answers, stuck, SysfsStatus::Slow, since);
    }
  }
  munmap(memory, kMarkBytes);
}

}  // namespace

std::string default_reader_marks_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    return std::string(runtime) + "/heatlog-sensors";
  }
  return "/tmp/heatlog-sensors-" + std::to_string(geteuid());
}

MarkFile make_reader_mark(const std::string& dir) {
  MarkFile file;
  if (dir.empty()) return file;
  const int dir_fd = open_private_dir(dir, true);
  if (dir_fd < 0) return file;
  const std::string name = std::to_string(getpid()) + "-" + std::to_string(marks_made.fetch_add(1));
  // Made under a name no run looks at, and only locked and filled put where
  // they look: an unlocked mark there is always a stale one.
  const std::string fresh = ".new-" + name;
  const int fd =
      openat(dir_fd, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    close(dir_fd);
    return file;
  }
  void* memory = MAP_FAILED;
  // The space is taken now, so a full file system fails here and not with a
  // SIGBUS in the reader.
  if (posix_fallocate(fd, 0, static_cast<off_t>(kMarkBytes)) == 0 && flock(fd, LOCK_EX) == 0) {
    memory = mmap(nullptr, kMarkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  const std::string placed = kMarkPrefix + name;
  ReaderMark* mark = nullptr;
  if (memory != MAP_FAILED) {
    mark = new (memory) ReaderMark;
    mark->magic = kMarkMagic;
    mark->mount_namespace = mount_namespace();
    if (renameat(dir_fd, fresh.c_str(), dir_fd, placed.c_str()) != 0) {
      munmap(memory, kMarkBytes);
      mark = nullptr;
    }
  }
  if (mark == nullptr) {
    unlinkat(dir_fd, fresh.c_str(), 0);
    close(fd);
  } else {
    file.fd = fd;
    file.mark = mark;
    file.path = dir + "/" + placed;
  }
  close(dir_fd);
  return file;
}

void mark_reader_pid(ReaderMark* mark) {
  if (mark != nullptr) mark->pid.store(static_cast<std::int32_t>(getpid()));
}

void mark_begin(ReaderMark* mark, SysfsOperation kind, const std::string& path,
                std::int64_t now_ns) {
  if (mark == nullptr) return;
  const std::size_t size = path.size() < kMarkPathBytes ? path.size() : 0;
  std::memcpy(mark->path, path.data(), size);
  mark->path_size.store(static_cast<std::uint32_t>(size), std::memory_order_relaxed);
  mark->kind.store(static_cast<std::uint32_t>(kind), std::memory_order_relaxed);
  mark->began_unix.store(static_cast<std::int64_t>(std::time(nullptr)), std::memory_order_relaxed);
  mark->began_ns.store(now_ns, std::memory_order_release);
}

void mark_end(ReaderMark* mark) {
  if (mark != nullptr) mark->began_ns.store(0, std::memory_order_release);
}

void drop_reader_mark(MarkFile& file, bool remove) {
  if (file.mark != nullptr) munmap(file.mark, kMarkBytes);
  if (remove && !file.path.empty()) unlink(file.path.c_str());
  if (file.fd >= 0) close(file.fd);
  file = MarkFile{};
}

void take_stuck_marks(const std::string& dir, std::int64_t each_ns, std::int64_t now_ns,
                      SysfsAnswers& answers) {
  if (dir.empty()) return;
  const int dir_fd = open_private_dir(dir, false);
  if (dir_fd < 0) return;
  DIR* directory = fdopendir(dir_fd);
  if (directory == nullptr) {
    close(dir_fd);
    return;
  }
  while (const dirent* entry = readdir(directory)) {
    if (!is_mark_name(entry->d_name)) continue;
    const int fd = openat(dirfd(directory), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
      unlinkat(dirfd(directory), entry->d_name, 0);  // nobody holds it: its reader is gone
    } else if (errno == EWOULDBLOCK) {
      take_stuck(fd, each_ns, now_ns, answers);
    }
    close(fd);
  }
  closedir(directory);
}

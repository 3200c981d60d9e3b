#include "app/log_follower.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The directory itself going away.
constexpr std::uint32_t kDirectoryEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A directory's entries: the log (or the directory on the way to it)
// created, deleted or renamed, and the directory itself going away.
constexpr std::uint32_t kEntryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | kDirectoryEvents;
// The log file itself: written to (appended, truncated), its link count
// changed (deleted; another file renamed over it), renamed away. A rename
// over it sends its link count change before the file goes.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

struct PathParts {
  std::string directory;
  std::string name;
};

// "a/b/log" -> "a/b" and "log"; "log" -> "." and "log"; "/log" -> "/" and "log".
PathParts split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// True when inotify_add_watch failed for want of watches or memory: the log
// cannot be watched at all. Other failures (a directory that cannot be
// read) only leave that one watch out.
bool out_of_watches(int error) { return error == ENOSPC || error == ENOMEM; }

// Watches the entry `name` of `directory` (or, with kDirectoryEvents, the
// directory alone); when that directory does not exist, the entry on the
// way to it in the nearest one above that does. Returns the errno of a
// failure for want of watches, else 0.
int watch_entry(int fd, PathParts at, std::vector<LogWatch>& watches,
                std::uint32_t events = kEntryEvents) {
  for (;;) {
    const int wd = inotify_add_watch(fd, at.directory.c_str(), events);
    if (wd >= 0) {
      watches.push_back({wd, at.name});
      return 0;
    }
    if (out_of_watches(errno)) return errno;
    if (errno != ENOENT && errno != ENOTDIR) return 0;
    PathParts up = split_path(at.directory);
    if (up.directory == at.directory) return 0;  // "/" or "." itself is gone
    at = std::move(up);
    events = kEntryEvents;  // the directory on the way is created by an entry
  }
}

// The watches the log at `path` needs now; `error` gets the errno of a watch
// that could not be placed for want of watches (0 when all were).
std::vector<LogWatch> wanted_watches(int fd, const std::string& path, int& error) {
  std::vector<LogWatch> watches;
  struct stat link {};
  const bool is_link = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  // Only a regular file is watched itself: a device such as /dev/null is
  // written to all the time by everybody.
  struct stat file {};
  const bool regular = stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
  // The link's own entry may be replaced; a file that is there tells of its
  // own deletion, renaming and replacement.
  error = watch_entry(fd, split_path(path), watches,
                      is_link || !regular ? kEntryEvents : kDirectoryEvents);
  if (error == 0 && regular) {
    const int wd = inotify_add_watch(fd, path.c_str(), kFileEvents);
    if (wd >= 0) {
      watches.push_back({wd, "", static_cast<unsigned long long>(file.st_dev),
                         static_cast<unsigned long long>(file.st_ino),
                         static_cast<unsigned long long>(file.st_nlink)});
    } else if (out_of_watches(errno)) {
      error = errno;
    }
  }
  return watches;
}

// Whether a change of the file's metadata left it what it was: the file at
// the path is still the one watched, with as many links.
bool same_file_still(const std::string& path, const LogWatch& watch) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<unsigned long long>(info.st_dev) == watch.device &&
         static_cast<unsigned long long>(info.st_ino) == watch.inode &&
         static_cast<unsigned long long>(info.st_nlink) == watch.links;
}

// Closes the instance: nothing is followed any more, for `error`.
void give_up(LogFollower& follower, int error) {
  unfollow_log(follower);
  follower.error = error;
}

bool uses(const std::vector<LogWatch>& watches, int wd) {
  return std::any_of(watches.begin(), watches.end(),
                     [wd](const LogWatch& w) { return w.descriptor == wd; });
}

void renew_watches(LogFollower& follower) {
  int error = 0;
  std::vector<LogWatch> wanted = wanted_watches(follower.fd, follower.path, error);
  if (error != 0) {
    give_up(follower, error);
    return;
  }
  // Adding a watch on an inode already watched gives its old descriptor, so
  // only watches of inodes no longer wanted go.
  for (const LogWatch& old : follower.watches) {
    if (!uses(wanted, old.descriptor)) (void)inotify_rm_watch(follower.fd, old.descriptor);
  }
  follower.watches = std::move(wanted);
}

// True when the event may mean the log changed.
bool concerns_log(const LogFollower& follower, const inotify_event& event, const char* name) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) return true;
  for (const LogWatch& watch : follower.watches) {
    if (watch.descriptor != event.wd) continue;
    if (watch.name.empty()) {
      // The file's own watch: anything but a change of its metadata alone.
      return (event.mask & ~static_cast<std::uint32_t>(IN_ATTRIB)) != 0 ||
             !same_file_still(follower.path, watch);
    }
    // The directory itself (deleted, moved), or the log's entry in it.
    if (event.len == 0) return true;
    if (std::strcmp(name, watch.name.c_str()) == 0) return true;
  }
  return false;
}

// Reads every event that is waiting, without blocking; true when one
// concerned the log.
bool read_events(const LogFollower& follower) {
  // Room for many events at once; an event with its name is at most
  // sizeof(inotify_event) + NAME_MAX + 1 bytes.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(follower.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: every waiting event was read
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= static_cast<std::size_t>(n)) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;  // NUL-padded, len bytes
      if (concerns_log(follower, event, event.len > 0 ? name : "")) changed = true;
      at += sizeof event + event.len;
    }
  }
  return changed;
}

}  // namespace

bool follow_log(LogFollower& follower, const std::string& path) {
  if (follower.fd >= 0 && follower.path == path) {
    // Closing an inotify instance waits for the kernel to let go of its
    // watches; the one there serves the same path as well.
    (void)read_events(follower);
  } else {
    unfollow_log(follower);
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
      follower.error = errno;
      return false;
    }
    follower.fd = fd;
    follower.path = path;
  }
  renew_watches(follower);  // gives up when a watch cannot be had
  return follower.fd >= 0;
}

void unfollow_log(LogFollower& follower) {
  if (follower.fd >= 0) (void)close(follower.fd);
  follower.fd = -1;
  follower.path.clear();
  follower.watches.clear();
  follower.error = 0;
}

bool take_log_events(LogFollower& follower) {
  if (follower.fd < 0) return false;
  const bool changed = read_events(follower);
  if (changed) renew_watches(follower);  // may give up: still a change to look at
  return changed;
}

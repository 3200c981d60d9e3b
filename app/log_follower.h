// Watching the history log the window shows, with inotify: one descriptor
// that becomes readable when the file may have changed, for the event loop
// to wait on beside the X connection.
//
// What is watched for a log at <dir>/<name>:
//   - while <name> is a regular file, the file itself: written to (appends,
//     truncation), its links counted anew (deleted, or another file renamed
//     over it: rotation) and renamed away; and <dir> only for itself being
//     removed or renamed. Nothing that happens to other files in <dir>
//     wakes anybody, however busy it is;
//   - while it is not (missing, or no regular file), <dir> for its entries:
//     <name> created, deleted or renamed, and <dir> itself removed or
//     renamed;
//   - when <dir> does not exist (yet), the nearest directory above it that
//     does, for the entry on the way to <dir>, so that a log whose
//     directory is created later (the recorder's first run) is still seen;
//   - when the path is a symbolic link, <dir> for the link's entry too (it
//     may be replaced), so other entries of that directory wake the follower.
// After any event that concerns the log the watches are renewed, so they
// follow the file the path names now. A change of the file's metadata alone
// (its mode, its times) does not concern it.
//
// inotify may not be to be had: no instance left for the user
// (max_user_instances), no watch left (max_user_watches), no memory. The
// follower then holds nothing and says why in `error`; whoever follows the
// log has to look at the file itself.
#pragma once

#include <string>
#include <vector>

// One inotify watch and the entry it is about.
struct LogWatch {
  int descriptor = -1;  // inotify watch descriptor
  std::string name;     // the entry of a directory watch; empty for the file's own
  // The file's own watch: which file, and how many links it had.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  unsigned long long links = 0;
};

// The follower of one log. fd is -1 while nothing is followed.
struct LogFollower {
  int fd = -1;  // inotify instance, IN_CLOEXEC | IN_NONBLOCK
  std::string path;
  std::vector<LogWatch> watches;
  int error = 0;  // errno of the inotify call that failed for want of resources
};

// Starts following the log at `path`, after stopping whatever was followed
// (events of the old log are dropped with its descriptor). Following the
// path already followed keeps the descriptor, drops the events waiting on
// it and renews the watches. False, with
// nothing followed and the reason in `error`, when no inotify instance can be
// made or a watch it needs cannot be placed for want of watches or memory;
// the file and its directory need not exist.
bool follow_log(LogFollower& follower, const std::string& path);

// Closes the descriptor and forgets the watches.
void unfollow_log(LogFollower& follower);

// Reads every event that is waiting, without blocking, and renews the
// watches when one of them concerns the log. True when one did (the log may
// have changed: open it again to see). A queue that overflowed counts as a
// change. When the renewed watches cannot all be placed (the watches ran
// out since), the follower stops as follow_log does when it fails (fd -1,
// the reason in `error`), and that counts as a change too.
bool take_log_events(LogFollower& follower);

/*
 * Gives a test a cgroup below the process's own and builds the shell text that starts a systemd
 * user manager in it. ScratchCgroup finds its parent through /proc, makes a directory there and
 * clears it away in its destructor, so it has to outlive the command run in it. in_private_cgroup
 * yields the argv that enters the cgroup and new namespaces, and start_user_manager_script the
 * lines for a script run that way. private_user_manager_allowed tries the cgroup and the
 * namespaces once and keeps the answer.
 */
#include "tests/support/private_user_manager.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_util.h"

namespace {

// Where the cgroup v2 hierarchy is mounted and which of its cgroups this
// process is in, as a directory below that mount; empty when there is none.
std::string own_cgroup_dir() {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string mount_root, mount_point;
  for (std::string line; std::getline(mounts, line);) {
    // id parent major:minor root mount-point options... - type source options
    const std::size_t dash = line.find(" - ");
    // The number of optional fields varies, so the type is looked up behind the dash. "35 24 0:30
    // / /sys/fs/cgroup rw shared:9 - cgroup2 ..." yields root "/" and mount point
    // "/sys/fs/cgroup".
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device;
    fields >> id >> parent >> device >> mount_root >> mount_point;
    break;
  }
  if (mount_point.empty()) return "";
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    // The v2 hierarchy is the entry with number 0 and no controller names; v1 hierarchies have
    // lines of their own.
    if (line.rfind("0::", 0) != 0) continue;
    std::string own = line.substr(3);
    // When only a subtree is mounted, its root is cut off: root /a and cgroup /a/b leave /b below
    // the mount point.
    if (mount_root != "/" && own.rfind(mount_root, 0) == 0) own = own.substr(mount_root.size());
    return mount_point + (own == "/" ? "" : own);
  }
  return "";
}

// Waits until no process is left in `dir` or below (cgroup.events says
// "populated 0"); the kernel wakes a poll on that file at every change.
bool wait_unpopulated(const std::string& dir, int timeout_ms) {
  const int fd = open((dir + "/cgroup.events").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool empty = false;
  for (;;) {
    char text[512] = {};
    // Reading at offset 0 gets the current text each round without a seek, and the spare byte
    // keeps it terminated for strstr.
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n > 0 && std::strstr(text, "populated 0") != nullptr) {
      empty = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd change{fd, POLLPRI, 0};
    poll(&change, 1, static_cast<int>(left.count()));
  }
  close(fd);
  return empty;
}

// Ends every process in `dir` and below, then removes the cgroups, deepest
// first.
void remove_cgroup(const std::string& dir) {
  std::error_code ignored;
  // Children go first because rmdir refuses a cgroup that still has some.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.is_directory(ignored)) remove_cgroup(entry.path());
  }
  std::ofstream(dir + "/cgroup.kill") << "1\n";
  // The kill does not wait for the processes to be gone, and rmdir fails while the cgroup is
  // populated.
  wait_unpopulated(dir, 10000);
  rmdir(dir.c_str());
}

}  // namespace

ScratchCgroup::ScratchCgroup() {
  if (geteuid() != 0) {
    why_ = "not root";
    return;
  }
  const std::string parent = own_cgroup_dir();
  if (parent.empty()) {
    why_ = "no cgroup v2 hierarchy is mounted";
    return;
  }
  static std::atomic<int> count{0};
  // The process id keeps test binaries running side by side apart, the counter several objects
  // within one.
  const std::string dir =
      parent + "/heatlog-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  if (mkdir(dir.c_str(), 0755) != 0) {
    why_ = "cannot make " + dir + ": " + std::strerror(errno);
    return;
  }
  // Set only once mkdir has succeeded, so the destructor removes nothing this object did not make.
  path_ = dir;
}

ScratchCgroup::~ScratchCgroup() {
  if (!path_.empty()) remove_cgroup(path_);
}

// The shell has to join the cgroup before unshare runs, since a new cgroup namespace takes the
// caller's current cgroup as its root. Path and script are passed as $0 and $1 and need no
// quoting.
std::vector<std::string> in_private_cgroup(const ScratchCgroup& cgroup, const std::string& script) {
  // The shell moves itself into the cgroup, then becomes the namespaces'
  // first process, so everything the script starts stays in there.
  return {
      "sh", "-c",
      "echo $$ > \"$0/cgroup.procs\" && exec unshare -m -C --propagation private bash -c \"$1\"",
      cgroup.path(), script};
}

// Opening the FIFO for reading and writing does not block until a writer comes, so the 60 second
// limit on read covers the wait; when it runs out the script exits with 97. The last line waits
// for startup to finish but accepts any final state, such as degraded.
std::string start_user_manager_script() {
  return R"(# The manager will not reload with less than 16 MB free under /run/systemd.
mount -t tmpfs -o size=64m,mode=0755 heatlog-test-run /run/systemd
mkdir /run/systemd/system
mount -t cgroup2 heatlog-test-cgroup /sys/fs/cgroup
heatlog_manager=/usr/lib/systemd/systemd
[ -x "$heatlog_manager" ] || heatlog_manager=/lib/systemd/systemd
# A runtime unit tells when the manager is up: it runs as soon as the
# manager starts its default target, and writes to a FIFO the script reads.
heatlog_units="$XDG_RUNTIME_DIR/systemd/user"
mkdir -p "$heatlog_units/default.target.wants"
mkfifo "$XDG_RUNTIME_DIR/heatlog-test-ready"
printf '%s\n' '[Service]' 'Type=oneshot' \
  'ExecStart=/bin/sh -c "echo up > \"$$XDG_RUNTIME_DIR/heatlog-test-ready\""' \
  > "$heatlog_units/heatlog-test-ready.service"
ln -s ../heatlog-test-ready.service "$heatlog_units/default.target.wants/"
"$heatlog_manager" --user </dev/null >/dev/null 2>&1 &
heatlog_manager_pid=$!
stop_user_manager() {
  systemctl --user exit >/dev/null 2>&1 || kill "$heatlog_manager_pid" 2>/dev/null || true
  wait "$heatlog_manager_pid" 2>/dev/null || true
}
exec 9<>"$XDG_RUNTIME_DIR/heatlog-test-ready"
read -r -t 60 heatlog_up <&9 || { echo "the user manager did not start" >&2; exit 97; }
exec 9<&-
systemctl --user is-system-running --wait >/dev/null || true
)";
}

bool private_user_manager_allowed(std::string& why) {
  static std::string reason;
  // The lambda fills reason while it initializes allowed, so reason is declared first. The cheap
  // lookups precede the probe, which mounts cgroup2 inside the new namespaces as the real script
  // does.
  static const bool allowed = [] {
    if (find_on_path("systemctl").empty()) {
      reason = "systemctl not found on PATH";
      return false;
    }
    if (access("/usr/lib/systemd/systemd", X_OK) != 0 &&
        access("/lib/systemd/systemd", X_OK) != 0) {
      reason = "no systemd binary";
      return false;
    }
    ScratchCgroup cgroup;
    if (cgroup.path().empty()) {
      reason = cgroup.why();
      return false;
    }
    const RunResult probe =
        run_command(in_private_cgroup(cgroup, "mount -t cgroup2 none /sys/fs/cgroup"));
    reason = probe.err;
    return probe.finished && probe.status == 0;
  }();
  why = reason;
  return allowed;
}

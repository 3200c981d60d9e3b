#include "sensors/bounded_sysfs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>

namespace {

// The child's answers go into memory shared with the caller, so a read costs
// the child no more than the read itself, and the caller only wakes when the
// child is done or a deadline is due. A child that fills it ends early and
// the next one goes on.
constexpr std::size_t kArenaBytes = std::size_t{1} << 20;
// Every child but the last makes progress (gives up on one stuck path, or
// empties a full arena), so this many are never needed in practice.
constexpr int kMaxChildren = 32;

enum ChildState : std::uint32_t { kRunning = 0, kFinished = 1, kFull = 2 };

// At the start of the shared memory; the records follow it.
struct ArenaHeader {
  std::atomic<std::uint64_t> used{0};        // bytes of complete records
  std::atomic<std::int64_t> op_began_ns{0};  // the read under way began then; 0: none
  std::atomic<std::uint32_t> state{kRunning};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the header is shared between processes");

// The records: 'B' kind path (a read or a listing begins; kind 'r' or 'l'),
// 'F' path status whole text (a file read), 'L' pattern status count
// {path device inode}... (a listing). Numbers in the machine's own byte
// order: both ends are this program on this machine.
constexpr char kBegin = 'B', kFile = 'F', kListing = 'L';

struct SysfsAnswers {
  std::map<std::string, SysfsFile> files;
  std::map<std::string, SysfsListing> listings;
};

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void put_text(std::string& out, const std::string& text) {
  put(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

struct Cursor {
  const unsigned char* at;
  const unsigned char* end;
  bool ok = true;

  template <typename T>
  T get() {
    T value{};
    if (static_cast<std::size_t>(end - at) < sizeof value) {
      ok = false;
      return value;
    }
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
  }
  std::string text() {
    const auto size = get<std::uint32_t>();
    if (!ok || static_cast<std::size_t>(end - at) < size) {
      ok = false;
      return {};
    }
    std::string value(reinterpret_cast<const char*>(at), size);
    at += size;
    return value;
  }
};

// The shared memory and the pipe of one child: the caller sees the end of
// the pipe when the child is gone, however it went.
struct ChildRun {
  pid_t pid = -1;
  int pipe_read = -1;
  int pipe_write = -1;  // in the child
  ArenaHeader* header = nullptr;
  unsigned char* records = nullptr;
  std::size_t capacity = 0;
};

void release(ChildRun& run) {
  if (run.pipe_read >= 0) close(run.pipe_read);
  if (run.header != nullptr) munmap(run.header, kArenaBytes);
  run = ChildRun{};
}

// --- the child's side ---------------------------------------------------

// The state goes into the shared memory, then one byte into the pipe, which
// wakes the caller at once; it need not wait for this process to be torn
// down. A child that dies any other way leaves only the end of the pipe.
[[noreturn]] void end_child(ChildRun& run, ChildState state) {
  run.header->state.store(state, std::memory_order_release);
  const char done = 1;
  while (write(run.pipe_write, &done, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

void append(ChildRun& run, const std::string& record) {
  const std::uint64_t used = run.header->used.load(std::memory_order_relaxed);
  if (record.size() > run.capacity - used) end_child(run, kFull);
  std::memcpy(run.records + used, record.data(), record.size());
  run.header->used.store(used + record.size(), std::memory_order_release);
}

void begin_operation(ChildRun& run, char kind, const std::string& path) {
  std::string record(1, kBegin);
  record.push_back(kind);
  put_text(record, path);
  append(run, record);
  run.header->op_began_ns.store(monotonic_ns(), std::memory_order_release);
}

void end_operation(ChildRun& run, const std::string& record) {
  run.header->op_began_ns.store(0, std::memory_order_release);
  append(run, record);
}

// What was answered before (by an earlier child, or given up on) is not
// read again.
SysfsReader child_reader(ChildRun& run, const SysfsAnswers& known) {
  SysfsReader reader;
  reader.read = [&run, &known](const std::string& path) {
    if (const auto it = known.files.find(path); it != known.files.end()) return it->second;
    begin_operation(run, 'r', path);
    const SysfsFile file = read_sysfs_file(path);
    std::string record(1, kFile);
    put_text(record, path);
    put(record, static_cast<std::uint8_t>(file.status));
    put(record, static_cast<std::uint8_t>(file.whole));
    put_text(record, file.text);
    end_operation(run, record);
    return file;
  };
  reader.list = [&run, &known](const std::string& pattern, bool identify) {
    if (const auto it = known.listings.find(pattern); it != known.listings.end()) return it->second;
    begin_operation(run, 'l', pattern);
    const SysfsListing listing = list_sysfs(pattern, identify);
    std::string record(1, kListing);
    put_text(record, pattern);
    put(record, static_cast<std::uint8_t>(listing.status));
    put(record, static_cast<std::uint32_t>(listing.entries.size()));
    for (const SysfsEntry& entry : listing.entries) {
      put_text(record, entry.path);
      put(record, static_cast<std::uint64_t>(entry.device));
      put(record, static_cast<std::uint64_t>(entry.inode));
    }
    end_operation(run, record);
    return listing;
  };
  return reader;
}

void close_all_but(int keep) {
  if (keep > 3 && close_range(3, static_cast<unsigned>(keep - 1), 0) != 0) {
    for (int fd = 3; fd < keep; ++fd) close(fd);
  }
  if (close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0) {
    const long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = keep + 1; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) close(fd);
  }
}

[[noreturn]] void run_child(ChildRun& run, int pipe_write, pid_t parent,
                            const std::function<void(const SysfsReader&)>& visit,
                            const SysfsAnswers& known) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);  // the caller is gone already
  // Ctrl-C and the like end it as they would any program; the handlers of
  // the caller (which only tell its own threads) are not for it.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    sigaction(signal_number, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Only the pipe stays open, above the standard descriptors, which become
  // /dev/null.
  if (pipe_write < 3) pipe_write = fcntl(pipe_write, F_DUPFD, 3);
  run.pipe_write = pipe_write;
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (null >= 0) {
      dup2(null, fd);
    } else if (fd != pipe_write) {
      close(fd);
    }
  }
  close_all_but(pipe_write);
  visit(child_reader(run, known));
  end_child(run, kFinished);
}

// --- the caller's side --------------------------------------------------

bool start_child(ChildRun& run, const std::function<void(const SysfsReader&)>& visit,
                 const SysfsAnswers& known) {
  void* memory =
      mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  run.header = new (memory) ArenaHeader;
  run.records = static_cast<unsigned char*>(memory) + sizeof(ArenaHeader);
  run.capacity = kArenaBytes - sizeof(ArenaHeader);
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    release(run);
    return false;
  }
  run.pipe_read = pipe_ends[0];
  const pid_t parent = getpid();
  run.pid = fork();
  if (run.pid == 0) run_child(run, pipe_ends[1], parent, visit, known);
  close(pipe_ends[1]);
  if (run.pid < 0) {
    release(run);
    return false;
  }
  return true;
}

enum class ChildEnd { Finished, Full, Died, Stalled, OutOfTime };

ChildEnd watch_child(const ChildRun& run, std::int64_t whole_end, std::int64_t each) {
  for (;;) {
    const std::int64_t now = monotonic_ns();
    std::int64_t wake = whole_end;
    const std::int64_t began = run.header->op_began_ns.load(std::memory_order_acquire);
    if (began != 0) {
      if (now - began >= each) return ChildEnd::Stalled;
      if (began + each < wake) wake = began + each;
    } else if (now + each < wake) {
      wake = now + each;
    }
    if (now >= whole_end) return ChildEnd::OutOfTime;
    const std::int64_t timeout_ms = (wake - now + 999999) / 1000000;
    pollfd end_of_pipe = {run.pipe_read, POLLIN, 0};
    const int ready = poll(&end_of_pipe, 1, static_cast<int>(timeout_ms < 1 ? 1 : timeout_ms));
    if (ready < 0 && errno != EINTR) return ChildEnd::OutOfTime;
    if (ready > 0) {
      char byte;
      const ssize_t got = read(run.pipe_read, &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      const std::uint32_t state = run.header->state.load(std::memory_order_acquire);
      if (got == 1 && state == kFinished) return ChildEnd::Finished;
      if (got == 1 && state == kFull) return ChildEnd::Full;
      return ChildEnd::Died;
    }
  }
}

struct OpenOperation {
  std::string path;
  bool listing = false;
};

// Takes the child's complete records into `answers`; the read it had begun
// and not finished, if any.
std::optional<OpenOperation> take_answers(const ChildRun& run, SysfsAnswers& answers) {
  const std::uint64_t used = run.header->used.load(std::memory_order_acquire);
  Cursor cursor{run.records, run.records + used};
  std::optional<OpenOperation> open;
  while (cursor.ok && cursor.at < cursor.end) {
    const char type = static_cast<char>(cursor.get<std::uint8_t>());
    if (type == kBegin) {
      const char kind = static_cast<char>(cursor.get<std::uint8_t>());
      open = OpenOperation{cursor.text(), kind == 'l'};
    } else if (type == kFile) {
      std::string path = cursor.text();
      SysfsFile file;
      file.status = static_cast<SysfsStatus>(cursor.get<std::uint8_t>());
      file.whole = cursor.get<std::uint8_t>() != 0;
      file.text = cursor.text();
      if (cursor.ok) answers.files[std::move(path)] = std::move(file);
      open.reset();
    } else if (type == kListing) {
      std::string pattern = cursor.text();
      SysfsListing listing;
      listing.status = static_cast<SysfsStatus>(cursor.get<std::uint8_t>());
      const auto count = cursor.get<std::uint32_t>();
      for (std::uint32_t i = 0; cursor.ok && i < count; ++i) {
        SysfsEntry entry;
        entry.path = cursor.text();
        entry.device = static_cast<dev_t>(cursor.get<std::uint64_t>());
        entry.inode = static_cast<ino_t>(cursor.get<std::uint64_t>());
        listing.entries.push_back(std::move(entry));
      }
      if (cursor.ok) answers.listings[std::move(pattern)] = std::move(listing);
      open.reset();
    } else {
      break;
    }
  }
  return open;
}

void record_as(SysfsAnswers& answers, const OpenOperation& operation, SysfsStatus status) {
  if (operation.listing) {
    answers.listings[operation.path].status = status;
  } else {
    answers.files[operation.path].status = status;
  }
}

// Reaps the abandoned children that have ended; the paths the others are
// still stuck on answer Slow from the start.
void forget_ended_and_seed(SysfsAnswers& answers) {
  AbandonedSysfsReads& abandoned = abandoned_sysfs_reads();
  std::lock_guard<std::mutex> lock(abandoned.mutex);
  std::vector<AbandonedSysfsReads::Child> still_stuck;
  for (AbandonedSysfsReads::Child& child : abandoned.children) {
    int status = 0;
    const pid_t reaped = waitpid(child.pid, &status, WNOHANG);
    if (reaped == child.pid || (reaped < 0 && errno == ECHILD)) continue;
    if (!child.path.empty()) record_as(answers, {child.path, child.listing}, SysfsStatus::Slow);
    still_stuck.push_back(std::move(child));
  }
  abandoned.children = std::move(still_stuck);
}

void abandon(pid_t pid, const std::optional<OpenOperation>& stuck_on) {
  kill(pid, SIGKILL);
  AbandonedSysfsReads& abandoned = abandoned_sysfs_reads();
  std::lock_guard<std::mutex> lock(abandoned.mutex);
  AbandonedSysfsReads::Child child;
  child.pid = pid;
  if (stuck_on) {
    child.path = stuck_on->path;
    child.listing = stuck_on->listing;
  }
  abandoned.children.push_back(std::move(child));
}

void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// A child that said it is done is on its way out; it is reaped now if it is
// gone already, else by a later visit (or by init after this process).
void reap_soon(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return;
  AbandonedSysfsReads& abandoned = abandoned_sysfs_reads();
  std::lock_guard<std::mutex> lock(abandoned.mutex);
  AbandonedSysfsReads::Child child;
  child.pid = pid;
  abandoned.children.push_back(std::move(child));
}

}  // namespace

AbandonedSysfsReads& abandoned_sysfs_reads() {
  static AbandonedSysfsReads* const record = new AbandonedSysfsReads;
  return *record;
}

SysfsReader bounded_sysfs_reader(const std::function<void(const SysfsReader&)>& visit,
                                 const SysfsDeadlines& deadlines) {
  auto answers = std::make_shared<SysfsAnswers>();
  forget_ended_and_seed(*answers);
  const std::int64_t each = std::chrono::nanoseconds(deadlines.each).count();
  const std::int64_t whole_end = monotonic_ns() + std::chrono::nanoseconds(deadlines.whole).count();
  bool started_any = false;
  for (int attempt = 0; attempt < kMaxChildren; ++attempt) {
    ChildRun run;
    if (!start_child(run, visit, *answers)) break;
    started_any = true;
    const ChildEnd end = watch_child(run, whole_end, each);
    const std::optional<OpenOperation> open = take_answers(run, *answers);
    bool go_on = true;
    switch (end) {
      case ChildEnd::Finished:
        go_on = false;
        [[fallthrough]];
      case ChildEnd::Full:
        reap_soon(run.pid);
        break;
      case ChildEnd::Died:
        // Killed from outside, or crashed in the middle of a read: that read
        // counts as failed, and the rest is read again.
        reap(run.pid);
        if (open) {
          record_as(*answers, *open, SysfsStatus::Unreadable);
        } else {
          go_on = false;
        }
        break;
      case ChildEnd::Stalled:
      case ChildEnd::OutOfTime:
        abandon(run.pid, open);
        if (open) record_as(*answers, *open, SysfsStatus::Slow);
        go_on = end == ChildEnd::Stalled;
        break;
    }
    release(run);
    if (!go_on) break;
  }
  if (!started_any) return direct_sysfs_reader();

  SysfsReader answered;
  answered.read = [answers](const std::string& path) {
    if (const auto it = answers->files.find(path); it != answers->files.end()) return it->second;
    SysfsFile file;
    file.status = SysfsStatus::Slow;
    return file;
  };
  answered.list = [answers](const std::string& pattern, bool) {
    if (const auto it = answers->listings.find(pattern); it != answers->listings.end()) {
      return it->second;
    }
    SysfsListing listing;
    listing.status = SysfsStatus::Slow;
    return listing;
  };
  return answered;
}

#include "sensors/sysfs_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "process/stop_signal.h"

namespace {

// The state goes into the shared memory, then one byte into the pipe, which
// wakes the caller at once; it need not wait for this process to be torn
// down. A child that dies any other way leaves only the end of the pipe.
[[noreturn]] void end_child(ChildRun& run, ReaderState state) {
  run.header->state.store(state, std::memory_order_release);
  const char done = 1;
  while (write(run.pipe_write, &done, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

void append(ChildRun& run, const std::string& record) {
  const std::uint64_t used = run.header->used.load(std::memory_order_relaxed);
  if (record.size() > run.capacity - used) end_child(run, kReaderFull);
  std::memcpy(run.records + used, record.data(), record.size());
  run.header->used.store(used + record.size(), std::memory_order_release);
}

void begin_operation(ChildRun& run, SysfsOperation kind, const std::string& path) {
  append(run, begin_record(kind, path));
  const std::int64_t now = monotonic_ns();
  mark_begin(run.mark.mark, kind, path, now);
  run.header->op_began_ns.store(now, std::memory_order_release);
}

void end_operation(ChildRun& run, const std::string& record) {
  run.header->op_began_ns.store(0, std::memory_order_release);
  mark_end(run.mark.mark);
  append(run, record);
}

// What was answered before (by an earlier child, or given up on) is not
// read again.
SysfsReader child_reader(ChildRun& run, const SysfsAnswers& known) {
  SysfsReader reader;
  const auto file_operation = [&run](SysfsOperation kind,
                                     const std::map<std::string, SysfsFile>& answered,
                                     SysfsFile (*operation)(const std::string&)) {
    return [&run, kind, &answered, operation](const std::string& path) {
      if (const auto it = answered.find(path); it != answered.end()) return it->second;
      begin_operation(run, kind, path);
      SysfsFile file = operation(path);
      end_operation(run, file_record(kind, path, file));
      return file;
    };
  };
  reader.read = file_operation(SysfsOperation::Read, known.files, read_sysfs_file);
  reader.resolve = file_operation(SysfsOperation::Resolve, known.links, resolve_sysfs_path);
  reader.list = [&run, &known](const std::string& pattern, bool identify) {
    if (const auto it = known.listings.find(pattern); it != known.listings.end()) return it->second;
    begin_operation(run, SysfsOperation::List, pattern);
    SysfsListing listing = list_sysfs(pattern, identify);
    end_operation(run, listing_record(pattern, listing));
    return listing;
  };
  return reader;
}

// Closes the descriptors from `from` to `to`, both included.
void close_span(unsigned from, unsigned to) {
  if (from > to || close_range(from, to, 0) == 0) return;
  const long limit = sysconf(_SC_OPEN_MAX);
  const unsigned last = limit > 0 && limit < 65536 ? static_cast<unsigned>(limit) - 1 : 65535;
  for (unsigned fd = from; fd <= (to < last ? to : last); ++fd) close(static_cast<int>(fd));
}

// Every descriptor above the standard ones is closed but `keep` and `also`
// (when 0 or more).
void close_all_but(int keep, int also) {
  int low = keep, high = also < 0 ? keep : also;
  if (high < low) std::swap(low, high);
  unsigned from = 3;
  for (const int fd : {low, high}) {
    if (fd < static_cast<int>(from)) continue;
    if (fd > static_cast<int>(from)) close_span(from, static_cast<unsigned>(fd) - 1);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_span(from, ~0U);
}

// Standard input and output become /dev/null; only the pipe and the mark
// stay open above them.
void isolate_descriptors(ChildRun& run, int pipe_write) {
  if (pipe_write < 3) pipe_write = fcntl(pipe_write, F_DUPFD, 3);
  if (run.mark.fd >= 0 && run.mark.fd < 3) run.mark.fd = fcntl(run.mark.fd, F_DUPFD, 3);
  run.pipe_write = pipe_write;
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (null >= 0) {
      dup2(null, fd);
    } else if (fd != pipe_write && fd != run.mark.fd) {
      close(fd);
    }
  }
  close_all_but(pipe_write, run.mark.fd);
}

[[noreturn]] void run_child(ChildRun& run, int pipe_write, pid_t parent,
                            const std::function<void(const SysfsReader&)>& visit,
                            const SysfsAnswers& known) {
  // It goes with its parent: a reader outlives the run that wanted its
  // answers only for as long as a read holds it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);  // the caller is gone already
  prctl(PR_SET_NAME, "heatlog-sensors");
  mark_reader_pid(run.mark.mark);
  // Ctrl-C and the like end it as they would any program; the handlers of
  // the caller (which only tell its own threads) are not for it.
  restore_default_signals();
  isolate_descriptors(run, pipe_write);
  visit(child_reader(run, known));
  end_child(run, kReaderFinished);
}

std::string failure(const char* call, int error) {
  return std::string(call) + ": " + std::strerror(error);
}

}  // namespace

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string start_child(ChildRun& run, const std::function<void(const SysfsReader&)>& visit,
                        const SysfsAnswers& known, const std::string& marks_dir) {
  void* memory =
      mmap(nullptr, kReaderArenaBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return failure("mmap", errno);
  run.header = new (memory) ReaderArenaHeader;
  run.records = static_cast<unsigned char*>(memory) + sizeof(ReaderArenaHeader);
  run.capacity = kReaderArenaBytes - sizeof(ReaderArenaHeader);
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    const int error = errno;
    release(run, true);
    return failure("pipe2", error);
  }
  run.pipe_read = pipe_ends[0];
  run.mark = make_reader_mark(marks_dir);
  const pid_t parent = getpid();
  run.pid = fork();
  if (run.pid == 0) run_child(run, pipe_ends[1], parent, visit, known);
  const int error = errno;
  close(pipe_ends[1]);
  if (run.pid < 0) {
    release(run, true);
    return failure("fork", error);
  }
  return {};
}

void release(ChildRun& run, bool remove_mark) {
  if (run.pipe_read >= 0) close(run.pipe_read);
  if (run.header != nullptr) munmap(run.header, kReaderArenaBytes);
  drop_reader_mark(run.mark, remove_mark);
  run = ChildRun{};
}

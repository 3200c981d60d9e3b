#include "app/log_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "process/child_records.h"
#include "process/stop_signal.h"

namespace {

std::int64_t monotonic_clock_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// The answer goes out behind its length, so that the window takes it as
// soon as the last byte is in, without waiting for the child's end.
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);

// The length the answer in `received` says it has, counting the length
// itself; 0 while that is not in yet.
std::size_t whole_length(const std::string& received) {
  if (received.size() < kLengthBytes) return 0;
  std::uint32_t length = 0;
  std::memcpy(&length, received.data(), kLengthBytes);
  return kLengthBytes + length;
}

std::string encode(const LogAnswer& answer) {
  std::string out(kLengthBytes, '\0');
  put_record_value(out, static_cast<std::uint8_t>(answer.append.outcome));
  put_record_value(out, static_cast<std::int32_t>(answer.append.error));
  const LogSource& source = answer.read.source;
  put_record_value(out, static_cast<std::uint8_t>(source.status));
  put_record_value(out, static_cast<std::int32_t>(source.error));
  put_record_value(out, static_cast<std::uint64_t>(source.file.device));
  put_record_value(out, static_cast<std::uint64_t>(source.file.inode));
  put_record_value(out, source.file.size);
  put_record_value(out, source.file.modified_ns);
  put_record_value(out, answer.read.unread_bytes);
  put_record_value(out, static_cast<std::uint32_t>(answer.read.readings.size()));
  for (const HistoryReading& reading : answer.read.readings) {
    put_record_value(out, reading.time);
    put_record_value(out, reading.temp_c);
  }
  const auto length = static_cast<std::uint32_t>(out.size() - kLengthBytes);
  std::memcpy(out.data(), &length, kLengthBytes);
  return out;
}

// False unless `bytes` are exactly one whole answer, its length in front.
bool decode(const std::string& bytes, LogAnswer& answer) {
  if (bytes.size() < kLengthBytes || whole_length(bytes) != bytes.size()) return false;
  RecordCursor in{bytes.data() + kLengthBytes, bytes.data() + bytes.size()};
  answer = LogAnswer{};
  answer.append.outcome = static_cast<AppendOutcome>(in.get<std::uint8_t>());
  answer.append.error = in.get<std::int32_t>();
  LogSource& source = answer.read.source;
  source.status = static_cast<LogOpenStatus>(in.get<std::uint8_t>());
  source.error = in.get<std::int32_t>();
  source.file.device = static_cast<dev_t>(in.get<std::uint64_t>());
  source.file.inode = static_cast<ino_t>(in.get<std::uint64_t>());
  source.file.size = in.get<std::uint64_t>();
  source.file.modified_ns = in.get<std::int64_t>();
  answer.read.unread_bytes = in.get<std::uint64_t>();
  const auto count = in.get<std::uint32_t>();
  if (!in.ok || count > kHistoryReadLimit) return false;
  answer.read.readings.reserve(count);
  for (std::uint32_t i = 0; i < count && in.ok; ++i) {
    HistoryReading reading{};
    reading.time = in.get<std::int64_t>();
    reading.temp_c = in.get<double>();
    answer.read.readings.push_back(reading);
  }
  return in.ok && in.at == in.end;
}

// --- the child's side ---------------------------------------------------

// Only `keep` stays open, above the standard descriptors, which become
// /dev/null: the child holds neither the X connection nor anything else of
// the window's while it may be stuck.
int keep_only(int keep) {
  if (keep < 3) keep = fcntl(keep, F_DUPFD, 3);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (null >= 0) {
      dup2(null, fd);
    } else if (fd != keep) {
      close(fd);
    }
  }
  if (keep > 3 && close_range(3, static_cast<unsigned>(keep - 1), 0) != 0) {
    for (int fd = 3; fd < keep; ++fd) close(fd);
  }
  if (close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0) {
    const long limit = sysconf(_SC_OPEN_MAX);
    for (int fd = keep + 1; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) close(fd);
  }
  return keep;
}

[[noreturn]] void run_child(int pipe_write, pid_t parent, const LogTask& task) {
  // It ends with the window's process: a child stuck in a read is killed
  // then, and goes once the read returns.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
  restore_default_signals();
  const int out = keep_only(pipe_write);

  LogAnswer answer;
  if (task.kind == LogTask::Kind::Append) {
    answer.append = append_history_lines(task.path, task.lines);
  }
  answer.read = read_history_file(task.path);
  const std::string bytes = encode(answer);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(out, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(1);  // the window is gone or gave up: nobody to tell
    sent += static_cast<std::size_t>(n);
  }
  _exit(0);
}

// --- the window's side --------------------------------------------------

// Reaps the stuck children that have ended; true when one still stuck is on
// `path`.
bool still_stuck_on(const std::string& path) {
  StuckLogReaders& stuck = stuck_log_readers();
  std::vector<StuckLogReaders::Child> left;
  bool found = false;
  for (StuckLogReaders::Child& child : stuck.children) {
    int status = 0;
    const pid_t reaped = waitpid(child.pid, &status, WNOHANG);
    if (reaped == child.pid || (reaped < 0 && errno == ECHILD)) continue;
    if (child.path == path) found = true;
    left.push_back(std::move(child));
  }
  stuck.children = std::move(left);
  return found;
}

// Ends the job's part in this process: the pipe closed, the child reaped
// now if it is gone already, else remembered (with `path`, when it may be
// stuck on it) and reaped by a later start.
void finish(LogJob& job, const std::string& stuck_path) {
  if (job.fd >= 0) close(job.fd);
  int status = 0;
  if (waitpid(job.pid, &status, WNOHANG) != job.pid) {
    stuck_log_readers().children.push_back({job.pid, stuck_path});
  }
  job.pid = -1;
  job.fd = -1;
  job.received.clear();
}

}  // namespace

StuckLogReaders& stuck_log_readers() {
  static StuckLogReaders* const record = new StuckLogReaders;
  return *record;
}

LogJobStart start_log_job(LogJob& job, LogTask task, std::int64_t now_ms, int answer_ms,
                          int& error) {
  error = 0;
  if (still_stuck_on(task.path)) return LogJobStart::Stuck;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = errno;
    return LogJobStart::CannotStart;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) run_child(ends[1], parent, task);
  close(ends[1]);
  if (pid < 0) {
    error = errno;
    close(ends[0]);
    return LogJobStart::CannotStart;
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  job.pid = pid;
  job.fd = ends[0];
  job.received.clear();
  job.due_ms = now_ms + answer_ms;
  job.task = std::move(task);
  return LogJobStart::Started;
}

bool log_job_running(const LogJob& job) { return job.pid > 0; }

LogJobEnd serve_log_job(LogJob& job, std::int64_t now_ms, LogAnswer& answer) {
  if (!log_job_running(job)) return LogJobEnd::Failed;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(job.fd, buffer, sizeof buffer);
    if (n > 0) {
      job.received.append(buffer, static_cast<std::size_t>(n));
      const std::size_t whole = whole_length(job.received);
      if (whole == 0 || job.received.size() < whole) continue;
      // All of it is in: the child has nothing more to do but end, and is
      // reaped then (a later start reaps it, when it has not ended yet).
      const bool answered = job.received.size() == whole && decode(job.received, answer);
      finish(job, std::string());
      return answered ? LogJobEnd::Answered : LogJobEnd::Failed;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // The end of the pipe: the child is done, however it went.
    const bool whole = n == 0 && decode(job.received, answer);
    finish(job, std::string());
    return whole ? LogJobEnd::Answered : LogJobEnd::Failed;
  }
  if (now_ms < job.due_ms) return LogJobEnd::Running;
  abandon_log_job(job);
  return LogJobEnd::TimedOut;
}

LogJobEnd wait_log_job(LogJob& job, int timeout_ms, LogAnswer& answer) {
  std::int64_t now = monotonic_clock_ms();
  const std::int64_t until = now + timeout_ms;
  for (;;) {
    const LogJobEnd end = serve_log_job(job, now, answer);
    if (end != LogJobEnd::Running || now >= until) return end;
    const std::int64_t wake = until < job.due_ms ? until : job.due_ms;
    pollfd pipe_end = {job.fd, POLLIN, 0};
    (void)poll(&pipe_end, 1, static_cast<int>(wake - now));
    now = monotonic_clock_ms();
  }
}

int log_job_wait_ms(const LogJob& job, std::int64_t now_ms) {
  if (!log_job_running(job)) return -1;
  return job.due_ms > now_ms ? static_cast<int>(job.due_ms - now_ms) : 0;
}

void abandon_log_job(LogJob& job) {
  if (!log_job_running(job)) return;
  kill(job.pid, SIGKILL);
  finish(job, job.task.path);
}

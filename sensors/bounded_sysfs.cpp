#include "sensors/bounded_sysfs.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>

#include "sensors/sysfs_child.h"

namespace {

// Every child but the last makes progress (gives up on one stuck path, or
// empties a full arena), so this many are never needed in practice.
constexpr int kMaxChildren = 32;

enum class ChildEnd { Finished, Full, Died, Stalled, OutOfTime };

// What the byte the child wrote to the pipe, or the pipe's closing, says;
// nothing when the read is to be tried again.
std::optional<ChildEnd> pipe_news(const ChildRun& run) {
  char byte;
  const ssize_t got = read(run.pipe_read, &byte, 1);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
  const std::uint32_t state = run.header->state.load(std::memory_order_acquire);
  if (got == 1 && state == kReaderFinished) return ChildEnd::Finished;
  if (got == 1 && state == kReaderFull) return ChildEnd::Full;
  return ChildEnd::Died;
}

ChildEnd watch_child(const ChildRun& run, std::int64_t whole_end, std::int64_t each) {
  for (;;) {
    const std::int64_t now = monotonic_ns();
    // The watch wakes by the end of the whole read and of the operation's
    // allowance (a fresh one while none is under way).
    std::int64_t wake = whole_end;
    const std::int64_t began = run.header->op_began_ns.load(std::memory_order_acquire);
    if (began != 0 && now - began >= each) return ChildEnd::Stalled;
    wake = std::min(wake, (began != 0 ? began : now) + each);
    if (now >= whole_end) return ChildEnd::OutOfTime;
    const std::int64_t timeout_ms = std::max<std::int64_t>((wake - now + 999999) / 1000000, 1);
    pollfd end_of_pipe = {run.pipe_read, POLLIN, 0};
    const int ready = poll(&end_of_pipe, 1, static_cast<int>(timeout_ms));
    if (ready < 0 && errno != EINTR) return ChildEnd::OutOfTime;
    if (ready <= 0) continue;
    if (const std::optional<ChildEnd> end = pipe_news(run)) return *end;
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
    if (!child.path.empty()) {
      record_as(answers, {child.path, child.kind}, SysfsStatus::Slow, child.since);
    }
    still_stuck.push_back(std::move(child));
  }
  abandoned.children = std::move(still_stuck);
}

void keep_for_reaping(pid_t pid, const std::optional<OpenOperation>& stuck_on) {
  AbandonedSysfsReads& abandoned = abandoned_sysfs_reads();
  std::lock_guard<std::mutex> lock(abandoned.mutex);
  AbandonedSysfsReads::Child child;
  child.pid = pid;
  if (stuck_on) {
    child.path = stuck_on->path;
    child.kind = stuck_on->kind;
    child.since = static_cast<std::int64_t>(std::time(nullptr));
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
  keep_for_reaping(pid, std::nullopt);
}

// What became of one child, into `answers`; whether another one goes on.
bool settle(ChildRun& run, ChildEnd end, SysfsAnswers& answers) {
  const std::optional<OpenOperation> open =
      take_answers(run.records, run.header->used.load(std::memory_order_acquire), answers);
  bool go_on = true;
  bool keep_mark = false;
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
        record_as(answers, *open, SysfsStatus::Unreadable);
      } else {
        go_on = false;
      }
      break;
    case ChildEnd::Stalled:
    case ChildEnd::OutOfTime:
      // Killed, it ends the moment its read returns; till then its mark
      // tells every later run what it is stuck on.
      kill(run.pid, SIGKILL);
      keep_for_reaping(run.pid, open);
      keep_mark = open.has_value();
      if (open) record_as(answers, *open, SysfsStatus::Slow);
      go_on = end == ChildEnd::Stalled;
      break;
  }
  release(run, !keep_mark);
  return go_on;
}

}  // namespace

AbandonedSysfsReads& abandoned_sysfs_reads() {
  static AbandonedSysfsReads* const record = new AbandonedSysfsReads;
  return *record;
}

BoundedSysfs bounded_sysfs_visit(const std::function<void(const SysfsReader&)>& visit,
                                 const SysfsDeadlines& deadlines, const std::string& marks_dir) {
  auto answers = std::make_shared<SysfsAnswers>();
  const std::int64_t each = std::chrono::nanoseconds(deadlines.each).count();
  const std::int64_t start = monotonic_ns();
  take_stuck_marks(marks_dir, each, start, *answers);
  forget_ended_and_seed(*answers);
  const std::int64_t whole_end = start + std::chrono::nanoseconds(deadlines.whole).count();
  BoundedSysfs result;
  for (int attempt = 0; attempt < kMaxChildren; ++attempt) {
    ChildRun run;
    result.failure = start_child(run, visit, *answers, marks_dir);
    if (!result.failure.empty()) break;
    if (!settle(run, watch_child(run, whole_end, each), *answers)) break;
  }
  result.answers = answered_reader(answers);
  return result;
}

/*
 * Reads or appends to a log in a separate job, so that a slow file does not hold up the window,
 * and turns the job's end into what the window shows. The three entry points ending in _soon go
 * through start, which waits briefly for the answer; a job still running after that is finished by
 * later calls of serve_pending_log. Both ways meet in act_on_end, which picks the effect by the
 * purpose kept in w.pending_log. That one record holds a single job with its message, readings and
 * streams, so a new show or append first drops the job before it.
 */
#include "app/pending_log.h"

#include <cstring>
#include <utility>

#include "app/followed_log.h"
#include "app/main_window.h"
#include "app/shown_history.h"
#include "app/window_building.h"
#include "app/window_painting.h"

namespace {

constexpr const char* kLoggedMessage = "logged one sample, then graphed (CLI no-action)";

// The message reaches err even while message_label is still null.
void say(MainWindow& w, const std::string& message, std::FILE* err) {
  if (w.message_label) set_label_text(*w.message_label, message);
  std::fprintf(err, "heatlog: %s\n", message.c_str());
  std::fflush(err);
  request_repaint(w);
}

std::string no_answer_message(const std::string& path, bool follow_check) {
  return path +
         (follow_check ? " did not answer; nothing new shown" : " did not answer; nothing shown");
}

// A path that is not a regular file gets the refusal as its shown message, while follow_shown_log
// is still handed the action's own message.
void show_answer(MainWindow& w, const std::string& path, const HistoryRead& read,
                 const std::string& message) {
  const bool refused = read.source.status == LogOpenStatus::NotRegularFile;
  show_history(w, path, read, refused ? kCannotReadLogMessage : message);
  follow_shown_log(w, path, message, read.source);
}

// "Log + graph" once its append answered: said as append_readings says it,
// then the log shown, or the failure in the message line.
void append_answer(MainWindow& w, const PendingLog& pending, const LogAnswer& answer) {
  const std::string& path = pending.job.task.path;
  // The streams come from the pending record because the answer may arrive long after the call
  // that supplied them has returned.
  ReadingEnv streams;
  streams.out = pending.out;
  streams.err = pending.err;
  switch (report_append(path, false, 1, pending.taken, answer.append, streams)) {
    case AppendOutcome::Appended:
    case AppendOutcome::NoSensor:
      show_answer(w, path, answer.read, pending.message);
      return;
    case AppendOutcome::CannotWrite:
      if (w.message_label) set_label_text(*w.message_label, "cannot write log file");
      break;
    case AppendOutcome::CannotOpen:
    case AppendOutcome::NotRegularFile:
      if (w.message_label) set_label_text(*w.message_label, "cannot open log file for append");
      break;
  }
  request_repaint(w);
}

// What the job's end does to the window; true when it changed.
bool act_on_end(MainWindow& w, LogJobEnd end, const LogAnswer& answer, std::FILE* err) {
  PendingLog& pending = w.pending_log;
  const bool follow_check = pending.purpose == PendingLog::Purpose::FollowCheck;
  const std::string path = pending.job.task.path;
  if (end != LogJobEnd::Answered) {
    // An unanswered follow check is said once per silence: of three in a row, the first writes the
    // message and returns true, the other two return false. The next check that is answered clears
    // the flag.
    if (follow_check && pending.follow_stuck_said) return false;
    pending.follow_stuck_said = follow_check;
    say(w, no_answer_message(path, follow_check), err);
    return true;
  }
  switch (pending.purpose) {
    case PendingLog::Purpose::Show:
      show_answer(w, path, answer.read, pending.message);
      return true;
    case PendingLog::Purpose::AppendAndShow:
      append_answer(w, pending, answer);
      return true;
    case PendingLog::Purpose::FollowCheck:
      break;
  }
  // The followed log answers again: the action's message comes back.
  if (pending.follow_stuck_said && w.message_label) {
    set_label_text(*w.message_label, w.follow.message);
    request_repaint(w);
  }
  pending.follow_stuck_said = false;
  return act_on_followed_read(w, answer.read);
}

// Starts the job for `purpose` and waits for it a short while; true when it
// ended in that time (it was then acted on, and `changed` says whether that
// changed the window).
bool start(MainWindow& w, PendingLog::Purpose purpose, LogTask task, std::FILE* err,
           bool& changed) {
  PendingLog& pending = w.pending_log;
  pending.purpose = purpose;
  pending.started_ms = monotonic_ms();
  int error = 0;
  const std::string path = task.path;
  LogAnswer answer;
  // The Stuck case runs no job and leaves this value alone, so act_on_end treats it like a job
  // that got no answer.
  LogJobEnd end = LogJobEnd::TimedOut;
  switch (start_log_job(pending.job, std::move(task), pending.started_ms, kLogAnswerMs, error)) {
    case LogJobStart::Started:
      end = wait_log_job(pending.job, kQuickLogAnswerMs, answer);
      if (end == LogJobEnd::Running) return false;
      break;
    case LogJobStart::Stuck:
      pending.job.task.path = path;
      break;
    case LogJobStart::CannotStart:
      say(w, std::string("cannot start the log reader: ") + std::strerror(error), err);
      changed = true;
      return true;
  }
  // act_on_end takes the path from the job's task, so it has to be back in place before the call.
  pending.job.task.path = path;
  changed = act_on_end(w, end, answer, err);
  return true;
}

}  // namespace

void show_log_soon(MainWindow& w, const std::string& path, const std::string& message,
                   std::FILE* err) {
  // Dropping comes first because it clears the message and the readings; done later, it would wipe
  // what is stored below.
  drop_pending_log(w);
  stop_following_log(w);  // the log shown last, until this one answers
  w.pending_log.message = message;
  bool changed = false;
  (void)start(w, PendingLog::Purpose::Show, LogTask{LogTask::Kind::Read, path, {}}, err, changed);
}

void append_and_show_soon(MainWindow& w, const std::string& path, const TakenReadings& taken,
                          const ReadingEnv& env) {
  drop_pending_log(w);
  stop_following_log(w);
  // With trouble "x" the message ends in "(CLI no-action); x"; without trouble nothing is added.
  w.pending_log.message =
      std::string(kLoggedMessage) + (taken.trouble.empty() ? "" : "; " + taken.trouble);
  w.pending_log.taken = taken;
  w.pending_log.out = env.out;
  w.pending_log.err = env.err;
  bool changed = false;
  (void)start(w, PendingLog::Purpose::AppendAndShow,
              LogTask{LogTask::Kind::Append, path, taken.lines}, env.err, changed);
}

// Returns whether a check was started, not whether it has ended; `changed` tells of the window. A
// job already out is left to finish, so a check never displaces a show or an append.
bool check_followed_log_soon(MainWindow& w, bool& changed, std::FILE* err) {
  changed = false;
  if (log_job_running(w.pending_log.job)) return false;
  start(w, PendingLog::Purpose::FollowCheck, LogTask{LogTask::Kind::Read, w.follow.path, {}}, err,
        changed);
  return true;
}

// Also clears the message and readings when no job is running.
void drop_pending_log(MainWindow& w) {
  PendingLog& pending = w.pending_log;
  if (log_job_running(pending.job)) {
    // A job given up on this early was most likely not stuck: its child
    // is reaped later without its path standing for a stuck one.
    const bool long_out = monotonic_ms() - pending.started_ms > kQuickLogAnswerMs;
    if (!long_out) pending.job.task.path.clear();
    abandon_log_job(pending.job);
  }
  pending.message.clear();
  pending.taken = TakenReadings{};
}

int pending_log_fd(const MainWindow& w) {
  return log_job_running(w.pending_log.job) ? w.pending_log.job.fd : -1;
}

int pending_log_wait_ms(const MainWindow& w, std::int64_t now_ms) {
  return log_job_wait_ms(w.pending_log.job, now_ms);
}

// False means that the window did not change: no job, one still running, or one that ended with
// nothing new to show.
bool serve_pending_log(MainWindow& w, std::int64_t now_ms, std::FILE* err) {
  PendingLog& pending = w.pending_log;
  if (!log_job_running(pending.job)) return false;
  LogAnswer answer;
  const std::string path = pending.job.task.path;
  const LogJobEnd end = serve_log_job(pending.job, now_ms, answer);
  if (end == LogJobEnd::Running) return false;
  pending.job.task.path = path;
  return act_on_end(w, end, answer, err);
}

// The window's one log job at a time (log_worker.h) and what its answer is
// for: a log to show ("Graph only"), an append to make and then show ("Log
// + graph"), or a look at the followed log (followed_log.h).
//
// An action waits for its answer a short while (kQuickLogAnswerMs), so on a
// file system that answers, the window shows the log before the action
// returns, as if it had read it itself. Past that the event loop waits for
// the answer beside the X connection, and the window goes on answering
// clicks, keys and the close request. A log that gives no answer by the
// job's deadline is named in the message line:
//   "<path> did not answer; nothing shown"
// and on standard error with "heatlog: " in front; what the window showed
// stays. A job that cannot be started is said likewise:
//   "cannot start the log reader: <reason>"
// A new action gives up on the job of the last one (a look at the followed
// log waits instead while a job is out).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/log_worker.h"
#include "history/readings.h"

struct MainWindow;

// How long an action waits for its answer before it leaves it to the loop.
inline constexpr int kQuickLogAnswerMs = 250;

struct PendingLog {
  enum class Purpose { Show, AppendAndShow, FollowCheck };
  Purpose purpose = Purpose::Show;
  std::string message;      // the action's message (Show, AppendAndShow)
  TakenReadings taken;      // what AppendAndShow appends
  std::FILE* out = stdout;  // where AppendAndShow says how its append went
  std::FILE* err = stderr;
  std::int64_t started_ms = 0;
  bool follow_stuck_said = false;  // a look at the followed log went unanswered
  LogJob job;
};

// Reads the log at `path` and shows it with `message`, then follows it.
void show_log_soon(MainWindow& w, const std::string& path, const std::string& message,
                   std::FILE* err = stderr);

// Appends `taken` (a real reading) to the log at `path`, says how that went
// (report_append, on env's streams), and on success shows and follows the
// log.
void append_and_show_soon(MainWindow& w, const std::string& path, const TakenReadings& taken,
                          const ReadingEnv& env);

// Reads the followed log to see what changed (followed_log.cpp acts on the
// answer). False, with nothing started, while a job is out. True when the
// answer came at once; `changed` then says whether the window was reloaded.
bool check_followed_log_soon(MainWindow& w, bool& changed, std::FILE* err = stderr);

// Gives up on the job under way, if any, and forgets what it was for.
void drop_pending_log(MainWindow& w);

// What the event loop waits for: the job's pipe (-1: none) and how long
// until it falls due (-1: no job).
int pending_log_fd(const MainWindow& w);
int pending_log_wait_ms(const MainWindow& w, std::int64_t now_ms);

// Takes what the job sent and acts on its answer, or on its deadline. True
// when the window changed (its repaint is asked for).
bool serve_pending_log(MainWindow& w, std::int64_t now_ms, std::FILE* err = stderr);

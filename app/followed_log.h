// The window following the history log it shows: after "Log + graph" or
// "Graph only" the log's file is watched (log_follower), and whatever
// appends to it (the recorder's timer, another heatlog, a shell) shows in the
// statistics line, the graph and the table at once, without the
// terminal report; what a change does to the view is log_refresh's. The
// example data is never followed.
//
// Without inotify (no instance or no watch left for the user) the window
// looks at the file's identity and size about once a second instead, and
// says so once on standard error:
//   "heatlog: cannot watch <path> for changes (<reason>); looking at it
//    once a second instead"
// Between two looks it sleeps; nothing else wakes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "history/log_file.h"
#include "history/log_reader.h"

struct MainWindow;

// The monotonic clock in milliseconds, as the follower's timing reads it.
std::int64_t monotonic_ms();

// Starts following the log at `path`, just shown with `message` by an
// action, whose load found `source`. A change made between that load and the
// start of the watches is not lost: a look at the file is due at once.
void follow_shown_log(MainWindow& w, const std::string& path, const std::string& message,
                      const LogSource& source, std::int64_t now_ms = monotonic_ms(),
                      std::FILE* err = stderr);

// Stops following (the window shows something that is not a history log).
void stop_following_log(MainWindow& w);

// What the event loop waits for besides the X connection: the follower's
// descriptor while it listens (else -1), and how long it may sleep (-1: for
// ever, when neither a reload nor a look is due).
struct FollowWait {
  int fd = -1;
  int timeout_ms = -1;
};
FollowWait followed_log_wait(const MainWindow& w, std::int64_t now_ms);

// After the wait: takes the follower's events when its descriptor was
// `readable`, and when a reload or a look falls due reads the log again
// through the log reader (pending_log.h; a look waits while it is out with
// another job) and does what the change asks (reload keeping the view,
// reload afresh, or nothing). A follower that gave up (the watches ran out) is followed by
// looking from then on, said on `err` as above. True when the window was
// reloaded (its repaint is then asked for).
bool serve_followed_log(MainWindow& w, bool readable, std::int64_t now_ms, std::FILE* err = stderr);

// What the log reader found at the followed path: the change acted on as
// above. True when the window was reloaded.
bool act_on_followed_read(MainWindow& w, const HistoryRead& read);

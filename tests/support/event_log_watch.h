// Watching the files a running heatlog writes (its CSV event log above all)
// and judging a finished event log.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

inline const std::string kEventLogHeader = "timestamp,app,event,max_temp_millic,battery_percent";

// Waits, woken by inotify and by the child's exit, until `ready(contents)`
// holds; false after `timeout_ms` or when the child ended first. Every
// existing directory on the way to the file is watched (the program may
// create the missing ones), before each look at the file, so no change can
// slip between the look and the wait.
bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& ready,
                   pid_t child, int timeout_ms);

// The number of "sample" rows in an event log's text.
int sample_rows(const std::string& csv);

// The log of a finished run: the header first (when `header_expected_first`),
// then well-formed rows, exactly one "shutdown" row with empty values, and
// that one last. Empty when all holds, else what is wrong.
std::string check_finished_log(const std::string& text, bool header_expected_first = true);

// Every line of `text` after the header is a well-formed row and the text
// ends with a line feed; the header occurs once, first. Empty when all holds.
std::string check_whole_rows(const std::string& text);

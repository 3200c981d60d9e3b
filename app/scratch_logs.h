// The scratch logs of "Show example data" and "Run selftest": where they
// live, how many mock readings go into them, and how an old one is cleared.
#pragma once

#include <string>

// Mock sample counts are clamped to 1..kMaxMockCount, kDefaultMockCount when
// the samples field holds no number.
inline constexpr int kDefaultMockCount = 24;
inline constexpr int kMaxMockCount = 512;
inline constexpr int kSelftestCount = 24;

// Scratch logs in the shared /tmp. They are recreated exclusively on every
// use (never opened through whatever another user may have planted there).
inline constexpr const char* kMockLogPath = "/tmp/heatlog-mock.log";
inline constexpr const char* kSelftestLogPath = "/tmp/heatlog-selftest.log";

// The mock count from the samples field, read the way strtol reads a base-10
// number: no digits give kDefaultMockCount, otherwise clamped to 1..512.
int parse_sample_count(const std::string& text);

// Removes a scratch log before it is recreated. Only a regular file is
// removed: a link, a FIFO, a directory or anything else at the path is left
// alone, so the exclusive create that follows fails on it.
void remove_scratch_log(const std::string& path);

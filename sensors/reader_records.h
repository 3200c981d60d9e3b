// What a sensor reader process hands back to the process that watches it:
// records in memory the two share. The reader appends one record when a read
// begins and one with its answer when it ends; the watcher takes the
// complete records, and the read that began and did not end is the one the
// reader is stuck on. Numbers are in the machine's own byte order: both
// ends are this program on this machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sensors/sysfs_files.h"

// The shared memory of one reader: this header, then the records.
inline constexpr std::size_t kReaderArenaBytes = std::size_t{1} << 20;

enum ReaderState : std::uint32_t { kReaderRunning = 0, kReaderFinished = 1, kReaderFull = 2 };

struct ReaderArenaHeader {
  std::atomic<std::uint64_t> used{0};  // bytes of complete records
  std::atomic<std::int64_t> op_began_ns{
      0};  // the read under way began then (CLOCK_MONOTONIC); 0: none
  std::atomic<std::uint32_t> state{kReaderRunning};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the header is shared between processes");

// The kinds of operation, as records and marks name them.
enum class SysfsOperation : char { Read = 'r', List = 'l', Resolve = 'k' };

// Everything answered so far, by path (or pattern).
struct SysfsAnswers {
  std::map<std::string, SysfsFile> files;
  std::map<std::string, SysfsListing> listings;
  std::map<std::string, SysfsFile> links;
};

struct OpenOperation {
  std::string path;
  SysfsOperation kind = SysfsOperation::Read;
};

// The records, as the reader makes them.
std::string begin_record(SysfsOperation kind, const std::string& path);
std::string file_record(SysfsOperation kind, const std::string& path, const SysfsFile& file);
std::string listing_record(const std::string& pattern, const SysfsListing& listing);

// Takes the complete records of `records[0, used)` into `answers`; the
// operation that began and did not end, if any.
std::optional<OpenOperation> take_answers(const unsigned char* records, std::size_t used,
                                          SysfsAnswers& answers);

// Sets the answer for `operation` to `status` (Slow, since `since` when that
// is not 0; or Unreadable).
void record_as(SysfsAnswers& answers, const OpenOperation& operation, SysfsStatus status,
               std::int64_t since = 0);

// The answers as a reader: what is not among them did not answer (Slow).
SysfsReader answered_reader(const std::shared_ptr<const SysfsAnswers>& answers);

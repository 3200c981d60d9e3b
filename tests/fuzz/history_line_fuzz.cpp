// Fuzzes the history-line parser against the C library's "%ld %lf", the
// backward reader against a plain forward read of the same bytes, and runs
// the loader and the terminal report over them as a log file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/loaded_history.h"
#include "app/terminal_report.h"
#include "tests/support/history_reference.h"

namespace {

// One memory file reused for every input; its /proc path is the log path.
struct Scratch {
  int fd = -1;
  std::string path;
  std::FILE* sink = nullptr;
};

Scratch& scratch() {
  static Scratch s = [] {
    Scratch made;
    made.fd = memfd_create("heatlog-fuzz-log", MFD_CLOEXEC);
    if (made.fd < 0) std::abort();
    made.path = "/proc/self/fd/" + std::to_string(made.fd);
    made.sink = std::fopen("/dev/null", "w");
    if (made.sink == nullptr) std::abort();
    return made;
  }();
  return s;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "history fuzz: %s\n", what);
    std::abort();
  }
}

bool same_readings(const std::vector<HistoryReading>& a, const std::vector<HistoryReading>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].time != b[i].time || std::memcmp(&a[i].temp_c, &b[i].temp_c, sizeof(double)) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  check(ftruncate(s.fd, 0) == 0, "ftruncate");
  check(pwrite(s.fd, data, size, 0) == static_cast<ssize_t>(size), "pwrite");

  // Every 128-byte piece: the parser must agree with scanf exactly.
  std::size_t valid = 0;
  std::FILE* file = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "r") : nullptr;
  check(size == 0 || file != nullptr, "fmemopen");
  char line[kHistoryLineBuffer];
  while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr) {
    long time = 0;
    double temp = 0.0;
    bool expected = std::sscanf(line, "%ld %lf", &time, &temp) == 2;
    HistoryReading reading{};
    bool got = parse_history_line(line, reading);
    check(got == expected, "acceptance differs from scanf");
    if (got) {
      check(reading.time == time, "time differs from scanf");
      check(std::memcmp(&reading.temp_c, &temp, sizeof temp) == 0, "temperature differs");
      ++valid;
    }
  }
  if (file != nullptr) std::fclose(file);

  // Backwards, with blocks small enough to split every line and the default
  // ones, the newest readings are exactly those of the forward read.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t small_block = 1 + (size > 0 ? data[0] % 160 : 0);
  for (std::size_t limit : {std::size_t{1}, std::size_t{3}, kHistoryReadLimit}) {
    const std::vector<HistoryReading> forward = forward_newest_readings(bytes, limit);
    check(same_readings(read_newest_readings(s.fd, size, limit, small_block).readings, forward),
          "backward read differs from forward read (small blocks)");
    check(same_readings(read_newest_readings(s.fd, size, limit).readings, forward),
          "backward read differs from forward read");
    // With a budget below the input's size: the lines that begin within it.
    const std::size_t budget = size > 1 ? data[1] % size : 0;
    const NewestReadings within = read_newest_readings(s.fd, size, limit, small_block, budget);
    check(same_readings(within.readings, forward_newest_within(bytes, limit, budget)),
          "backward read within a budget differs from forward read");
    const bool cut = size > budget && within.readings.size() < limit;
    check(within.unread_bytes == (cut ? size - budget : 0), "unread bytes");
  }

  load_history(s.path);
  const LoadedHistory& history = loaded_history();
  std::size_t loaded = history.readings.size();
  check(loaded == (valid < kHistoryReadLimit ? valid : kHistoryReadLimit), "loaded count");
  check(history.summary.rfind("heatlog: ", 0) == 0, "summary prefix");

  char* text = nullptr;
  std::size_t text_size = 0;
  std::FILE* out = open_memstream(&text, &text_size);
  check(out != nullptr, "open_memstream");
  check(print_history_report(s.path, out, s.sink) == 0, "report status");
  std::fclose(out);
  std::string report(text, text_size);
  std::free(text);
  std::size_t lines = 0;
  for (char c : report) lines += c == '\n';
  check(!report.empty() && report.back() == '\n', "report ends with a newline");
  if (loaded == 0) {
    check(lines == 1 && report.find(" is empty)\n") != std::string::npos, "empty report");
  } else {
    check(lines == 14, "report has fourteen lines");
    std::size_t points = loaded < 120 ? loaded : 120;
    std::string axis = "\n      +" + std::string(points, '-') + "\n";
    check(report.find(axis) != std::string::npos, "axis width");
    check(report.ends_with(", " + std::to_string(points) + " points\n"), "points count");
  }
  return 0;
}

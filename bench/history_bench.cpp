// Loading and reporting the newest 512 readings costs the same for a 512-line
// log and a 1 GiB log, because readers start at the end of the file and read
// backwards only until they hold 512 valid lines. The figure to report is the
// ratio of the two, measured in the same run (goal: at most 1.2).
//
// Logs without 512 valid lines near their end (1 GiB of line feeds only,
// 100 MB of lines of "x") are read backwards only as far as the scan's byte
// budget reaches, so they too cost a bounded time, whatever their size: the
// figures to report are their ratios to the 512-line log.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/loaded_history.h"
#include "app/terminal_report.h"
#include "history/readings.h"

namespace {

constexpr std::size_t kLineBytes = 16;  // "1700000000 45.0\n"
constexpr std::size_t kBlockLines = 65536;
constexpr long long kHugeBytes = 1LL << 30;

const char* const kSmallPath = "/tmp/heatlog-bench-512.log";
const char* const kHugePath = "/tmp/heatlog-bench-1gib.log";
const char* const kLineFeedsPath = "/tmp/heatlog-bench-1gib-line-feeds.log";
const char* const kXLinesPath = "/tmp/heatlog-bench-100mb-x-lines.log";
constexpr long long kXLinesBytes = 100LL * 1000 * 1000;

// kBlockLines valid lines of exactly kLineBytes each.
std::string line_block() {
  std::string block;
  block.reserve(kBlockLines * kLineBytes);
  for (std::size_t i = 0; i < kBlockLines; ++i) {
    char line[32];
    int n = std::snprintf(line, sizeof line, "%ld %.1f\n", 1700000000L + 60L * static_cast<long>(i),
                          mock_temperature(static_cast<int>(i)));
    if (n != static_cast<int>(kLineBytes)) std::abort();
    block.append(line, kLineBytes);
  }
  return block;
}

long long file_size(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

void write_log(const char* path, const std::string& block, long long bytes) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) std::abort();
  long long left = bytes;
  while (left > 0) {
    std::size_t chunk =
        left < static_cast<long long>(block.size()) ? static_cast<std::size_t>(left) : block.size();
    if (std::fwrite(block.data(), 1, chunk, file) != chunk) std::abort();
    left -= static_cast<long long>(chunk);
  }
  if (std::fclose(file) != 0) std::abort();
}

// The two logs, made once per run (the big one is reused when a previous run
// left it behind) and removed when the program ends.
struct BenchLogs {
  BenchLogs() {
    std::string block = line_block();
    write_log(kSmallPath, block, 512 * kLineBytes);
    if (file_size(kHugePath) != kHugeBytes) write_log(kHugePath, block, kHugeBytes);
    if (file_size(kLineFeedsPath) != kHugeBytes) {
      write_log(kLineFeedsPath, std::string(1 << 20, '\n'), kHugeBytes);
    }
    if (file_size(kXLinesPath) != kXLinesBytes) {
      std::string x_lines;
      for (int i = 0; i < 1 << 19; ++i) x_lines += "x\n";
      write_log(kXLinesPath, x_lines, kXLinesBytes);
    }
  }
  ~BenchLogs() {
    std::remove(kSmallPath);
    std::remove(kHugePath);
    std::remove(kLineFeedsPath);
    std::remove(kXLinesPath);
  }
};

void ensure_logs() { static BenchLogs logs; }

void load_and_report(benchmark::State& state, const char* path,
                     std::size_t readings = kHistoryReadLimit) {
  ensure_logs();
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  for (auto _ : state) {
    load_history(path);
    print_history_report(path, sink);
    benchmark::DoNotOptimize(loaded_history().readings.data());
  }
  std::fclose(sink);
  if (loaded_history().readings.size() != readings) state.SkipWithError("unexpected readings");
  state.counters["bytes_in_log"] = static_cast<double>(file_size(path));
}

void BM_LoadAndReport512Lines(benchmark::State& state) { load_and_report(state, kSmallPath); }
void BM_LoadAndReport1GiB(benchmark::State& state) { load_and_report(state, kHugePath); }
void BM_LoadAndReport1GiBOfLineFeeds(benchmark::State& state) {
  load_and_report(state, kLineFeedsPath, 0);
}
void BM_LoadAndReport100MBOfXLines(benchmark::State& state) {
  load_and_report(state, kXLinesPath, 0);
}

}  // namespace

BENCHMARK(BM_LoadAndReport512Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndReport1GiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndReport1GiBOfLineFeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndReport100MBOfXLines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

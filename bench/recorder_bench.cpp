// What one heatlog-record run costs, against starting /bin/true: both
// started the same way (posix_spawn, then waitpid) in turns, in a private
// mount namespace whose /sys is a tmpfs holding the laptop of the tests'
// machine table (two zones that count, one that cannot be read, an acpitz
// input, coretemp with nine inputs, an nvme drive). Every recorder run reads
// them all through its watched child process and appends one line to a log
// in /tmp. Needs root (for the namespace); elsewhere it says so and stops.
//
// Counters: true_us and recorder_us, the mean wall time of one run;
// ratio = recorder_us / true_us, the figure that matters (machines differ,
// the ratio much less).
//
// Run: build-dev/bench/recorder_bench [--recorder=PATH] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sensor_trees.h"
#include "tests/support/test_util.h"

extern char** environ;

namespace {

std::string recorder_program = HEATLOG_RECORD_BINARY;
std::string log_path;

// Wall time of one run of `argv`, in microseconds; negative when it failed.
double run_once(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

void RecorderAgainstTrue(benchmark::State& state) {
  double true_us = 0, recorder_us = 0;
  std::int64_t runs = 0;
  const std::size_t lines_before = lines_of(read_file(log_path)).size();
  for (auto _ : state) {
    const double baseline = run_once({"/bin/true"});
    const double recorder = run_once({recorder_program});
    if (baseline < 0 || recorder < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    true_us += baseline;
    recorder_us += recorder;
    ++runs;
  }
  if (lines_of(read_file(log_path)).size() != lines_before + static_cast<std::size_t>(runs)) {
    state.SkipWithError("not every recorder run logged its reading");
    return;
  }
  state.counters["true_us"] = true_us / static_cast<double>(runs);
  state.counters["recorder_us"] = recorder_us / static_cast<double>(runs);
  state.counters["ratio"] = recorder_us / true_us;
}
BENCHMARK(RecorderAgainstTrue)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The laptop of the machine table on a tmpfs over /sys, in a mount
// namespace of this process alone.
bool lay_laptop(std::string& error) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    error = std::string("no private mount namespace (needs root): ") + std::strerror(errno);
    return false;
  }
  // What the library reads of /sys about this machine, before /sys is covered.
  benchmark::CPUInfo::Get();
  benchmark::SystemInfo::Get();
  if (mount("heatlog-bench-sysfs", "/sys", "tmpfs", 0, "size=16m,mode=0755") != 0) {
    error = std::string("cannot mount a tmpfs over /sys: ") + std::strerror(errno);
    return false;
  }
  for (const MachineCase& machine : machine_cases()) {
    if (std::string(machine.machine).rfind("laptop", 0) == 0) {
      lay_sysfs_tree("/sys", machine.tree);
      return true;
    }
  }
  error = "no laptop in the machine table";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--recorder=", 11) == 0) recorder_program = argv[i] + 11;
  }
  benchmark::Initialize(&argc, argv);
  std::string error;
  if (!lay_laptop(error)) {
    std::fprintf(stderr, "recorder_bench: %s\n", error.c_str());
    return 1;
  }
  TempDir logs;
  log_path = logs.file("heat.log");
  setenv("HEATLOG_LOG", log_path.c_str(), 1);
  unsetenv("HEATLOG_SENSORS");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

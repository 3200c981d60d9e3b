/*
 * Measures other processes by parsing the text files under a proc directory, and waits for them to
 * come to rest. A sample holds running totals, so the cost of some work is the difference between
 * a sample taken after it and one taken before. The sleep test looks at one process at one
 * instant; the idle wait repeats it for two processes, and the quiet wait adds that run times
 * stand still. A file that cannot be read becomes empty text, which turns into 0, -1 or false
 * further up.
 */
#include "bench/process_meter.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/process_usage.h"

namespace {

// Reads to the end of the stream, because files in /proc report a size of 0.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `name` includes the colon; strtoll then skips the blank, so "rchar: 4096" gives 4096. A missing
// field gives 0.
long long io_field(const std::string& io, const char* name) {
  const std::size_t at = io.find(name);
  if (at == std::string::npos) return 0;
  return std::strtoll(io.c_str() + at + std::strlen(name), nullptr, 10);
}

void pause_briefly() {
  const timespec pause{0, 20'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

ProcessSample sample_process(pid_t pid, const std::string& proc) {
  ProcessSample sample;
  const std::string base = proc + "/" + std::to_string(pid);
  ProcStat stat;
  if (!read_proc_stat(pid, stat, proc)) return sample;
  sample.ticks = stat.utime + stat.stime;
  // The first number in schedstat is the time on the CPU, and strtoll stops at the blank after it.
  // A thread whose file cannot be read adds 0.
  const bool threads = for_each_thread(
      pid,
      [&](const std::string& task) {
        sample.run_ns += std::strtoll(read_text(task + "/schedstat").c_str(), nullptr, 10);
      },
      proc);
  if (!threads) return sample;
  const std::string io = read_text(base + "/io");
  sample.read_bytes = io_field(io, "rchar:");
  sample.written_bytes = io_field(io, "wchar:");
  sample.read_calls = io_field(io, "syscr:");
  sample.write_calls = io_field(io, "syscw:");
  sample.ok = true;
  return sample;
}

// The fields are subtracted even when a sample failed, so look at ok before using them.
ProcessSample difference(const ProcessSample& later, const ProcessSample& earlier) {
  ProcessSample d;
  d.ok = later.ok && earlier.ok;
  d.ticks = later.ticks - earlier.ticks;
  d.run_ns = later.run_ns - earlier.run_ns;
  d.read_bytes = later.read_bytes - earlier.read_bytes;
  d.written_bytes = later.written_bytes - earlier.written_bytes;
  d.read_calls = later.read_calls - earlier.read_calls;
  d.write_calls = later.write_calls - earlier.write_calls;
  return d;
}

// The 6 skips "VmHWM:", and strtol stops before the unit.
long peak_resident_kib(pid_t pid, const std::string& proc) {
  const std::string status = read_text(proc + "/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + 6, nullptr, 10);
}

long ticks_per_second() { return sysconf(_SC_CLK_TCK); }

bool asleep_in(pid_t pid, std::span<const long> syscalls, const std::string& proc) {
  ProcStat stat;
  if (!read_proc_stat(pid, stat, proc) || stat.state != 'S') return false;
  // "running" for a thread that is not blocked, else the call's number.
  const std::string call = read_text(proc + "/" + std::to_string(pid) + "/syscall");
  // Besides "running", this rejects the -1 shown for a thread blocked outside a system call.
  if (call.empty() || call[0] < '0' || call[0] > '9') return false;
  const long number = std::strtol(call.c_str(), nullptr, 10);
  for (long wanted : syscalls)
    if (number == wanted) return true;
  return false;
}

// Not every architecture has every call: arm64 has ppoll but no poll, hence the #ifdefs. The array
// is static so that the returned span stays valid.
std::span<const long> event_loop_waits() {
  // heatlog's loop waits in poll; the select family stays for other clients.
  static constexpr long waits[] = {
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_ppoll
      SYS_ppoll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_pselect6
      SYS_pselect6,
#endif
  };
  return waits;
}

std::span<const long> server_waits() {
  static constexpr long waits[] = {
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
#ifdef SYS_epoll_pwait
      SYS_epoll_pwait,
#endif
#ifdef SYS_epoll_pwait2
      SYS_epoll_pwait2,
#endif
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_ppoll
      SYS_ppoll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_pselect6
      SYS_pselect6,
#endif
  };
  return waits;
}

bool wait_until_both_idle(pid_t client, pid_t server, int timeout_ms, const std::string& proc) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (asleep_in(client, event_loop_waits(), proc) && asleep_in(server, server_waits(), proc) &&
        asleep_in(client, event_loop_waits(), proc))
      return true;
    // The deadline is tested after the look, so a timeout of 0 still checks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pause_briefly();
  }
}

QuietStart wait_until_quiet(pid_t client, pid_t server, int quiet_ms, int timeout_ms,
                            const std::string& proc) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  QuietStart start;
  for (;;) {
    // Each round gets only what is left of the one deadline. Less than a millisecond rounds down
    // to 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 ||
        !wait_until_both_idle(client, server, static_cast<int>(left.count()), proc)) {
      return start;
    }
    start.client = sample_process(client, proc);
    start.server = sample_process(server, proc);
    if (!start.client.ok || !start.server.ok) return start;
    if (quiet_ms <= 0) break;
    // tv_nsec must stay below one billion, so 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec spell{quiet_ms / 1000, (quiet_ms % 1000) * 1'000'000L};
    nanosleep(&spell, nullptr);
    const ProcessSample client_after = sample_process(client, proc);
    const ProcessSample server_after = sample_process(server, proc);
    // A thread that ran at all during the spell, even for a timer, starts
    // the spell again.
    if (client_after.run_ns == start.client.run_ns && server_after.run_ns == start.server.run_ns &&
        asleep_in(client, event_loop_waits(), proc) && asleep_in(server, server_waits(), proc)) {
      // The caller's measurement starts from the samples taken after the spell, not from those
      // before it.
      start.client = client_after;
      start.server = server_after;
      break;
    }
  }
  start.ok = true;
  return start;
}

/*
 * Reads a process's counters out of text below /proc: the CPU times come from its stat line first,
 * then a walk over its task directory adds up the switches in each thread's status file. The
 * caller's structs are written only once the reading has succeeded.
 */
#include "tests/support/process_usage.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A thread that ended after the directory was listed has no status file left and adds 0.
long switches_of_task(const std::string& status_path) {
  std::ifstream status(status_path);
  std::string line;
  long total = 0;
  while (std::getline(status, line)) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      // Matching at position 0 keeps the first key from also counting the nonvoluntary line, which
      // contains it.
      if (line.rfind(key, 0) == 0) {
        total += std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
      }
    }
  }
  return total;
}

}  // namespace

bool read_proc_stat(pid_t pid, ProcStat& stat, const std::string& proc) {
  std::ifstream file(proc + "/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // The last parenthesis ends the name: in "7 (a) b) S 1" the state is S.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  if (!(fields >> field) || field.empty()) return false;
  ProcStat read;
  read.state = field[0];
  // Ten fields, 4 to 13, lie between the state and utime.
  for (int number = 4; number <= 13; ++number)
    if (!(fields >> field)) return false;
  if (!(fields >> read.utime >> read.stime)) return false;
  stat = read;
  return true;
}

bool for_each_thread(pid_t pid, const std::function<void(const std::string& task_dir)>& visit,
                     const std::string& proc) {
  const std::string tasks = proc + "/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    visit(tasks + "/" + entry->d_name);
  }
  closedir(dir);
  return true;
}

bool read_process_usage(pid_t pid, ProcessUsage& usage) {
  ProcStat stat;
  if (!read_proc_stat(pid, stat)) return false;
  ProcessUsage read;
  read.cpu_ticks = static_cast<long>(stat.utime + stat.stime);
  if (!for_each_thread(pid, [&](const std::string& task) {
        read.context_switches += switches_of_task(task + "/status");
      })) {
    return false;
  }
  usage = read;
  return true;
}

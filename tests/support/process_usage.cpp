#include "tests/support/process_usage.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// utime and stime: fields 14 and 15, counted after the command name, which
// is in parentheses and may hold spaces.
bool read_cpu_ticks(pid_t pid, long& ticks) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  long utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::strtol(field.c_str(), nullptr, 10);
    if (number == 15) stime = std::strtol(field.c_str(), nullptr, 10);
  }
  if (!fields) return false;
  ticks = utime + stime;
  return true;
}

long switches_of_task(const std::string& status_path) {
  std::ifstream status(status_path);
  std::string line;
  long total = 0;
  while (std::getline(status, line)) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      if (line.rfind(key, 0) == 0) {
        total += std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
      }
    }
  }
  return total;
}

}  // namespace

bool read_process_usage(pid_t pid, ProcessUsage& usage) {
  ProcessUsage read;
  if (!read_cpu_ticks(pid, read.cpu_ticks)) return false;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    read.context_switches += switches_of_task(tasks + "/" + entry->d_name + "/status");
  }
  closedir(dir);
  usage = read;
  return true;
}

#include "files/parent_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int mkdir_retrying(const std::string& path) {
  int result;
  do {
    result = mkdir(path.c_str(), 0777);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

MadeDirectories make_parent_directories(const std::string& path) {
  MadeDirectories made;
  const std::string::size_type last_slash = path.rfind('/');
  if (last_slash == std::string::npos) return made;
  // Every prefix that ends before a slash, the root's own slash and doubled
  // slashes aside, is one level of the parent.
  for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
       slash = slash < last_slash ? path.find('/', slash + 1) : std::string::npos) {
    if (path[slash - 1] == '/') continue;
    const std::string level = path.substr(0, slash);
    if (mkdir_retrying(level) == 0) {
      made.push_back(level);
    } else if (errno != EEXIST) {
      break;  // nothing below a level that cannot be made can be made either
    }
  }
  return made;
}

void remove_made_directories(const MadeDirectories& made) {
  for (auto level = made.rbegin(); level != made.rend(); ++level) {
    if (rmdir(level->c_str()) != 0) return;
  }
}

/*
 * Grows a prefix along the path and calls mkdir at each slash, so parents come before children.
 */
#include "common/parent_directories.h"

#include <sys/stat.h>

void make_parent_directories(const std::string& path) {
  const std::string::size_type last_slash = path.rfind('/');
  if (last_slash == std::string::npos || last_slash == 0) return;
  const std::string directory = path.substr(0, last_slash);
  std::string prefix;
  auto create = [&prefix] {
    if (!prefix.empty() && prefix != ".") mkdir(prefix.c_str(), 0777);
  };
  for (char c : directory) {
    if (c == '/') create();
    prefix += c;
  }
  // No slash follows the last directory: for a/b/f, this call makes a/b.
  create();
}

#include "sensors/sysfs_files.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

SysfsFile read_sysfs_file(const std::string& path) {
  SysfsFile file;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    file.status = errno == ENOENT || errno == ENOTDIR ? SysfsStatus::Missing : SysfsStatus::Unreadable;
    return file;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    file.status = SysfsStatus::Unreadable;
    return file;
  }
  // One byte more than the limit tells a file that holds more.
  char buffer[kSysfsReadLimit + 1];
  ssize_t got;
  do {
    got = read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    close(fd);
    file.status = SysfsStatus::Unreadable;
    return file;
  }
  close(fd);
  file.status = SysfsStatus::Read;
  const std::size_t size = static_cast<std::size_t>(got);
  file.whole = size <= kSysfsReadLimit;
  file.text.assign(buffer, file.whole ? size : kSysfsReadLimit);
  return file;
}

SysfsListing list_sysfs(const std::string& pattern, bool identify) {
  SysfsListing listing;
  glob_t found{};
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    listing.entries.reserve(found.gl_pathc);
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      SysfsEntry entry;
      entry.path = found.gl_pathv[i];
      struct stat info {};
      if (identify && stat(found.gl_pathv[i], &info) == 0) {
        entry.device = info.st_dev;
        entry.inode = info.st_ino;
      }
      listing.entries.push_back(std::move(entry));
    }
  }
  globfree(&found);
  return listing;
}

SysfsReader direct_sysfs_reader() { return {read_sysfs_file, list_sysfs}; }

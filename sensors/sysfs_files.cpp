#include "sensors/sysfs_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

SysfsFile read_sysfs_file(const std::string& path) {
  SysfsFile file;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    file.status =
        errno == ENOENT || errno == ENOTDIR ? SysfsStatus::Missing : SysfsStatus::Unreadable;
    return file;
  }
  // One byte more than the limit tells a file that holds more.
  char buffer[kSysfsReadLimit + 1];
  ssize_t got;
  do {
    got = read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  // A directory fails the read (EISDIR); a FIFO opened without blocking
  // answers with nothing (no writer) or EAGAIN (a writer that is silent).
  // An attribute always shows something, at least a line feed, so an empty
  // answer is nothing read.
  if (got <= 0) {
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

namespace {

bool has_wildcard(const std::string& part) {
  return part.find_first_of("*?[") != std::string::npos;
}

// The names in the directory `fd` (without . and ..), by getdents64 alone:
// no stat of each entry, which is what makes this cheaper than glob(3).
std::vector<std::string> directory_names(int fd) {
  std::vector<std::string> names;
  alignas(8) char buffer[8192];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
      at += entry->d_reclen;
    }
  }
  return names;
}

// parts[from .. to) joined by slashes.
std::string joined(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string path;
  for (std::size_t k = from; k < to; ++k) {
    if (!path.empty()) path += '/';
    path += parts[k];
  }
  return path;
}

// The entry at `path`, the name `name` in the directory `directory`; with
// its device and inode when `identify` asks for them and they can be read.
SysfsEntry entry_for(int directory, const std::string& name, std::string path, bool identify) {
  SysfsEntry entry;
  entry.path = std::move(path);
  struct stat info {};
  if (identify && fstatat(directory, name.c_str(), &info, 0) == 0) {
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
  }
  return entry;
}

void expand(int fd, const std::string& prefix, const std::vector<std::string>& parts, std::size_t i,
            bool identify, std::vector<SysfsEntry>& found);

// Adds the names in the directory `directory` (named `base`) that match the
// wildcard parts[at], or, when more parts follow, the paths below each of
// them that is a directory that match the rest.
void expand_wildcard(int directory, const std::string& base, const std::vector<std::string>& parts,
                     std::size_t at, bool identify, std::vector<SysfsEntry>& found) {
  const std::string& wildcard = parts[at];
  const bool last = at + 1 == parts.size();
  for (const std::string& name : directory_names(directory)) {
    if (fnmatch(wildcard.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    std::string path = base;
    path += '/';
    path += name;
    if (last) {
      found.push_back(entry_for(directory, name, std::move(path), identify));
      continue;
    }
    const int below =
        openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (below < 0) continue;  // not a directory
    expand(below, path, parts, at + 1, identify, found);
    close(below);
  }
}

// Adds the paths below the directory `fd` (named `prefix`) that match
// parts[i...]. A wildcard part reads the directory; the literal parts that
// end the pattern are looked up in one fstatat(2) relative to it.
void expand(int fd, const std::string& prefix, const std::vector<std::string>& parts, std::size_t i,
            bool identify, std::vector<SysfsEntry>& found) {
  std::size_t literal_end = i;
  while (literal_end < parts.size() && !has_wildcard(parts[literal_end])) ++literal_end;
  if (literal_end == parts.size()) {
    const std::string rest = joined(parts, i, parts.size());
    struct stat info {};
    if (fstatat(fd, rest.c_str(), &info, 0) != 0) return;
    SysfsEntry entry;
    entry.path = prefix + "/" + rest;
    if (identify) {
      entry.device = info.st_dev;
      entry.inode = info.st_ino;
    }
    found.push_back(std::move(entry));
    return;
  }
  int directory = fd;
  std::string base = prefix;
  if (literal_end > i) {
    const std::string middle = joined(parts, i, literal_end);
    directory = openat(fd, middle.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (directory < 0) return;
    base += '/';
    base += middle;
  }
  expand_wildcard(directory, base, parts, literal_end, identify, found);
  if (directory != fd) close(directory);
}

}  // namespace

SysfsListing list_sysfs(const std::string& pattern, bool identify) {
  SysfsListing listing;
  // The directory before the first wildcard is opened as a whole.
  std::vector<std::string> parts;
  std::string start;
  std::string::size_type at = 0;
  bool wild = false;
  while (at <= pattern.size()) {
    std::string::size_type slash = pattern.find('/', at);
    if (slash == std::string::npos) slash = pattern.size();
    const std::string part = pattern.substr(at, slash - at);
    if (!wild && has_wildcard(part)) wild = true;
    if (!part.empty()) {
      if (wild) {
        parts.push_back(part);
      } else {
        start += "/" + part;
      }
    }
    at = slash + 1;
  }
  if (parts.empty() || pattern.empty() || pattern[0] != '/')
    return listing;  // absolute patterns only
  const int fd =
      open(start.empty() ? "/" : start.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return listing;
  expand(fd, start, parts, 0, identify, listing.entries);
  close(fd);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const SysfsEntry& a, const SysfsEntry& b) { return a.path < b.path; });
  return listing;
}

SysfsFile resolve_sysfs_path(const std::string& path) {
  SysfsFile file;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return file;
  file.status = SysfsStatus::Read;
  file.text = resolved;
  std::free(resolved);
  return file;
}

SysfsReader direct_sysfs_reader() { return {read_sysfs_file, list_sysfs, resolve_sysfs_path}; }

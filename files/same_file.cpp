#include "files/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit for one path

// `path` without the slashes at its end ("/" stays "/").
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The target of the symbolic link at `path`, as a path from the working
// directory; empty when it cannot be read.
std::string link_target(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0) return {};
    if (static_cast<std::size_t>(got) < buffer.size()) {
      std::string target(buffer.data(), static_cast<std::size_t>(got));
      if (target.empty() || target[0] == '/') return target;
      const std::string::size_type slash = path.rfind('/');
      return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    if (buffer.size() >= (std::size_t{1} << 16)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

PathIdentity identity_of(const std::string& given, int links) {
  const std::string path = without_trailing_slashes(given);
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return {true, info.st_dev, info.st_ino, {}};
  if (links < kMostLinks && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // A dangling link: writing through it would make its target.
    const std::string target = link_target(path);
    if (!target.empty()) return identity_of(target, links + 1);
  }
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos && (path == "." || path == "..")) return {};  // cwd is gone
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "/") return {};  // the root directory itself could not be looked at
  PathIdentity identity = identity_of(parent, links);
  if (!identity.known || name == ".") return identity;
  if (name == ".." && !identity.rest.empty()) {
    // The part below the existing directory holds no links, so ".." there
    // only takes back the name before it.
    identity.rest.erase(identity.rest.rfind('/'));
    return identity;
  }
  identity.rest += "/" + name;
  return identity;
}

}  // namespace

PathIdentity path_identity(const std::string& path) {
  if (path.empty()) return {};
  return identity_of(path, 0);
}

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const PathIdentity first = path_identity(a);
  const PathIdentity second = path_identity(b);
  if (!first.known || !second.known) return a == b;
  return first.device == second.device && first.inode == second.inode && first.rest == second.rest;
}

std::string same_file_clash(const std::vector<NamedFile>& outputs,
                            const std::vector<NamedFile>& kept) {
  const auto clash = [](const NamedFile& output, const NamedFile& other) {
    return output.role + " " + output.path + " and " + other.role + " " + other.path +
           " are one file";
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (same_file(outputs[j].path, outputs[i].path)) return clash(outputs[j], outputs[i]);
    }
    for (const NamedFile& other : kept) {
      if (same_file(outputs[i].path, other.path)) return clash(outputs[i], other);
    }
  }
  return {};
}

// A tiny FUSE file system for the tests: one flat directory of read-only
// files, some of which take their time. A read of a slow file sleeps for the
// given delay before it answers, and does not give up when the reader is
// interrupted or killed, as a sensor behind a stuck bus or a hung network
// file system does: the reading thread stays blocked until the answer comes.
//
//   heatlog_test_slow_files MOUNTPOINT DELAY_MS LIFETIME_S FILE...
//
// FILE is NAME=CONTENTS, or +NAME=CONTENTS for a slow one; a FILE of "+/"
// makes the listing of the directory itself slow. The program
// returns once the file system is mounted and goes on serving it in the
// background; after LIFETIME_S seconds it ends by itself (SIGALRM), which
// aborts the mount's connection, so whatever still waits on it gets an error
// and nothing a test started lingers. Needs root (or fusermount3).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct SlowFile {
  std::string contents;
  bool slow = false;
};

// The served files and the two numbers, set before the file system starts
// and only read afterwards.
struct Served {
  std::map<std::string, SlowFile> files;
  long delay_ms = 0;
  unsigned lifetime_s = 60;
  bool slow_listing = false;
};
Served served;

// The delay, which a signal (libfuse's own interrupt one included) does not
// shorten.
void take_the_delay() {
  timespec left{served.delay_ms / 1000, (served.delay_ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

const SlowFile* file_at(const char* path) {
  if (path[0] != '/') return nullptr;
  const auto it = served.files.find(path + 1);
  return it == served.files.end() ? nullptr : &it->second;
}

void* start_serving(fuse_conn_info*, fuse_config* config) {
  // Every read goes to the file system, none is answered from a cache.
  config->direct_io = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  alarm(served.lifetime_s);
  return nullptr;
}

int get_attributes(const char* path, struct stat* attributes, fuse_file_info*) {
  memset(attributes, 0, sizeof *attributes);
  if (strcmp(path, "/") == 0) {
    attributes->st_mode = S_IFDIR | 0755;
    attributes->st_nlink = 2;
    return 0;
  }
  const SlowFile* file = file_at(path);
  if (file == nullptr) return -ENOENT;
  attributes->st_mode = S_IFREG | 0444;
  attributes->st_nlink = 1;
  attributes->st_size = 4096;  // as sysfs says of its attributes
  return 0;
}

int list_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                   fuse_readdir_flags) {
  if (strcmp(path, "/") != 0) return -ENOENT;
  if (served.slow_listing) take_the_delay();
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const auto& [name, file] : served.files) {
    fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int open_file(const char* path, fuse_file_info* info) {
  if (file_at(path) == nullptr) return -ENOENT;
  if ((info->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  info->direct_io = 1;
  return 0;
}

int read_file(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  const SlowFile* file = file_at(path);
  if (file == nullptr) return -ENOENT;
  if (file->slow) take_the_delay();
  if (offset < 0 || static_cast<std::size_t>(offset) >= file->contents.size()) return 0;
  const std::size_t count =
      std::min(size, file->contents.size() - static_cast<std::size_t>(offset));
  memcpy(buffer, file->contents.data() + offset, count);
  return static_cast<int>(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s MOUNTPOINT DELAY_MS LIFETIME_S [+]NAME=CONTENTS...\n", argv[0]);
    return 2;
  }
  served.delay_ms = std::atol(argv[2]);
  served.lifetime_s = static_cast<unsigned>(std::atol(argv[3]));
  for (int i = 4; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "+/") {
      served.slow_listing = true;
      continue;
    }
    const bool slow = !argument.empty() && argument[0] == '+';
    if (slow) argument.erase(0, 1);
    const std::string::size_type equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(stderr, "%s: not NAME=CONTENTS: %s\n", argv[0], argv[i]);
      return 2;
    }
    served.files[argument.substr(0, equals)] = {argument.substr(equals + 1), slow};
  }
  fuse_operations operations{};
  operations.init = start_serving;
  operations.getattr = get_attributes;
  operations.readdir = list_directory;
  operations.open = open_file;
  operations.read = read_file;
  // Without -f the file system is mounted before the program goes into the
  // background and returns.
  char fsname[] = "-ofsname=heatlog-slow-files";
  std::vector<char*> fuse_argv = {argv[0], argv[1], fsname};
  return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &operations, nullptr);
}

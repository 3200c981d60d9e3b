// The scratch logs live in the user's private directory ($XDG_RUNTIME_DIR,
// or /tmp/heatlog-<uid>). Whatever someone plants where they used to be,
// at the fixed names in the shared /tmp, changes nothing; a private
// directory that is not private (a link, another user's, open to others)
// is refused: nothing is written into it or through it, nothing there is
// removed, the run says which directory it refused and goes on. The
// fallback cases plant things at real /tmp paths, so these tests must not
// run alongside any other heatlog start.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/driver_fixtures.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr const char* kOldMockLog = "/tmp/heatlog-mock.log";
constexpr const char* kOldSelftestLog = "/tmp/heatlog-selftest.log";
constexpr int kButtonY = 562;
constexpr int kExampleButtonX = 470, kSelftestButtonX = 700;

std::string fallback_dir() { return "/tmp/heatlog-" + std::to_string(geteuid()); }

// Removes whatever sits at `path` (a file, link, FIFO or directory with
// its files).
void clear_path(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") unlink((path + "/" + name).c_str());
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

int entries_in(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
  }
  return n;
}

struct Planted {
  const char* kind;
  std::function<void(const char* path, const std::string& target)> plant;
  mode_t type;  // S_IFLNK, S_IFIFO, S_IFDIR
};

const Planted kPlanted[] = {
    {"symlink",
     [](const char* path, const std::string& target) {
       ASSERT_EQ(symlink(target.c_str(), path), 0);
     },
     S_IFLNK},
    {"dangling symlink",
     [](const char* path, const std::string& target) {
       ASSERT_EQ(symlink((target + ".absent").c_str(), path), 0);
     },
     S_IFLNK},
    {"fifo", [](const char* path, const std::string&) { ASSERT_EQ(mkfifo(path, 0666), 0); },
     S_IFIFO},
    {"directory", [](const char* path, const std::string&) { ASSERT_EQ(mkdir(path, 0777), 0); },
     S_IFDIR},
};

class ScratchLogs : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (set_up()) write_file(target, "precious\n");
  }
  void TearDown() override {
    clear_path(kOldMockLog);
    clear_path(kOldSelftestLog);
    clear_path(fallback_dir());
  }

  TempDir home;
  std::string target = home.file("target");
};

TEST_F(ScratchLogs, LeftoversAtTheOldSharedNamesChangeNothing) {
  for (const Planted& planted : kPlanted) {
    clear_path(kOldMockLog);
    clear_path(kOldSelftestLog);
    planted.plant(kOldMockLog, target);
    planted.plant(kOldSelftestLog, target);
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(run.start()) << planted.kind << ": " << run.failure();
    EXPECT_EQ(run.err(), "") << planted.kind;
    EXPECT_NE(run.out().find("heatlog: logged 24 mock readings to " +
                             run.scratch_log("heatlog-mock.log") + "\n"),
              std::string::npos)
        << planted.kind;

    ASSERT_TRUE(driver->click(run.window(), kSelftestButtonX, kButtonY));
    ASSERT_TRUE(run.wait_for_output("selftest: ok (24 mock readings logged and graphed)\n"))
        << planted.kind << ": " << run.out() << run.err();
    for (const char* old : {kOldMockLog, kOldSelftestLog}) {
      struct stat info {};
      ASSERT_EQ(lstat(old, &info), 0) << planted.kind << " at " << old << " was removed";
      EXPECT_EQ(info.st_mode & S_IFMT, planted.type) << planted.kind;
    }
    EXPECT_EQ(read_file(target), "precious\n") << planted.kind;
    EXPECT_FALSE(file_exists(target + ".absent")) << planted.kind;
    ASSERT_TRUE(run.close()) << planted.kind;
    EXPECT_EQ(run.child().exit_code(), 0);
  }
}

// How a private directory is made unsafe, and the reason heatlog gives.
struct Unsafe {
  const char* kind;
  std::function<void(const std::string& dir, const std::string& elsewhere)> make;
  std::string reason;
  bool needs_root;
};

const Unsafe kUnsafe[] = {
    {"symlink to a private directory",
     [](const std::string& dir, const std::string& elsewhere) {
       ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
       ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
     },
     "it is a symbolic link", false},
    {"mode 0755",
     [](const std::string& dir, const std::string&) {
       ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
       ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
     },
     "group or others may read or write it (mode 0755)", false},
    {"mode 0777",
     [](const std::string& dir, const std::string&) {
       ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
       ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
     },
     "group or others may read or write it (mode 0777)", false},
    {"another user's",
     [](const std::string& dir, const std::string&) {
       ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
       ASSERT_EQ(chown(dir.c_str(), 4242, 4242), 0);
     },
     "it belongs to uid 4242", true},
};

// Each unsafe directory, once as $XDG_RUNTIME_DIR and once as the fallback
// /tmp/heatlog-<uid>: refused at start-up, on "Show example data" and on
// "Run selftest", with nothing written, each time naming the directory.
TEST_F(ScratchLogs, AnUnsafePrivateDirectoryIsRefused) {
  for (const bool fallback : {false, true}) {
    for (const Unsafe& unsafe : kUnsafe) {
      const std::string where =
          std::string(unsafe.kind) + (fallback ? " (fallback)" : " (runtime)");
      if (unsafe.needs_root && geteuid() != 0) {
        if (running_in_ci()) ADD_FAILURE() << where << " needs root in CI";
        continue;
      }
      const std::string dir = fallback ? fallback_dir() : home.file("runtime");
      const std::string elsewhere = home.file("elsewhere");
      clear_path(dir);
      clear_path(elsewhere);
      unsafe.make(dir, elsewhere);
      struct stat before {};
      ASSERT_EQ(lstat(dir.c_str(), &before), 0);

      HeatlogRun run(*driver, home);
      const EnvChanges env = {
          {"XDG_RUNTIME_DIR", fallback ? std::nullopt : std::optional<std::string>(dir)}};
      ASSERT_TRUE(run.start({}, env)) << where << ": " << run.failure();
      const std::string refusal =
          "heatlog: refusing the scratch directory " + dir + ": " + unsafe.reason + "\n";
      EXPECT_EQ(run.err(), refusal) << where;
      EXPECT_EQ(run.out().find("mock readings"), std::string::npos) << where;

      // The buttons meet the same refusal, and the window keeps answering.
      const PixelGrab message = driver->grab(run.window(), 20, 40, 920, 26);
      ASSERT_TRUE(driver->click(run.window(), kExampleButtonX, kButtonY));
      ASSERT_TRUE(wait_until([&] { return count_of(run.err(), refusal) == 2; }, 5000))
          << where << ": " << run.err();
      ASSERT_TRUE(driver->click(run.window(), kSelftestButtonX, kButtonY));
      ASSERT_TRUE(wait_until([&] { return count_of(run.err(), refusal) == 3; }, 5000))
          << where << ": " << run.err();
      EXPECT_TRUE(run.wait_for_change(message, 20, 40, 920, 26)) << where << ": the verdict";
      EXPECT_EQ(run.out().find("selftest: ok"), std::string::npos) << where;

      struct stat after {};
      ASSERT_EQ(lstat(dir.c_str(), &after), 0) << where;
      EXPECT_EQ(after.st_mode, before.st_mode) << where;
      EXPECT_EQ(after.st_uid, before.st_uid) << where;
      EXPECT_EQ(entries_in(dir), 0) << where << ": something was written into it";
      EXPECT_EQ(entries_in(elsewhere), 0) << where << ": something was written through the link";
      ASSERT_TRUE(run.close()) << where;
      EXPECT_EQ(run.child().exit_code(), 0);
      clear_path(dir);
      clear_path(elsewhere);
    }
  }
}

// Without $XDG_RUNTIME_DIR the logs go to /tmp/heatlog-<uid>, made private.
TEST_F(ScratchLogs, TheFallbackDirectoryIsMadePrivate) {
  clear_path(fallback_dir());
  HeatlogRun run(*driver, home);
  ASSERT_TRUE(run.start({}, {{"XDG_RUNTIME_DIR", std::nullopt}})) << run.failure();
  const std::string mock = fallback_dir() + "/heatlog-mock.log";
  EXPECT_NE(run.out().find("heatlog: logged 24 mock readings to " + mock + "\n"), std::string::npos)
      << run.out();
  struct stat info {};
  ASSERT_EQ(lstat(fallback_dir().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  ASSERT_EQ(lstat(mock.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_TRUE(run.close());
}

}  // namespace

// The scratch logs have fixed names in the shared, world-writable /tmp.
// Something planted at those names (a link to another file, a FIFO, a
// directory) must be refused: nothing is written through it, nothing is
// removed, the run reports the failure and goes on. These tests plant
// things at the real /tmp paths, so they must not run alongside any other
// heatlog start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr const char* kMockLog = "/tmp/heatlog-mock.log";
constexpr const char* kSelftestLog = "/tmp/heatlog-selftest.log";

// Removes whatever sits at `path` (a file, link, FIFO or empty directory).
void clear_path(const char* path) {
  struct stat info {};
  if (lstat(path, &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    rmdir(path);
  } else {
    unlink(path);
  }
}

struct Planted {
  const char* kind;
  std::function<void(const char* path, const std::string& target)> plant;
  mode_t type;  // S_IFLNK, S_IFIFO, S_IFDIR
};

const Planted kPlanted[] = {
    {"symlink", [](const char* path, const std::string& target) {
       ASSERT_EQ(symlink(target.c_str(), path), 0);
     }, S_IFLNK},
    {"dangling symlink", [](const char* path, const std::string& target) {
       ASSERT_EQ(symlink((target + ".absent").c_str(), path), 0);
     }, S_IFLNK},
    {"fifo", [](const char* path, const std::string&) { ASSERT_EQ(mkfifo(path, 0666), 0); },
     S_IFIFO},
    {"directory", [](const char* path, const std::string&) { ASSERT_EQ(mkdir(path, 0777), 0); },
     S_IFDIR},
};

class PlantedScratchLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server);
    driver = std::make_unique<XDriver>(server->display_name());
    ASSERT_TRUE(driver->connected());
    write_file(target, "precious\n");
  }
  void TearDown() override {
    clear_path(kMockLog);
    clear_path(kSelftestLog);
  }

  void expect_untouched(const char* path, const Planted& planted) {
    struct stat info {};
    ASSERT_EQ(lstat(path, &info), 0) << planted.kind << " was removed";
    EXPECT_EQ(info.st_mode & S_IFMT, planted.type) << planted.kind;
    EXPECT_EQ(read_file(target), "precious\n") << planted.kind;
    EXPECT_FALSE(file_exists(target + ".absent")) << planted.kind;
  }

  XvfbServer* server = nullptr;
  std::unique_ptr<XDriver> driver;
  TempDir home;
  std::string target = home.file("target");
};

TEST_F(PlantedScratchLogs, MockLogIsRefusedAtStartAndOnTheButton) {
  for (const Planted& planted : kPlanted) {
    clear_path(kMockLog);
    planted.plant(kMockLog, target);
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(run.start()) << planted.kind << ": " << run.failure();
    EXPECT_EQ(run.err(), "heatlog: cannot open /tmp/heatlog-mock.log for append\n")
        << planted.kind;
    EXPECT_EQ(run.out().find("mock readings"), std::string::npos) << planted.kind;

    // The button meets the same refusal, and the window keeps answering.
    ASSERT_TRUE(driver->click(run.window(), 470, 562));
    ASSERT_TRUE(wait_until(
        [&] { return count_of(run.err(), "cannot open /tmp/heatlog-mock.log for append") == 2; },
        5000))
        << planted.kind << ": " << run.err();
    expect_untouched(kMockLog, planted);
    ASSERT_TRUE(run.close()) << planted.kind << ": the window did not close";
    EXPECT_EQ(run.child().exit_code(), 0);
    clear_path(kMockLog);
  }
}

TEST_F(PlantedScratchLogs, SelftestFailsWithoutWritingThroughThePlant) {
  for (const Planted& planted : kPlanted) {
    clear_path(kSelftestLog);
    planted.plant(kSelftestLog, target);
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(run.start()) << planted.kind << ": " << run.failure();
    const PixelGrab message = driver->grab(run.window(), 20, 40, 920, 26);
    ASSERT_TRUE(driver->click(run.window(), 700, 562));
    ASSERT_TRUE(wait_until(
        [&] {
          return run.err().find("heatlog: cannot open /tmp/heatlog-selftest.log for append\n") !=
                 std::string::npos;
        },
        5000))
        << planted.kind << ": " << run.err();
    EXPECT_TRUE(run.wait_for_change(message, 20, 40, 920, 26)) << planted.kind;  // the verdict
    EXPECT_EQ(run.out().find("selftest: ok"), std::string::npos) << planted.kind;
    expect_untouched(kSelftestLog, planted);
    ASSERT_TRUE(run.close()) << planted.kind;
    EXPECT_EQ(run.child().exit_code(), 0);
    clear_path(kSelftestLog);
  }
}

}  // namespace

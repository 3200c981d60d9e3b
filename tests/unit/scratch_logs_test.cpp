// The scratch logs' private directory and how a log is put there, on
// fixture directories: which path is chosen, which directories are refused
// (another owner is a uid other than the test's, no root needed), the file
// written whole under a new name and renamed into place, and its removal.
#include "app/scratch_logs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// As with strtol, leading blanks and a sign are taken and reading stops at the first other
// character, so "12ab" is 12. Text with no number gives the default of 24, and the result is held
// within 1 to 512. A number too long for a long still lands on the bound of its own sign.
TEST(SampleCount, ParsesLikeStrtolAndClamps) {
  const struct {
    const char* text;
    int count;
  } cases[] = {
      {"7", 7},
      {"0", 1},
      {"-5", 1},
      {"1000", 512},
      {"512", 512},
      {"513", 512},
      {"", 24},
      {"abc", 24},
      {"12ab", 12},
      {"  42", 42},
      {"+3", 3},
      {"-", 24},
      {" ", 24},
      {"99999999999999999999999", 512},
      {"-99999999999999999999999", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_sample_count(c.text), c.count) << '"' << c.text << '"';
}

// What the message line says of a count: only one the field could not take
// as typed, with the number as typed.
TEST(SampleCount, NotesSayWhatWasClamped) {
  // The bounds 1 and 512 themselves give no note, and neither does an empty field, which falls
  // back to the default rather than being clamped. The very long numbers must appear digit for
  // digit, so the note cannot be printed from the converted value.
  const struct {
    const char* text;
    const char* note;
  } cases[] = {
      {"7", ""},
      {"1", ""},
      {"512", ""},
      {"", ""},
      {"0", "samples: 0 is below 1; showing 1"},
      {"-5", "samples: -5 is below 1; showing 1"},
      {"513", "samples: 513 is above 512; showing 512"},
      {"99999999999999999999999", "samples: 99999999999999999999999 is above 512; showing 512"},
      {"-99999999999999999999999", "samples: -99999999999999999999999 is below 1; showing 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_count_note(c.text), c.note) << '"' << c.text << '"';
}

// A constant time lets the tests compare whole log files with mock_history_lines given the same
// time.
std::int64_t fixed_clock() { return 1700000000; }

// A fixture environment: the runtime directory (if any) and the fallback's
// parent in `root`, streams captured.
struct Fixture {
  TempDir root;
  CapturedStream out;
  CapturedStream err;
  // Passing another uid makes the test's own directories look like someone else's without changing
  // owners. The streams still belong to the fixture, so an env must not be used after it.
  ScratchEnv env(std::optional<std::string> runtime, uid_t uid = geteuid()) const {
    ScratchEnv e;
    e.runtime_dir = std::move(runtime);
    e.uid = uid;
    e.fallback_parent = root.path();
    e.clock = fixed_clock;
    e.out = out.get();
    e.err = err.get();
    return e;
  }
  // Built from the effective uid, which is also env's default, so it names the directory used when
  // no runtime directory is usable.
  std::string fallback() const { return root.file("heatlog-" + std::to_string(geteuid())); }
};

// The names come in readdir order, so compare them only by count or when there is a single one. A
// directory that cannot be opened also gives an empty list.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// lstat describes the entry itself and not what a link leads to. The mask keeps the sticky and
// set-id bits along with the permissions.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ScratchDirPath, RuntimeDirWhenSetAbsoluteAndADirectory) {
  Fixture f;
  const std::string runtime = f.root.file("run");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  write_file(f.root.file("file"), "x\n");
  ASSERT_EQ(symlink(runtime.c_str(), f.root.file("link").c_str()), 0);
  const struct {
    std::optional<std::string> runtime;
    std::string expected;
  } cases[] = {
      {runtime, runtime},
      {std::nullopt, f.fallback()},
      {"", f.fallback()},
      {"run", f.fallback()},                       // relative
      {f.root.file("file"), f.fallback()},         // no directory
      {f.root.file("missing"), f.fallback()},      // nothing there
      {f.root.file("link"), f.root.file("link")},  // a link to one: chosen, then refused
  };
  // Choosing a path and accepting it are separate steps: an unusable runtime value quietly gives
  // way to the fallback, while a link to a directory is chosen here and turned down only on
  // opening.
  for (const auto& c : cases) {
    EXPECT_EQ(scratch_dir_path(f.env(c.runtime)), c.expected) << c.runtime.value_or("(unset)");
  }
}

// What is refused and why, judged on the directory entry itself.
TEST(ScratchDirRefusal, LinksOtherOwnersAndSharedModes) {
  TempDir root;
  const uid_t me = geteuid();
  // Any read or write bit for group or others is a refusal, whichever class holds it: 0720 fails
  // by the group's write bit, 0704 by the others' read bit. Execute bits alone pass, so 0711 is
  // accepted. The last row asks for uid me + 1, and the reason names the real owner, me.
  const struct {
    const char* what;
    mode_t mode;  // 0: not a directory of its own (see below)
    uid_t uid;
    std::string reason;
  } cases[] = {
      {"private", 0700, me, ""},
      {"execute for others only", 0711, me, ""},
      {"read-only for the owner", 0500, me, ""},
      {"readable by all", 0755, me, "group or others may read or write it (mode 0755)"},
      {"writable by all", 0777, me, "group or others may read or write it (mode 0777)"},
      {"sticky and shared", 01777, me, "group or others may read or write it (mode 1777)"},
      {"group writable", 0720, me, "group or others may read or write it (mode 0720)"},
      {"readable by others", 0704, me, "group or others may read or write it (mode 0704)"},
      {"another user's", 0700, me + 1, "it belongs to uid " + std::to_string(me)},
  };
  for (const auto& c : cases) {
    const std::string dir = root.file(c.what);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The mode given to mkdir is cut by the umask, so 0777 could come out as 0755; chmod sets it
    // exactly.
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    struct stat info {};
    ASSERT_EQ(lstat(dir.c_str(), &info), 0);
    EXPECT_EQ(scratch_dir_refusal(info, c.uid), c.reason) << c.what;
  }
  // The link leads to the directory that passed as "private", so the link alone is the reason for
  // the refusal.
  ASSERT_EQ(symlink(root.file("private").c_str(), root.file("link").c_str()), 0);
  write_file(root.file("file"), "x\n");
  struct stat info {};
  ASSERT_EQ(lstat(root.file("link").c_str(), &info), 0);
  EXPECT_EQ(scratch_dir_refusal(info, me), "it is a symbolic link");
  ASSERT_EQ(lstat(root.file("file").c_str(), &info), 0);
  EXPECT_EQ(scratch_dir_refusal(info, me), "it is not a directory");
}

// Only the parent exists at first, so the call has to make the directory itself, with mode 0700
// and without a message. The second call finds it there and must accept it.
TEST(OpenScratchDir, MakesTheMissingFallbackPrivate) {
  Fixture f;
  const ScratchDir dir = open_scratch_dir(f.env(std::nullopt));
  ASSERT_TRUE(dir.is_open()) << f.err.contents();
  EXPECT_EQ(dir.path(), f.fallback());
  EXPECT_EQ(mode_of(f.fallback()), 0700u);
  EXPECT_EQ(f.err.contents(), "");
  // An existing private one is used as it is.
  const ScratchDir again = open_scratch_dir(f.env(std::nullopt));
  EXPECT_TRUE(again.is_open());
}

TEST(OpenScratchDir, RefusesUnsafeDirectoriesNamingThem) {
  Fixture f;
  const std::string safe = f.root.file("safe");
  ASSERT_EQ(mkdir(safe.c_str(), 0700), 0);
  const std::string open_to_all = f.root.file("open");
  ASSERT_EQ(mkdir(open_to_all.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_to_all.c_str(), 0777), 0);
  const std::string link = f.root.file("link");
  ASSERT_EQ(symlink(safe.c_str(), link.c_str()), 0);
  // One row for each kind of refusal. The last directory is private, and is turned down only
  // because the env claims another uid.
  const struct {
    ScratchEnv env;
    std::string line;
  } cases[] = {
      {f.env(link),
       "heatlog: refusing the scratch directory " + link + ": it is a symbolic link\n"},
      {f.env(open_to_all), "heatlog: refusing the scratch directory " + open_to_all +
                               ": group or others may read or write it (mode 0777)\n"},
      {f.env(safe, geteuid() + 1), "heatlog: refusing the scratch directory " + safe +
                                       ": it belongs to uid " + std::to_string(geteuid()) + "\n"},
  };
  for (const auto& c : cases) {
    Fixture g;
    // Copied because the table is const, and given a fresh error stream so that each line is
    // compared without the earlier ones.
    ScratchEnv env = c.env;
    env.err = g.err.get();
    EXPECT_FALSE(open_scratch_dir(env).is_open()) << c.line;
    EXPECT_EQ(g.err.contents(), c.line);
  }

  // The fallback that exists but is unsafe: left as it is.
  ASSERT_EQ(mkdir(f.fallback().c_str(), 0755), 0);
  ASSERT_EQ(chmod(f.fallback().c_str(), 0755), 0);
  EXPECT_FALSE(open_scratch_dir(f.env(std::nullopt)).is_open());
  // The mode is still 0755: a fallback that already exists is refused, not tightened.
  EXPECT_EQ(mode_of(f.fallback()), 0755u);
  EXPECT_NE(f.err.contents().find("refusing the scratch directory " + f.fallback()),
            std::string::npos);

  // A fallback parent that does not exist: the directory cannot be made.
  Fixture h;
  ScratchEnv nowhere = h.env(std::nullopt);
  // Only the last directory is made, never its missing parent. The message is compared up to the
  // name's prefix, leaving out the uid and the reason.
  nowhere.fallback_parent = h.root.file("missing");
  EXPECT_FALSE(open_scratch_dir(nowhere).is_open());
  EXPECT_EQ(h.err.contents().rfind("heatlog: cannot create the scratch directory " +
                                       h.root.file("missing") + "/heatlog-",
                                   0),
            0u)
      << h.err.contents();
}

TEST(WriteScratchLog, PutsTheWholeLogInPlaceAndReadsItBack) {
  Fixture f;
  const ScratchEnv env = f.env(std::nullopt);
  ScratchLog log;
  ASSERT_TRUE(write_mock_scratch_log(kMockLogName, 24, env, log)) << f.err.contents();
  const std::string path = f.fallback() + "/heatlog-mock.log";
  EXPECT_EQ(log.path, path);
  EXPECT_EQ(f.out.contents(), "heatlog: logged 24 mock readings to " + path + "\n");
  // The file is compared byte for byte with lines generated from the same count and clock, so a
  // cut or doubled write would show.
  EXPECT_EQ(read_file(path), mock_history_lines(24, fixed_clock()));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(entries(f.fallback()), std::vector<std::string>{"heatlog-mock.log"})
      << "no new file is left beside it";
  ASSERT_EQ(log.read.source.status, LogOpenStatus::Opened);
  ASSERT_EQ(log.read.readings.size(), 24u);
  // Readings are a minute apart with the oldest first: 24 of them begin 24 * 60 = 1440 s before
  // the clock, at 1699998560.
  EXPECT_EQ(log.read.readings.front().time, fixed_clock() - 24 * 60);

  // Another log under the name replaces it whole; the first call's reading
  // stays its own.
  ScratchLog second;
  // Three lines over twenty-four: a file written over in place without truncation would keep old
  // lines at its end. The first ScratchLog must still hold its 24 readings, as they were read into
  // memory.
  ASSERT_TRUE(write_mock_scratch_log(kMockLogName, 3, env, second));
  EXPECT_EQ(read_file(path), mock_history_lines(3, fixed_clock()));
  EXPECT_EQ(log.read.readings.size(), 24u);
  EXPECT_EQ(second.read.readings.size(), 3u);
  EXPECT_EQ(f.err.contents(), "");
}

// Whatever stands at the name inside the directory is replaced by the
// rename, never written through; a directory there makes the rename fail.
TEST(WriteScratchLog, ReplacesLinksAndFailsOnADirectoryAtTheName) {
  Fixture f;
  const ScratchEnv env = f.env(std::nullopt);
  // Opened once just to create the fallback directory, so that a link can be planted in it before
  // any log is written.
  ASSERT_TRUE(open_scratch_dir(env).is_open());
  const std::string target = f.root.file("precious");
  write_file(target, "precious\n");
  const std::string path = f.fallback() + "/heatlog-mock.log";
  // Opening this name for writing would follow the link and overwrite the target; rename replaces
  // the link itself.
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  ScratchLog log;
  ASSERT_TRUE(write_mock_scratch_log(kMockLogName, 5, env, log));
  EXPECT_EQ(read_file(target), "precious\n");
  // mode_of does not follow links, so 0600 shows a regular file at the name now; a symbolic link
  // would show 0777 on Linux.
  EXPECT_EQ(mode_of(path) & 0777, 0600u);
  EXPECT_EQ(read_file(path), mock_history_lines(5, fixed_clock()));

  // A file cannot be renamed over a directory, so this fails at the very last step, after the new
  // file has been written.
  ASSERT_EQ(mkdir((f.fallback() + "/heatlog-selftest.log").c_str(), 0700), 0);
  ScratchLog refused;
  EXPECT_FALSE(write_mock_scratch_log(kSelftestLogName, 5, env, refused));
  EXPECT_EQ(f.err.contents().rfind(
                "heatlog: cannot put " + f.fallback() + "/heatlog-selftest.log in place: ", 0),
            0u)
      << f.err.contents();
  // The two entries are the mock log and the directory made above; a third would be the new file
  // left behind.
  EXPECT_EQ(entries(f.fallback()).size(), 2u) << "the new file was removed again";
  const std::string reported = f.out.contents();
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1)
      << "only the first log was reported";
}

TEST(WriteScratchLog, NothingIsWrittenIntoARefusedDirectory) {
  Fixture f;
  const std::string shared = f.root.file("shared");
  // The shared directory is a valid absolute path, so it is chosen and then refused. The call
  // fails instead of turning to the fallback, and leaves neither a file nor a success line.
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
  ScratchLog log;
  EXPECT_FALSE(write_mock_scratch_log(kMockLogName, 24, f.env(shared), log));
  EXPECT_TRUE(entries(shared).empty());
  EXPECT_EQ(f.out.contents(), "");
}

TEST(RemoveScratchLog, RemovesOnlyTheFileItWrote) {
  Fixture f;
  const ScratchEnv env = f.env(std::nullopt);
  ScratchLog mine;
  ASSERT_TRUE(write_mock_scratch_log(kSelftestLogName, 4, env, mine));
  remove_scratch_log(mine);
  EXPECT_TRUE(entries(f.fallback()).empty());

  // Both logs have the same path, so the path cannot tell whose file stands there now. Removing
  // the first must leave the second's six lines alone.
  ScratchLog first, second;
  ASSERT_TRUE(write_mock_scratch_log(kSelftestLogName, 4, env, first));
  ASSERT_TRUE(write_mock_scratch_log(kSelftestLogName, 6, env, second));
  remove_scratch_log(first);  // the name now stands for the second's file
  EXPECT_EQ(read_file(second.path), mock_history_lines(6, fixed_clock()));
  remove_scratch_log(second);
  EXPECT_TRUE(entries(f.fallback()).empty());
  // A second removal finds no file and has to return quietly, so callers may clean up more than
  // once.
  remove_scratch_log(second);  // gone already: nothing to do
}

}  // namespace

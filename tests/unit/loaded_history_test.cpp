/*
 * Writes small logs into a temporary directory and checks both results of load_history: the
 * returned LogSource, with its status, error and file size, and the shared record behind
 * loaded_history(), with its readings, path and summary. The record outlives a load, so the
 * fixture empties it around each test, and some tests plant a stale reading first to show that a
 * refused or empty load clears it. The last test calls compute_stats directly on literal readings.
 */
#include "app/loaded_history.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "tests/support/history_reference.h"
#include "tests/support/test_util.h"

namespace {

// ---- load_history ----------------------------------------------------------

class LoadHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { loaded_history() = LoadedHistory{}; }
  void TearDown() override { loaded_history() = LoadedHistory{}; }
  TempDir dir;
};

TEST_F(LoadHistoryTest, KeepsTheNewest512ValidLinesAmongGarbage) {
  std::string text;
  // Before the newest 512 a hotter and a colder reading must not count.
  text += "1600000000 99.0\n1600000060 -5.0\n";
  // With the two readings above, these 598 make 600 valid lines. The blank or comment line after
  // each shows that rejected lines take no place among the 512.
  for (int i = 0; i < 598; ++i) {
    text += std::to_string(1700000000 + 60 * i) + " " + std::to_string(30 + i % 40) + ".0\n";
    text += (i % 2 == 0) ? "\n" : "# not a reading\n";
  }
  // 600 valid lines: lines 89 to 600 are loaded.
  std::string path = dir.file("heat.log");
  write_file(path, text);
  const LogSource source = load_history(path);
  EXPECT_EQ(source.status, LogOpenStatus::Opened);
  EXPECT_EQ(source.file.size, text.size());
  const LoadedHistory& h = loaded_history();
  ASSERT_EQ(h.readings.size(), 512u);
  EXPECT_EQ(h.readings[0].time, 1700000000 + 60 * 86);  // valid line 89
  EXPECT_EQ(h.readings[511].time, 1700000000 + 60 * 597);
  EXPECT_EQ(h.path, path);
  // i from 86 to 597 runs through every value of i % 40, so 30 and 69 both occur; bounds taken
  // over all 600 lines would show -5.0 and 99.0.
  EXPECT_EQ(h.summary, "heatlog: 512 readings, 30.0 C min / 69.0 C max");
}

TEST_F(LoadHistoryTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  alarm(20);  // a load that blocks fails the test instead of hanging it
  const std::string fifo = dir.file("fifo.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that never writes keeps a blocking read waiting for ever.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // Reading these would go wrong in different ways: the FIFO waits for data, /dev/zero never ends,
  // and a directory can be opened but not read as a file.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
    SCOPED_TRACE(path);
    loaded_history().readings = {{1, 2.0}};
    EXPECT_EQ(load_history(path).status, LogOpenStatus::NotRegularFile);
    EXPECT_TRUE(loaded_history().readings.empty());
    EXPECT_EQ(loaded_history().path, path);
    // It exists: what stands there is said, not that nothing does.
    EXPECT_EQ(loaded_history().summary, "heatlog: no history (" + path + " is not a regular file)");
  }
  close(writer);
  // A pending alarm would otherwise kill the process during a later test.
  alarm(0);
}

TEST_F(LoadHistoryTest, APathLongerThan1023BytesIsRefusedNotCut) {
  // Directories nested deep enough for paths of 1023 and 1024 bytes.
  std::string deep = dir.path();
  // Each step adds 101 bytes, so a shorter start ends between 800 and 900. From 20 bytes, eight
  // steps give 828, and a slash with a 194-byte name makes 1023, each component staying under the
  // usual 255-byte limit.
  while (deep.size() < 800) {
    deep += "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  const std::string fits = deep + "/" + std::string(1023 - deep.size() - 1, 'f');
  ASSERT_EQ(fits.size(), 1023u);
  write_file(fits, "1 40.0\n");
  EXPECT_EQ(load_history(fits).status, LogOpenStatus::Opened);
  EXPECT_EQ(loaded_history().readings.size(), 1u);

  // One byte more: cut to 1023 bytes it would name the file above.
  const std::string too_long = fits + "x";
  // The system itself accepts 1024 bytes, so the file exists and the ENAMETOOLONG below comes from
  // the loader's own limit.
  write_file(too_long, "2 50.0\n");
  ASSERT_TRUE(file_exists(too_long));
  const LogSource source = load_history(too_long);
  EXPECT_EQ(source.status, LogOpenStatus::CannotOpen);
  EXPECT_EQ(source.error, ENAMETOOLONG);
  EXPECT_TRUE(loaded_history().readings.empty());
  EXPECT_EQ(loaded_history().path, too_long);
}

// Every summary a load can end with, each true of the file it names.
TEST_F(LoadHistoryTest, SummaryTextsSayWhatIsAtThePath) {
  const std::string loop = dir.file("loop.log");
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const std::string long_name = dir.file(std::string(1100, 'n'));
  const std::string budget_of_line_feeds(kHistoryScanBytes, '\n');
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // nullopt: none written
    std::string summary;                  // with <path> for the log's path
  };
  // The log cases turn on the scan budget. The two readings take 7 + 7 = 14 bytes, so substr(14)
  // makes readings-within.log exactly one budget long and it counts as fully read. In
  // few-new-readings.log the first line lies beyond the budget, hence a minimum of 41.0 instead of
  // 40.0.
  const Case cases[] = {
      {"missing.log", std::nullopt, "heatlog: no history yet (<path> does not exist)"},
      {"dir/below.log", std::nullopt, "heatlog: no history yet (<path> does not exist)"},
      {"empty.log", "", "heatlog: no history yet (<path> is empty)"},
      {"malformed.log", "\n\nnot a number\n1700000000\n  \nx 1.0\n",
       "heatlog: no history yet (<path> is empty)"},
      {"loop.log", std::nullopt,
       "heatlog: no history (cannot open <path>: Too many levels of symbolic links)"},
      {nullptr, std::nullopt, "heatlog: no history (cannot open <path>: File name too long)"},
      {"line-feeds.log", std::string(1000, '\n') + budget_of_line_feeds,
       "heatlog: no history in the newest 1 MiB of <path> (older lines not read)"},
      {"old-readings.log", "1 40.0\n2 41.0\n" + budget_of_line_feeds,
       "heatlog: no history in the newest 1 MiB of <path> (older lines not read)"},
      {"few-new-readings.log", "1 40.0\n" + budget_of_line_feeds + "2 41.0\n3 42.5\n",
       "heatlog: 2 readings, 41.0 C min / 42.5 C max (only the newest 1 MiB of the log read)"},
      {"readings-within.log", "1 40.0\n2 41.0\n" + budget_of_line_feeds.substr(14),
       "heatlog: 2 readings, 40.0 C min / 41.0 C max"},
  };
  // Makes "dir" a regular file, so opening dir/below.log fails with ENOTDIR, which must read the
  // same as a missing file.
  write_file(dir.file("dir"), "a file, not a directory\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "a name too long");
    // Something loaded before must be replaced as a whole.
    loaded_history().readings = {{1, 2.0}};
    const std::string path = c.name != nullptr ? dir.file(c.name) : long_name;
    if (c.contents) write_file(path, *c.contents);
    load_history(path);
    EXPECT_EQ(loaded_history().readings.size(),
              c.summary.find(" readings, ") != std::string::npos ? 2u : 0u);
    EXPECT_EQ(loaded_history().path, path);
    std::string summary = c.summary;
    if (const std::size_t at = summary.find("<path>"); at != std::string::npos) {
      summary.replace(at, 6, path);
    }
    EXPECT_EQ(loaded_history().summary, summary);
  }
}

TEST_F(LoadHistoryTest, EqualTemperaturesAndMissingDecimals) {
  std::string path = dir.file("flat.log");
  // The third line has no temperature and is dropped, leaving three of four; a missing fraction
  // and trailing words are both accepted.
  write_file(path, "1700000000 45\n1700000060 45.0\n1700000120\n1700000180 45.00 extra\n");
  load_history(path);
  ASSERT_EQ(loaded_history().readings.size(), 3u);
  EXPECT_EQ(loaded_history().summary, "heatlog: 3 readings, 45.0 C min / 45.0 C max");
}

TEST_F(LoadHistoryTest, HugeValuesCutTheSummaryTo255Bytes) {
  std::string path = dir.file("huge.log");
  // Printed in full, 1e300 has 301 digits, so the 255 bytes run out inside the minimum. Only its
  // first digits are compared, because the nearest double is not exactly 1e300 and later digits
  // are not zeros.
  write_file(path, "1 1e300\n2 -1e300\n");
  load_history(path);
  EXPECT_EQ(loaded_history().summary.size(), 255u);
  EXPECT_EQ(loaded_history().summary.rfind("heatlog: 2 readings, -1000000", 0), 0u);
}

TEST(HistoryStatsTest, LatestIsTheLastInFileOrder) {
  // The last entry has neither the greatest time nor an extreme temperature, so 33.3 can only come
  // from its position.
  HistoryStats s = compute_stats({{5, 50.0}, {1, 20.0}, {9, 70.0}, {2, 33.3}});
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.min, 20.0);
  EXPECT_EQ(s.max, 70.0);
  EXPECT_EQ(s.latest, 33.3);
  HistoryStats empty = compute_stats({});
  EXPECT_EQ(empty.count, 0);
}

}  // namespace

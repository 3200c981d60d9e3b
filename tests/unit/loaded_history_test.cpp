#include "app/history_log.h"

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

// ---- the line parser -------------------------------------------------------

struct ParseCase {
  const char* line;
  bool accepted;
  long time;
  double temp;  // NaN: expect NaN
};

TEST(HistoryLineParser, AcceptsWhatTheLogFormatReaderAccepts) {
  const double nan = std::nan("");
  const ParseCase cases[] = {
      {"1700000000 45.3\n", true, 1700000000, 45.3},
      {"1700000000 45\n", true, 1700000000, 45.0},  // no decimals
      {"  \t12   -3.5 trailing words", true, 12, -3.5},
      {"-5 7.25", true, -5, 7.25},
      {"5-3", true, 5, -3.0},  // the blank between the numbers is optional
      {"+5 +.5", true, 5, 0.5},
      {"5 1e3", true, 5, 1000.0},
      {"5 1e", true, 5, 1.0},     // the reader takes the number before a bare exponent
      {"5 0x1.8p1", true, 5, 3.0},  // hexadecimal floats
      {"5 0x.", true, 5, 0.0},
      {"5 infinity", true, 5, INFINITY},
      {"5 -infx", true, 5, -INFINITY},
      {"5 NaN", true, 5, nan},
      {"5 nan(12)", true, 5, nan},
      {"5 1.5.3", true, 5, 1.5},
      {"1700000000\n", false, 0, 0},  // a single number
      {"1700000000 \n", false, 0, 0},
      {"", false, 0, 0},
      {"\n", false, 0, 0},
      {"garbage 45.0", false, 0, 0},
      {"12 garbage", false, 0, 0},
      {"+ 5 1", false, 0, 0},
      {"5 .", false, 0, 0},
      {"5 -", false, 0, 0},
      {"5 0x", false, 0, 0},  // only a hex prefix
      {"5 0xp1", false, 0, 0},
      {"5 infin", false, 0, 0},  // starts "infinity" but stops short
      {"5 na", false, 0, 0},
      {"5 e5", false, 0, 0},
      {"0x10 1", false, 0, 0},  // base 10: the time is "0" and "x10" is no temperature
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    HistoryReading r{-1, -1.0};
    bool got = parse_history_line(c.line, r);
    ASSERT_EQ(got, c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(r.time, c.time);
    if (std::isnan(c.temp)) {
      EXPECT_TRUE(std::isnan(r.temp_c));
    } else {
      EXPECT_EQ(r.temp_c, c.temp);
    }
  }
}

TEST(HistoryLineParser, AgreesWithScanfOnTrickyFields) {
  // Every in-range case compared with the C library's own "%ld %lf".
  const char* lines[] = {
      "5 1e+", "5 1e-7", "5 0e", "5 0x1p", "5 0x1p-", "5 -0x1.8p1", "5 1e5e3", "5 .e1",
      "5 0xg", "5 0x.p1", "5 1e999", "5 -1e-999", "5 -nan", "5 +inf", "5\t\v\f\r\n1.5",
      "-5-3", "5 0.", "5 00x1", "5 0X1P4", "5 1E5", "5 1p5", "5 0x1e", "5 .5", "5",
      "", "   ", "5 +", "5 -.", "5 --1", "5 0x0x1", "5 INFINITY!", "5 inF", "5 nAn()",
      "5 0.000000000000000000000000001", "5 123456789012345678901234567890.5",
      "9223372036854775807 1", "-9223372036854775808 1", "5 1,5", "5 \xff",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    long time = 0;
    double temp = 0.0;
    bool expected = std::sscanf(line, "%ld %lf", &time, &temp) == 2;
    HistoryReading r{};
    ASSERT_EQ(parse_history_line(line, r), expected);
    if (!expected) continue;
    EXPECT_EQ(r.time, time);
    EXPECT_EQ(std::memcmp(&r.temp_c, &temp, sizeof temp), 0) << r.temp_c << " vs " << temp;
  }
}

TEST(HistoryLineParser, OutOfRangeTimesSaturate) {
  HistoryReading r{};
  ASSERT_TRUE(parse_history_line("99999999999999999999999 1.0", r));
  EXPECT_EQ(r.time, LONG_MAX);
  ASSERT_TRUE(parse_history_line("-99999999999999999999999 1.0", r));
  EXPECT_EQ(r.time, LONG_MIN);
  ASSERT_TRUE(parse_history_line("1 1e400", r));
  EXPECT_EQ(r.temp_c, HUGE_VAL);
}

// ---- reading a log ---------------------------------------------------------

// A log held in memory, behind a descriptor the reader can pread.
class MemoryLog {
 public:
  explicit MemoryLog(const std::string& bytes) : fd_(memfd_create("history-test", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    size_ = bytes.size();
  }
  ~MemoryLog() { close(fd_); }
  MemoryLog(const MemoryLog&) = delete;
  MemoryLog& operator=(const MemoryLog&) = delete;
  std::vector<HistoryReading> newest(std::size_t limit = kHistoryReadLimit,
                                     std::size_t first_block = 16384) const {
    return read_newest_readings(fd_, size_, limit, first_block);
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

// Element by element, the temperatures bit for bit (NaN included).
::testing::AssertionResult same_readings(const std::vector<HistoryReading>& got,
                                         const std::vector<HistoryReading>& expected) {
  if (got.size() != expected.size()) {
    return ::testing::AssertionFailure() << got.size() << " readings, expected " << expected.size();
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].time != expected[i].time ||
        std::memcmp(&got[i].temp_c, &expected[i].temp_c, sizeof(double)) != 0) {
      return ::testing::AssertionFailure()
             << "reading " << i << ": " << got[i].time << " " << got[i].temp_c << ", expected "
             << expected[i].time << " " << expected[i].temp_c;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string pair_line(long time, double temp) {
  char line[64];
  std::snprintf(line, sizeof line, "%ld %.1f\n", time, temp);
  return line;
}

TEST(HistoryReader, LongLinesArriveIn127BytePieces) {
  // 127 bytes fill one buffer; the rest of the line is parsed on its own.
  std::string first = "100 1.0";
  first.append(127 - first.size(), 'x');
  std::string text = first + "200 2.0\n";
  // A line of exactly 127 characters: its newline becomes an empty piece.
  std::string exact = "300 3.0";
  exact.append(127 - exact.size(), ' ');
  text += exact + "\n";
  // Garbage for 127 bytes hides nothing, then a number pair starts a piece.
  text += std::string(127, 'g') + "400 4.5 tail\n";
  // A pair split across the boundary: the first piece holds only "500", the
  // second piece " 5.0\n" reads as time 5 with temperature .0.
  std::string split(124, ' ');
  text += split + "500 5.0\n";

  for (std::size_t block : {1, 5, 127, 128, 16384}) {
    SCOPED_TRACE(block);
    std::vector<HistoryReading> r = MemoryLog(text).newest(kHistoryReadLimit, block);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].time, 100);
    EXPECT_EQ(r[1].time, 200);
    EXPECT_EQ(r[1].temp_c, 2.0);
    EXPECT_EQ(r[2].time, 300);
    EXPECT_EQ(r[3].time, 400);
    EXPECT_EQ(r[3].temp_c, 4.5);
    EXPECT_EQ(r[4].time, 5);
    EXPECT_EQ(r[4].temp_c, 0.0);
  }
}

TEST(HistoryReader, PieceBoundariesCountFromTheStartOfTheLine) {
  // The same 260 bytes after a 10-byte line and after a 20-byte one: the
  // pieces of the long line start at different bytes of the file, and only
  // the line's own start decides what they hold.
  std::string tail;
  for (int i = 0; i < 20; ++i) tail += std::to_string(1000 + i) + " " + std::to_string(i) + ".5 ";
  tail.resize(259);
  tail += "\n";
  for (const std::string& head : {std::string("1 10.0  \n"), std::string("2 20.0            \n")}) {
    std::string text = head + tail + pair_line(9, 9.0);
    for (std::size_t block : {1, 64, 200, 16384}) {
      SCOPED_TRACE(std::to_string(head.size()) + " " + std::to_string(block));
      EXPECT_TRUE(same_readings(MemoryLog(text).newest(kHistoryReadLimit, block),
                                forward_newest_readings(text, kHistoryReadLimit)));
      EXPECT_TRUE(same_readings(MemoryLog(text).newest(2, block),
                                forward_newest_readings(text, 2)));
    }
  }
}

TEST(HistoryReader, KeepsTheNewestValidLinesInFileOrder) {
  struct Case {
    const char* name;
    int valid;           // valid lines in the file
    std::size_t expect;  // readings kept
  };
  const Case cases[] = {
      {"fewer than the limit", 3, 3},
      {"exactly the limit", 512, 512},
      {"one more than the limit", 513, 512},
      {"600 lines", 600, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 1; i <= c.valid; ++i) {
      text += "\n";
      text += "garbage line " + std::to_string(i) + "\n";
      text += pair_line(1000 + i, i % 50 + 0.5);
    }
    std::vector<HistoryReading> r = MemoryLog(text).newest();
    ASSERT_EQ(r.size(), c.expect);
    const long first = 1000 + c.valid - static_cast<long>(c.expect) + 1;
    for (std::size_t i = 0; i < r.size(); ++i) ASSERT_EQ(r[i].time, first + static_cast<long>(i));
  }
  EXPECT_TRUE(MemoryLog("").newest().empty());
  EXPECT_TRUE(MemoryLog(pair_line(1, 1.0)).newest(0).empty());
}

TEST(HistoryReader, EdgeFilesAgreeWithTheForwardReader) {
  // Lines whose length (line feed included) is 127, 128, 254 or 255 bytes
  // put a number pair right at a piece boundary or leave a lone line feed.
  auto padded = [](const std::string& start, std::size_t length, const std::string& at_127 = {}) {
    std::string line = start;
    line.resize(127, ' ');
    line += at_127;
    if (line.size() < length - 1) line.resize(length - 1, ' ');
    line.resize(length - 1);
    return line + "\n";
  };
  std::string lengths;
  for (std::size_t length : {126, 127, 128, 129, 253, 254, 255, 256}) {
    lengths += padded("10 1.5", length, "20 2.5 ") + padded("30 3.5", length);
  }
  const std::string cases[] = {
      lengths,
      "5 5.0\n6 6.0",                     // no final line feed
      "5 5.0\r\n6 6.0\r\n\r\n7 x\r\n",    // CR LF
      std::string("5 5.0\n6\0 6.0\n7 7.0\n\0\0\n8 8.", 26),  // NUL bytes
      std::string(300, '\n') + "5 5.0",   // only line feeds before the one line
      std::string(70000, '7') + " 1.0\n",  // one line longer than a run of pieces
      "\n\n\n",
      "5 5.0\n",
  };
  for (const std::string& text : cases) {
    for (std::size_t limit : {1, 2, 5, 512}) {
      for (std::size_t block : {1, 2, 127, 128, 4096, 16384}) {
        SCOPED_TRACE(std::to_string(text.size()) + " bytes, limit " + std::to_string(limit) +
                     ", block " + std::to_string(block));
        EXPECT_TRUE(same_readings(MemoryLog(text).newest(limit, block),
                                  forward_newest_readings(text, limit)));
      }
    }
  }
}

// Random logs made of the kinds of line a real log, a hand-edited one or a
// damaged one holds, read backwards with many block sizes and limits.
std::string random_log(std::mt19937& random) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto filler = [&](std::size_t n) {
    static const char kChars[] = "0123456789 .-+exnaif\t\r\0garbage";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += kChars[pick(sizeof kChars - 1)];
    return text;
  };
  std::string text;
  const int lines = pick(1200);
  for (int i = 0; i < lines; ++i) {
    const long time = 1700000000L + 60L * i;
    switch (pick(12)) {
      case 0:
        text += "\n";
        break;
      case 1:
        text += filler(static_cast<std::size_t>(pick(40))) + "\n";
        break;
      case 2:  // a long line, pairs placed anywhere in it
      {
        std::string line = filler(static_cast<std::size_t>(pick(400)));
        for (int k = pick(4); k > 0; --k) {
          std::size_t at = line.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(line.size())));
          line.insert(at, std::to_string(time + k) + " " + std::to_string(pick(90)) + ".5");
        }
        text += line + "\n";
        break;
      }
      case 3:  // a line of a length around a piece boundary
      {
        const std::size_t lengths[] = {126, 127, 128, 129, 253, 254, 255, 256, 381, 382};
        std::string line = std::to_string(time) + " 1.0";
        line.resize(lengths[pick(10)] - 1, pick(2) ? ' ' : '9');
        text += line + "\n";
        break;
      }
      case 4:
        text += std::to_string(time) + " 4" + std::string(1, '\0') + "2.0\n";
        break;
      case 5:
        text += std::to_string(time) + " " + std::to_string(pick(90)) + ".0\r\n";
        break;
      case 6:
        text += std::to_string(time) + "\n";  // one number only
        break;
      default:
        text += pair_line(time, 40.0 + pick(200) / 10.0);
        break;
    }
  }
  if (!text.empty() && pick(3) == 0) text.pop_back();  // no final line feed
  return text;
}

TEST(HistoryReader, BackwardsEqualsForwardOnRandomLogs) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 150; ++round) {
    const std::string text = random_log(random);
    const MemoryLog log(text);
    for (std::size_t limit : {1, 37, 512}) {
      const std::vector<HistoryReading> expected = forward_newest_readings(text, limit);
      for (std::size_t block : {1, 100, 127, 1000, 16384}) {
        ASSERT_TRUE(same_readings(log.newest(limit, block), expected))
            << "round " << round << ", limit " << limit << ", block " << block;
      }
    }
  }
}

TEST(HistoryReader, RefusesWhatIsNotARegularFile) {
  alarm(20);  // a reader that blocks fails the test instead of hanging it
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = dir.file("dir");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const std::string file = dir.file("log");
  write_file(file, "1 2.0\n");
  struct Case {
    std::string path;
    LogOpenStatus status;
    int error;
  };
  const Case cases[] = {
      {file, LogOpenStatus::Opened, 0},
      {fifo, LogOpenStatus::NotRegularFile, 0},
      {"/dev/zero", LogOpenStatus::NotRegularFile, 0},
      {"/dev/urandom", LogOpenStatus::NotRegularFile, 0},
      {directory, LogOpenStatus::NotRegularFile, 0},
      {dir.file("missing"), LogOpenStatus::Missing, ENOENT},
      {file + "/below", LogOpenStatus::Missing, ENOTDIR},
      {"", LogOpenStatus::Missing, ENOENT},
      {"/" + std::string(1023, 'x'), LogOpenStatus::CannotOpen, ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 80));
    HistoryRead read = read_history_file(c.path);
    EXPECT_EQ(read.source.status, c.status);
    EXPECT_EQ(read.source.error, c.error);
    EXPECT_EQ(read.readings.size(), c.status == LogOpenStatus::Opened ? 1u : 0u);
  }
  alarm(0);
}

TEST(HistoryReader, ReportsTheFileItRead) {
  TempDir dir;
  const std::string path = dir.file("log");
  write_file(path, "1 2.0\n3 4.0\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  HistoryRead read = read_history_file(path);
  ASSERT_EQ(read.source.status, LogOpenStatus::Opened);
  EXPECT_EQ(read.source.file.device, info.st_dev);
  EXPECT_EQ(read.source.file.inode, info.st_ino);
  EXPECT_EQ(read.source.file.size, 12u);
}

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
  EXPECT_EQ(h.summary, "heatlog: 512 readings, 30.0 C min / 69.0 C max");
}

TEST_F(LoadHistoryTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  alarm(20);  // a load that blocks fails the test instead of hanging it
  const std::string fifo = dir.file("fifo.log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that never writes keeps a blocking read waiting for ever.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
    SCOPED_TRACE(path);
    loaded_history().readings = {{1, 2.0}};
    EXPECT_EQ(load_history(path).status, LogOpenStatus::NotRegularFile);
    EXPECT_TRUE(loaded_history().readings.empty());
    EXPECT_EQ(loaded_history().path, path);
    EXPECT_EQ(loaded_history().summary, "heatlog: no history yet (" + path + " does not exist)");
  }
  close(writer);
  alarm(0);
}

TEST_F(LoadHistoryTest, APathLongerThan1023BytesIsRefusedNotCut) {
  // Directories nested deep enough for paths of 1023 and 1024 bytes.
  std::string deep = dir.path();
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
  write_file(too_long, "2 50.0\n");
  ASSERT_TRUE(file_exists(too_long));
  const LogSource source = load_history(too_long);
  EXPECT_EQ(source.status, LogOpenStatus::CannotOpen);
  EXPECT_EQ(source.error, ENAMETOOLONG);
  EXPECT_TRUE(loaded_history().readings.empty());
  EXPECT_EQ(loaded_history().path, too_long);
}

TEST_F(LoadHistoryTest, SummaryTextsForMissingEmptyAndMalformedLogs) {
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // nullopt: no file
    const char* summary_suffix;
  };
  const Case cases[] = {
      {"missing.log", std::nullopt, "does not exist)"},
      {"empty.log", "", "is empty)"},
      {"malformed.log", "\n\nnot a number\n1700000000\n  \nx 1.0\n", "is empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Something loaded before must be replaced as a whole.
    loaded_history().readings = {{1, 2.0}};
    std::string path = dir.file(c.name);
    if (c.contents) write_file(path, *c.contents);
    load_history(path);
    EXPECT_TRUE(loaded_history().readings.empty());
    EXPECT_EQ(loaded_history().path, path);
    EXPECT_EQ(loaded_history().summary,
              "heatlog: no history yet (" + path + " " + c.summary_suffix);
  }
}

TEST_F(LoadHistoryTest, EqualTemperaturesAndMissingDecimals) {
  std::string path = dir.file("flat.log");
  write_file(path, "1700000000 45\n1700000060 45.0\n1700000120\n1700000180 45.00 extra\n");
  load_history(path);
  ASSERT_EQ(loaded_history().readings.size(), 3u);
  EXPECT_EQ(loaded_history().summary, "heatlog: 3 readings, 45.0 C min / 45.0 C max");
}

TEST_F(LoadHistoryTest, HugeValuesCutTheSummaryTo255Bytes) {
  std::string path = dir.file("huge.log");
  write_file(path, "1 1e300\n2 -1e300\n");
  load_history(path);
  EXPECT_EQ(loaded_history().summary.size(), 255u);
  EXPECT_EQ(loaded_history().summary.rfind("heatlog: 2 readings, -1000000", 0), 0u);
}

TEST(HistoryStatsTest, LatestIsTheLastInFileOrder) {
  HistoryStats s = compute_stats({{5, 50.0}, {1, 20.0}, {9, 70.0}, {2, 33.3}});
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.min, 20.0);
  EXPECT_EQ(s.max, 70.0);
  EXPECT_EQ(s.latest, 33.3);
  HistoryStats empty = compute_stats({});
  EXPECT_EQ(empty.count, 0);
}

// ---- resolve_log_path ------------------------------------------------------

TEST(ResolveLogPath, EnvironmentRules) {
  struct Case {
    std::optional<std::string> log;
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"/var/x/heat.log", "/home/u", "/var/x/heat.log"},
      {"~/not/expanded", "/home/u", "~/not/expanded"},
      {"", "/home/u", "/home/u/.cache/toolshed/heatlog.log"},  // empty acts as unset
      {std::nullopt, "/home/u", "/home/u/.cache/toolshed/heatlog.log"},
      {std::nullopt, std::nullopt, "/tmp/.cache/toolshed/heatlog.log"},
      {"", std::nullopt, "/tmp/.cache/toolshed/heatlog.log"},
      {std::nullopt, "", "/.cache/toolshed/heatlog.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv log("HEATLOG_LOG", c.log);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(resolve_log_path(), c.expected);
  }
}

TEST(ResolveLogPath, LongPathsAreNeverCut) {
  const std::string configured = "/" + std::string(2000, 'a');
  ScopedEnv log("HEATLOG_LOG", configured);
  EXPECT_EQ(resolve_log_path(), configured);
  ScopedEnv none("HEATLOG_LOG", std::nullopt);
  ScopedEnv home("HOME", std::string(1010, 'h'));
  EXPECT_EQ(resolve_log_path(), std::string(1010, 'h') + "/.cache/toolshed/heatlog.log");
}

}  // namespace

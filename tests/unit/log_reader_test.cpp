#include "history/log_reader.h"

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
    return read_newest_readings(fd_, size_, limit, first_block).readings;
  }
  NewestReadings within(std::size_t max_bytes, std::size_t limit = kHistoryReadLimit,
                        std::size_t first_block = 16384) const {
    return read_newest_readings(fd_, size_, limit, first_block, max_bytes);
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
      EXPECT_TRUE(
          same_readings(MemoryLog(text).newest(2, block), forward_newest_readings(text, 2)));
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
      "5 5.0\n6 6.0",                                        // no final line feed
      "5 5.0\r\n6 6.0\r\n\r\n7 x\r\n",                       // CR LF
      std::string("5 5.0\n6\0 6.0\n7 7.0\n\0\0\n8 8.", 26),  // NUL bytes
      std::string(300, '\n') + "5 5.0",                      // only line feeds before the one line
      std::string(70000, '7') + " 1.0\n",                    // one line longer than a run of pieces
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
          std::size_t at =
              line.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(line.size())));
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

// With a byte budget the reader agrees with the forward reader over the
// lines that begin within the budget, and says how much it left unread
// whenever it could have used more.
TEST(HistoryReader, WithinTheBudgetBackwardsEqualsForwardOnRandomLogs) {
  std::mt19937 random(20261226);
  for (int round = 0; round < 100; ++round) {
    const std::string text = random_log(random);
    const MemoryLog log(text);
    for (std::size_t budget : {std::size_t{0}, std::size_t{1}, std::size_t{60}, std::size_t{700},
                               std::size_t{9000}, text.size()}) {
      for (std::size_t limit : {1, 37, 512}) {
        const std::vector<HistoryReading> expected = forward_newest_within(text, limit, budget);
        for (std::size_t block : {1, 127, 16384}) {
          const NewestReadings got = log.within(budget, limit, block);
          ASSERT_TRUE(same_readings(got.readings, expected))
              << "round " << round << ", budget " << budget << ", limit " << limit << ", block "
              << block;
          const bool cut = text.size() > budget && got.readings.size() < limit;
          ASSERT_EQ(got.unread_bytes, cut ? text.size() - budget : 0u)
              << "round " << round << ", budget " << budget << ", limit " << limit;
        }
      }
    }
  }
}

// Logs far larger than the budget, of nothing but line feeds, of short junk
// lines, or with their readings before the budget: the readings within it
// are found, the older ones never looked at.
TEST(HistoryReader, AHugeLogIsReadOnlyAsFarAsTheBudget) {
  const std::size_t budget = kHistoryScanBytes;
  std::string readings;
  for (int i = 0; i < 600; ++i) readings += pair_line(1000 + i, 40.5);
  std::string x_lines;
  for (std::size_t i = 0; i < 3 * budget / 2; ++i) x_lines += "x\n";
  struct Case {
    const char* name;
    std::string text;
    std::size_t readings;  // found
    bool cut;
  };
  const Case cases[] = {
      {"line feeds only", std::string(3 * budget, '\n'), 0, true},
      {"junk lines only", x_lines, 0, true},
      {"readings, then more line feeds than the budget", readings + std::string(budget, '\n'), 0,
       true},
      {"readings, then line feeds within the budget",
       readings + std::string(budget - readings.size(), '\n'), 512, false},
      {"junk, then a few readings", std::string(2 * budget, '\n') + readings.substr(0, 100), 10,
       true},
      {"junk, then 600 readings", std::string(2 * budget, '\n') + readings, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NewestReadings got = MemoryLog(c.text).within(budget);
    EXPECT_TRUE(
        same_readings(got.readings, forward_newest_within(c.text, kHistoryReadLimit, budget)));
    EXPECT_EQ(got.readings.size(), c.readings);
    EXPECT_EQ(got.unread_bytes, c.cut ? c.text.size() - budget : 0u);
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

}  // namespace

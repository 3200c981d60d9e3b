/*
 * Checks the text report made from a log of lines with a time and a temperature: a summary, eleven
 * graph rows, an axis and the clock times of the oldest and newest points. Most tests hand a log
 * to the fixture's report_of, which runs print_history_report on captured streams, and then
 * compare single lines. The summary covers at most the newest 512 readings and the graph the
 * newest 120 of those. Clock times follow TZ, which the fixture sets.
 */
#include "app/terminal_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

constexpr std::int64_t kMidnightUtc = 1699920000;  // 2023-11-14 00:00 UTC

// One log line with the temperature rounded to a tenth: kMidnightUtc and 40.0 give "1699920000
// 40.0". The cast makes the argument match %ld.
std::string log_line(std::int64_t time, double temp) {
  char line[64];
  std::snprintf(line, sizeof line, "%ld %.1f\n", static_cast<long>(time), temp);
  return line;
}

class HistoryReportTest : public ::testing::Test {
 protected:
  void SetUp() override { use_zone("UTC"); }
  void TearDown() override {
    // The override goes first and tzset follows, so that the C library does not keep this test's
    // zone for later ones.
    zone.reset();
    tzset();
  }
  void use_zone(const char* name) {
    zone.reset();
    zone.emplace("TZ", name);
    // The C library need not look at a changed TZ by itself before converting a time.
    tzset();
  }
  // Writes `text` as a log and returns the report printed for it.
  std::string report_of(const std::string& text) {
    std::string path = dir.file("heat.log");
    write_file(path, text);
    CapturedStream out, err;
    EXPECT_EQ(print_history_report(path, out.get(), err.get()), 0);
    EXPECT_EQ(err.contents(), "");
    return out.contents();
  }
  std::optional<ScopedEnv> zone;
  TempDir dir;
};

TEST_F(HistoryReportTest, WorkedExampleByteForByte) {
  std::int64_t nine = kMidnightUtc + 9 * 3600;
  std::string text = log_line(nine, 40.0) + log_line(nine + 60, 45.0) + log_line(nine + 120, 50.0);
  // Rows go from the maximum down to the minimum in ten equal steps, here (50.0 - 40.0) / 10 =
  // 1.0. A column is filled at each level its reading reaches, so 45.0 fills the six rows from
  // 45.0 down to 40.0.
  EXPECT_EQ(report_of(text),
            "heatlog: 3 readings, 40.0 C min / 50.0 C max\n"
            " 50.0 |  #\n"
            " 49.0 |  #\n"
            " 48.0 |  #\n"
            " 47.0 |  #\n"
            " 46.0 |  #\n"
            " 45.0 | ##\n"
            " 44.0 | ##\n"
            " 43.0 | ##\n"
            " 42.0 | ##\n"
            " 41.0 | ##\n"
            " 40.0 |###\n"
            "      +---\n"
            "      09:00 (oldest) -> 09:02 (newest), 3 points\n");
}

TEST_F(HistoryReportTest, TimesAreLocalClockTimes) {
  // EST5 is five hours behind UTC with no summer time: 09:00 UTC becomes 04:00, and the reading
  // 3900 seconds later 05:05.
  use_zone("EST5");
  std::int64_t nine = kMidnightUtc + 9 * 3600;
  std::vector<std::string> lines =
      lines_of(report_of(log_line(nine, 40.0) + log_line(nine + 3600 + 300, 41.0)));
  // Summary, 11 rows, axis and clock line make 14. The assertion ends the test before an index
  // could run past the end.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[13], "      04:00 (oldest) -> 05:05 (newest), 2 points");
}

TEST_F(HistoryReportTest, NoHistoryLines) {
  struct Case {
    const char* name;
    std::optional<std::string> contents;
    const char* suffix;
  };
  // A blank line, plain text and a time without a temperature are not readings, so a log holding
  // just these is reported like an empty one.
  const Case cases[] = {
      {"missing.log", std::nullopt, "does not exist)\n"},
      {"empty.log", "", "is empty)\n"},
      {"junk.log", "\nnot a reading\n1700000000\n", "is empty)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    if (c.contents) write_file(path, *c.contents);
    CapturedStream out, err;
    EXPECT_EQ(print_history_report(path, out.get(), err.get()), 0);
    EXPECT_EQ(out.contents(), "heatlog: no history yet (" + path + " " + c.suffix);
  }
}

// A log whose readings lie beyond the read's budget says so in its first
// line, above the graph of what was found.
TEST_F(HistoryReportTest, ALogReadOnlyInPartSaysSo) {
  // As many line feeds as the read's budget push the 10.0 reading before them out of reach, so the
  // minimum is 40.0. With nothing after them, the part that is read holds no reading at all.
  const std::string line_feeds(kHistoryScanBytes, '\n');
  std::vector<std::string> lines =
      lines_of(report_of(log_line(kMidnightUtc, 10.0) + line_feeds +
                         log_line(kMidnightUtc + 60, 40.0) + log_line(kMidnightUtc + 120, 50.0)));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0],
            "heatlog: 2 readings, 40.0 C min / 50.0 C max (only the newest 1 MiB of the log read)");
  EXPECT_EQ(lines[13], "      00:01 (oldest) -> 00:02 (newest), 2 points");
  EXPECT_EQ(report_of(log_line(kMidnightUtc, 10.0) + line_feeds),
            "heatlog: no history in the newest 1 MiB of " + dir.file("heat.log") +
                " (older lines not read)\n");
}

TEST_F(HistoryReportTest, PlotsOnlyTheLast120Of200Readings) {
  std::string text;
  for (int i = 1; i <= 200; ++i) {
    // Readings 1 and 2 hold the extremes but fall outside the plotted window.
    double temp = i == 1 ? 10.0 : i == 2 ? 90.0 : 40.0 + i % 5;
    text += log_line(kMidnightUtc + 9 * 3600 + 60 * (i - 1), temp);
  }
  std::vector<std::string> lines = lines_of(report_of(text));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "heatlog: 200 readings, 10.0 C min / 90.0 C max");
  // Readings 1 and 2 still set the scale, so rows are (90.0 - 10.0) / 10 = 8.0 apart and lines[7]
  // is at 90.0 - 6 * 8.0 = 42.0. No plotted reading goes above 44.0, which leaves the top row
  // blank.
  EXPECT_EQ(lines[1], " 90.0 |" + std::string(120, ' '));
  EXPECT_EQ(lines[11], " 10.0 |" + std::string(120, '#'));
  // Level 42.0 (row 5 from the bottom): readings whose i % 5 >= 2.
  EXPECT_EQ(lines[7].substr(0, 7), " 42.0 |");
  std::string expected_row;
  for (int i = 81; i <= 200; ++i) expected_row += (i % 5 >= 2) ? '#' : ' ';
  EXPECT_EQ(lines[7].substr(7), expected_row);
  EXPECT_EQ(lines[12], "      +" + std::string(120, '-'));
  // Reading 81 is 80 minutes after 09:00, reading 200 is 199 minutes after.
  EXPECT_EQ(lines[13], "      10:20 (oldest) -> 12:19 (newest), 120 points");
}

TEST_F(HistoryReportTest, SevenHundredLinesPlotReadings581To700) {
  std::string text;
  for (int i = 1; i <= 700; ++i) {
    // Before the newest 512 readings nothing counts, not even the extremes.
    double temp = i <= 188 ? (i % 2 ? 99.0 : -20.0) : 30.0 + i % 10;
    text += log_line(kMidnightUtc + 60 * (i - 1), temp);
    // Blank and garbage lines take no place among the 512 readings, so the counted ones start at
    // 700 - 512 + 1 = 189, just after the last extreme.
    if (i % 7 == 0) text += "\n";
    if (i % 11 == 0) text += "garbage " + std::to_string(i) + "\n";
  }
  std::vector<std::string> lines = lines_of(report_of(text));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "heatlog: 512 readings, 30.0 C min / 39.0 C max");
  std::string top;
  for (int i = 581; i <= 700; ++i) top += (i % 10 == 9) ? '#' : ' ';
  EXPECT_EQ(lines[1], " 39.0 |" + top);
  // 580 minutes after midnight is 09:40, 699 minutes is 11:39.
  EXPECT_EQ(lines[13], "      09:40 (oldest) -> 11:39 (newest), 120 points");
}

TEST_F(HistoryReportTest, WhatIsNotARegularFileIsNamedAndReportedAsMissing) {
  alarm(20);  // a report that blocks fails the test instead of hanging it
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening for both reading and writing does not wait for a peer on Linux. It also keeps a writer
  // on the empty FIFO, so a blocking read would hang instead of seeing end of file.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
    SCOPED_TRACE(path);
    CapturedStream out, err;
    EXPECT_EQ(print_history_report(path, out.get(), err.get()), 0);
    EXPECT_EQ(err.contents(), "heatlog: " + path + " is not a regular file\n");
    EXPECT_EQ(out.contents(), "heatlog: no history (" + path + " is not a regular file)\n");
  }
  close(writer);
  // Cancels the pending alarm, which would otherwise kill the process during a later test.
  alarm(0);
}

TEST_F(HistoryReportTest, SingleReadingFillsEveryRow) {
  std::vector<std::string> lines = lines_of(report_of(log_line(kMidnightUtc + 3600, 42.0)));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "heatlog: 1 readings, 42.0 C min / 42.0 C max");
  // Minimum and maximum are equal, so the step is zero and all eleven rows carry the same level,
  // which the reading reaches.
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(lines[row], " 42.0 |#") << row;
  EXPECT_EQ(lines[12], "      +-");
  EXPECT_EQ(lines[13], "      01:00 (oldest) -> 01:00 (newest), 1 points");
}

TEST_F(HistoryReportTest, NanReadingIsAnEmptyColumn) {
  std::vector<std::string> lines = lines_of(
      report_of(log_line(kMidnightUtc, 40.0) + "60 nan\n" + log_line(kMidnightUtc + 120, 50.0)));
  ASSERT_EQ(lines.size(), 14u);
  // The nan reading is counted and keeps its column, but it has no part in the minimum or maximum.
  EXPECT_EQ(lines[0], "heatlog: 3 readings, 40.0 C min / 50.0 C max");
  EXPECT_EQ(lines[1], " 50.0 |  #");
  EXPECT_EQ(lines[11], " 40.0 |# #");
}

TEST_F(HistoryReportTest, UnrepresentableTimeGivesAnEmptyClockText) {
  // The year of such a time does not fit the int in struct tm, so it cannot be converted. The
  // reading still counts as a point.
  std::string text = std::to_string(LLONG_MAX) + " 40.0\n" + log_line(kMidnightUtc + 60, 41.0);
  std::vector<std::string> lines = lines_of(report_of(text));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[13], "       (oldest) -> 00:01 (newest), 2 points");
}

TEST_F(HistoryReportTest, FailedOutputIsReported) {
  std::string path = dir.file("heat.log");
  write_file(path, log_line(kMidnightUtc, 40.0));
  // Opens normally, but writes to it fail for lack of space. A short report can sit in the stdio
  // buffer, so the failure may not show until a flush; it has to be noticed before the function
  // returns, and the result is still 0.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  CapturedStream err;
  EXPECT_EQ(print_history_report(path, full, err.get()), 0);
  std::fclose(full);
  EXPECT_EQ(err.contents(), "heatlog: cannot write the history report\n");
}

}  // namespace

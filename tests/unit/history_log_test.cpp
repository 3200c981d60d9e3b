/*
 * Checks how a text log of time and temperature pairs becomes readings, statistics, a summary
 * sentence and a file path. The parser is tried on single lines first, against a fixed table and
 * against sscanf; read_history is then run on temporary files to pin down its piece size and its
 * stopping point. The load_history tests go from a path to the summary and inspect the object
 * behind loaded_history(), which outlives a single test, so their fixture resets it before and
 * after. The path tests set environment variables through scoped guards before they call
 * resolve_log_path.
 */
#include "app/history_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tests/support/test_util.h"

namespace {

// ---- the line parser -------------------------------------------------------

struct ParseCase {
  const char* line;
  bool accepted;
  // Rejected rows put 0 in time and temp as filler; the loop moves on before comparing them.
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
    // No expected value in the table is -1, so a parser that returned true without writing both
    // fields would fail the checks below. A new r for each case keeps an earlier result from
    // passing as this one.
    HistoryReading r{-1, -1.0};
    bool got = parse_history_line(c.line, r);
    ASSERT_EQ(got, c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(r.time, c.time);
    // NaN is unequal even to itself, so EXPECT_EQ would fail on a right answer.
    if (std::isnan(c.temp)) {
      EXPECT_TRUE(std::isnan(r.temp_c));
    } else {
      // Exact comparison demands the same double as the literal: the parsed 45.3 must not be off
      // by one bit. Infinities equal themselves and pass too.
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
    // sscanf returns the number of fields stored, or EOF when the input ends first, so 1 for "5"
    // and EOF for "" both count as a rejection.
    bool expected = std::sscanf(line, "%ld %lf", &time, &temp) == 2;
    HistoryReading r{};
    ASSERT_EQ(parse_history_line(line, r), expected);
    if (!expected) continue;
    EXPECT_EQ(r.time, time);
    // Comparing bytes is stricter than ==: it tells a negative zero, as from -1e-999, from plain
    // zero, and it lets identical NaNs match, sign bit included.
    EXPECT_EQ(std::memcmp(&r.temp_c, &temp, sizeof temp), 0) << r.temp_c << " vs " << temp;
  }
}

TEST(HistoryLineParser, OutOfRangeTimesSaturate) {
  HistoryReading r{};
  // Twenty-three digits exceed a 64-bit long, and the parser must clamp to the nearest limit
  // rather than wrap or reject the line.
  ASSERT_TRUE(parse_history_line("99999999999999999999999 1.0", r));
  EXPECT_EQ(r.time, LONG_MAX);
  ASSERT_TRUE(parse_history_line("-99999999999999999999999 1.0", r));
  EXPECT_EQ(r.time, LONG_MIN);
  // 1e400 is above the largest double, about 1.8e308, so the temperature becomes positive infinity
  // and the line still counts as valid.
  ASSERT_TRUE(parse_history_line("1 1e400", r));
  EXPECT_EQ(r.temp_c, HUGE_VAL);
}

// ---- reading a log ---------------------------------------------------------

std::vector<HistoryReading> read_text(const std::string& text, std::size_t limit = kHistoryReadLimit,
                                      long* position = nullptr) {
  TempDir dir;
  write_file(dir.file("log"), text);
  std::FILE* file = std::fopen(dir.file("log").c_str(), "r");
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded here and
  // the next line leaves before the null stream is used.
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  std::vector<HistoryReading> readings = read_history(file, limit);
  // The offset has to be taken before fclose, after which the stream may not be used.
  if (position != nullptr) *position = std::ftell(file);
  std::fclose(file);
  return readings;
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

  std::vector<HistoryReading> r = read_text(text);
  // The text falls into eight pieces. Three give nothing: the lone newline after the 127-character
  // line, the 127 letters g, and the blanks that end in "500". The other five give the times 100,
  // 200, 300, 400 and 5.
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

TEST(HistoryReader, StopsAtTheLimitWithoutReadingFurther) {
  std::string text;
  long end_of_last_kept = 0;
  for (int i = 1; i <= 600; ++i) {
    text += "\n";
    text += "garbage line " + std::to_string(i) + "\n";
    text += std::to_string(1000 + i) + " " + std::to_string(i % 50) + ".5\n";
    // Remembers the offset just after the 512th reading, the last one the limit lets in.
    if (i == 512) end_of_last_kept = static_cast<long>(text.size());
  }
  long position = -1;
  std::vector<HistoryReading> r = read_text(text, kHistoryReadLimit, &position);
  ASSERT_EQ(r.size(), 512u);
  EXPECT_EQ(r.front().time, 1001);
  EXPECT_EQ(r.back().time, 1512);
  // ftell reports what the caller has consumed, not what stdio has buffered, so fetching even one
  // more line after the 512th reading would move it past the expected offset.
  EXPECT_EQ(position, end_of_last_kept);
}

// ---- load_history ----------------------------------------------------------

class LoadHistoryTest : public ::testing::Test {
 protected:
  // loaded_history() hands out a reference to lasting state, so without these resets one test's
  // readings could show up in another.
  void SetUp() override { loaded_history() = LoadedHistory{}; }
  void TearDown() override { loaded_history() = LoadedHistory{}; }
  TempDir dir;
};

TEST_F(LoadHistoryTest, KeepsTheFirst512ValidLinesAmongGarbage) {
  std::string text;
  for (int i = 0; i < 600; ++i) {
    // i % 40 makes the temperatures run from 30.0 to 69.0 in cycles of 40, so the first 512
    // readings contain both ends that the summary must show.
    text += std::to_string(1700000000 + 60 * i) + " " + std::to_string(30 + i % 40) + ".0\n";
    text += (i % 2 == 0) ? "\n" : "# not a reading\n";
  }
  // Beyond the limit a hotter and a colder reading must not count.
  text += "1800000000 99.0\n1800000060 -5.0\n";
  std::string path = dir.file("heat.log");
  write_file(path, text);
  load_history(path);
  const LoadedHistory& h = loaded_history();
  ASSERT_EQ(h.readings.size(), 512u);
  EXPECT_EQ(h.readings[0].time, 1700000000);
  EXPECT_EQ(h.readings[511].time, 1700000000 + 60 * 511);
  EXPECT_EQ(h.path, path);
  EXPECT_EQ(h.summary, "heatlog: 512 readings, 30.0 C min / 69.0 C max");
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
    // A log with text but no valid line gets the same wording as a zero-byte one: a lone time or a
    // line starting with "x" yields no reading.
    EXPECT_EQ(loaded_history().summary,
              "heatlog: no history yet (" + path + " " + c.summary_suffix);
  }
}

TEST_F(LoadHistoryTest, EqualTemperaturesAndMissingDecimals) {
  std::string path = dir.file("flat.log");
  write_file(path, "1700000000 45\n1700000060 45.0\n1700000120\n1700000180 45.00 extra\n");
  load_history(path);
  // The lone time on the third line is skipped and the extra word on the fourth is ignored, which
  // leaves three equal readings.
  ASSERT_EQ(loaded_history().readings.size(), 3u);
  EXPECT_EQ(loaded_history().summary, "heatlog: 3 readings, 45.0 C min / 45.0 C max");
}

TEST_F(LoadHistoryTest, HugeValuesCutTheSummaryTo255Bytes) {
  std::string path = dir.file("huge.log");
  write_file(path, "1 1e300\n2 -1e300\n");
  load_history(path);
  // With one decimal, -1e300 takes a sign, 301 digits and ".0", 304 characters, so the minimum
  // alone overruns the 255 bytes that are kept.
  EXPECT_EQ(loaded_history().summary.size(), 255u);
  // rfind with position 0 can match at index 0 alone, which makes this a starts-with test.
  EXPECT_EQ(loaded_history().summary.rfind("heatlog: 2 readings, -1000000", 0), 0u);
}

TEST(HistoryStatsTest, LatestIsTheLastInFileOrder) {
  // The greatest time, 9, is third in the list, so choosing latest by time would give 70.0 instead
  // of 33.3.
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
    // An empty home is used as it stands and gives a path from the root, while an empty log counts
    // as unset. An unset home falls back to /tmp.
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

TEST(ResolveLogPath, CutTo1023Bytes) {
  ScopedEnv log("HEATLOG_LOG", "/" + std::string(2000, 'a'));
  EXPECT_EQ(resolve_log_path().size(), 1023u);
  // The long value has to be out of the way first, since a non-empty HEATLOG_LOG wins over HOME.
  ScopedEnv none("HEATLOG_LOG", std::nullopt);
  ScopedEnv home("HOME", std::string(1010, 'h'));
  // 1010 bytes of HOME leave room for 13 more, and "/.cache/tools" is exactly 13, so the cut falls
  // inside the directory name.
  EXPECT_EQ(resolve_log_path(), std::string(1010, 'h') + "/.cache/tools");
}

}  // namespace

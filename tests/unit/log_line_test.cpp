/*
 * Checks two parsers of one log line against each other and against the C library.
 * parse_history_line, the general one, is held to a table of fields and to sscanf with "%ld %lf";
 * parse_plain_history_line handles only a narrow form and may refuse the rest. plain_agrees joins
 * them: whatever the plain parser takes must give the same time and the same temperature bits as
 * the general one, on chosen lines and on random ones.
 */
#include "history/log_line.h"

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
  // NaN compares unequal even to itself, so the loop below tests such rows with isnan instead of
  // EXPECT_EQ.
  const double nan = std::nan("");
  const ParseCase cases[] = {
      {"1700000000 45.3\n", true, 1700000000, 45.3},
      {"1700000000 45\n", true, 1700000000, 45.0},  // no decimals
      {"  \t12   -3.5 trailing words", true, 12, -3.5},
      {"-5 7.25", true, -5, 7.25},
      {"5-3", true, 5, -3.0},  // the blank between the numbers is optional
      {"+5 +.5", true, 5, 0.5},
      {"5 1e3", true, 5, 1000.0},
      {"5 1e", true, 5, 1.0},       // the reader takes the number before a bare exponent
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
      "5 1e+",
      "5 1e-7",
      "5 0e",
      "5 0x1p",
      "5 0x1p-",
      "5 -0x1.8p1",
      "5 1e5e3",
      "5 .e1",
      "5 0xg",
      "5 0x.p1",
      "5 1e999",
      "5 -1e-999",
      "5 -nan",
      "5 +inf",
      "5\t\v\f\r\n1.5",
      "-5-3",
      "5 0.",
      "5 00x1",
      "5 0X1P4",
      "5 1E5",
      "5 1p5",
      "5 0x1e",
      "5 .5",
      "5",
      "",
      "   ",
      "5 +",
      "5 -.",
      "5 --1",
      "5 0x0x1",
      "5 INFINITY!",
      "5 inF",
      "5 nAn()",
      "5 0.000000000000000000000000001",
      "5 123456789012345678901234567890.5",
      "9223372036854775807 1",
      "-9223372036854775808 1",
      "5 1,5",
      "5 \xff",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    long time = 0;
    double temp = 0.0;
    // Only a result of 2 means both numbers were converted; "5" gives 1 and an empty line gives
    // EOF, and the parser must refuse both.
    bool expected = std::sscanf(line, "%ld %lf", &time, &temp) == 2;
    HistoryReading r{};
    ASSERT_EQ(parse_history_line(line, r), expected);
    if (!expected) continue;
    EXPECT_EQ(r.time, time);
    // Comparing bytes tells -0.0, which "5 -1e-999" underflows to, from 0.0, and lets equal NaNs
    // match; == would do neither.
    EXPECT_EQ(std::memcmp(&r.temp_c, &temp, sizeof temp), 0) << r.temp_c << " vs " << temp;
  }
}

// The plain line taken without the general scan: where it says yes, it
// says what parse_history_line says, bit for bit; everything else it leaves
// to that one.
bool plain_agrees(const std::string& bytes, bool& taken) {
  // The two readings start with different values, so a field that neither parser filled in would
  // show up as a disagreement.
  HistoryReading plain{-1, -1.0};
  taken = parse_plain_history_line(bytes.data(), bytes.size(), plain);
  // A refusal counts as agreement, so callers must also check taken; otherwise a plain parser that
  // refused everything would pass.
  if (!taken) return true;
  HistoryReading general{-2, -2.0};
  return parse_history_line(bytes.c_str(), general) && plain.time == general.time &&
         std::memcmp(&plain.temp_c, &general.temp_c, sizeof(double)) == 0;
}

TEST(HistoryLineParser, ThePlainLineIsTakenAsTheGeneralScanTakesIt) {
  struct Case {
    const char* line;
    bool plain;
  };
  // The digit limits mark what can be computed directly. Eighteen digits always fit a 64-bit long,
  // whose maximum has nineteen. A 15-digit integer is below 2^53 and so exact in a double, while a
  // 16-digit one may not be. The temperature's digits are counted on both sides of the point:
  // 12345678901234.5 has 14 + 1 = 15.
  const Case cases[] = {
      {"1700000000 45.3\n", true},
      {"1700000000 45.3", true},
      {"1700000000 -0.0\n", true},
      {"0 0.5\n", true},
      {"123456789012345678 1.0\n", true},    // 18 digits
      {"1 12345678901234.5\n", true},        // 15 digits
      {"1 123456789012345.5\n", false},      // 16: strtod's
      {"1234567890123456789 1.0\n", false},  // 19 digits: strtol's
      {"1700000000 45\n", false},
      {"1700000000 45.\n", false},
      {"1700000000 .5\n", false},
      {"1700000000 +45.3\n", false},
      {" 1700000000 45.3\n", false},
      {"1700000000  45.3\n", false},
      {"1700000000\t45.3\n", false},
      {"-1700000000 45.3\n", false},
      {"1700000000 45.3e2\n", false},
      {"1700000000 45.3 C\n", false},
      {"1700000000 45.3\r\n", false},
      {"1700000000 45.3\n\n", false},
      {"1700000000 0x1.8\n", false},
      {"1700000000 4.5.3\n", false},
      {"\n", false},
      {"", false},
      {"1700000000 -\n", false},
      {"1700000000 \n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    bool taken = false;
    EXPECT_TRUE(plain_agrees(c.line, taken));
    EXPECT_EQ(taken, c.plain);
  }
  // A NUL ends what the forward reader's buffer holds: never plain.
  bool taken = true;
  // The explicit length keeps the bytes from the NUL on; built from the bare literal, the string
  // would end at 45.3 and be a plain line.
  EXPECT_TRUE(plain_agrees(std::string("1700000000 45.3\0\n", 17), taken));
  EXPECT_FALSE(taken);
  EXPECT_TRUE(plain_agrees(std::string("1700000000 4\0.3\n", 17), taken));
  EXPECT_FALSE(taken);
}

TEST(HistoryLineParser, ThePlainLineAgreesOnRandomNumbers) {
  std::mt19937 random(20261226);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + random() % 10));
    return text;
  };
  int plain = 0;
  for (int i = 0; i < 200000; ++i) {
    // Times get 1 to 19 digits and temperatures at most 16, since the fraction has 1 to 16 - whole
    // digits; with whole = 9 it has up to 7. Both ranges reach one digit past the plain limits, so
    // refusals occur too.
    const int whole = 1 + static_cast<int>(random() % 9);
    std::string line = digits(1 + static_cast<int>(random() % 19)) + " " +
                       (random() % 3 == 0 ? "-" : "") + digits(whole) + "." +
                       digits(1 + static_cast<int>(random() % (16 - whole)));
    if (random() % 2 == 0) line += "\n";
    bool taken = false;
    ASSERT_TRUE(plain_agrees(line, taken)) << line;
    plain += taken ? 1 : 0;
  }
  // By the limits in the table above, about 18 in 19 times and nine in ten temperatures qualify,
  // or roughly 170,000 lines, so this floor leaves ample room.
  EXPECT_GT(plain, 100000);  // most of them are plain lines
}

TEST(HistoryLineParser, OutOfRangeTimesSaturate) {
  HistoryReading r{};
  // A number too large for its type still makes a valid line: the time is clamped to the nearest
  // end of long, as strtol does, and a temperature of 1e400 becomes infinity.
  ASSERT_TRUE(parse_history_line("99999999999999999999999 1.0", r));
  EXPECT_EQ(r.time, LONG_MAX);
  ASSERT_TRUE(parse_history_line("-99999999999999999999999 1.0", r));
  EXPECT_EQ(r.time, LONG_MIN);
  ASSERT_TRUE(parse_history_line("1 1e400", r));
  EXPECT_EQ(r.temp_c, HUGE_VAL);
}

}  // namespace

/*
 * Pins the helpers behind the history display: bar lengths, the statistics and status lines, the
 * value range of the graph and the cells of a table row. The cases build readings in memory, call
 * a helper and compare the exact result, so rounding and field order are fixed by the literals
 * here. The table row case also depends on the time zone, which it sets before its first call.
 */
#include "app/history_view.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// A full bar is 30 long: 45 lies halfway from 40 to 50, so 0.5 * 30 = 15.
TEST(LevelBar, PlacesTheTemperatureBetweenMinAndMax) {
  EXPECT_EQ(level_bar_length(40.0, 40.0, 50.0), 0);
  EXPECT_EQ(level_bar_length(45.0, 40.0, 50.0), 15);
  EXPECT_EQ(level_bar_length(50.0, 40.0, 50.0), 30);
  // Halves round up: 1/60 * 30 = 0.5 -> 1; 0.9/60 * 30 = 0.45 -> 0.
  EXPECT_EQ(level_bar_length(1.0, 0.0, 60.0), 1);
  EXPECT_EQ(level_bar_length(0.9, 0.0, 60.0), 0);
  // A flat history gives the middle bar.
  EXPECT_EQ(level_bar_length(47.0, 47.0, 47.0), 15);
  // Values a hand-edited log can hold stay within the bar.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(level_bar_length(nan, 40.0, 50.0), 0);
  EXPECT_EQ(level_bar_length(inf, 40.0, 50.0), 30);
  EXPECT_EQ(level_bar_length(-inf, 40.0, 50.0), 0);
  // An infinite maximum makes the fraction 5 / inf = 0.
  EXPECT_EQ(level_bar_length(45.0, 40.0, inf), 0);
}

TEST(StatsLine, DescribesTheLoadedHistory) {
  LoadedHistory empty;
  empty.path = "/logs/none.log";
  EXPECT_EQ(stats_text(empty), "readings 0 | log /logs/none.log");
  EXPECT_EQ(status_text(empty), "(no graph yet)");

  LoadedHistory three;
  three.path = "/logs/h.log";
  // 42.25 is exact in binary, so 42.2 is a tie rounded to even; the latest value is the last
  // reading.
  three.readings = {{1, 45.0}, {2, 40.0}, {3, 50.0}, {4, 42.25}};
  three.summary = "heatlog: 4 readings, 40.0 C min / 50.0 C max";
  EXPECT_EQ(stats_text(three),
            "readings 4 | min 40.0 C | max 50.0 C | latest 42.2 C | log /logs/h.log");
  EXPECT_EQ(status_text(three), three.summary);

  LoadedHistory long_path;
  long_path.path = std::string(3000, 'p');
  EXPECT_EQ(stats_text(long_path).size(), 1399u);
}

TEST(GraphRange, LeavesAMarginAroundTheWholeHistory) {
  const ValueSpan none = graph_value_span({});
  EXPECT_EQ(none.min, 0.0);
  EXPECT_EQ(none.max, 1.0);
  const ValueSpan spread = graph_value_span({{1, 45.0}, {2, 40.0}, {3, 50.0}});
  EXPECT_DOUBLE_EQ(spread.min, 37.5);  // margin 10 * 0.2 + 0.5
  EXPECT_DOUBLE_EQ(spread.max, 52.5);
  // Without spread the margin is 1 on either side, not the 0.5 that the spread formula would give.
  const ValueSpan flat = graph_value_span({{1, 47.0}, {2, 47.0}});
  EXPECT_DOUBLE_EQ(flat.min, 46.0);
  EXPECT_DOUBLE_EQ(flat.max, 48.0);
}

TEST(TableRow, HasTheFiveCells) {
  ScopedEnv tz("TZ", "UTC");
  // The C library may keep an earlier zone until tzset() reads TZ again.
  tzset();
  const std::vector<HistoryReading> readings = {
      {1700000000, 40.0}, {1700000060, 45.04}, {1700003600, 50.0}};
  EXPECT_EQ(table_row(readings, 0, 40.0, 50.0),
            (std::vector<std::string>{"1", "22:13", "1700000000", "40.0", ""}));
  // The bar uses the unrounded value: 5.04 / 10 * 30 = 15.12 gives 15.
  EXPECT_EQ(table_row(readings, 1, 40.0, 50.0),
            (std::vector<std::string>{"2", "22:14", "1700000060", "45.0", std::string(15, '#')}));
  EXPECT_EQ(table_row(readings, 2, 40.0, 50.0),
            (std::vector<std::string>{"3", "23:13", "1700003600", "50.0", std::string(30, '#')}));
  EXPECT_EQ(plotted_start(0), 0);
  EXPECT_EQ(plotted_start(120), 0);
  // At most 120 readings are plotted, so 130 skip the oldest 10.
  EXPECT_EQ(plotted_start(130), 10);
}

}  // namespace

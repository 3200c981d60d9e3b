// Graph logic without a server: demo content, zoom, pan and drag, number
// formatting, value range and ticks, label thinning, coordinate mapping and
// the crosshair read-out.
#include "widgets/graph.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/fake_font.h"
#include "tests/support/scoped_theme.h"
#include "toolkit/draw_context.h"

namespace {

// The box sits at (20, 100) so that box and plot offsets show up in every coordinate. With the 56
// pixel label column, 8 pixels on the right and 32 taken from the height, the default size leaves
// a plot of 856 by 143. Without a context the graph falls back on its built-in colours.
Graph make_graph(int width = 920, int height = 175, DrawContext* context = nullptr) {
  WidgetConnection connection;
  connection.context = context;
  return Graph(connection, Rect{20, 100, width, height});
}

// A graph holding one line series of `count` values 0, 1, 2, ...
Graph line_graph(int count, int width = 920, int height = 175) {
  // A new graph already holds the demo series and its 48 time labels. clear_series drops only the
  // series, so tests that read labels must replace x_labels themselves.
  Graph g = make_graph(width, height);
  g.clear_series();
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(i);
  g.add_line_series("line", {200, 60, 60}, values);
  return g;
}

TEST(GraphDemo, CandlesFollowTheSeededWalk) {
  // The walk is seeded, so the first close can be compared exactly; a change in the generator or
  // in the order of its draws shows up here.
  const std::vector<Candle> candles = demo_candles(48);
  ASSERT_EQ(candles.size(), 48u);
  EXPECT_EQ(candles[0].open, 100.0);
  EXPECT_EQ(candles[0].close, 100.78068544572282);
  for (std::size_t i = 0; i < candles.size(); ++i) {
    const Candle& c = candles[i];
    if (i > 0) {
      // Each candle opens where the one before it closed, so the walk has no gaps.
      EXPECT_EQ(c.open, candles[i - 1].close) << i;
    }
    EXPECT_GE(c.high, std::max(c.open, c.close)) << i;
    EXPECT_LE(c.low, std::min(c.open, c.close)) << i;
  }
}

TEST(GraphDemo, MovingAverageUsesTheClosesThatExist) {
  const std::vector<Candle> candles = demo_candles(48);
  const std::vector<double> mean = moving_average_of_closes(candles, 5);
  ASSERT_EQ(mean.size(), 48u);
  // The first entries average a shorter window instead of being left out, which keeps the result
  // as long as the candles and lets both share one index.
  EXPECT_DOUBLE_EQ(mean[0], candles[0].close);
  EXPECT_DOUBLE_EQ(mean[1], (candles[0].close + candles[1].close) / 2);
  double sum = 0;
  // The window ends at the index itself: entry 10 averages the five closes 6 to 10.
  for (int k = 6; k <= 10; ++k) sum += candles[k].close;
  EXPECT_DOUBLE_EQ(mean[10], sum / 5);
}

TEST(GraphDemo, LabelsRunHalfHourlyPastMidnight) {
  const std::vector<std::string> labels = demo_time_labels(48);
  ASSERT_EQ(labels.size(), 48u);
  // Label i stands for 9:30 plus i half hours, and the hour is not wrapped at midnight: index 29
  // is 9:30 + 14:30 = 24:00, index 47 is 9:30 + 23:30 = 33:00.
  EXPECT_EQ(labels[0], "9:30");
  EXPECT_EQ(labels[1], "10:00");
  EXPECT_EQ(labels[29], "24:00");
  EXPECT_EQ(labels[47], "33:00");
}

TEST(GraphDemo, ConstructionHoldsCandlesAverageAndLabels) {
  Graph g = make_graph();
  ASSERT_EQ(g.plotted.series.size(), 2u);
  EXPECT_EQ(g.plotted.series[0].name, "DEMO");
  EXPECT_EQ(g.plotted.series[0].kind, SeriesCandles);
  EXPECT_EQ(g.plotted.series[0].colour, (Rgb{60, 60, 60}));
  EXPECT_EQ(g.plotted.series[1].name, "MA(5)");
  EXPECT_EQ(g.plotted.series[1].kind, SeriesLine);
  EXPECT_EQ(g.plotted.series[1].colour, (Rgb{230, 126, 34}));
  // A line series carries the rising and falling colours too, although its kind is a line.
  EXPECT_EQ(g.plotted.series[1].up, (Rgb{0, 150, 0}));
  EXPECT_EQ(g.plotted.series[1].down, (Rgb{200, 30, 30}));
  EXPECT_EQ(g.point_count(), 48);
  EXPECT_EQ(g.plotted.x_labels.size(), 48u);
  g.clear_series();
  EXPECT_EQ(g.point_count(), 0);
}

TEST(GraphColours, BuiltInOrFromTheSelectedTheme) {
  Graph plain = make_graph();
  EXPECT_EQ(plain.plotted.background, (Rgb{255, 255, 255}));
  EXPECT_EQ(plain.plotted.grid, (Rgb{225, 225, 225}));
  EXPECT_EQ(plain.plotted.axes, (Rgb{150, 150, 150}));
  ScopedTheme theme("gruvbox-dark");
  const Palette& p = theme.get()->palette;
  DrawContext context;
  // The theme goes into the context before the graph is built, because the colours are read
  // straight after construction.
  context.theme = theme.get();
  Graph themed = make_graph(920, 175, &context);
  EXPECT_EQ(themed.plotted.background, p[PaletteBackground]);
  EXPECT_EQ(themed.plotted.grid, p[PaletteBorder]);
  EXPECT_EQ(themed.plotted.axes, p[PaletteMuted]);
}

TEST(GraphZoom, FactorAndAnchorMoveTheView) {
  Graph g = make_graph();
  // Starting at -1, which no valid view can report, makes a callback that never ran fail the
  // checks below.
  double seen_start = -1, seen_count = -1;
  g.on_view_change = [&](double start, double count) {
    seen_start = start;
    seen_count = count;
  };
  // A view_count of 0 stands for all points, so this starts from 48: 48 * 0.8 = 38.4. The 9.6
  // indices given up are split by the anchor, 9.6 * 0.5 = 4.8 of them going to the left.
  g.zoom(0.8, 0.5);
  EXPECT_DOUBLE_EQ(g.plotted.view_count, 38.4);
  EXPECT_DOUBLE_EQ(g.plotted.view_start, 4.8);
  EXPECT_DOUBLE_EQ(seen_start, 4.8);
  EXPECT_DOUBLE_EQ(seen_count, 38.4);
}

TEST(GraphZoom, ViewStaysBetweenFiveIndicesAndAllPoints) {
  Graph g = make_graph();
  // Eleven steps of 0.8 already take 48 below 5, so forty run well into the limit. The way back
  // needs eleven steps of 1.25, after which the view must have returned to exactly 0 and 48.
  for (int i = 0; i < 40; ++i) g.zoom(0.8, 0.5);
  EXPECT_DOUBLE_EQ(g.plotted.view_count, 5);
  EXPECT_GE(g.plotted.view_start, 0);
  EXPECT_LE(g.plotted.view_start + g.visible_count(), 48);
  for (int i = 0; i < 40; ++i) g.zoom(1.25, 0.5);
  EXPECT_DOUBLE_EQ(g.plotted.view_count, 48);
  EXPECT_DOUBLE_EQ(g.plotted.view_start, 0);
}

TEST(GraphZoom, FewerThanFivePointsStayAllVisible) {
  for (double factor : {0.5, 0.8, 1.25, 3.0}) {
    // The lower limit of five wins over the number of points in view_count, while visible_count is
    // cut to the points there are. With 3 points that gives 5 and 3, and no room to move the start
    // from 0.
    Graph g = line_graph(3);
    g.zoom(factor, 0.7);
    EXPECT_DOUBLE_EQ(g.plotted.view_count, 5) << factor;
    EXPECT_DOUBLE_EQ(g.plotted.view_start, 0) << factor;
    EXPECT_DOUBLE_EQ(g.visible_count(), 3) << factor;
  }
}

TEST(GraphZoom, NoPointsNoZoom) {
  Graph g = make_graph();
  g.clear_series();
  int calls = 0;
  // With nothing to show, zoom must leave view_count at 0, its "all points" value, and must not
  // announce a view that did not change.
  g.on_view_change = [&](double, double) { ++calls; };
  g.zoom(0.8, 0.5);
  EXPECT_EQ(g.plotted.view_count, 0);
  EXPECT_EQ(calls, 0);
}

TEST(GraphKeys, ZoomPanAndReset) {
  struct Case {
    const char* what;
    double start, count;  // view before the key
    KeySym key;
    double start_after, count_after;
  };
  // Plus and minus use factors 0.8 and 1.25 around the middle: from 10 and 20, minus gives 25
  // indices starting at 10 - 5 * 0.5 = 7.5. A pan moves a tenth of the view, here 2, and is held
  // between 0 and 48 - 20 = 28. A reset stores the full count 48 rather than 0.
  const Case cases[] = {
      {"plus zooms in", 0, 0, XK_plus, 4.8, 38.4},
      {"equals zooms in", 0, 0, XK_equal, 4.8, 38.4},
      {"minus zooms out", 10, 20, XK_minus, 7.5, 25},
      {"r resets", 10, 20, XK_r, 0, 48},
      {"R resets", 10, 20, XK_R, 0, 48},
      {"Home resets", 10, 20, XK_Home, 0, 48},
      {"left pans a tenth", 10, 20, XK_Left, 8, 20},
      {"left stops at 0", 1, 20, XK_Left, 0, 20},
      {"right pans a tenth", 10, 20, XK_Right, 12, 20},
      {"right stops at the end", 27, 20, XK_Right, 28, 20},
  };
  for (const Case& c : cases) {
    Graph g = make_graph();
    g.focused = true;
    g.plotted.view_start = c.start;
    g.plotted.view_count = c.count;
    int calls = 0;
    // The callback compares its arguments with the graph's own state, so the view has to be stored
    // before the callback runs. It must run once per key, even where a pan is cut short by a
    // limit.
    g.on_view_change = [&](double start, double count) {
      ++calls;
      EXPECT_DOUBLE_EQ(start, g.plotted.view_start) << c.what;
      EXPECT_DOUBLE_EQ(count, g.visible_count()) << c.what;
    };
    EXPECT_TRUE(g.handle_key(c.key)) << c.what;
    EXPECT_DOUBLE_EQ(g.plotted.view_start, c.start_after) << c.what;
    EXPECT_DOUBLE_EQ(g.plotted.view_count, c.count_after) << c.what;
    EXPECT_EQ(calls, 1) << c.what;
  }
}

// A key that is refused returns false, so the caller can offer it elsewhere, and leaves the view
// untouched.
TEST(GraphKeys, NeedFocusEnabledAndAKnownKey) {
  Graph g = make_graph();
  EXPECT_FALSE(g.handle_key(XK_plus)) << "not focused";
  g.focused = true;
  EXPECT_FALSE(g.handle_key(XK_x));
  EXPECT_FALSE(g.handle_key(XK_Up)) << "Up is not a graph key";
  g.frame().enabled = false;
  EXPECT_FALSE(g.handle_key(XK_plus)) << "disabled";
  EXPECT_EQ(g.plotted.view_count, 0);
}

TEST(GraphPress, WheelKeepsTheIndexUnderThePlotEdge) {
  Graph g = make_graph();
  // The plot starts right of the value label column, so the edges are built from axis_width rather
  // than from the box alone.
  const int plot_left = g.frame().box.x + g.axis_width;
  const int plot_right = plot_left + g.plot_width();
  struct Case {
    const char* what;
    int x;
    int button;
    double start_after, count_after;
  };
  // From a view of indices 10 .. 30.
  const Case cases[] = {
      {"wheel up on the left edge", plot_left, 4, 10, 16},
      {"wheel up on the value labels", g.frame().box.x + 3, 4, 10, 16},
      {"wheel up on the right edge", plot_right, 4, 14, 16},
      {"wheel down on the left edge", plot_left, 5, 10, 25},
      {"wheel down on the right edge", plot_right, 5, 5, 25},
  };
  // The anchor is the pointer's share of the plot width. Zooming in from 20 to 16 frees 4 indices:
  // on the left edge the start stays 10, on the right edge it becomes 14. Zooming out to 25 on the
  // right edge gives 10 - 5 = 5. Over the value labels the share would be negative and is held at
  // 0.
  for (const Case& c : cases) {
    Graph z = make_graph();
    z.plotted.view_start = 10;
    z.plotted.view_count = 20;
    EXPECT_TRUE(z.handle_press(c.x, z.frame().box.y + 50, c.button)) << c.what;
    EXPECT_TRUE(z.focused) << c.what;
    EXPECT_DOUBLE_EQ(z.plotted.view_start, c.start_after) << c.what;
    EXPECT_DOUBLE_EQ(z.plotted.view_count, c.count_after) << c.what;
  }
}

TEST(GraphPress, OtherButtonsFocusButAreNotConsumed) {
  Graph g = make_graph();
  // The return value tells whether the press was used up, not whether it hit: a middle click
  // inside the box still gives the graph the focus.
  EXPECT_FALSE(g.handle_press(g.frame().box.x + 100, g.frame().box.y + 50, 2));
  EXPECT_TRUE(g.focused);
  EXPECT_FALSE(g.dragging);
}

TEST(GraphPress, RefusedPressesChangeNothing) {
  struct Case {
    const char* what;
    int x, y;
    bool visible, enabled;
  };
  Graph probe = make_graph();
  const Case cases[] = {
      {"outside", probe.frame().box.right() + 1, probe.frame().box.y + 10, true, true},
      {"above", probe.frame().box.x + 10, probe.frame().box.y - 1, true, true},
      {"hidden", probe.frame().box.x + 100, probe.frame().box.y + 10, false, true},
      {"disabled", probe.frame().box.x + 100, probe.frame().box.y + 10, true, false},
  };
  // A fresh graph for each case keeps focus or a drag from one case out of the next. The hit test
  // has to come before any state is changed.
  for (const Case& c : cases) {
    Graph g = make_graph();
    g.frame().visible = c.visible;
    g.frame().enabled = c.enabled;
    EXPECT_FALSE(g.handle_press(c.x, c.y, 1)) << c.what;
    EXPECT_FALSE(g.focused) << c.what;
    EXPECT_FALSE(g.dragging) << c.what;
  }
}

TEST(GraphPress, RoundedCornersMissWhileRoundingIsActive) {
  ScopedTheme theme("one-dark");
  Graph g = make_graph();
  // The corner pixel belongs to the box but lies outside the rounded outline, so the press misses;
  // a point well inside is still taken. The theme applies here although the graph was given no
  // context.
  EXPECT_FALSE(g.handle_press(g.frame().box.x, g.frame().box.y, 1));
  EXPECT_FALSE(g.focused);
  EXPECT_TRUE(g.handle_press(g.frame().box.x + 100, g.frame().box.y + 50, 1));
}

TEST(GraphDrag, PixelsMoveTheViewBySlots) {
  struct Case {
    const char* what;
    double start;
    int dx;  // pointer movement, negative to the left
    double start_after;
  };
  // 48 points, 20 in view, plot width 200: 10 pixels per index.
  const Case cases[] = {
      {"100 left from the start", 0, -100, 10},
      {"100 left near the end", 20, -100, 28},
      {"100 right near the start", 5, 100, 0},
      {"35 right", 20, 35, 16.5},
  };
  for (const Case& c : cases) {
    // The width comes to 264; less 56 for the labels and 8 on the right it leaves 200, and 200 /
    // 20 is the slot width of 10 checked below.
    Graph g = make_graph(20 + 56 + 8 + 200 - 20);  // left 20: plot width = 200
    g.plotted.view_count = 20;
    g.plotted.view_start = c.start;
    ASSERT_DOUBLE_EQ(g.slot_width(), 10) << c.what;
    double seen = -1;
    g.on_view_change = [&](double start, double count) {
      seen = start;
      EXPECT_DOUBLE_EQ(count, 20);
    };
    const int x0 = g.frame().box.x + 150;
    ASSERT_TRUE(g.handle_press(x0, g.frame().box.y + 40, 1)) << c.what;
    EXPECT_TRUE(g.dragging);
    g.handle_motion(x0 + c.dx, g.frame().box.y + 40);
    EXPECT_DOUBLE_EQ(g.plotted.view_start, c.start_after) << c.what;
    EXPECT_DOUBLE_EQ(seen, c.start_after) << c.what;
    // Once the drag has ended, motion may only update the hover position; a far move of 300 pixels
    // would otherwise shift the view.
    g.end_drag();
    g.handle_motion(x0 - 300, g.frame().box.y + 40);
    EXPECT_DOUBLE_EQ(g.plotted.view_start, c.start_after) << c.what << ": after the release";
  }
}

TEST(GraphDrag, MotionIsTrackedEvenWhenDisabled) {
  Graph g = make_graph();
  g.frame().enabled = false;
  g.frame().visible = false;
  // Motion only records where the pointer is. Whether a crosshair may be painted is decided later
  // from this state, so a graph shown again already knows the pointer.
  g.handle_motion(123, 45);
  EXPECT_TRUE(g.hovering);
  EXPECT_EQ(g.hover_x, 123);
  EXPECT_EQ(g.hover_y, 45);
}

TEST(GraphDrag, APlotSqueezedToNothingDoesNotDrag) {
  Graph g = make_graph(40);  // plot width 40 - 56 - 8 < 0
  g.plotted.view_start = 0;
  ASSERT_TRUE(g.handle_press(g.frame().box.x + 10, g.frame().box.y + 10, 1));
  // Here the slot width is no usable divisor. Since all 48 points are in view, the upper bound
  // below is 48 - 48 = 0, so the start has to stay exactly 0 and must not become infinite or NaN.
  g.handle_motion(g.frame().box.x - 50, g.frame().box.y + 10);
  EXPECT_TRUE(std::isfinite(g.plotted.view_start));
  EXPECT_GE(g.plotted.view_start, 0);
  EXPECT_LE(g.plotted.view_start, std::max(g.point_count() - g.visible_count(), 0.0));
}

TEST(GraphFormat, TwoDecimalsWithoutTrailingZeros) {
  struct Case {
    double v;
    const char* text;
  };
  // Values are rounded to two places first and stripped of zeros after the point second. So 100
  // keeps its zeros, and -0.001 becomes -0.00 and then "-0" with its sign. The double nearest to
  // 0.005 lies just above it, which is why it rounds up.
  const Case cases[] = {
      {42.5, "42.5"},   {42, "42"},      {0.001, "0"},       {103.256, "103.26"},
      {-0.001, "-0"},   {-3.5, "-3.5"},  {100, "100"},       {0.2, "0.2"},
      {1e6, "1000000"}, {0.005, "0.01"}, {-12.25, "-12.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_value(c.v), c.text) << c.v;
  // The value has 301 digits before the point, so the formatter cannot rely on a short fixed
  // buffer.
  EXPECT_EQ(format_value(1e300).size(), 301u) << "large values are written out in full";
}

TEST(GraphTicks, NiceSteps) {
  struct Case {
    double span, step;
  };
  // The argument is the wanted distance between ticks, not the whole range. Its leading part is
  // turned into 1, 2, 5 or 10 and scaled back: 140 is 1.4 * 100 and gives 100, while 0.03 is 3 *
  // 0.01 and gives 0.02. The cases at 1.5 and 7.5 show that those limits round up.
  const Case cases[] = {{1.0 / 6, 0.2}, {2.5, 2},  {1.4, 1},   {1.5, 2},    {3.5, 5},
                        {7.4, 5},       {7.5, 10}, {140, 100}, {0.03, 0.02}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nice_step(c.span), c.step) << c.span;
}

TEST(GraphTicks, TicksFromTheFirstMultipleUpToHigh) {
  struct Case {
    double low, high;
    std::vector<double> ticks;
  };
  // A sixth of the range goes through nice_step: 15 / 6 = 2.5 gives step 2, and the first multiple
  // of 2 not below 37.5 is 38. For negative lows the rounding is still upwards, from -7 to -6.
  const Case cases[] = {
      {0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {37.5, 52.5, {38, 40, 42, 44, 46, 48, 50, 52}},
      {-7, 5, {-6, -4, -2, 0, 2, 4}},
  };
  for (const Case& c : cases) {
    const std::vector<double> ticks = value_ticks(c.low, c.high);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
    // A step like 0.2 has no exact binary form, so the ticks are compared with a tolerance; the
    // tick at 1 must still be listed despite such rounding.
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12);
  }
}

TEST(GraphTicks, DegenerateRangesEnd) {
  EXPECT_TRUE(value_ticks(5, 5).empty());
  EXPECT_TRUE(value_ticks(5, 4).empty());
  // Every comparison with NaN is false, so a plain test for high <= low would let it through.
  EXPECT_TRUE(value_ticks(NAN, 1).empty());
  // Around 1e18 one unit in the last place is 128, so a step of 50 adds
  // nothing: the loop must still stop.
  const std::vector<double> stalled = value_ticks(1e18, 1e18 + 256);
  ASSERT_FALSE(stalled.empty());
  // The count is bounded as well as the values, because a tick that no longer grows would never
  // pass high and end the loop.
  EXPECT_LE(stalled.size(), 64u);
  for (double t : stalled) EXPECT_LE(t, 1e18 + 256);
}

TEST(GraphRange, FromTheVisiblePointsWithPadding) {
  Graph g = make_graph();
  g.clear_series();
  // A range of 0 to 1 stands in when there is no data, so that mapping values to rows never
  // divides by zero.
  EXPECT_EQ(g.value_range().low, 0);
  EXPECT_EQ(g.value_range().high, 1);

  g.add_line_series("t", {1, 2, 3}, {0, 100, 40, 50, 200});
  g.plotted.view_start = 2;
  g.plotted.view_count = 2;  // indices 2 and 3
  ValueRange r = g.value_range();
  // Only 40 and 50 are in view; 0, 100 and 200 must not stretch the range. The padding is 6% of
  // the span plus 1e-9, and that small part keeps low and high apart when all visible values are
  // equal.
  EXPECT_DOUBLE_EQ(r.low, 40 - (10 * 0.06 + 1e-9));
  EXPECT_DOUBLE_EQ(r.high, 50 + (10 * 0.06 + 1e-9));

  GraphSeries bars;
  bars.kind = SeriesOhlcBars;
  // Candle fields run open, high, low, close. Only the third candle is in view, and its low 30 and
  // high 70 widen the range of the line to a span of 40. The series ends before index 3, which
  // must be tolerated.
  bars.candles = {{0, 0, 0, 0}, {0, 0, 0, 0}, {45, 70, 30, 46}};
  g.plotted.series.push_back(bars);
  r = g.value_range();
  EXPECT_DOUBLE_EQ(r.low, 30 - (40 * 0.06 + 1e-9));
  EXPECT_DOUBLE_EQ(r.high, 70 + (40 * 0.06 + 1e-9));

  // A fixed range is used exactly as given, without padding.
  g.plotted.auto_range = false;
  g.plotted.range_min = 37.5;
  g.plotted.range_max = 52.5;
  EXPECT_EQ(g.value_range().low, 37.5);
  EXPECT_EQ(g.value_range().high, 52.5);
}

TEST(GraphRange, NothingInViewGivesZeroToOne) {
  Graph g = line_graph(4);
  // Setting the field directly skips the limits that zoom and pan keep, so the view can really lie
  // beyond the four points.
  g.plotted.view_start = 10;  // past the data
  const ValueRange r = g.value_range();
  EXPECT_EQ(r.low, 0);
  EXPECT_EQ(r.high, 1);
}

TEST(GraphAxis, ValueLabelColumnWidth) {
  struct Case {
    int width;
    ValueRange range;
    int axis_width;
  };
  // The wanted width is the widest tick label plus 14, cut to a third of the graph's width and
  // then raised to at least 56. The minimum is applied last, which is why width 150 gives 56 and
  // not 50.
  const Case cases[] = {
      {920, {37.5, 52.5}, 56},  // "52" is 16 px: 30 wanted, the minimum wins
      {920, {0, 6e6}, 70},      // "6000000" is 56 px + 14
      {920, {5, 5}, 56},        // no tick: 14 wanted
      {150, {0, 6e6}, 56},      // a third of 150 is 50, below the minimum
      {240, {0, 6e6}, 70},      // a third of 240 is 80, room enough
      {180, {0, 6e6}, 60},      // a third of 180 is 60 < 70
  };
  for (const Case& c : cases) {
    Graph g = make_graph(c.width);
    // With an empty font handle text is measured at 8 pixels a character, which the label widths
    // in the table are based on.
    EXPECT_EQ(g.fitted_axis_width(FontHandle{}, c.range), c.axis_width)
        << c.width << " " << c.range.low << ".." << c.range.high;
  }
}

TEST(GraphAxis, IndexLabelsThinnedToTheirRoom) {
  Graph g = line_graph(120);
  g.plotted.x_labels.clear();
  for (int i = 0; i < 120; ++i) g.plotted.x_labels.push_back(std::to_string(i + 1));
  ASSERT_EQ(g.plot_rect().width, 856);
  const std::vector<int> shown = g.labelled_indices();
  // Two labels need 180 pixels, so each gets 90 and 856 pixels hold nine. Rounding the stride up
  // keeps the count within that room: 120 / 9 = 13.3 becomes 14, and the last label falls on 112.
  ASSERT_EQ(shown.size(), 9u);  // n = 9, stride ceil(120 / 9) = 14
  for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], static_cast<int>(14 * k));

  // The stride still comes from the 120 points, so 0, 14, 28 and 42 remain and 56 has no label.
  g.plotted.x_labels.resize(50);
  EXPECT_EQ(g.labelled_indices().size(), 4u) << "only indices that have a label";

  // Even with room for less than two labels the count does not drop to zero, and a stride of 30
  // leaves index 0 alone.
  Graph narrow = line_graph(30, 56 + 8 + 170);  // pw 170 < 180: one label
  EXPECT_EQ(narrow.labelled_indices(), std::vector<int>{0});

  Graph empty = make_graph();
  empty.clear_series();
  EXPECT_TRUE(empty.labelled_indices().empty()) << "labels are kept but no points";
}

TEST(GraphMapping, IndicesToSlotCentresAndValuesToRows) {
  Graph g = line_graph(10, 56 + 8 + 100, 32 + 100);  // pw 100, ph 100
  const Rect plot = g.plot_rect();
  EXPECT_EQ(plot.x, 20 + 56);
  EXPECT_EQ(plot.y, 106);
  EXPECT_EQ(plot.width, 100);
  EXPECT_EQ(plot.height, 100);
  // An index is drawn at the centre of its slot: with slots of 10 pixels, index 0 is at 5 and
  // index 9 at 95.
  EXPECT_EQ(g.index_x(0), plot.x + 5);
  EXPECT_EQ(g.index_x(9), plot.x + 95);
  g.plotted.view_start = 2.5;
  // The view may start in the middle of an index: (3 - 2.5 + 0.5) * 10 = 10.
  EXPECT_EQ(g.index_x(3), plot.x + 10);
  const ValueRange r{0, 200};
  EXPECT_EQ(g.value_y(200, r), g.frame().box.y + 6);
  EXPECT_EQ(g.value_y(0, r), g.frame().box.y + 106);
  // Rows count downwards from the plot's top, 6 pixels below the box: 50 of 200 lies three
  // quarters down, so 6 + 75 = 81.
  EXPECT_EQ(g.value_y(50, r), g.frame().box.y + 81);
  // Values far outside the range land far outside the plot, without overflow.
  EXPECT_LT(g.value_y(1e12, r), g.frame().box.y - 1000000);
  EXPECT_GT(g.value_y(-1e12, r), g.frame().box.bottom() + 1000000);
  const IndexWindow w = g.index_window();
  // The window is widened outwards, floor(2.5) = 2 and ceil(12.5) = 13, so partly visible slots
  // count. It is not cut to the ten points, so code that walks it must check each series' own
  // length.
  EXPECT_EQ(w.first, 2);
  EXPECT_EQ(w.last, 13);  // ceil(2.5 + 10): all ten points in view
}

TEST(GraphMapping, CandleBodies) {
  struct Case {
    Candle candle;
    int y_offset, height;  // body top below top + 6
  };
  // One unit is one pixel here, so 60 lies 40 below the plot's top. The body spans open and close
  // in either order, whichever is higher. For 50.2 and 50.4 the offsets 49.8 and 49.6 are both cut
  // down to 49, and the height of 0 is raised to 1 so the candle stays visible.
  const Case cases[] = {
      {{60, 80, 20, 40}, 40, 20},
      {{40, 80, 20, 60}, 40, 20},
      {{50, 80, 20, 50}, 50, 1},  // open = close: one pixel high
      {{50.2, 80, 20, 50.4}, 49, 1},
  };
  Graph g = line_graph(10, 56 + 8 + 100, 32 + 100);  // slot width 10, ph 100
  for (const Case& c : cases) {
    const Rect body = g.candle_body(c.candle, 200, {0, 100});
    // The body is 6 pixels wide in a slot of 10 and centred on the given x.
    EXPECT_EQ(body.x, 200 - 3);
    EXPECT_EQ(body.width, 6);
    EXPECT_EQ(body.y, g.frame().box.y + 6 + c.y_offset) << c.candle.open;
    EXPECT_EQ(body.height, c.height) << c.candle.open;
  }
}

TEST(GraphReadout, LabelValueUnderThePointerAndEverySeries) {
  // heatlog's graph with 120 readings labelled by their numbers, but 182
  // pixels high so that one pixel is exactly a tenth of a degree.
  Graph g = line_graph(120, 920, 182);
  g.plotted.series[0].name = "temp C";
  g.plotted.series[0].values[16] = 41.3;
  g.plotted.x_labels.clear();
  for (int i = 0; i < 120; ++i) g.plotted.x_labels.push_back(std::to_string(i + 1));
  // The range is passed in rather than taken from value_range, whose limits would follow the
  // line's values up to 119. Its span of 15 over 150 pixels gives the tenth per pixel.
  const ValueRange r{37.5, 52.5};
  const Rect plot = g.plot_rect();
  ASSERT_EQ(plot.height, 150);
  g.hovering = true;
  g.hover_x = g.index_x(16);
  g.hover_y = g.value_y(42.5, r);
  // index_x and hover_index have to undo each other, although a slot here is 856 / 120, about 7.13
  // pixels, and index_x yields whole pixels.
  EXPECT_EQ(g.hover_index(), 16);
  EXPECT_EQ(g.readout_text(r), "17  v=42.5  temp C 41.3");

  GraphSeries candles;
  candles.kind = SeriesCandles;
  candles.name = "not shown";
  // Seventeen candles make index 16 the last one, so index 100 below has a line value but no
  // candle. The read-out must skip such a series instead of reading past its end.
  candles.candles.resize(17);
  candles.candles[16] = {40, 44.25, 39, 41};
  g.plotted.series.push_back(candles);
  EXPECT_EQ(g.readout_text(r), "17  v=42.5  temp C 41.3  O 40 H 44.25 L 39 C 41");

  g.hover_x = g.index_x(100);
  EXPECT_EQ(g.readout_text(r), "101  v=42.5  temp C 100") << "the candles end at 16";
}

TEST(GraphReadout, WithoutSeriesOnlyTheValue) {
  Graph g = make_graph(920, 182);
  g.clear_series();
  g.set_x_labels({});
  const ValueRange r = g.value_range();
  g.hover_x = g.plot_rect().x + 10;
  g.hover_y = g.plot_rect().y + 75;
  // The label is missing but its two separating spaces stay. Half of the 150 pixel height in the
  // default range of 0 to 1 reads as 0.5.
  EXPECT_EQ(g.readout_text(r), "  v=0.5");
}

TEST(GraphReadout, BoxIsPushedInsideThePlot) {
  Graph g = make_graph();
  const Rect plot = g.plot_rect();
  g.hover_x = plot.x + 100;
  // The box normally starts 12 pixels right of the pointer, so it does not cover the crosshair.
  EXPECT_EQ(g.readout_box_x(80), plot.x + 112);
  g.hover_x = plot.x + plot.width - 20;
  const int bx = g.readout_box_x(80);
  // The box is the text width plus 8. Near the right edge it is moved left, which may put it over
  // the pointer, rather than being cut off.
  EXPECT_EQ(bx + 80 + 8, plot.x + plot.width - 2) << "ends two pixels inside the plot";
}

// Whether every pixel of `inner` lies in `outer`.
bool holds(const Rect& outer, const Rect& inner) { return intersection(outer, inner) == inner; }

TEST(GraphHoverMarks, WhatTheCrosshairPaintsAndWhereNothingIs) {
  Graph g = line_graph(120);
  const ValueRange r{37.5, 52.5};
  const FontHandle font = fake_font<6>(11, 2);
  EXPECT_FALSE(g.hover_marks(font, r).shown) << "not hovering";
  const Rect plot = g.plot_rect();
  g.hovering = true;
  struct Off {
    int x, y;
  } off_the_plot[] = {{plot.x - 1, plot.y + 10},
                      {plot.right() + 1, plot.y + 10},
                      {plot.x + 10, plot.y - 1},
                      {plot.x + 10, plot.bottom() + 1}};
  for (const Off& o : off_the_plot) {
    g.hover_x = o.x;
    g.hover_y = o.y;
    EXPECT_FALSE(g.crosshair_shown()) << o.x << "," << o.y;
    // Marks that are not shown must equal default ones in every field, so that two looks without a
    // crosshair compare as equal and cause no repaint.
    EXPECT_EQ(g.hover_marks(font, r), HoverMarks{}) << o.x << "," << o.y;
  }

  g.hover_x = plot.right();  // the edges belong to the plot
  g.hover_y = plot.bottom();
  EXPECT_TRUE(g.crosshair_shown());
  g.hover_x = plot.x + 200;
  g.hover_y = plot.y + 40;
  const HoverMarks m = g.hover_marks(font, r);
  ASSERT_TRUE(m.shown);
  // The dashed lines run from edge to edge of the plot, ends included.
  EXPECT_TRUE(holds(m.vertical, Rect{g.hover_x, plot.y, 1, plot.height + 1}));
  // The extra pixel follows from the edges belonging to the plot: a line from plot.x to
  // plot.right() inclusive covers width + 1 pixels.
  EXPECT_TRUE(holds(m.horizontal, Rect{plot.x, g.hover_y, plot.width + 1, 1}));
  // The upper bounds matter as much as the coverage: marks that were far too large would still
  // pass the checks above but repaint much more than the thin lines.
  EXPECT_LE(m.vertical.width, 3);
  EXPECT_LE(m.horizontal.height, 3);
  // The box: filled tw + 8 by 16 at (bx, top + 12), framed one pixel beyond.
  const int tw = 6 * static_cast<int>(g.readout_text(r).size());
  const int bx = g.readout_box_x(tw);
  // The outline adds one column and one row to the filled area, so tw + 8 by 16 becomes tw + 9 by
  // 17.
  EXPECT_TRUE(holds(m.readout, Rect{bx, g.frame().box.y + 12, tw + 9, 17}));
  EXPECT_LE(m.readout.width, tw + 11);

  g.frame().visible = false;
  EXPECT_FALSE(g.hover_marks(font, r).shown) << "an invisible graph paints nothing";
}

TEST(GraphHoverMarks, TextInkReachingOutWidensTheReadout) {
  Graph g = line_graph(120);
  const ValueRange r{37.5, 52.5};
  g.hovering = true;
  g.hover_x = g.plot_rect().x + 100;
  g.hover_y = g.plot_rect().y + 40;
  const int tw = 6 * static_cast<int>(g.readout_text(r).size());
  const int bx = g.readout_box_x(tw);
  // Baseline top + 24; ink 20 above it and 9 below, 5 left of the pen.
  const HoverMarks m = g.hover_marks(fake_font<6>(11, 2, 5, 0, 9, 7), r);
  // The pen starts at bx + 4, so the ink begins one pixel left of the box. Vertically it covers 20
  // + 9 = 29 rows from top + 4, beyond the box on both sides. The read-out rectangle must include
  // it, or ink would be left behind when the crosshair moves.
  EXPECT_TRUE(holds(m.readout, Rect{bx + 4 - 5, g.frame().box.y + 24 - 20, tw + 5, 29}));
}

TEST(GraphLegend, NameAndLastValue) {
  GraphSeries one;
  one.name = "temp C";
  one.values = {41.3};
  EXPECT_EQ(legend_text(one), "temp C 41.3");
  GraphSeries none;
  none.name = "empty";
  // Without a last value the name stands alone, with no trailing space.
  EXPECT_EQ(legend_text(none), "empty");
  GraphSeries candles;
  candles.name = "DEMO";
  candles.kind = SeriesCandles;
  candles.values = {1};  // not used by a candle series
  candles.candles = {{1, 2, 0, 1.5}, {1.5, 3, 1, 2.75}};
  // For candles the last value is the close of the last candle, 2.75, and not an entry of values.
  EXPECT_EQ(legend_text(candles), "DEMO 2.75");
}

}  // namespace

TEST(GraphLook, TheCrosshairItsMarksThePlotItsBoxAMovedPanelTheGraph) {
  Graph g = make_graph();
  const FontHandle font = fake_font<6>(11, 2);
  // The pointer is inside the plot, and handle_motion sets hovering, so the first look already has
  // its marks.
  g.handle_motion(300, 180);
  const GraphLook before = g.look(font);
  ASSERT_TRUE(before.marks.shown);

  g.handle_motion(340, 200);
  const GraphLook moved = g.look(font);
  const WidgetDamage crosshair = damage_between(before, moved);
  EXPECT_FALSE(crosshair.whole);
  // The vertical line, the horizontal line and the read-out each have to be repainted at the old
  // place, to remove them, and at the new one. Only these small parts are damaged, not the plot.
  EXPECT_EQ(crosshair.parts.size(), 6u) << "three marks before, three after";
  EXPECT_TRUE(damage_between(moved, moved).empty());

  // What is plotted: the box with its outline's column and row, not the
  // panel's shadow around it.
  const Rect box_and_outline = Rect::from_edges(20, 100, 941, 276);
  g.zoom(0.8, 0.5);
  const GraphLook zoomed = g.look(font);
  // Damage to the whole box replaces that of the marks: they lie inside it, so one rectangle is
  // expected even when the read-out changes with the zoom.
  EXPECT_EQ(damage_between(moved, zoomed).parts, std::vector<Rect>{box_and_outline});
  EXPECT_FALSE(damage_between(moved, zoomed).whole);
  // Series content is part of the look, so a change made directly to the fields is noticed without
  // any notification.
  g.plotted.series[0].colour = {1, 2, 3};
  const GraphLook recoloured = g.look(font);
  EXPECT_EQ(damage_between(zoomed, recoloured).parts, std::vector<Rect>{box_and_outline});

  // Another panel colour or place: everything the graph paints.
  g.plotted.background = {1, 2, 3};
  EXPECT_TRUE(damage_between(recoloured, g.look(font)).whole);
  GraphLook elsewhere = recoloured;
  // This copy was taken before the background changed, so the place is the only difference. One
  // pixel is enough, because the shadow around the panel moves along with it.
  elsewhere.plotted.frame.box.y += 1;
  EXPECT_TRUE(damage_between(recoloured, elsewhere).whole);
}

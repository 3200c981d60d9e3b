// Which parts of a wide polyline a repaint of some rectangles draws again.
#include "widgets/line_runs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<LinePoint> zigzag(int n) {
  std::vector<LinePoint> points;
  for (int i = 0; i < n; ++i) points.push_back({10 + 20 * i, i % 2 == 0 ? 100 : 150});
  return points;
}

}  // namespace

TEST(LineRuns, TheSegmentsNearTheClipWithOneMoreOnEitherSide) {
  const std::vector<LinePoint> line = zigzag(20);  // vertex i at x = 10 + 20 i
  struct Case {
    const char* what;
    std::vector<Rect> clip;
    std::vector<LineRun> runs;
  } cases[] = {
      // A thin column between vertices 9 and 10 (x 190..210): segment 9,
      // then one more each side.
      {"a crosshair's column", {{200, 0, 1, 300}}, {{8, 11}}},
      {"two columns far apart", {{60, 0, 1, 300}, {320, 0, 1, 300}}, {{1, 4}, {14, 17}}},
      {"two columns close together", {{200, 0, 1, 300}, {260, 0, 1, 300}}, {{8, 14}}},
      {"everything", {{0, 0, 500, 300}}, {{0, 19}}},
      {"nowhere near", {{0, 250, 500, 20}}, {}},
      {"the first segment", {{12, 110, 2, 2}}, {{0, 2}}},
      {"the last segment", {{385, 110, 2, 2}}, {{17, 19}}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_runs_within(line, c.clip, 0), c.runs) << c.what;
  // The reach widens what counts as near.
  EXPECT_EQ(line_runs_within(line, {{0, 158, 500, 5}}, 0), std::vector<LineRun>{});
  EXPECT_EQ(line_runs_within(line, {{0, 158, 500, 5}}, kWideLineReach),
            (std::vector<LineRun>{{0, 19}}));
}

TEST(LineRuns, RunsEndPastSegmentsWithoutLengthAndClosedLinesStayWhole) {
  std::vector<LinePoint> line = zigzag(12);
  // Vertices 3, 4 and 5 on one spot: the extra segment before a run that
  // starts at segment 5 is found before them...
  line[4] = line[3];
  line[5] = line[3];
  EXPECT_EQ(line_runs_within(line, {{100, 0, 1, 300}}, 0), (std::vector<LineRun>{{2, 7}}));
  // ...and the one after a run that ends at segment 2 after them.
  EXPECT_EQ(line_runs_within(line, {{60, 0, 1, 300}}, 0), (std::vector<LineRun>{{1, 6}}));

  std::vector<LinePoint> closed = zigzag(10);
  closed.push_back(closed.front());
  EXPECT_EQ(line_runs_within(closed, {{200, 0, 1, 300}}, 0),
            (std::vector<LineRun>{{0, closed.size() - 1}}));
  EXPECT_TRUE(line_runs_within({{5, 5}}, {{0, 0, 10, 10}}, 0).empty()) << "one point: no line";
}

/*
 * Finds the runs in one pass over the segments: it skips those away from the clip, gathers each
 * stretch near it, widens that stretch and merges it with the run before where they meet.
 */
#include "widgets/line_runs.h"

#include <algorithm>

std::vector<LineRun> line_runs_within(const std::vector<LinePoint>& points,
                                      const std::vector<Rect>& clip, int reach) {
  const std::size_t n = points.size();
  if (n < 2) return {};
  if (points.front() == points.back()) return {{0, n - 1}};
  // Segment i runs from point i to point i + 1.
  auto reaches_clip = [&](std::size_t i) {
    const LinePoint& a = points[i];
    const LinePoint& b = points[i + 1];
    // The added 1 makes the right and bottom edges exclusive, so a level or upright segment still
    // has an area to overlap.
    const Rect near = inflated(Rect::from_edges(std::min(a.x, b.x), std::min(a.y, b.y),
                                                std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1),
                               reach);
    return std::any_of(clip.begin(), clip.end(), [&](const Rect& r) { return overlaps(near, r); });
  };
  auto has_length = [&](std::size_t i) { return !(points[i] == points[i + 1]); };
  std::vector<LineRun> runs;
  for (std::size_t i = 0; i + 1 < n;) {
    if (!reaches_clip(i)) {
      ++i;
      continue;
    }
    std::size_t last_segment = i;
    while (last_segment + 2 < n && reaches_clip(last_segment + 1)) ++last_segment;
    // One segment more on either side, and past the ones without length.
    std::size_t first = i;
    if (first > 0) {
      --first;
      while (first > 0 && !has_length(first)) --first;
    }
    // A vertex index, one past the segment's. If only segment 4 of a longer line is near, the run
    // becomes vertices 3 to 6.
    std::size_t last = last_segment + 1;
    if (last + 1 < n) {
      ++last;
      while (last + 1 < n && !has_length(last - 1)) ++last;
    }
    // Runs sharing just a vertex are merged too, since drawn apart they would lose the join there.
    if (!runs.empty() && first <= runs.back().last) {
      runs.back().last = std::max(runs.back().last, last);
    } else {
      runs.push_back({first, last});
    }
    i = last_segment + 1;
  }
  return runs;
}

// The pieces of a wide polyline that a repaint of some rectangles must draw
// again so that the pixels within them come out as the whole line draws
// them. Pure geometry.
#pragma once

#include <cstddef>
#include <vector>

#include "graphics/rect.h"

// A vertex of a line series as paint draws it, in window pixels.
struct LinePoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const LinePoint&, const LinePoint&) = default;
};

// Consecutive vertices first .. last (both included) of a polyline.
struct LineRun {
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const LineRun&, const LineRun&) = default;
};

// How far the pixels of a 2-pixel-wide polyline can lie from its segments:
// half the width, and a mitred join reaches up to 1 / sin(5.5 degrees)
// half-widths from its vertex (sharper joins are bevelled), with a margin
// for the pixel grid.
inline constexpr int kWideLineReach = 13;

// The parts of `points`, drawn as one wide polyline, that draw its pixels
// within `clip`: every segment that comes within `reach` of a clip
// rectangle, each run of them lengthened by one segment that does not
// (more where the next ones have no length) on either side, so that every
// join near the clip is drawn as the whole polyline draws it and the ends
// of the runs lie out of it. Drawn one after another, the runs put the same
// pixels within the clip as the whole polyline. A polyline that closes on
// itself (joined at its ends) is one run whole; none when it has fewer than
// two points or nothing of it comes near the clip.
std::vector<LineRun> line_runs_within(const std::vector<LinePoint>& points,
                                      const std::vector<Rect>& clip, int reach);

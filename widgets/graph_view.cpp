// The graph's view: which points the view window shows and where, in
// pixels of the graph's box, and the numbers on the value axis.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/text.h"
#include "widgets/graph.h"

namespace {

// Value ticks never number more than a handful for a sane range; the bound
// only ends the loop when adding the step stops changing the value.
constexpr int kMaxTicks = 64;

// Pixel positions come from doubles that may be far outside the window (a
// fixed range far from the data) or not numbers at all (an empty range);
// clamp before converting so the conversion is defined.
int to_pixel(double v) {
  // The NaN test has to come first: std::clamp would hand a NaN back unchanged, and converting
  // that to int is undefined.
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 1 << 28;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Rounds down rather than towards zero, so a position of -0.5 becomes -1 and is not mistaken for
// index 0.
int floor_to_int(double v) { return to_pixel(std::floor(v)); }

}  // namespace

int Graph::point_count() const {
  std::size_t most = 0;
  for (const GraphSeries& s : plotted.series) most = std::max(most, s.point_count());
  return static_cast<int>(most);
}

// The result may be fractional. A view_count of zero or less means all points, and one larger than
// the data is cut to the point count.
double Graph::visible_count() const {
  const double points = point_count();
  return plotted.view_count <= 0 ? points : std::min(points, plotted.view_count);
}

int Graph::plot_width() const { return frame().box.width - axis_width - 8; }

// With no points the whole plot counts as one slot, which avoids dividing by zero.
double Graph::slot_width() const {
  const double v = visible_count();
  return v > 0 ? plot_width() / v : plot_width();
}

// Two decimals with trailing zeros trimmed: 2.50 gives "2.5" and 3.00 gives "3". The stack buffer
// serves ordinary values; one like 1e300 needs over 300 characters and is formatted again into a
// string of the measured length.
std::string format_value(double v) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, "%.2f", v);
  std::string text;
  if (n < 0) return text;
  if (static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else {
    // snprintf also writes a terminating null, so the string is one longer until the second resize
    // cuts it off.
    text.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), "%.2f", v);
    text.resize(static_cast<std::size_t>(n));
  }
  // Zeros are trimmed only when there is a decimal point, so those of a whole number would never
  // be lost.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// Rounds a positive span to 1, 2, 5 or 10 times a power of ten. For 8.33, p is 1 and r is 8.33, so
// the step is 10; for 3.33 it is 2.
double nice_step(double span) {
  const double p = std::pow(10.0, std::floor(std::log10(span)));
  const double r = span / p;
  if (r < 1.5) return p;
  if (r < 3.5) return 2 * p;
  if (r < 7.5) return 5 * p;
  return 10 * p;
}

// Aims at about six steps across the range. From 3 to 50 the raw step 7.83 becomes 10, and the
// ticks are 10, 20, 30, 40 and 50.
std::vector<double> value_ticks(double low, double high) {
  std::vector<double> ticks;
  const double span = high - low;
  // Written as a negation so that a NaN span is turned away along with empty and reversed ranges.
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  const double step = nice_step(span / 6);
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  double t = std::ceil(low / step) * step;
  while (t <= high && ticks.size() < static_cast<std::size_t>(kMaxTicks)) {
    ticks.push_back(t);
    const double next = t + step;
    if (next == t) break;
    t = next;
  }
  return ticks;
}

// A half-open window that includes points only partly in view: a start of 2.5 with 4 points
// visible gives 2 to 7, so indices 2 to 6. It may reach outside the data, so its users check
// bounds themselves.
IndexWindow Graph::index_window() const {
  return {floor_to_int(plotted.view_start),
          to_pixel(std::ceil(plotted.view_start + visible_count()))};
}

ValueRange Graph::value_range() const {
  if (!plotted.auto_range) return {plotted.range_min, plotted.range_max};
  // The limits start reversed, so hi < lo after the loop means that no point was in the window.
  double lo = 1e300;
  double hi = -1e300;
  const IndexWindow w = index_window();
  for (const GraphSeries& s : plotted.series) {
    for (int i = std::max(w.first, 0); i < w.last; ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (s.kind == SeriesLine) {
        if (index >= s.values.size()) break;
        lo = std::min(lo, s.values[index]);
        hi = std::max(hi, s.values[index]);
      } else {
        if (index >= s.candles.size()) break;
        lo = std::min(lo, s.candles[index].low);
        hi = std::max(hi, s.candles[index].high);
      }
    }
  }
  if (plotted.series.empty() || hi < lo) return {0, 1};
  // Adds 6 percent on either side, so 10 to 20 becomes about 9.4 to 20.6; for a flat series the
  // pad is 1e-9 alone.
  const double pad = (hi - lo) * 0.06 + 1e-9;
  return {lo - pad, hi + pad};
}

int Graph::fitted_axis_width(const FontHandle& font, ValueRange range) const {
  const std::vector<double> ticks = value_ticks(range.low, range.high);
  int widest = 0;
  for (double t : ticks) widest = std::max(widest, text_width(font, format_value(t)));
  const int wanted = ticks.empty() ? 14 : widest + 14;
  int width = std::max(plotted.min_axis_width, wanted);
  const int third = frame().box.width / 3;
  // The axis may take a third of the box at most, unless min_axis_width asks for more. In a box
  // 150 wide, a wanted width of 62 is cut to 50, or to 60 when the minimum is 60.
  if (third < width) width = std::max(third, plotted.min_axis_width);
  return width;
}

Rect Graph::plot_rect() const {
  const Rect& box = frame().box;
  return {box.x + axis_width, box.y + 6, box.width - axis_width - 8,
          box.height - plotted.x_axis_height - 12};
}

Rect Graph::owned_pixels() const { return box_with_edges(frame().box); }

int Graph::index_x(int i) const {
  // Adding 0.5 gives the centre of the slot: with slots of 10 and a view from 0, index 3 lies 35
  // pixels into the plot, and hover_index() maps that back to 3.
  return frame().box.x + axis_width + to_pixel((i - plotted.view_start + 0.5) * slot_width());
}

int Graph::value_y(double v, ValueRange range) const {
  const int ph = plot_rect().height;
  // Pixels grow downwards, so range.high lands on the plot's top edge. The 6 is the top margin
  // used in plot_rect().
  return frame().box.y + to_pixel(ph * (range.high - v) / (range.high - range.low)) + 6;
}

Rect Graph::candle_body(const Candle& candle, int x, ValueRange range) const {
  const int ph = plot_rect().height;
  const double span = range.high - range.low;
  const int b = std::max(to_pixel(slot_width() * 0.6), 1);
  const int a = to_pixel(ph * (range.high - std::max(candle.open, candle.close)) / span);
  // Both edges are converted to pixels before subtracting, so the bottom edge falls where
  // value_y() puts the same value. Equal open and close give 0, which is raised to 1 below to stay
  // visible.
  const int h = to_pixel(ph * (range.high - std::min(candle.open, candle.close)) / span) - a;
  return {x - b / 2, frame().box.y + a + 6, b, std::max(h, 1)};
}

int Graph::bar_tick_length() const { return std::max(to_pixel(slot_width() * 0.35), 1); }

std::vector<int> Graph::labelled_indices() const {
  std::vector<int> indices;
  if (point_count() == 0) return indices;
  const int pw = plot_rect().width;
  // Allows one label per 90 pixels. A plot 450 wide gets 5, so 100 visible points are labelled
  // every 20.
  const int n = pw < 180 ? 1 : pw / 90;
  const int stride = std::max(to_pixel(std::ceil(visible_count() / n)), 1);
  const IndexWindow w = index_window();
  const int labels = static_cast<int>(plotted.x_labels.size());
  // Steps count from the window's first index, which may be negative or past the labels; such
  // indices are skipped, not moved.
  for (long j = w.first; j < w.last; j += stride) {
    if (j >= 0 && j < labels) indices.push_back(static_cast<int>(j));
  }
  return indices;
}

int Graph::hover_index() const {
  const double slot = slot_width();
  if (!(slot > 0)) return -1;
  // The view start is added before rounding down, so a fractional scroll is respected. The index
  // is not limited to the data.
  return floor_to_int((hover_x - plot_rect().x) / slot + plotted.view_start);
}

// The graph's model: its series and demo content, the view window that
// zooming and panning move, and the input that moves it. Where things are
// drawn is graph_view.cpp's, the crosshair graph_crosshair.cpp's.
#include "widgets/graph.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "cli/themes.h"
#include "toolkit/click.h"
#include "toolkit/draw_context.h"
#include "toolkit/keys.h"

namespace {

// Zooming applies this floor after the cap at the number of points, so a graph of 3 points gets a
// view_count of 5.
constexpr double kMinZoomCount = 5;

// The demo walk's linear congruential generator.
struct DemoRandom {
  // The fixed seed gives the same demo walk each time; the unsigned arithmetic wraps modulo 2^32.
  std::uint32_t state = 12345;
  double next() {
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 30, as the low bits of such a generator repeat after short cycles. The
    // result runs from 0 to 1, both included.
    const std::uint32_t r = (state >> 16) & 0x7FFF;
    return r / 32767.0;
  }
};

}  // namespace

std::size_t GraphSeries::point_count() const { return std::max(values.size(), candles.size()); }

std::vector<Candle> demo_candles(int count) {
  std::vector<Candle> candles;
  DemoRandom random;
  double open = 100;
  for (int i = 0; i < count; ++i) {
    Candle c;
    c.open = open;
    // Subtracting 0.46 instead of 0.5 makes the walk drift upwards: a step lies between -1.84 and
    // +2.16. The three draws are separate statements, so their order, and with it the demo, is
    // fixed.
    c.close = open + (random.next() - 0.46) * 4;
    c.high = std::max(c.open, c.close) + random.next() * 1.2;
    c.low = std::min(c.open, c.close) - random.next() * 1.2;
    candles.push_back(c);
    open = c.close;
  }
  return candles;
}

std::vector<double> moving_average_of_closes(const std::vector<Candle>& candles, int window) {
  std::vector<double> means;
  means.reserve(candles.size());
  for (std::size_t i = 0; i < candles.size(); ++i) {
    // The first means use the points there are: with window 5, i = 2 averages indices 0 to 2 and i
    // = 7 averages 3 to 7. window must be at least 1, or the divisor is 0.
    const std::size_t from = i + 1 >= static_cast<std::size_t>(window) ? i + 1 - window : 0;
    double sum = 0;
    for (std::size_t k = from; k <= i; ++k) sum += candles[k].close;
    means.push_back(sum / static_cast<double>(i - from + 1));
  }
  return means;
}

std::vector<std::string> demo_time_labels(int count) {
  std::vector<std::string> labels;
  for (int k = 0; k < count; ++k) {
    // Minutes since midnight: k = 3 gives 660, written as 11:00.
    const int minutes = 570 + 30 * k;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", minutes / 60, minutes % 60);
    labels.emplace_back(text);
  }
  return labels;
}

Graph::Graph(const WidgetConnection& connection, Rect box)
    : plotted{.frame = WidgetFrame{.connection = connection, .box = box, .class_name = "XGraph"}} {
  const DrawContext* context = connection.context;
  if (context != nullptr && context->theme != nullptr) {
    // The colours are copied here, so a later change of theme does not reach them through this
    // code.
    const Palette& p = context->theme->palette;
    plotted.background = p[PaletteBackground];
    plotted.grid = p[PaletteBorder];
    plotted.axes = p[PaletteMuted];
  } else {
    plotted.background = {255, 255, 255};
    plotted.grid = {225, 225, 225};
    plotted.axes = {150, 150, 150};
  }

  GraphSeries demo;
  demo.name = "DEMO";
  demo.kind = SeriesCandles;
  demo.colour = {60, 60, 60};
  demo.candles = demo_candles(48);
  // Must be computed before demo is moved into the series. The candles go in first because series
  // are painted in order, which puts the average on top.
  std::vector<double> average = moving_average_of_closes(demo.candles, 5);
  plotted.series.push_back(std::move(demo));
  add_line_series("MA(5)", {230, 126, 34}, std::move(average));
  plotted.x_labels = demo_time_labels(48);
}

void Graph::clear_series() { plotted.series.clear(); }

void Graph::add_line_series(const std::string& name, Rgb colour, std::vector<double> values) {
  GraphSeries s;
  s.name = name;
  s.colour = colour;
  s.kind = SeriesLine;
  s.values = std::move(values);
  plotted.series.push_back(std::move(s));
}

void Graph::set_x_labels(std::vector<std::string> labels) { plotted.x_labels = std::move(labels); }

void Graph::zoom(double factor, double anchor) {
  const int points = point_count();
  if (points < 1) return;
  const double old_count = visible_count();
  const double new_count =
      std::max(std::min(factor * old_count, static_cast<double>(points)), kMinZoomCount);
  // Keeps the index under the anchor in place. With 48 points all in view, factor 0.8 and anchor
  // 0.5 give a count of 38.4 and a start of 24 - 19.2 = 4.8, so index 24 stays in the middle.
  double start = anchor * old_count + plotted.view_start - anchor * new_count;
  start = std::min(start, points - new_count);
  // Comes after the upper limit, which is negative when the count exceeds the points; the start
  // then ends at 0.
  start = std::max(start, 0.0);
  plotted.view_count = new_count;
  plotted.view_start = start;
  if (on_view_change) on_view_change(start, visible_count());
}

bool Graph::handle_key(KeySym keysym) {
  if (!focused || !frame().enabled) return false;
  const double v = visible_count();
  switch (keysym) {
    case kKeyPlus:
    case kKeyEqual:
      // 0.8 and 1.25 are inverses, so one step in and one out restore the count unless a limit was
      // hit.
      zoom(0.8, 0.5);
      return true;
    case kKeyMinus:
      zoom(1.25, 0.5);
      return true;
    case kKeyUpperR:
    case kKeyLowerR:
    case kKeyHome:
      plotted.view_start = 0;
      plotted.view_count = point_count();
      if (on_view_change) on_view_change(0, visible_count());
      return true;
    case kKeyLeft:
      plotted.view_start = std::max(plotted.view_start - 0.1 * v, 0.0);
      if (on_view_change) on_view_change(plotted.view_start, visible_count());
      return true;
    case kKeyRight:
      // Moves a tenth of the view: with 48 points and 20 visible, by 2 up to a start of 28. The
      // inner max keeps that limit at 0 when everything is in view.
      plotted.view_start = std::min(plotted.view_start + 0.1 * v, std::max(point_count() - v, 0.0));
      if (on_view_change) on_view_change(plotted.view_start, visible_count());
      return true;
    default:
      return false;
  }
}

bool Graph::handle_press(int x, int y, int button) {
  // Every button focuses the graph; the wheel zooms and the primary button
  // drags.
  if (!take_press(frame(), focused, x, y, true)) return false;
  const int pw = plot_width();
  // axis_width comes from the last paint, matching what is on screen. A press on the value labels,
  // left of the plot, clamps to 0.
  const double anchor =
      pw > 0 ? std::clamp(static_cast<double>(x - frame().box.x - axis_width) / pw, 0.0, 1.0) : 0.0;
  switch (button) {
    case kWheelUpButton:
      zoom(0.8, anchor);
      return true;
    case kWheelDownButton:
      zoom(1.25, anchor);
      return true;
    case kPrimaryButton:
      dragging = true;
      drag_x = x;
      // Motion is measured from this start and drag_x, not from the previous event, so rounding
      // and clamping do not add up over a drag.
      drag_start = plotted.view_start;
      return true;
    default:
      return false;
  }
}

void Graph::handle_motion(int x, int y) {
  hovering = true;
  hover_x = x;
  hover_y = y;
  if (!dragging) return;
  const double slot = slot_width();
  // A plot squeezed to nothing has no pixels per index to drag by.
  if (!(slot > 0)) return;
  // Dragging left moves to later points: 40 pixels at 8 pixels per slot add 5 to the start.
  double start = drag_start + (drag_x - x) / slot;
  start = std::min(start, std::max(point_count() - visible_count(), 0.0));
  start = std::max(start, 0.0);
  plotted.view_start = start;
  if (on_view_change) on_view_change(start, visible_count());
}

void Graph::end_drag() { dragging = false; }

std::string legend_text(const GraphSeries& series) {
  if (series.kind == SeriesLine) {
    // Checked first because back() on an empty vector is undefined. The value shown is the last of
    // the series, even when the view ends before it.
    if (series.values.empty()) return series.name;
    return series.name + " " + format_value(series.values.back());
  }
  if (series.candles.empty()) return series.name;
  return series.name + " " + format_value(series.candles.back().close);
}

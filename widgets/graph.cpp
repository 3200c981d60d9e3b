#include "widgets/graph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "cli/themes.h"
#include "toolkit/click.h"
#include "toolkit/draw_context.h"
#include "toolkit/keys.h"
#include "toolkit/text.h"

namespace {

constexpr double kMinZoomCount = 5;

// Value ticks never number more than a handful for a sane range; the bound
// only ends the loop when adding the step stops changing the value.
constexpr int kMaxTicks = 64;

// Pixel positions come from doubles that may be far outside the window (a
// fixed range far from the data) or not numbers at all (an empty range);
// clamp before converting so the conversion is defined.
int to_pixel(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 1 << 28;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

int floor_to_int(double v) { return to_pixel(std::floor(v)); }

// The demo walk's linear congruential generator.
struct DemoRandom {
  std::uint32_t state = 12345;
  double next() {
    state = state * 1103515245u + 12345u;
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

int Graph::point_count() const {
  std::size_t most = 0;
  for (const GraphSeries& s : plotted.series) most = std::max(most, s.point_count());
  return static_cast<int>(most);
}

double Graph::visible_count() const {
  const double points = point_count();
  return plotted.view_count <= 0 ? points : std::min(points, plotted.view_count);
}

int Graph::plot_width() const { return frame().box.width - axis_width - 8; }

double Graph::slot_width() const {
  const double v = visible_count();
  return v > 0 ? plot_width() / v : plot_width();
}

void Graph::zoom(double factor, double anchor) {
  const int points = point_count();
  if (points < 1) return;
  const double old_count = visible_count();
  const double new_count =
      std::max(std::min(factor * old_count, static_cast<double>(points)), kMinZoomCount);
  double start = anchor * old_count + plotted.view_start - anchor * new_count;
  start = std::min(start, points - new_count);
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
  double start = drag_start + (drag_x - x) / slot;
  start = std::min(start, std::max(point_count() - visible_count(), 0.0));
  start = std::max(start, 0.0);
  plotted.view_start = start;
  if (on_view_change) on_view_change(start, visible_count());
}

void Graph::end_drag() { dragging = false; }

std::string format_value(double v) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, "%.2f", v);
  std::string text;
  if (n < 0) return text;
  if (static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), "%.2f", v);
    text.resize(static_cast<std::size_t>(n));
  }
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

double nice_step(double span) {
  const double p = std::pow(10.0, std::floor(std::log10(span)));
  const double r = span / p;
  if (r < 1.5) return p;
  if (r < 3.5) return 2 * p;
  if (r < 7.5) return 5 * p;
  return 10 * p;
}

std::vector<double> value_ticks(double low, double high) {
  std::vector<double> ticks;
  const double span = high - low;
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

std::string legend_text(const GraphSeries& series) {
  if (series.kind == SeriesLine) {
    if (series.values.empty()) return series.name;
    return series.name + " " + format_value(series.values.back());
  }
  if (series.candles.empty()) return series.name;
  return series.name + " " + format_value(series.candles.back().close);
}

IndexWindow Graph::index_window() const {
  return {floor_to_int(plotted.view_start),
          to_pixel(std::ceil(plotted.view_start + visible_count()))};
}

ValueRange Graph::value_range() const {
  if (!plotted.auto_range) return {plotted.range_min, plotted.range_max};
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
  return frame().box.x + axis_width + to_pixel((i - plotted.view_start + 0.5) * slot_width());
}

int Graph::value_y(double v, ValueRange range) const {
  const int ph = plot_rect().height;
  return frame().box.y + to_pixel(ph * (range.high - v) / (range.high - range.low)) + 6;
}

Rect Graph::candle_body(const Candle& candle, int x, ValueRange range) const {
  const int ph = plot_rect().height;
  const double span = range.high - range.low;
  const int b = std::max(to_pixel(slot_width() * 0.6), 1);
  const int a = to_pixel(ph * (range.high - std::max(candle.open, candle.close)) / span);
  const int h = to_pixel(ph * (range.high - std::min(candle.open, candle.close)) / span) - a;
  return {x - b / 2, frame().box.y + a + 6, b, std::max(h, 1)};
}

int Graph::bar_tick_length() const { return std::max(to_pixel(slot_width() * 0.35), 1); }

std::vector<int> Graph::labelled_indices() const {
  std::vector<int> indices;
  if (point_count() == 0) return indices;
  const int pw = plot_rect().width;
  const int n = pw < 180 ? 1 : pw / 90;
  const int stride = std::max(to_pixel(std::ceil(visible_count() / n)), 1);
  const IndexWindow w = index_window();
  const int labels = static_cast<int>(plotted.x_labels.size());
  for (long j = w.first; j < w.last; j += stride) {
    if (j >= 0 && j < labels) indices.push_back(static_cast<int>(j));
  }
  return indices;
}

int Graph::hover_index() const {
  const double slot = slot_width();
  if (!(slot > 0)) return -1;
  return floor_to_int((hover_x - plot_rect().x) / slot + plotted.view_start);
}

std::string Graph::readout_text(ValueRange range) const {
  const Rect plot = plot_rect();
  const int index = hover_index();
  std::string text;
  if (index >= 0 && index < static_cast<int>(plotted.x_labels.size())) {
    text = plotted.x_labels[static_cast<std::size_t>(index)];
  }
  const double fraction =
      plot.height > 0 ? static_cast<double>(hover_y - frame().box.y - 6) / plot.height : 0.0;
  text += "  v=" + format_value(range.high - fraction * (range.high - range.low));
  if (index < 0) return text;
  const auto at = static_cast<std::size_t>(index);
  for (const GraphSeries& s : plotted.series) {
    if (s.kind == SeriesLine) {
      if (at < s.values.size()) text += "  " + s.name + " " + format_value(s.values[at]);
    } else if (at < s.candles.size()) {
      const Candle& c = s.candles[at];
      text += "  O " + format_value(c.open) + " H " + format_value(c.high) + " L " +
              format_value(c.low) + " C " + format_value(c.close);
    }
  }
  return text;
}

int Graph::readout_box_x(int tw) const {
  const Rect plot = plot_rect();
  return std::min(hover_x + 12, plot.right() - tw - 10);
}

bool Graph::crosshair_shown() const {
  const Rect plot = plot_rect();
  return frame().visible && hovering && hover_x >= plot.x && hover_x <= plot.right() &&
         hover_y >= plot.y && hover_y <= plot.bottom();
}

HoverMarks Graph::hover_marks(const FontHandle& font, ValueRange range) const {
  HoverMarks marks;
  if (!crosshair_shown()) return marks;
  const Rect plot = plot_rect();
  // One-pixel lines from edge to edge of the plot, ends included; a pixel
  // of margin all round keeps the rectangles safe whatever the server's
  // choice at the line ends.
  marks.shown = true;
  marks.vertical = inflated(Rect{hover_x, plot.y, 1, plot.height + 1}, 1);
  marks.horizontal = inflated(Rect{plot.x, hover_y, plot.width + 1, 1}, 1);
  // The box is filled tw + 8 by 16 and framed one pixel further; the text
  // sits inside it unless the font's ink reaches out.
  const std::string text = readout_text(range);
  const int tw = text_width(font, text);
  const int bx = readout_box_x(tw);
  const int top = frame().box.y;
  const Rect box{bx, top + 12, tw + 9, 17};
  marks.readout = inflated(bounding(box, text_ink(font, bx + 4, top + 24, tw)), 1);
  return marks;
}

GraphLook Graph::look(const FontHandle& font) const {
  return GraphLook{plotted, hover_marks(font, value_range())};
}

WidgetDamage damage_between(const GraphLook& before, const GraphLook& after) {
  const GraphLook::Plotted& a = before.plotted;
  const GraphLook::Plotted& b = after.plotted;
  if (a.frame.box != b.frame.box || a.frame.style_name != b.frame.style_name ||
      a.frame.visible != b.frame.visible || a.background != b.background) {
    return WidgetDamage{true, {}};
  }
  // The same panel in the same place: what it plots changes within the
  // box and outline alone, the crosshair with it.
  if (!(a == b)) return WidgetDamage{false, {box_with_edges(b.frame.box)}};
  WidgetDamage damage;
  if (before.marks == after.marks) return damage;
  for (const HoverMarks* marks : {&before.marks, &after.marks}) {
    for (const Rect& r : {marks->vertical, marks->horizontal, marks->readout}) {
      if (!r.empty()) damage.parts.push_back(r);
    }
  }
  return damage;
}

std::vector<LineRun> line_runs_within(const std::vector<LinePoint>& points,
                                      const std::vector<Rect>& clip, int reach) {
  const std::size_t n = points.size();
  if (n < 2) return {};
  if (points.front() == points.back()) return {{0, n - 1}};
  // Segment i runs from point i to point i + 1.
  auto reaches_clip = [&](std::size_t i) {
    const LinePoint& a = points[i];
    const LinePoint& b = points[i + 1];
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
    std::size_t last = last_segment + 1;
    if (last + 1 < n) {
      ++last;
      while (last + 1 < n && !has_length(last - 1)) ++last;
    }
    if (!runs.empty() && first <= runs.back().last) {
      runs.back().last = std::max(runs.back().last, last);
    } else {
      runs.push_back({first, last});
    }
    i = last_segment + 1;
  }
  return runs;
}

#include "widgets/graph.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "common/themes.h"
#include "toolkit/box_painters.h"
#include "toolkit/rounded_box.h"

namespace {

constexpr double kMinZoomCount = 5;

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

Graph::Graph(Display* display_, int screen_, Window window_, GC gc_, DrawContext* context_, int x,
             int y, int width, int height)
    : display(display_),
      screen(screen_),
      window(window_),
      gc(gc_),
      context(context_),
      left(x),
      top(y),
      right(x + width),
      bottom(y + height) {
  if (active_theme != nullptr) {
    const Palette& p = active_theme->palette;
    background = p[PaletteBackground];
    grid = p[PaletteBorder];
    axes = p[PaletteMuted];
  } else {
    background = {255, 255, 255};
    grid = {225, 225, 225};
    axes = {150, 150, 150};
  }

  GraphSeries demo;
  demo.name = "DEMO";
  demo.kind = SeriesCandles;
  demo.colour = {60, 60, 60};
  demo.candles = demo_candles(48);
  std::vector<double> average = moving_average_of_closes(demo.candles, 5);
  series.push_back(std::move(demo));
  add_line_series("MA(5)", {230, 126, 34}, std::move(average));
  x_labels = demo_time_labels(48);
}

void Graph::clear_series() { series.clear(); }

void Graph::add_line_series(const std::string& name, Rgb colour, std::vector<double> values) {
  GraphSeries s;
  s.name = name;
  s.colour = colour;
  s.kind = SeriesLine;
  s.values = std::move(values);
  series.push_back(std::move(s));
}

void Graph::set_x_labels(std::vector<std::string> labels) { x_labels = std::move(labels); }

int Graph::point_count() const {
  std::size_t most = 0;
  for (const GraphSeries& s : series) most = std::max(most, s.point_count());
  return static_cast<int>(most);
}

double Graph::visible_count() const {
  const double points = point_count();
  return view_count <= 0 ? points : std::min(points, view_count);
}

int Graph::plot_width() const { return right - left - axis_width - 8; }

double Graph::slot_width() const {
  const double v = visible_count();
  return v > 0 ? plot_width() / v : plot_width();
}

void Graph::zoom(double factor, double anchor) {
  const int points = point_count();
  if (points < 1) return;
  const double old_count = visible_count();
  const double new_count = std::max(std::min(factor * old_count, static_cast<double>(points)),
                                    kMinZoomCount);
  double start = anchor * old_count + view_start - anchor * new_count;
  start = std::min(start, points - new_count);
  start = std::max(start, 0.0);
  view_count = new_count;
  view_start = start;
  if (on_view_change) on_view_change(start, visible_count());
}

bool Graph::handle_key(KeySym keysym) {
  if (!focused || !enabled) return false;
  const double v = visible_count();
  switch (keysym) {
    case XK_plus:
    case XK_equal:
      zoom(0.8, 0.5);
      return true;
    case XK_minus:
      zoom(1.25, 0.5);
      return true;
    case XK_R:
    case XK_r:
    case XK_Home:
      view_start = 0;
      view_count = point_count();
      if (on_view_change) on_view_change(0, visible_count());
      return true;
    case XK_Left:
      view_start = std::max(view_start - 0.1 * v, 0.0);
      if (on_view_change) on_view_change(view_start, visible_count());
      return true;
    case XK_Right:
      view_start = std::min(view_start + 0.1 * v, std::max(point_count() - v, 0.0));
      if (on_view_change) on_view_change(view_start, visible_count());
      return true;
    default:
      return false;
  }
}

bool Graph::handle_press(int x, int y, int button) {
  if (!visible) return false;
  if (!hit_rounded_rect(x, y, left, top, right, bottom,
                        corner_radius(right - left, bottom - top, 0))) {
    return false;
  }
  if (!enabled) return false;
  focused = true;
  const int pw = plot_width();
  const double anchor =
      pw > 0 ? std::clamp(static_cast<double>(x - left - axis_width) / pw, 0.0, 1.0) : 0.0;
  switch (button) {
    case 4:
      zoom(0.8, anchor);
      return true;
    case 5:
      zoom(1.25, anchor);
      return true;
    case 1:
      dragging = true;
      drag_x = x;
      drag_start = view_start;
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
  view_start = start;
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

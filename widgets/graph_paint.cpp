// Graph painting: value range and ticks, the value-label column, line series,
// bars and candles, thinned index labels, legend and the crosshair read-out.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "toolkit/box_painters.h"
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
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 1 << 28;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

short to_short(int v) {
  return static_cast<short>(std::clamp(v, static_cast<int>(SHRT_MIN), static_cast<int>(SHRT_MAX)));
}

int floor_to_int(double v) { return to_pixel(std::floor(v)); }

struct Pen {
  Display* display;
  Window window;
  GC gc;
  XFontStruct* font;
  unsigned long text_pixel;

  void colour(unsigned long pixel) const { XSetForeground(display, gc, pixel); }
  void line_width(int width) const {
    XGCValues values;
    values.line_width = width;
    XChangeGC(display, gc, GCLineWidth, &values);
  }
  void line_style(int style) const {
    XGCValues values;
    values.line_style = style;
    XChangeGC(display, gc, GCLineStyle, &values);
  }
  void line(int x1, int y1, int x2, int y2) const { XDrawLine(display, window, gc, x1, y1, x2, y2); }
  void text(int x, int y, const std::string& s) const {
    if (font == nullptr || s.empty()) return;
    XSetFont(display, gc, font->fid);
    XSetForeground(display, gc, text_pixel);
    XDrawString(display, window, gc, x, y, s.data(), static_cast<int>(s.size()));
  }
};

unsigned dimension(int v) { return static_cast<unsigned>(std::max(v, 0)); }

}  // namespace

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
  return {floor_to_int(view_start), to_pixel(std::ceil(view_start + visible_count()))};
}

ValueRange Graph::value_range() const {
  if (!auto_range) return {range_min, range_max};
  double lo = 1e300;
  double hi = -1e300;
  const IndexWindow w = index_window();
  for (const GraphSeries& s : series) {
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
  if (series.empty() || hi < lo) return {0, 1};
  const double pad = (hi - lo) * 0.06 + 1e-9;
  return {lo - pad, hi + pad};
}

int Graph::fitted_axis_width(XFontStruct* font, ValueRange range) const {
  const std::vector<double> ticks = value_ticks(range.low, range.high);
  int widest = 0;
  for (double t : ticks) widest = std::max(widest, text_width(font, format_value(t)));
  const int wanted = ticks.empty() ? 14 : widest + 14;
  int width = std::max(min_axis_width, wanted);
  const int third = (right - left) / 3;
  if (third < width) width = std::max(third, min_axis_width);
  return width;
}

PlotRect Graph::plot_rect() const {
  return {left + axis_width, top + 6, right - left - axis_width - 8,
          bottom - top - x_axis_height - 12};
}

int Graph::index_x(int i) const {
  return left + axis_width + to_pixel((i - view_start + 0.5) * slot_width());
}

int Graph::value_y(double v, ValueRange range) const {
  const int ph = plot_rect().ph;
  return top + to_pixel(ph * (range.high - v) / (range.high - range.low)) + 6;
}

CandleBody Graph::candle_body(const Candle& candle, int x, ValueRange range) const {
  const int ph = plot_rect().ph;
  const double span = range.high - range.low;
  const int b = std::max(to_pixel(slot_width() * 0.6), 1);
  const int a = to_pixel(ph * (range.high - std::max(candle.open, candle.close)) / span);
  const int h = to_pixel(ph * (range.high - std::min(candle.open, candle.close)) / span) - a;
  return {x - b / 2, top + a + 6, b, std::max(h, 1)};
}

std::vector<int> Graph::labelled_indices() const {
  std::vector<int> indices;
  if (point_count() == 0) return indices;
  const int pw = plot_rect().pw;
  const int n = pw < 180 ? 1 : pw / 90;
  const int stride = std::max(to_pixel(std::ceil(visible_count() / n)), 1);
  const IndexWindow w = index_window();
  const int labels = static_cast<int>(x_labels.size());
  for (long j = w.first; j < w.last; j += stride) {
    if (j >= 0 && j < labels) indices.push_back(static_cast<int>(j));
  }
  return indices;
}

int Graph::hover_index() const {
  const double slot = slot_width();
  if (!(slot > 0)) return -1;
  return floor_to_int((hover_x - plot_rect().x0) / slot + view_start);
}

std::string Graph::readout_text(ValueRange range) const {
  const PlotRect plot = plot_rect();
  const int index = hover_index();
  std::string text;
  if (index >= 0 && index < static_cast<int>(x_labels.size())) {
    text = x_labels[static_cast<std::size_t>(index)];
  }
  const double fraction =
      plot.ph > 0 ? static_cast<double>(hover_y - top - 6) / plot.ph : 0.0;
  text += "  v=" + format_value(range.high - fraction * (range.high - range.low));
  if (index < 0) return text;
  const auto at = static_cast<std::size_t>(index);
  for (const GraphSeries& s : series) {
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
  const PlotRect plot = plot_rect();
  return std::min(hover_x + 12, plot.x0 + plot.pw - tw - 10);
}

void Graph::paint() {
  if (!visible || display == nullptr || context == nullptr) return;
  const Style style = find_style(*context, style_name);
  const unsigned long background_pixel = alloc_pixel(display, screen, background);
  const unsigned long grid_pixel = alloc_pixel(display, screen, grid);
  const unsigned long axes_pixel = alloc_pixel(display, screen, axes);
  const Pen pen{display, window, gc, style.font, style.text_pixel};

  pen.colour(background_pixel);
  fill_colour_panel(display, window, gc, style, background, true, 1.0, left, top, right, bottom,
                    true);

  const ValueRange range = value_range();
  const std::vector<double> ticks = value_ticks(range.low, range.high);
  axis_width = fitted_axis_width(style.font, range);
  const PlotRect plot = plot_rect();

  // Grid, axis, ticks, frames and crosshair are one pixel wide whatever the
  // painters before left on the shared GC.
  pen.line_width(1);
  for (double t : ticks) {
    const int y = value_y(t, range);
    pen.colour(grid_pixel);
    pen.line(plot.x0, y, plot.x0 + plot.pw, y);
    const std::string label = format_value(t);
    pen.text(plot.x0 - text_width(style.font, label) - 6, y + 4, label);
  }

  const IndexWindow w = index_window();
  const double slot = slot_width();
  for (const GraphSeries& s : series) {
    if (s.kind == SeriesLine) {
      std::vector<XPoint> points;
      for (int i = std::max(w.first, 0); i < w.last; ++i) {
        if (static_cast<std::size_t>(i) >= s.values.size()) break;
        points.push_back({to_short(index_x(i)),
                          to_short(value_y(s.values[static_cast<std::size_t>(i)], range))});
      }
      if (points.size() < 2) continue;
      pen.colour(alloc_pixel(display, screen, s.colour));
      pen.line_width(2);
      XDrawLines(display, window, gc, points.data(), static_cast<int>(points.size()),
                 CoordModeOrigin);
      pen.line_width(1);
      continue;
    }
    const unsigned long up_pixel = alloc_pixel(display, screen, s.up);
    const unsigned long down_pixel = alloc_pixel(display, screen, s.down);
    for (int i = std::max(w.first, 0); i < w.last; ++i) {
      if (static_cast<std::size_t>(i) >= s.candles.size()) break;
      const Candle& c = s.candles[static_cast<std::size_t>(i)];
      pen.colour(c.close >= c.open ? up_pixel : down_pixel);
      const int x = index_x(i);
      pen.line(x, value_y(c.high, range), x, value_y(c.low, range));
      if (s.kind == SeriesOhlcBars) {
        const int tick = std::max(to_pixel(slot * 0.35), 1);
        pen.line(x - tick, value_y(c.open, range), x, value_y(c.open, range));
        pen.line(x, value_y(c.close, range), x + tick, value_y(c.close, range));
      } else {
        const CandleBody body = candle_body(c, x, range);
        XFillRectangle(display, window, gc, body.x, body.y, dimension(body.width),
                       dimension(body.height));
      }
    }
  }

  const int axis_y = plot.y0 + plot.ph;
  pen.colour(axes_pixel);
  pen.line(plot.x0, axis_y, plot.x0 + plot.pw, axis_y);

  for (int j : labelled_indices()) {
    const int x = index_x(j);
    pen.colour(axes_pixel);
    pen.line(x, axis_y, x, axis_y + 4);
    const std::string& label = x_labels[static_cast<std::size_t>(j)];
    pen.text(x - text_width(style.font, label) / 2, axis_y + 16, label);
  }

  pen.colour(axes_pixel);
  XDrawRectangle(display, window, gc, plot.x0, plot.y0, dimension(plot.pw), dimension(plot.ph));

  for (std::size_t k = 0; k < series.size(); ++k) {
    const int y = top + 22 + 16 * static_cast<int>(k);
    pen.colour(alloc_pixel(display, screen, series[k].colour));
    pen.line_width(2);
    pen.line(plot.x0 + 8, y - 4, plot.x0 + 26, y - 4);
    pen.line_width(1);
    pen.text(plot.x0 + 32, y, legend_text(series[k]));
  }

  if (hovering && plot.x0 <= hover_x && hover_x <= plot.x0 + plot.pw && plot.y0 <= hover_y &&
      hover_y <= plot.y0 + plot.ph) {
    pen.line_style(LineOnOffDash);
    pen.colour(axes_pixel);
    pen.line(hover_x, plot.y0, hover_x, plot.y0 + plot.ph);
    pen.line(plot.x0, hover_y, plot.x0 + plot.pw, hover_y);
    pen.line_style(LineSolid);

    const std::string text = readout_text(range);
    const int tw = text_width(style.font, text);
    const int bx = readout_box_x(tw);
    pen.colour(background_pixel);
    XFillRectangle(display, window, gc, bx, top + 12, dimension(tw + 8), 16);
    pen.colour(axes_pixel);
    XDrawRectangle(display, window, gc, bx, top + 12, dimension(tw + 8), 16);
    pen.text(bx + 4, top + 24, text);
  }

  pen.colour(style.border_pixel);
  if (panel_rounded()) {
    panel_rounded() = false;
  } else {
    XDrawRectangle(display, window, gc, left, top, dimension(right - left),
                   dimension(bottom - top));
  }
  XFlush(display);
}

// Graph::paint, the Xlib part of the graph, in the order things are drawn:
// the panel, the value grid, the series, the index axis, the plot frame, the
// legend, the crosshair and the outline. Where things go comes from the
// graph's paint geometry (graph.cpp).
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "toolkit/box_painters.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_flush.h"
#include "toolkit/paint_clip.h"
#include "toolkit/pixels.h"
#include "toolkit/text.h"
#include "toolkit/text_pen.h"
#include "widgets/graph.h"
#include "widgets/line_runs.h"

namespace {

short to_short(int v) {
  return static_cast<short>(std::clamp(v, static_cast<int>(SHRT_MIN), static_cast<int>(SHRT_MAX)));
}

unsigned dimension(int v) { return static_cast<unsigned>(std::max(v, 0)); }

// Lines and frames on the graph's drawable, and the GC settings they take.
struct LinePen {
  Display* display;
  Drawable drawable;
  GC gc;

  void colour(unsigned long pixel) const { XSetForeground(display, gc, pixel); }
  void width(int pixels) const {
    XGCValues values;
    values.line_width = pixels;
    XChangeGC(display, gc, GCLineWidth, &values);
  }
  void style(int line_style) const {
    XGCValues values;
    values.line_style = line_style;
    XChangeGC(display, gc, GCLineStyle, &values);
  }
  void line(int x1, int y1, int x2, int y2) const {
    XDrawLine(display, drawable, gc, x1, y1, x2, y2);
  }
  void frame(int x, int y, int w, int h) const {
    XDrawRectangle(display, drawable, gc, x, y, dimension(w), dimension(h));
  }
  void fill(int x, int y, int w, int h) const {
    XFillRectangle(display, drawable, gc, x, y, dimension(w), dimension(h));
  }
};

// What every step of one paint uses.
struct GraphPaint {
  const Graph& graph;
  const Style& style;
  LinePen lines;
  TextPen text;
  ValueRange range;
  Rect plot;
  unsigned long background_pixel;
  unsigned long grid_pixel;
  unsigned long axes_pixel;

  unsigned long pixel(Rgb colour) const {
    return alloc_pixel(graph.frame().connection.display, graph.frame().connection.screen, colour);
  }
};

void paint_value_grid(const GraphPaint& p, const std::vector<double>& ticks) {
  for (double t : ticks) {
    const int y = p.graph.value_y(t, p.range);
    p.lines.colour(p.grid_pixel);
    p.lines.line(p.plot.x, y, p.plot.right(), y);
    const std::string label = format_value(t);
    p.text.write(p.plot.x - text_width(p.style.font, label) - 6, y + 4, label);
  }
}

// A line series, 2 pixels wide. Within a clip only the runs of it that
// draw there are sent: the server rasterises a wide line whole before it
// clips it.
void paint_line_series(const GraphPaint& p, const GraphSeries& s) {
  const IndexWindow w = p.graph.index_window();
  std::vector<LinePoint> vertices;
  for (int i = std::max(w.first, 0); i < w.last; ++i) {
    if (static_cast<std::size_t>(i) >= s.values.size()) break;
    vertices.push_back({to_short(p.graph.index_x(i)),
                        to_short(p.graph.value_y(s.values[static_cast<std::size_t>(i)], p.range))});
  }
  if (vertices.size() < 2) return;
  // The graph paints inside a clip of its own, at least to its box.
  const std::vector<LineRun> runs = line_runs_within(vertices, paint_clip().rects, kWideLineReach);
  if (runs.empty()) return;
  std::vector<XPoint> points;
  points.reserve(vertices.size());
  for (const LinePoint& v : vertices) {
    points.push_back({static_cast<short>(v.x), static_cast<short>(v.y)});
  }
  p.lines.colour(p.pixel(s.colour));
  p.lines.width(2);
  for (const LineRun& run : runs) {
    XDrawLines(p.lines.display, p.lines.drawable, p.lines.gc, points.data() + run.first,
               static_cast<int>(run.last - run.first + 1), CoordModeOrigin);
  }
  p.lines.width(1);
}

// OHLC bars and candlesticks: a line from high to low, then the open and
// close ticks or the body.
void paint_price_series(const GraphPaint& p, const GraphSeries& s) {
  const Graph& g = p.graph;
  const unsigned long up_pixel = p.pixel(s.up);
  const unsigned long down_pixel = p.pixel(s.down);
  const IndexWindow w = g.index_window();
  for (int i = std::max(w.first, 0); i < w.last; ++i) {
    if (static_cast<std::size_t>(i) >= s.candles.size()) break;
    const Candle& c = s.candles[static_cast<std::size_t>(i)];
    p.lines.colour(c.close >= c.open ? up_pixel : down_pixel);
    const int x = g.index_x(i);
    p.lines.line(x, g.value_y(c.high, p.range), x, g.value_y(c.low, p.range));
    if (s.kind == SeriesOhlcBars) {
      const int tick = g.bar_tick_length();
      p.lines.line(x - tick, g.value_y(c.open, p.range), x, g.value_y(c.open, p.range));
      p.lines.line(x, g.value_y(c.close, p.range), x + tick, g.value_y(c.close, p.range));
    } else {
      const Rect body = g.candle_body(c, x, p.range);
      p.lines.fill(body.x, body.y, body.width, body.height);
    }
  }
}

void paint_index_axis(const GraphPaint& p) {
  const int axis_y = p.plot.bottom();
  p.lines.colour(p.axes_pixel);
  p.lines.line(p.plot.x, axis_y, p.plot.right(), axis_y);
  for (int j : p.graph.labelled_indices()) {
    const int x = p.graph.index_x(j);
    p.lines.colour(p.axes_pixel);
    p.lines.line(x, axis_y, x, axis_y + 4);
    const std::string& label = p.graph.plotted.x_labels[static_cast<std::size_t>(j)];
    p.text.write(x - text_width(p.style.font, label) / 2, axis_y + 16, label);
  }
}

void paint_legend(const GraphPaint& p) {
  const std::vector<GraphSeries>& series = p.graph.plotted.series;
  for (std::size_t k = 0; k < series.size(); ++k) {
    const int y = p.graph.frame().box.y + 22 + 16 * static_cast<int>(k);
    p.lines.colour(p.pixel(series[k].colour));
    p.lines.width(2);
    p.lines.line(p.plot.x + 8, y - 4, p.plot.x + 26, y - 4);
    p.lines.width(1);
    p.text.write(p.plot.x + 32, y, legend_text(series[k]));
  }
}

// The dashed crosshair and the read-out box, while the pointer is on the plot.
void paint_crosshair(const GraphPaint& p) {
  const Graph& g = p.graph;
  const Rect& plot = p.plot;
  if (!g.crosshair_shown()) return;
  p.lines.style(LineOnOffDash);
  p.lines.colour(p.axes_pixel);
  p.lines.line(g.hover_x, plot.y, g.hover_x, plot.bottom());
  p.lines.line(plot.x, g.hover_y, plot.right(), g.hover_y);
  p.lines.style(LineSolid);

  const std::string text = g.readout_text(p.range);
  const int tw = text_width(p.style.font, text);
  const int bx = g.readout_box_x(tw);
  const int top = g.frame().box.y;
  p.lines.colour(p.background_pixel);
  p.lines.fill(bx, top + 12, tw + 8, 16);
  p.lines.colour(p.axes_pixel);
  p.lines.frame(bx, top + 12, tw + 8, 16);
  p.text.write(bx + 4, top + 24, text);
}

}  // namespace

void Graph::paint() {
  const auto& [display, screen, drawable, gc, context] = frame().connection;
  if (!frame().visible || display == nullptr || context == nullptr) return;
  const Rect& box = frame().box;
  const Style style = find_style(*context, frame().style_name);
  const unsigned long background_pixel = alloc_pixel(display, screen, plotted.background);
  const unsigned long grid_pixel = alloc_pixel(display, screen, plotted.grid);
  const unsigned long axes_pixel = alloc_pixel(display, screen, plotted.axes);
  const LinePen lines{display, drawable, gc};

  lines.colour(background_pixel);
  fill_colour_panel(display, drawable, gc, style, plotted.background, true, 1.0, box.x, box.y,
                    box.right(), box.bottom(), true);
  // The panel's soft shadow is its own look and may reach past the box;
  // nothing drawn in this block does.
  {
    // Nested in any clip a partial repaint has set, and lifted afterwards.
    const Rect owned = owned_pixels();
    const ScopedPaintClip clip(display, gc, drawable, std::span<const Rect>(&owned, 1));

    const ValueRange range = value_range();
    const std::vector<double> ticks = value_ticks(range.low, range.high);
    axis_width = fitted_axis_width(style.font, range);
    const GraphPaint p{*this,
                       style,
                       lines,
                       text_pen(display, drawable, gc, style),
                       range,
                       plot_rect(),
                       background_pixel,
                       grid_pixel,
                       axes_pixel};

    // Grid, axis, ticks, frames and crosshair are one pixel wide whatever the
    // painters before left on the shared GC.
    lines.width(1);
    paint_value_grid(p, ticks);
    for (const GraphSeries& s : plotted.series) {
      if (s.kind == SeriesLine) {
        paint_line_series(p, s);
      } else {
        paint_price_series(p, s);
      }
    }
    paint_index_axis(p);
    lines.colour(axes_pixel);
    lines.frame(p.plot.x, p.plot.y, p.plot.width, p.plot.height);
    paint_legend(p);
    paint_crosshair(p);

    lines.colour(style.border_pixel);
    if (panel_rounded()) {
      panel_rounded() = false;
    } else {
      lines.frame(box.x, box.y, box.width, box.height);
    }
  }
  flush_painted(display);
}

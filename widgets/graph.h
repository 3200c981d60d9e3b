// Graph: line series and price-style series (OHLC bars, candlesticks) over a
// common point index, with one label per index and a view window that is
// zoomed with keys or the wheel, panned with arrows or by dragging, and reset.
// A crosshair with a read-out follows the pointer. The model and input
// (graph.cpp), the view's geometry (graph_view.cpp) and the crosshair
// (graph_crosshair.cpp) are pure; painting is the Xlib part (graph_paint.cpp),
// which draws line series in the runs of line_runs.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/font.h"
#include "toolkit/widget_frame.h"
#include "widgets/widget_damage.h"

struct Candle {
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  friend bool operator==(const Candle&, const Candle&) = default;
};

// Series kinds.
enum GraphSeriesKind : int {
  SeriesLine = 0,
  SeriesOhlcBars = 1,
  SeriesCandles = 2,
};

struct GraphSeries {
  std::string name;
  Rgb colour{0, 100, 200};
  int kind = SeriesLine;
  std::vector<double> values;   // line series
  std::vector<Candle> candles;  // bars and candles
  Rgb up{0, 150, 0};            // close >= open
  Rgb down{200, 30, 30};        // close < open

  // The larger of the two vector sizes.
  std::size_t point_count() const;
  friend bool operator==(const GraphSeries&, const GraphSeries&) = default;
};

struct ValueRange {
  double low = 0;
  double high = 1;
};

// What the crosshair puts on the plot while the pointer is over it: the
// rectangles of every pixel its two dashed lines and its read-out box with
// the text can touch (each a little wider than the pixels drawn). All empty
// when no crosshair is shown. A pointer move that changes nothing else
// changes the window only within the marks before and after it.
struct HoverMarks {
  bool shown = false;
  Rect vertical;
  Rect horizontal;
  Rect readout;
  friend bool operator==(const HoverMarks&, const HoverMarks&) = default;
};

// Everything a graph's paint reads of the graph itself: what it plots
// (`plotted`, held once by the graph), and the crosshair it draws over that.
struct GraphLook {
  struct Plotted {
    WidgetFrame frame;  // enabled gates input only: the graph has no disabled look
    std::vector<GraphSeries> series{};
    std::vector<std::string> x_labels{};
    double view_start = 0;
    double view_count = 0;  // 0 or less: all points
    bool auto_range = true;
    double range_min = 0;
    double range_max = 1;
    int min_axis_width = 56;
    int x_axis_height = 20;
    Rgb background{};
    Rgb grid{};
    Rgb axes{};
    friend bool operator==(const Plotted&, const Plotted&) = default;
  };
  Plotted plotted;
  HoverMarks marks;
  friend bool operator==(const GraphLook&, const GraphLook&) = default;
};

// A change of the crosshair alone repaints its marks before and after; one
// of what is plotted on the same panel in the same place repaints the box
// and its outline (the panel's shadow stays as it is); a moved or restyled
// panel repaints the graph whole.
WidgetDamage damage_between(const GraphLook& before, const GraphLook& after);

// Indices first .. last - 1 are visited when painting.
struct IndexWindow {
  int first = 0;
  int last = 0;
};

class Graph {
 public:
  Graph(const WidgetConnection& connection, Rect box);

  void clear_series();
  void add_line_series(const std::string& name, Rgb colour, std::vector<double> values);
  void set_x_labels(std::vector<std::string> labels);

  // factor < 1 zooms in, > 1 out; anchor (0..1) is the fraction of the view
  // that stays in place.
  void zoom(double factor, double anchor);

  bool handle_key(KeySym keysym);
  bool handle_press(int x, int y, int button);
  void handle_motion(int x, int y);
  void end_drag();

  void paint();
  // The look of the graph, its crosshair's marks measured in `font` (the
  // style's).
  GraphLook look(const FontHandle& font) const;
  // The value range painted: fixed, or from the visible points with padding.
  ValueRange value_range() const;

  // Derived quantities.
  int point_count() const;
  double visible_count() const;
  int plot_width() const;
  double slot_width() const;

  // Paint geometry, free of any server.
  // The value-label column width for `range` measured in `font`.
  int fitted_axis_width(const FontHandle& font, ValueRange range) const;
  // The plot rectangle inside the graph box.
  Rect plot_rect() const;
  // The pixels the graph owns: its box with the right and bottom edges, on
  // which the outline lies. Paint clips everything after the panel to it, so
  // lines of points beyond the view, the crosshair and a wide read-out never
  // reach the neighbours.
  Rect owned_pixels() const;
  IndexWindow index_window() const;
  // Centre of index i's slot.
  int index_x(int i) const;
  int value_y(double v, ValueRange range) const;
  // A candle body as XFillRectangle takes it.
  Rect candle_body(const Candle& candle, int x, ValueRange range) const;
  // How far the open and close ticks of an OHLC bar reach from its line.
  int bar_tick_length() const;
  // Indices that get a label and a tick mark, thinned to about one per 90
  // pixels of plot width.
  std::vector<int> labelled_indices() const;
  // The index under hover_x.
  int hover_index() const;
  // The crosshair read-out for the pointer at (hover_x, hover_y).
  std::string readout_text(ValueRange range) const;
  // Left edge of the read-out box for a text `tw` pixels wide.
  int readout_box_x(int tw) const;
  // Whether paint draws the crosshair: hovering, visible, with the pointer
  // on the plot rectangle (edges included).
  bool crosshair_shown() const;
  // The crosshair as paint draws it with `font` (the style's) over `range`,
  // with the axis width of the last paint.
  HoverMarks hover_marks(const FontHandle& font, ValueRange range) const;

  // The frame, held in what it plots.
  WidgetFrame& frame() { return plotted.frame; }
  const WidgetFrame& frame() const { return plotted.frame; }

  GraphLook::Plotted plotted;
  std::string caption = "Graph";
  bool focused = false;
  int axis_width = 56;  // recomputed by every paint
  bool dragging = false;
  int drag_x = 0;
  double drag_start = 0;
  bool hovering = false;
  int hover_x = 0;
  int hover_y = 0;
  std::function<void(double start, double count)> on_view_change;
};

// Fixed point with 2 decimals, trailing zeros and a bare trailing "." removed.
std::string format_value(double v);

// A rounded step for a span: 1, 2, 5 or 10 times a power of ten.
double nice_step(double span);

// Ticks for a value axis: a nice step of (high - low) / 6 from the first
// multiple of it at or above low, while not above high. Empty when the range
// has no width; bounded for magnitudes where adding the step stalls.
std::vector<double> value_ticks(double low, double high);

// The legend line of a series: its name and its last value, if any.
std::string legend_text(const GraphSeries& series);

// Demo content: a pseudo-random walk of candles, a trailing moving average of
// their closes, and half-hourly time labels from 9:30.
std::vector<Candle> demo_candles(int count);
std::vector<double> moving_average_of_closes(const std::vector<Candle>& candles, int window);
std::vector<std::string> demo_time_labels(int count);

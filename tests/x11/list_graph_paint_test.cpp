// List view and graph painting against a real server: the pixels that land
// for a selected row, a line series, a flat candle, the crosshair, the
// graph's outline with and without the rounded look, and a zoomed graph that
// keeps to its box.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>

#include "tests/support/scoped_theme.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/box_painters.h"
#include "toolkit/draw_context.h"
#include "toolkit/pixels.h"
#include "toolkit/styles.h"
#include "widgets/graph.h"
#include "widgets/list_view.h"

namespace {

constexpr int kWidth = 980;
constexpr int kHeight = 420;
const Rgb kBorder{60, 60, 60};
const Rgb kText{20, 20, 20};

class ListGraphPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server_);
    // One connection for the whole binary: the colour and font caches are
    // keyed by the Display pointer, which a later connection may reuse.
    static std::unique_ptr<X11TestWindow> shared;
    if (!shared) shared = std::make_unique<X11TestWindow>(server_->display_name(), kWidth, kHeight);
    window_ = shared.get();
    ASSERT_TRUE(window_->ok());
    display_ = window_->display();
    window_->fill(window_->window(), WhitePixel(display_, window_->screen()), 0, 0, kWidth,
                  kHeight);
    context_.display = display_;
    context_.window = window_->window();
    context_.screen = window_->screen();
    context_.gc = window_->gc();
    // heatlog's "default" style without a theme.
    register_style(context_, "default", {225, 225, 225}, {120, 120, 120}, kBorder, kText, 6, 1,
                   "-misc-fixed-medium-r-normal--13-*");
    ASSERT_EQ(context_.styles.size(), 1u);
    ASSERT_TRUE(context_.styles[0].font);
  }

  unsigned long pixel(Rgb c) const { return alloc_pixel(display_, window_->screen(), c); }

  // Pixels of `colour` in a rectangle of the window.
  long count(Rgb colour, int x, int y, int width, int height) const {
    PixelReadback image(display_, window_->window(), x, y, width, height);
    EXPECT_TRUE(image.ok());
    long n = 0;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) n += image.at(i, j) == pixel(colour) ? 1 : 0;
    }
    return n;
  }

  unsigned long at(int x, int y) const {
    PixelReadback image(display_, window_->window(), x, y, 1, 1);
    EXPECT_TRUE(image.ok());
    return image.at(0, 0);
  }

  ListView make_list() {
    return ListView(widget_connection(context_, window_->window()), Rect{20, 20, 920, 195});
  }

  Graph make_graph(int height = 175) {
    Graph g(widget_connection(context_, window_->window()), Rect{20, 230, 920, height});
    g.clear_series();
    g.set_x_labels({});
    g.plotted.auto_range = false;
    g.plotted.range_min = 0;
    g.plotted.range_max = 100;
    return g;
  }

  // Every pixel of the window outside `box` (a copy of the whole window
  // area) that differs between two readbacks; -1 when a readback failed.
  long changed_outside(const PixelReadback& before, const PixelReadback& after,
                       const Rect& box) const {
    if (!before.ok() || !after.ok()) return -1;
    long n = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= box.x && x < box.right() && y >= box.y && y < box.bottom();
        if (!inside && before.at(x, y) != after.at(x, y)) ++n;
      }
    }
    return n;
  }

  XvfbServer* server_ = nullptr;
  X11TestWindow* window_ = nullptr;
  Display* display_ = nullptr;
  DrawContext context_;
};

TEST_F(ListGraphPaintTest, SelectedRowIsFilledInTheSelectionColour) {
  ListView list = make_list();
  list.selected = 2;
  list.paint();
  const Rect& box = list.frame().box;
  const int row_y = [&](int row) { return box.y + list.look.header_height + 2 + row * 18; }(2);
  // Left of the cell text, which starts 5 pixels into the first column.
  EXPECT_EQ(at(box.x + 3, row_y + 5), pixel(list.look.selection));
  EXPECT_GT(count(list.look.selection, box.x + 2, row_y, box.width - 4, 18),
            (box.width - 4) * 18 / 2)
      << "most of the row, around the text";
  EXPECT_EQ(at(box.x + 3, row_y - 18 + 5), pixel(list.look.background)) << "row 1 is not selected";
  EXPECT_EQ(at(box.x + 3, row_y - 18), pixel(list.look.grid)) << "the grid line under row 0";
  EXPECT_EQ(at(box.x + 40, box.y + 10), pixel({225, 225, 225})) << "header face";
  EXPECT_EQ(at(box.x, box.y + 100), pixel(kBorder)) << "frame";
}

TEST_F(ListGraphPaintTest, DisabledListDrawsItsTextInTheDisabledColour) {
  ListView list = make_list();
  list.selected = -1;
  const int rows_left = list.frame().box.x + 2;
  const int rows_top = list.frame().box.y + list.look.header_height + 2;
  list.paint();
  EXPECT_GT(count(kText, rows_left, rows_top, 300, 6 * 18), 0);
  EXPECT_EQ(count(list.look.disabled_text, rows_left, rows_top, 300, 6 * 18), 0);
  list.frame().enabled = false;
  list.paint();
  EXPECT_EQ(count(kText, rows_left, rows_top, 300, 6 * 18), 0);
  EXPECT_GT(count(list.look.disabled_text, rows_left, rows_top, 300, 6 * 18), 0);
}

TEST_F(ListGraphPaintTest, LineSeriesIsDrawnInItsColour) {
  Graph g = make_graph();
  const Rgb red{200, 60, 60};
  g.add_line_series("temp C", red, std::vector<double>(20, 50.0));
  g.paint();
  const ValueRange range = g.value_range();
  const int y = g.value_y(50, range);
  const int x = (g.index_x(7) + g.index_x(8)) / 2;
  EXPECT_EQ(at(x, y), pixel(red));
  EXPECT_EQ(at(x, y - 20), pixel(g.plotted.background));
  EXPECT_EQ(count(red, g.index_x(0), y - 1, g.index_x(19) - g.index_x(0), 3),
            2L * (g.index_x(19) - g.index_x(0)))
      << "a line two pixels wide from the first to the last point";
}

TEST_F(ListGraphPaintTest, FlatCandleHasABodyOnePixelHigh) {
  Graph g = make_graph();
  GraphSeries candles;
  candles.kind = SeriesCandles;
  candles.name = "c";
  candles.candles = std::vector<Candle>(5, Candle{50, 80, 20, 50});
  g.plotted.series.push_back(candles);
  g.paint();
  const ValueRange range = g.value_range();
  const Rect body = g.candle_body(candles.candles[2], g.index_x(2), range);
  ASSERT_GE(body.width, 4);
  EXPECT_EQ(body.height, 1);
  // Left of the wick, the body is a single row.
  const int left_part = g.index_x(2) - body.x;
  EXPECT_EQ(count(candles.up, body.x, body.y - 3, left_part, 7), left_part);
  EXPECT_EQ(at(body.x, body.y), pixel(candles.up));
  EXPECT_EQ(at(g.index_x(2), g.value_y(70, range)), pixel(candles.up)) << "the wick";
}

TEST_F(ListGraphPaintTest, CrosshairIsDashedInTheAxesColour) {
  Graph g = make_graph();
  g.add_line_series("v", {200, 60, 60}, {10, 20});
  g.paint();
  Rect plot = g.plot_rect();
  const int hx = plot.x + 300;
  const int hy = plot.y + 70;
  const int column_pixels = plot.height - 40;
  EXPECT_EQ(count(g.plotted.axes, hx, plot.y + 30, 1, column_pixels), 0) << "no crosshair yet";

  g.handle_motion(hx, hy);
  g.paint();
  plot = g.plot_rect();
  const long on_column = count(g.plotted.axes, hx, plot.y + 30, 1, column_pixels);
  EXPECT_GT(on_column, column_pixels / 4);
  EXPECT_LT(on_column, column_pixels * 3 / 4) << "dashes, not a solid line";
  const long on_row = count(g.plotted.axes, plot.x + 40, hy, 200, 1);
  EXPECT_GT(on_row, 50);
  EXPECT_LT(on_row, 150);
  EXPECT_EQ(at(hx + 12, g.frame().box.y + 12), pixel(g.plotted.axes))
      << "the read-out box's corner";
}

TEST_F(ListGraphPaintTest, OutlineIsSquareOnlyWithoutTheRoundedLook) {
  {
    Graph g = make_graph();
    const Rect& box = g.frame().box;
    g.paint();
    EXPECT_EQ(at(box.x, box.y + 80), pixel(kBorder));
    EXPECT_EQ(at(box.x + 400, box.y), pixel(kBorder));
    EXPECT_EQ(at(box.right(), box.y + 80), pixel(kBorder));
    EXPECT_EQ(at(box.x + 400, box.bottom()), pixel(kBorder));
    EXPECT_EQ(at(box.x + 20, box.y + 80), pixel(g.plotted.background)) << "plain fill";
    EXPECT_FALSE(panel_rounded());
  }
  window_->fill(window_->window(), WhitePixel(display_, window_->screen()), 0, 0, kWidth, kHeight);
  {
    ScopedTheme theme("github-light");
    ASSERT_TRUE(rounding_active());
    context_.theme = theme.get();
    Graph g = make_graph();
    const Rect& box = g.frame().box;
    g.paint();
    EXPECT_FALSE(panel_rounded()) << "the graph clears it after reading it";
    EXPECT_NE(at(box.x, box.y + 80), pixel(kBorder));
    EXPECT_NE(at(box.x + 400, box.y), pixel(kBorder));
    EXPECT_NE(at(box.right(), box.y + 80), pixel(kBorder));
    EXPECT_NE(at(box.x, box.y), pixel(kBorder)) << "the corner is cut off";
    EXPECT_NE(at(box.x + 20, box.y + 80), WhitePixel(display_, window_->screen()))
        << "the panel is drawn, in the style's face colour for a white background";
  }
}

// Zoomed in to five points with the view between two indices, the line's
// first and last points lie beyond the graph's box on either side, and a
// read-out wider than the plot is pushed out past its left edge: all of it
// is cut at the box, whose pixels (edges included) are all the graph
// changes. In the rounded look the panel's shadow is part of the box's own
// look: the window outside the box is as the plain, unzoomed graph left it.
// (Each paint starts from the filled window, as the window's back buffer
// does, since the shadow blends over what is there.)
TEST_F(ListGraphPaintTest, ZoomedGraphDrawsNothingOutsideItsBox) {
  const unsigned long fill = pixel({0, 0, 160});
  for (const char* theme : {"", "github-light"}) {
    std::unique_ptr<ScopedTheme> themed;
    if (*theme != '\0') themed = std::make_unique<ScopedTheme>(theme);
    context_.theme = themed ? themed->get() : nullptr;
    window_->fill(window_->window(), fill, 0, 0, kWidth, kHeight);

    Graph g = make_graph();
    std::vector<double> values;
    for (int i = 0; i < 48; ++i) values.push_back(i % 2 == 0 ? 5.0 : 95.0);
    g.add_line_series(std::string(170, 'n'), {200, 60, 60}, values);
    std::vector<std::string> labels;
    for (int i = 0; i < 48; ++i) labels.push_back("label " + std::to_string(i));
    g.set_x_labels(labels);
    g.paint();
    const PixelReadback before(display_, window_->window(), 0, 0, kWidth, kHeight);

    g.plotted.view_count = 5;
    g.plotted.view_start = 10.9;
    g.handle_motion(g.plot_rect().x + 3, g.plot_rect().y + 40);
    window_->fill(window_->window(), fill, 0, 0, kWidth, kHeight);
    g.paint();
    const Rect plot = g.plot_rect();
    const Rect& frame_box = g.frame().box;
    ASSERT_LT(g.index_x(10), frame_box.x) << "the first point lies left of the box";
    ASSERT_GT(g.index_x(16), frame_box.right()) << "the last point lies right of it";
    ASSERT_LT(g.readout_box_x(static_cast<int>(g.readout_text(g.value_range()).size()) * 6),
              frame_box.x)
        << "the read-out box starts left of it";
    const PixelReadback after(display_, window_->window(), 0, 0, kWidth, kHeight);
    const Rect box = g.owned_pixels();
    EXPECT_EQ(box, (Rect{20, 230, 921, 176})) << theme;
    EXPECT_EQ(changed_outside(before, after, box), 0) << theme;
    // The zoomed line, the crosshair and the read-out are drawn inside.
    EXPECT_GT(count({200, 60, 60}, frame_box.x, frame_box.y, 921, 176), 100) << theme;
    EXPECT_GT(count(g.plotted.axes, plot.x + 3, plot.y + 50, 1, 80), 20)
        << theme << ": the crosshair";
    // The box's own edges are the graph's: the read-out reaches them.
    EXPECT_NE(at(frame_box.x, frame_box.y + 20), fill) << theme;
    EXPECT_NE(at(frame_box.right(), frame_box.y + 20), fill) << theme;
  }
  context_.theme = nullptr;
}

}  // namespace

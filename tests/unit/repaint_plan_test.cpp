// Which part of the window a repaint covers: rectangle maths, the disjoint
// cover a GC clip needs, and the plan from the painted frame and the
// widgets' looks now.
#include "app/repaint_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Expands rectangles into the set of pixels they cover, with right and bottom edges exclusive.
// Comparing sets makes a check independent of the order and the way an area is cut up. An empty
// rectangle adds nothing, and a pixel covered twice counts once, so overlap stays hidden here and
// needs pairwise_disjoint as well.
Pixels pixels_of(const std::vector<Rect>& rects) {
  Pixels p;
  for (const Rect& r : rects)
    for (int y = r.y; y < r.bottom(); ++y)
      for (int x = r.x; x < r.right(); ++x) p.insert({x, y});
  return p;
}

// Starting j at i + 1 tests each pair once and never a rectangle against itself. A list of none or
// one is disjoint.
bool pairwise_disjoint(const std::vector<Rect>& rects) {
  for (std::size_t i = 0; i < rects.size(); ++i)
    for (std::size_t j = i + 1; j < rects.size(); ++j)
      if (overlaps(rects[i], rects[j])) return false;
  return true;
}

TEST(RectMaths, IntersectionBoundingAndParts) {
  const Rect a{0, 0, 10, 10};
  EXPECT_EQ(intersection(a, Rect{5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  EXPECT_TRUE(intersection(a, Rect{10, 0, 5, 5}).empty()) << "edges touch, no pixel shared";
  EXPECT_FALSE(overlaps(a, Rect{0, 10, 5, 5}));
  // The edges are left, top, right, bottom: the far pixel ends at 20 + 1 = 21 and starts at y =
  // -5, while a still sets the left edge 0 and the bottom 10.
  EXPECT_EQ(bounding(a, Rect{20, -5, 1, 1}), Rect::from_edges(0, -5, 21, 10));
  EXPECT_EQ(bounding(Rect{}, a), a) << "an empty rectangle adds nothing";
  // Width 0 alone makes a rectangle empty, so neither its height of 3 nor its distant position may
  // stretch the result.
  EXPECT_EQ(bounding(a, Rect{50, 50, 0, 3}), a);
  EXPECT_EQ(inflated(a, 2), (Rect{-2, -2, 14, 14}));
  const Rect parts[] = {{-5, -5, 8, 8}, {20, 20, 5, 5}, {8, 0, 5, 20}};
  // Each part is clipped to a and the order is kept: the first spans -5..3 and keeps 0..3 on both
  // axes, the second misses a and is dropped, the third loses x 10..13 and y 10..20.
  EXPECT_EQ(parts_within(parts, a), (std::vector<Rect>{{0, 0, 3, 3}, {8, 0, 2, 10}}));
}

TEST(RectMaths, SubtractLeavesTheRestInAtMostFourPieces) {
  const Rect a{0, 0, 10, 10};
  struct Case {
    const char* name;
    Rect b;
    std::size_t pieces;
  } cases[] = {
      {"apart", {20, 20, 3, 3}, 1},          {"a hole in the middle", {3, 3, 4, 4}, 4},
      {"the right half", {5, -1, 9, 12}, 1}, {"a corner", {7, 7, 9, 9}, 2},
      {"everything", {-1, -1, 12, 12}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Rect> rest = subtract(a, c.b);
    // The count is exact, not a limit: cutting the 3 by 3 corner out of 10 by 10 leaves an L of 91
    // pixels that must come back as two rectangles.
    EXPECT_EQ(rest.size(), c.pieces) << c.name;
    EXPECT_TRUE(pairwise_disjoint(rest)) << c.name;
    Pixels want = pixels_of({a});
    // Erasing a pixel that is not in the set does nothing, so b may stick out of a or miss it
    // altogether.
    for (const auto& p : pixels_of({c.b})) want.erase(p);
    EXPECT_EQ(pixels_of(rest), want) << c.name;
  }
}

TEST(DisjointCover, CoversTheSamePixelsWithoutOverlap) {
  struct Case {
    const char* name;
    std::vector<Rect> rects;
    // An upper limit, so the cover may be cut differently as long as it stays this small. Crossing
    // lines need three: one line whole and the other split in two around it.
    std::size_t at_most;
  } cases[] = {
      // The crosshair's two lines cross: they stay two thin pieces (and a
      // few), never the rectangle around both.
      {"crossing lines", {{100, 0, 3, 150}, {0, 70, 800, 3}}, 3},
      // The read-out box moved by a few pixels: one rectangle around both.
      {"box moved a little", {{300, 12, 200, 19}, {304, 12, 200, 19}}, 1},
      {"one inside another", {{0, 0, 50, 50}, {10, 10, 5, 5}}, 1},
      {"apart", {{0, 0, 5, 5}, {10, 10, 5, 5}}, 2},
      {"empty ones dropped", {{0, 0, 0, 5}, {3, 3, 4, 0}}, 0},
      {"old and new crosshair",
       {{99, 5, 3, 146},
        {55, 69, 860, 3},
        {340, 11, 180, 19},
        {119, 5, 3, 146},
        {55, 89, 860, 3},
        {350, 11, 180, 19}},
       12},
  };
  for (const Case& c : cases) {
    const std::vector<Rect> cover = disjoint_cover(c.rects);
    EXPECT_TRUE(pairwise_disjoint(cover)) << c.name;
    // Merging may not add pixels. The moved boxes can become one rectangle, x 300..504, only
    // because they share the same top and height.
    EXPECT_EQ(pixels_of(cover), pixels_of(c.rects)) << c.name;
    EXPECT_LE(cover.size(), c.at_most) << c.name;
  }
}

Style style_named(const char* name, Rgb face) {
  Style s;
  s.name = name;
  s.face_rgb = face;
  s.valid = true;
  return s;
}

// Builds equal inputs on each call, so a test can alter one field and know that nothing else
// differs. Two styles are needed because the changes below touch both styles[0] and styles[1].
PaintInputs inputs() {
  DrawContext context;
  context.styles = {style_named("default", {225, 225, 225}), style_named("dark", {45, 45, 48})};
  return paint_inputs(context, RoundedLook{}, false);
}

// Lines three pixels thick centred on the pointer: x = 100 gives a vertical covering 99, 100 and
// 101. The read-out keeps its y and follows only x, so old and new read-outs overlap after a small
// move.
HoverMarks marks_at(int x, int y) {
  HoverMarks m;
  m.shown = true;
  m.vertical = {x - 1, 5, 3, 146};
  m.horizontal = {55, y - 1, 860, 3};
  m.readout = {x + 11, 11, 180, 19};
  return m;
}

// A window of three widgets as the plan sees them: a label, the graph with
// its crosshair at `marks`, and a table whose row `selected` is selected.
std::vector<PaintedWidget> widgets(HoverMarks marks, int selected = 0,
                                   const std::string& text = "readings 3") {
  LabelLook label;
  label.frame.box = {20, 68, 920, 26};
  label.text = text;
  GraphLook graph;
  graph.plotted.frame.box = {20, 100, 920, 175};
  graph.marks = marks;
  ListShown table;
  table.look.frame.box = {20, 285, 920, 195};
  table.look.view_style = ListReport;
  table.look.header_height = 20;
  table.look.row_height = 18;
  for (int i = 0; i < 3; ++i) table.rows.push_back({{std::to_string(i + 1)}, i == selected});
  // A label's reach is its ink, which grows with its text.
  const int ink = 8 * static_cast<int>(text.size());
  // The tests rely on this order: label 0, graph 1, table 2. The default text has 10 characters,
  // so its ink is 80 wide; the reaches of graph and table are larger than their boxes.
  return {{label, {22, 73, ink, 15}}, {graph, {20, 100, 921, 176}}, {table, {20, 285, 940, 195}}};
}

// Stands for a finished full paint with the standard inputs; tests then vary either this record or
// the state passed as current.
PaintedFrame painted_frame(HoverMarks marks, int selected = 0) {
  PaintedFrame painted;
  painted.full = true;
  painted.inputs = inputs();
  painted.widgets = widgets(marks, selected);
  return painted;
}

TEST(RepaintPlan, OnlyAfterAFullRepaintWithTheSameInputsAndWidgets) {
  PaintedFrame painted = painted_frame(marks_at(100, 70));
  painted.full = false;
  // The marks differ as well, so a plan that ignored the full flag would come out as Partial
  // rather than Full.
  EXPECT_EQ(plan_repaint(painted, inputs(), widgets(marks_at(120, 90))).kind,
            RepaintPlan::Kind::Full)
      << "nothing painted in full yet";
  painted.full = true;

  struct Change {
    const char* what;
    void (*apply)(PaintInputs&);
  } changes[] = {
      {"a style colour", [](PaintInputs& p) { p.styles[0].face_rgb.r = 1; }},
      {"a style's font", [](PaintInputs& p) { p.styles[1].font.id = 77; }},
      {"a style more", [](PaintInputs& p) { p.styles.push_back(Style{}); }},
      {"the current style", [](PaintInputs& p) { p.current_style = 1; }},
      {"the theme", [](PaintInputs& p) { p.theme = find_theme("nord"); }},
      {"the shadow", [](PaintInputs& p) { p.look.shadow_opacity *= 1.5; }},
      {"the border ramp", [](PaintInputs& p) { p.look.border_ramp += 1; }},
      {"the text margins", [](PaintInputs& p) { p.look.text_pad_scale = 1; }},
      {"rounding", [](PaintInputs& p) { p.rounding = true; }},
  };
  for (const Change& c : changes) {
    // Fresh inputs for each case keep the changes from adding up, so a failure points at one
    // field.
    PaintInputs now = inputs();
    c.apply(now);
    EXPECT_EQ(plan_repaint(painted, now, widgets(marks_at(120, 90))).kind, RepaintPlan::Kind::Full)
        << c.what;
  }

  std::vector<PaintedWidget> fewer = widgets(marks_at(100, 70));
  fewer.pop_back();
  EXPECT_EQ(plan_repaint(painted, inputs(), fewer).kind, RepaintPlan::Kind::Full)
      << "a widget more or less than was painted";
  std::vector<PaintedWidget> swapped = widgets(marks_at(100, 70));
  // The count and the contents stay the same; only the kind of look at positions 0 and 1 differs,
  // so comparing sizes is not enough.
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(plan_repaint(painted, inputs(), swapped).kind, RepaintPlan::Kind::Full)
      << "another widget where one was painted";
}

TEST(RepaintPlan, TheCrosshairsMarksBeforeAndAfterOrNothing) {
  PaintedFrame painted = painted_frame(marks_at(100, 70));
  EXPECT_EQ(plan_repaint(painted, inputs(), widgets(marks_at(100, 70))).kind,
            RepaintPlan::Kind::Nothing);

  const RepaintPlan moved = plan_repaint(painted, inputs(), widgets(marks_at(120, 90)));
  ASSERT_EQ(moved.kind, RepaintPlan::Kind::Partial);
  // Checked separately because the pixel comparison below would accept overlapping rectangles.
  EXPECT_TRUE(pairwise_disjoint(moved.region));
  const HoverMarks a = marks_at(100, 70);
  const HoverMarks b = marks_at(120, 90);
  // The union is exact: the area between the old lines at 100, 70 and the new ones at 120, 90 must
  // stay out of the region.
  EXPECT_EQ(pixels_of(moved.region),
            pixels_of({a.vertical, a.horizontal, a.readout, b.vertical, b.horizontal, b.readout}));

  // The pointer leaves the plot: the old marks alone go; and from off the
  // plot onto it, the new ones alone come.
  const RepaintPlan left = plan_repaint(painted, inputs(), widgets(HoverMarks{}));
  // A fatal assertion, since the region is only worth comparing once the plan is known to be
  // partial.
  ASSERT_EQ(left.kind, RepaintPlan::Kind::Partial);
  EXPECT_EQ(pixels_of(left.region), pixels_of({a.vertical, a.horizontal, a.readout}));
  painted.widgets = widgets(HoverMarks{});
  EXPECT_EQ(plan_repaint(painted, inputs(), widgets(HoverMarks{})).kind,
            RepaintPlan::Kind::Nothing);
}

TEST(RepaintPlan, EachWidgetRepaintsWhatItsChangeTouches) {
  const PaintedFrame painted = painted_frame(HoverMarks{}, 0);
  // Keeps the looks and reaches as painted, which the expected regions below are built from.
  const std::vector<PaintedWidget> before = painted.widgets;

  // Another row selected: the rows that were and are selected, nothing else.
  const RepaintPlan selected = plan_repaint(painted, inputs(), widgets(HoverMarks{}, 2));
  ASSERT_EQ(selected.kind, RepaintPlan::Kind::Partial);
  // The painted look serves for both bands, because selecting a row changes no geometry in the
  // look.
  const ListLook& table = std::get<ListShown>(before[2].look).look;
  // Row 1 lies between the two and must not be included, so a bounding rectangle around both bands
  // would fail.
  EXPECT_EQ(pixels_of(selected.region),
            pixels_of({report_row_band(table, 0), report_row_band(table, 2)}));

  // A longer text: the label's ink before and after, which covers both.
  const std::vector<PaintedWidget> longer = widgets(HoverMarks{}, 0, "readings 30 | min 40.0 C");
  const RepaintPlan text = plan_repaint(painted, inputs(), longer);
  ASSERT_EQ(text.kind, RepaintPlan::Kind::Partial);
  // The ink grows from 10 characters, 80 pixels, to 24 characters, 192 pixels, with the same left
  // edge, top and height.
  EXPECT_EQ(pixels_of(text.region), pixels_of({before[0].reach, longer[0].reach}));

  // The plot changed: the graph's reach, whatever the crosshair did.
  std::vector<PaintedWidget> zoomed = widgets(HoverMarks{});
  std::get<GraphLook>(zoomed[1].look).plotted.view_count = 40;
  const RepaintPlan zoom = plan_repaint(painted, inputs(), zoomed);
  ASSERT_EQ(zoom.kind, RepaintPlan::Kind::Partial);
  // Changing the view leaves the reach as it was, so the old reach alone is the whole expected
  // area.
  EXPECT_EQ(pixels_of(zoom.region), pixels_of({before[1].reach}));
}

}  // namespace

// Which part of the window a repaint must cover. Each widget's look (what
// its paint reads of it) is kept from the repaint that painted it; the next
// repaint compares it with the widget's look now, and each widget tells what
// its change repaints (widget_damage.h): nothing, parts of it, or all it
// paints. That holds provided nothing else that paint reads has changed
// since the last full repaint: the styles, the theme, the rounded look.
// Everything here is pure; the window keeps a PaintedFrame and repaints as
// the plan says.
#pragma once

#include <variant>
#include <vector>

#include "cli/themes.h"
#include "graphics/rect.h"
#include "toolkit/draw_context.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

// What every widget's paint reads besides the widget itself.
struct PaintInputs {
  std::vector<Style> styles;
  int current_style = 0;
  const Theme* theme = nullptr;
  RoundedLook look;
  bool rounding = false;
  friend bool operator==(const PaintInputs&, const PaintInputs&) = default;
};

PaintInputs paint_inputs(const DrawContext& context, const RoundedLook& look, bool rounding);

// One widget as a repaint left it: its look, and every pixel its paint could
// touch then (its reach: the box, the shadows of its rounded boxes, a text
// running past it, the crosshair's marks).
using WidgetLook = std::variant<LabelLook, GraphLook, ListShown, EntryLook, ButtonLook>;
struct PaintedWidget {
  WidgetLook look;
  Rect reach;
  friend bool operator==(const PaintedWidget&, const PaintedWidget&) = default;
};

// What the window shows was painted from. `full` turns true with the first
// full repaint; the inputs are those of the last full repaint, the widgets
// (in paint order) those of the last repaint of either kind.
struct PaintedFrame {
  bool full = false;
  PaintInputs inputs;
  std::vector<PaintedWidget> widgets;
};

struct RepaintPlan {
  enum class Kind {
    Nothing,  // the window would look the same
    Partial,  // repaint `region` only
    Full,     // repaint everything
  };
  Kind kind = Kind::Full;
  std::vector<Rect> region;
};

// The repaint that brings the window from `painted` to the widgets `now`
// (in paint order) painted with `inputs`: the damage of every widget as
// disjoint rectangles (a widget changed whole gives its reach before and
// after), nothing when no widget changed, everything before the first full
// repaint, when the inputs differ from the last full repaint's, or when the
// widgets are not those painted.
RepaintPlan plan_repaint(const PaintedFrame& painted, const PaintInputs& inputs,
                         const std::vector<PaintedWidget>& now);

// Disjoint rectangles covering exactly what `rects` cover, as a GC clip
// needs them. Two that overlap become their bounding rectangle first when
// that adds nothing to the area they cover apart (the read-out box before
// and after a small move); what still overlaps is cut away from the later
// rectangle. Empty rectangles are dropped.
std::vector<Rect> disjoint_cover(std::vector<Rect> rects);

// The parts of `a` outside `b`: at most four rectangles.
std::vector<Rect> subtract(const Rect& a, const Rect& b);

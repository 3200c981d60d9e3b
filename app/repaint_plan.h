// Which part of the window a repaint after pointer motion must cover. A
// motion that only moves the crosshair changes the window within the
// crosshair's marks before and after it (HoverMarks, graph.h), provided
// nothing else that paint reads has changed since the last full repaint:
// the styles, the theme, the rounded look. Everything here is pure; the
// window keeps a PaintedFrame and repaints as the plan says.
#pragma once

#include <vector>

#include "common/rect.h"
#include "common/themes.h"
#include "toolkit/draw_context.h"
#include "widgets/graph.h"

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

// What the window shows was painted from. `full` turns true with the first
// full repaint; the inputs are those of the last full repaint and the marks
// those of the last repaint of either kind.
struct PaintedFrame {
  bool full = false;
  PaintInputs inputs;
  HoverMarks marks;
};

struct RepaintPlan {
  enum class Kind {
    Nothing,  // the window would look the same
    Region,   // repaint `region` only
    Full,     // repaint everything
  };
  Kind kind = Kind::Full;
  std::vector<Rect> region;
};

// The repaint after a motion that moved only the crosshair, now painted as
// `marks` from `now`: the old and new marks as disjoint rectangles, nothing
// when they are equal, everything before the first full repaint or when the
// inputs differ from the last full repaint's.
RepaintPlan plan_hover_repaint(const PaintedFrame& painted, const PaintInputs& now,
                               const HoverMarks& marks);

// Disjoint rectangles covering exactly what `rects` cover, as a GC clip
// needs them. Two that overlap become their bounding rectangle first when
// that adds nothing to the area they cover apart (the read-out box before
// and after a small move); what still overlaps is cut away from the later
// rectangle. Empty rectangles are dropped.
std::vector<Rect> disjoint_cover(std::vector<Rect> rects);

// The parts of `a` outside `b`: at most four rectangles.
std::vector<Rect> subtract(const Rect& a, const Rect& b);

#include "app/window_painting.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "app/window_widgets.h"
#include "cli/themes.h"
#include "toolkit/box_cache.h"
#include "toolkit/frame_flush.h"
#include "toolkit/paint_clip.h"
#include "toolkit/retained_frame.h"
#include "toolkit/rounded_box.h"

namespace {

// The bands redraw_all clears before painting: the boxes of the widgets
// whose contents change, as the widget table marks them. An entry's band is
// all its paint can reach: what its last repaint reached (a focus ring now
// gone spread out of the box, and a selection is not cut to it) and what its
// ring covers now. The entry painted anew leaves the pixels outside its box
// alone, so they are cleared here.
std::vector<Rect> cleared_bands(MainWindow& w) {
  std::vector<Rect> bands;
  std::size_t i = 0;
  for (const WindowWidget& widget : kWindowWidgets) {
    if (widget.clears_band) {
      Rect band = widget.box;
      if (std::holds_alternative<WidgetMember<TextEntry>>(widget.member)) {
        band = inflated(band, w.ring_reach);
        if (i < w.painted.widgets.size()) band = bounding(band, w.painted.widgets[i].reach);
      }
      bands.push_back(band);
    }
    ++i;
  }
  return bands;
}

// The drawable the widgets paint on and its size.
Drawable paint_target(const MainWindow& w) { return w.back_buffer != 0 ? w.back_buffer : w.window; }
Rect paint_area(const MainWindow& w) {
  return w.back_buffer != 0 ? Rect{0, 0, w.back_width, w.back_height}
                            : Rect{0, 0, w.shown_width, w.shown_height};
}

// Outlines lie on a box's right and bottom edges, one pixel past its last
// column and row: one pixel round the box holds them. (An entry's focus
// ring reaches as far as the window's ring_reach says.)
constexpr int kOutlineReach = 1;

// How far a widget's boxes reach past its box: the outlines, and the rounded
// boxes' soft edges and shadows.
int box_reach() {
  if (!rounding_active()) return kOutlineReach;
  return std::max(kOutlineReach, sprite_margin(make_shape_key(3, 3, 0, {}, {}, {}, 1.0)));
}

template <typename Widget>
Rect box_of(const Widget& widget) {
  return widget.frame().box;
}

// What a widget's paint reads of it.
LabelLook look_of(MainWindow&, const Label& l) { return l.look; }
GraphLook look_of(MainWindow& w, const Graph& g) {
  return g.look(find_style(w.context, g.frame().style_name).font);
}
ListShown look_of(MainWindow&, const ListView& l) { return l.shown(); }
EntryLook look_of(MainWindow&, const TextEntry& e) { return e.look; }
ButtonLook look_of(MainWindow&, const Button& b) { return b.look; }

// Every pixel a widget's paint can touch with `look`: a label's text, and
// an entry's selection and placeholder, may run past its box; outlines and
// the rounded boxes' shadows spread around the others; the graph's
// crosshair stays where its marks say; the table's
// column titles are not cut to their columns, so its reach runs on to the
// right.
Rect reach_of(MainWindow& w, int, const Label& l, const WidgetLook&) {
  return bounding(box_of(l), l.ink_bounds(find_style(w.context, l.frame().style_name)));
}
Rect reach_of(MainWindow&, int reach, const Graph& g, const WidgetLook& look) {
  const HoverMarks& marks = std::get<GraphLook>(look).marks;
  return bounding(bounding(inflated(box_of(g), reach), marks.vertical),
                  bounding(marks.horizontal, marks.readout));
}
Rect reach_of(MainWindow& w, int reach, const ListView& l, const WidgetLook&) {
  const Rect r = inflated(box_of(l), reach);
  return Rect::from_edges(r.x, r.y, std::max(r.right(), paint_area(w).right()), r.bottom());
}
// Without the rounded look an entry's boxes reach as far as its focus ring.
Rect reach_of(MainWindow& w, int reach, const TextEntry& e, const WidgetLook&) {
  const int boxes = rounding_active() ? std::max(reach, w.ring_reach) : w.ring_reach;
  return bounding(inflated(box_of(e), boxes),
                  e.ink_bounds(find_style(w.context, e.frame().style_name).font));
}
Rect reach_of(MainWindow&, int reach, const Button& b, const WidgetLook&) {
  return inflated(box_of(b), reach);
}

template <typename Widget>
PaintedWidget painted_widget(MainWindow& w, int reach, const Widget& widget,
                             const PaintedWidget* before) {
  PaintedWidget now{look_of(w, widget), {}};
  // The same look with the same styles reaches as far as it did.
  now.reach = before != nullptr && before->look == now.look ? before->reach
                                                            : reach_of(w, reach, widget, now.look);
  return now;
}

// The widgets as they would paint now, in paint order. `before`: as the
// last repaint painted them with the same styles, whose reaches are taken
// for the widgets that look the same.
std::vector<PaintedWidget> current_widgets(MainWindow& w,
                                           const std::vector<PaintedWidget>* before = nullptr) {
  std::vector<PaintedWidget> widgets;
  if (w.context.display == nullptr) return widgets;
  widgets.reserve(kWindowWidgetCount);
  const int reach = box_reach();
  visit_in_paint_order(w, [&](const auto* widget) {
    if (widget == nullptr) return;
    const std::size_t i = widgets.size();
    const PaintedWidget* then = before != nullptr && i < before->size() ? &(*before)[i] : nullptr;
    widgets.push_back(painted_widget(w, reach, *widget, then));
  });
  return widgets;
}

// After a widget has painted in a full repaint, the box cache learns that
// anything may now lie within its box. A label tells it what it drew itself
// (its text and highlight go through the toolkit's pen and fills).
void note_painted(MainWindow&, const Label&) {}
template <typename Widget>
void note_painted(MainWindow& w, const Widget& widget) {
  note_drawn(paint_target(w), box_of(widget));
}

// Whether the repaints of `w` go through the box cache: the rounded look
// paints into a back buffer cleared afresh for every full repaint.
bool boxes_cached(const MainWindow& w) { return w.back_buffer != 0 && w.clear_whole_frame; }

bool reaches(const Rect& reach, std::span<const Rect> region) {
  for (const Rect& r : region) {
    if (overlaps(reach, r)) return true;
  }
  return false;
}

// What a repaint leaves behind for the next one to compare with. The
// looks are taken after painting: the graph's paint settles the width of its
// value labels, which places its crosshair.
void remember_painted(MainWindow& w, bool full) {
  if (full) {
    w.painted.full = true;
    w.painted.inputs = paint_inputs(w.context, rounded_look(), rounding_active());
  }
  w.painted.widgets = current_widgets(w);
}

// The same after a repaint of a region, given the widgets as they were
// taken before it: only the graph's may have moved with its paint, when it
// painted.
void remember_painted(MainWindow& w, std::vector<PaintedWidget> widgets, bool graph_painted) {
  if (w.history_graph && graph_painted) {
    for (PaintedWidget& widget : widgets) {
      if (std::holds_alternative<GraphLook>(widget.look)) {
        widget = painted_widget(w, box_reach(), *w.history_graph, nullptr);
      }
    }
  }
  w.painted.widgets = std::move(widgets);
}

}  // namespace

void redraw_all(MainWindow& w) {
  if (w.display == nullptr) return;
  w.repaint = {};
  const ScopedFrame frame(w.display);
  if (boxes_cached(w)) {
    begin_box_repaint(w.display, w.back_buffer, paint_area(w), w.background_pixel);
  }
  if (w.back_buffer != 0) {
    XSetForeground(w.display, w.context.gc, w.background_pixel);
    if (w.clear_whole_frame) {
      XFillRectangle(w.display, w.back_buffer, w.context.gc, 0, 0,
                     static_cast<unsigned>(w.back_width), static_cast<unsigned>(w.back_height));
    } else {
      for (const Rect& band : cleared_bands(w)) {
        XFillRectangle(w.display, w.back_buffer, w.context.gc, band.x, band.y,
                       static_cast<unsigned>(band.width), static_cast<unsigned>(band.height));
      }
    }
  } else {
    for (const Rect& band : cleared_bands(w)) {
      XClearArea(w.display, w.window, band.x, band.y, static_cast<unsigned>(band.width),
                 static_cast<unsigned>(band.height), False);
    }
  }
  visit_in_paint_order(w, [&w](auto* widget) {
    if (widget == nullptr) return;
    widget->paint();
    note_painted(w, *widget);
  });
  end_box_repaint();
  if (w.back_buffer != 0) {
    XCopyArea(w.display, w.back_buffer, w.window, w.context.gc, 0, 0,
              static_cast<unsigned>(w.back_width), static_cast<unsigned>(w.back_height), 0, 0);
  }
  capture_retained_frame(w.window, w.back_buffer, w.back_width, w.back_height, w.shown_width,
                         w.shown_height);
  remember_painted(w, true);
}

namespace {

// Clears `parts` as redraw_all clears the window: the whole of them in a
// back buffer cleared afresh for every full repaint, else the text bands
// within them.
void clear_parts(MainWindow& w, const std::vector<Rect>& parts) {
  Display* d = w.display;
  GC gc = w.context.gc;
  const Drawable target = paint_target(w);
  XSetForeground(d, gc, w.background_pixel);
  const auto clear = [&](const Rect& r) {
    if (w.back_buffer != 0) {
      XFillRectangle(d, target, gc, r.x, r.y, static_cast<unsigned>(r.width),
                     static_cast<unsigned>(r.height));
    } else {
      XClearArea(d, w.window, r.x, r.y, static_cast<unsigned>(r.width),
                 static_cast<unsigned>(r.height), False);
    }
  };
  if (w.back_buffer != 0 && w.clear_whole_frame) {
    for (const Rect& r : parts) clear(r);
    return;
  }
  const std::vector<Rect> bands = cleared_bands(w);
  for (const Rect& cleared : parts) {
    for (const Rect& band : bands) {
      const Rect r = intersection(band, cleared);
      if (!r.empty()) clear(r);
    }
  }
}

// Paints, in the fixed order, every widget whose reach (in `widgets`, as
// they paint now) meets `parts`. True when the graph was one of them.
bool paint_reaching(MainWindow& w, const std::vector<PaintedWidget>& widgets,
                    const std::vector<Rect>& parts) {
  bool graph_painted = false;
  std::size_t i = 0;
  visit_in_paint_order(w, [&](auto* widget) {
    if (widget == nullptr) return;
    if (i < widgets.size() && reaches(widgets[i].reach, parts)) {
      widget->paint();
      note_painted(w, *widget);
      graph_painted = graph_painted || std::holds_alternative<GraphLook>(widgets[i].look);
    }
    ++i;
  });
  return graph_painted;
}

// Repaints `region` (window pixels) alone, with the pixels a full repaint
// would give there: it is cleared as redraw_all clears it, and every widget
// whose paint can reach it (`widgets`, as they paint now) paints, clipped to
// it, in the fixed order.
void repaint_region(MainWindow& w, std::span<const Rect> region,
                    std::vector<PaintedWidget> widgets) {
  w.repaint = {};
  const std::vector<Rect> parts =
      parts_within(disjoint_cover({region.begin(), region.end()}), paint_area(w));
  if (parts.empty()) return;
  Display* d = w.display;
  GC gc = w.context.gc;
  const Drawable target = paint_target(w);
  const ScopedFrame frame(d);
  bool graph_painted = false;
  {
    // One rectangle, cleared afresh, is followed by the box cache's ledger
    // as a whole frame is; pieces of the window keep the boxes of the last
    // full repaint.
    if (boxes_cached(w) && parts.size() == 1) {
      begin_box_area_repaint(d, target, parts.front(), w.background_pixel);
    } else if (boxes_cached(w)) {
      begin_box_region_repaint(d, target);
    }
    const ScopedPaintClip clip(d, gc, target, parts);
    clear_parts(w, parts);
    graph_painted = paint_reaching(w, widgets, parts);
    end_box_repaint();
  }
  if (w.back_buffer != 0) {
    for (const Rect& r : parts) {
      XCopyArea(d, w.back_buffer, w.window, gc, r.x, r.y, static_cast<unsigned>(r.width),
                static_cast<unsigned>(r.height), r.x, r.y);
    }
  }
  capture_retained_frame(w.window, w.back_buffer, w.back_width, w.back_height, w.shown_width,
                         w.shown_height);
  remember_painted(w, std::move(widgets), graph_painted);
}

}  // namespace

void request_repaint(MainWindow& w) { w.repaint.pending = true; }

void request_full_repaint(MainWindow& w) {
  w.repaint.pending = true;
  w.repaint.full = true;
}

void flush_repaint(MainWindow& w) {
  if (!w.repaint.pending) return;
  const bool full = w.repaint.full;
  w.repaint = {};
  if (w.display == nullptr) return;
  if (full) {
    redraw_all(w);
    return;
  }
  const PaintInputs inputs = paint_inputs(w.context, rounded_look(), rounding_active());
  const bool same_inputs = w.painted.full && w.painted.inputs == inputs;
  std::vector<PaintedWidget> now = current_widgets(w, same_inputs ? &w.painted.widgets : nullptr);
  const RepaintPlan plan = plan_repaint(w.painted, inputs, now);
  switch (plan.kind) {
    case RepaintPlan::Kind::Nothing:
      return;
    case RepaintPlan::Kind::Partial:
      repaint_region(w, plan.region, std::move(now));
      return;
    case RepaintPlan::Kind::Full:
      redraw_all(w);
      return;
  }
}

#include "app/window_painting.h"

#include <algorithm>
#include <vector>

#include "common/themes.h"
#include "toolkit/box_cache.h"
#include "toolkit/paint_clip.h"
#include "toolkit/retained_frame.h"
#include "toolkit/rounded_box.h"

namespace {

// The bands redraw_all clears before painting: the three labels and the two
// entries whose contents change (message, stats, status, log file, samples).
constexpr Rect kClearedBands[] = {
    {20, 40, 920, 26}, {20, 68, 920, 26}, {20, 600, 920, 28}, {110, 495, 500, 34}, {705, 495, 55, 34},
};

// The drawable the widgets paint on and its size.
Drawable paint_target(const MainWindow& w) {
  return w.back_buffer != 0 ? w.back_buffer : w.window;
}
Rect paint_area(const MainWindow& w) {
  return w.back_buffer != 0 ? Rect{0, 0, w.back_width, w.back_height}
                            : Rect{0, 0, w.shown_width, w.shown_height};
}

// How far the rounded boxes' soft edges and shadows reach past the boxes.
int rounded_reach() {
  if (!rounding_active()) return 0;
  return sprite_margin(make_shape_key(3, 3, 0, {}, {}, {}, 1.0));
}

template <typename Widget>
Rect box_of(const Widget& widget) {
  return widget.frame.box;
}

HoverMarks current_hover_marks(MainWindow& w) {
  if (!w.history_graph || w.context.display == nullptr) return {};
  const Graph& g = *w.history_graph;
  return g.hover_marks(find_style(w.context, g.frame.style_name).font, g.value_range());
}

// What the widgets' reaches in one region repaint are worked out from, each
// found once for all of them.
struct ReachInputs {
  MainWindow& w;
  int rounded = 0;   // rounded_reach()
  HoverMarks marks;  // the crosshair's marks as the graph is about to paint them
};

// Every pixel a widget's paint can touch. A label's text may run past its
// box; the rounded boxes' shadows spread around the others; the graph's
// crosshair stays where its marks say; the table's column titles are not
// cut to their columns, so its reach runs on to the right.
Rect paint_reach(const ReachInputs& in, const Label& l) {
  return bounding(box_of(l), l.ink_bounds(find_style(in.w.context, l.frame.style_name)));
}
Rect paint_reach(const ReachInputs& in, const Graph& g) {
  return bounding(bounding(inflated(box_of(g), in.rounded), in.marks.vertical),
                  bounding(in.marks.horizontal, in.marks.readout));
}
Rect paint_reach(const ReachInputs& in, const ListView& l) {
  const Rect r = inflated(box_of(l), in.rounded);
  return Rect::from_edges(r.x, r.y, std::max(r.right(), paint_area(in.w).right()), r.bottom());
}
Rect paint_reach(const ReachInputs& in, const TextEntry& e) {
  return inflated(box_of(e), in.rounded);
}
Rect paint_reach(const ReachInputs& in, const Button& b) { return inflated(box_of(b), in.rounded); }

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

// What a repaint leaves behind for the next motion to compare with.
void remember_painted(MainWindow& w, bool full) {
  if (full) {
    w.painted.full = true;
    w.painted.inputs = paint_inputs(w.context, rounded_look(), rounding_active());
  }
  w.painted.marks = current_hover_marks(w);
  w.pending_repaint = MainWindow::PendingRepaint::Nothing;
}

// Another motion of the window waits in the queue right behind the one just
// handled (only what can be read without blocking is looked at).
bool motion_queued_next(MainWindow& w) {
  if (XEventsQueued(w.display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(w.display, &next);
  return next.type == MotionNotify && next.xmotion.window == w.window;
}

}  // namespace

void redraw_all(MainWindow& w) {
  if (w.display == nullptr) return;
  if (boxes_cached(w)) {
    begin_box_repaint(w.display, w.back_buffer, paint_area(w), w.background_pixel);
  }
  if (w.back_buffer != 0) {
    XSetForeground(w.display, w.context.gc, w.background_pixel);
    if (w.clear_whole_frame) {
      XFillRectangle(w.display, w.back_buffer, w.context.gc, 0, 0,
                     static_cast<unsigned>(w.back_width), static_cast<unsigned>(w.back_height));
    } else {
      for (const Rect& band : kClearedBands) {
        XFillRectangle(w.display, w.back_buffer, w.context.gc, band.x, band.y,
                       static_cast<unsigned>(band.width), static_cast<unsigned>(band.height));
      }
    }
  } else {
    for (const Rect& band : kClearedBands) {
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
  XFlush(w.display);
  capture_retained_frame(w.window, w.back_buffer, w.back_width, w.back_height, w.shown_width,
                         w.shown_height);
  remember_painted(w, true);
}

namespace {

// redraw_region with the crosshair's marks of the current state worked out
// already (by the repaint plan, in a repaint after motion).
void repaint_region(MainWindow& w, std::span<const Rect> region, const HoverMarks& marks) {
  const std::vector<Rect> parts =
      parts_within(disjoint_cover({region.begin(), region.end()}), paint_area(w));
  if (parts.empty()) return;
  Display* d = w.display;
  GC gc = w.context.gc;
  const Drawable target = paint_target(w);
  {
    if (boxes_cached(w)) begin_box_region_repaint(d, target);
    const ScopedPaintClip clip(d, gc, target, parts);
    XSetForeground(d, gc, w.background_pixel);
    if (w.back_buffer != 0 && w.clear_whole_frame) {
      for (const Rect& r : parts) {
        XFillRectangle(d, target, gc, r.x, r.y, static_cast<unsigned>(r.width),
                       static_cast<unsigned>(r.height));
      }
    } else {
      for (const Rect& cleared : parts) {
        for (const Rect& band : kClearedBands) {
          const Rect r = intersection(band, cleared);
          if (r.empty()) continue;
          if (w.back_buffer != 0) {
            XFillRectangle(d, target, gc, r.x, r.y, static_cast<unsigned>(r.width),
                           static_cast<unsigned>(r.height));
          } else {
            XClearArea(d, w.window, r.x, r.y, static_cast<unsigned>(r.width),
                       static_cast<unsigned>(r.height), False);
          }
        }
      }
    }
    const ReachInputs reach_inputs{w, rounded_reach(), marks};
    visit_in_paint_order(w, [&](auto* widget) {
      if (widget != nullptr && reaches(paint_reach(reach_inputs, *widget), parts)) widget->paint();
    });
    end_box_repaint();
  }
  if (w.back_buffer != 0) {
    for (const Rect& r : parts) {
      XCopyArea(d, w.back_buffer, w.window, gc, r.x, r.y, static_cast<unsigned>(r.width),
                static_cast<unsigned>(r.height), r.x, r.y);
    }
  }
  XFlush(d);
  capture_retained_frame(w.window, w.back_buffer, w.back_width, w.back_height, w.shown_width,
                         w.shown_height);
  remember_painted(w, false);
}

}  // namespace

void redraw_region(MainWindow& w, std::span<const Rect> region) {
  if (w.display == nullptr) return;
  repaint_region(w, region, current_hover_marks(w));
}

void redraw_hover(MainWindow& w) {
  if (w.display == nullptr) return;
  const HoverMarks marks = current_hover_marks(w);
  const RepaintPlan plan = plan_hover_repaint(
      w.painted, paint_inputs(w.context, rounded_look(), rounding_active()), marks);
  switch (plan.kind) {
    case RepaintPlan::Kind::Nothing:
      w.pending_repaint = MainWindow::PendingRepaint::Nothing;
      return;
    case RepaintPlan::Kind::Region:
      repaint_region(w, plan.region, marks);
      return;
    case RepaintPlan::Kind::Full:
      redraw_all(w);
      return;
  }
}

void repaint_after_motion(MainWindow& w, bool crosshair_only) {
  using Pending = MainWindow::PendingRepaint;
  if (!crosshair_only) {
    w.pending_repaint = Pending::Everything;
  } else if (w.pending_repaint == Pending::Nothing) {
    w.pending_repaint = Pending::Crosshair;
  }
  if (motion_queued_next(w)) return;
  if (w.pending_repaint == Pending::Everything) {
    redraw_all(w);
  } else {
    redraw_hover(w);
  }
}

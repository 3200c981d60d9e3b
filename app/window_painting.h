// Painting the window: the full repaint, the repaint of a region with the
// pixels a full one would give there, and the repaint after a pointer move
// that only moved the crosshair (planned by repaint_plan).
#pragma once

#include <span>

#include "app/main_window.h"
#include "common/rect.h"

// Clears the five text bands, paints every built widget in the fixed order,
// flushes and refreshes the retained frame.
void redraw_all(MainWindow& w);

// The repaint after motion that only moved the crosshair: the crosshair's
// marks before and after it, or everything when anything else paint reads
// has changed since the last full repaint (plan_hover_repaint).
void redraw_hover(MainWindow& w);

// Repaints `region` (window pixels) alone, with the pixels a full repaint
// would give there: it is cleared as redraw_all clears it, and every widget
// whose paint can reach it paints, clipped to it, in the fixed order.
void redraw_region(MainWindow& w, std::span<const Rect> region);

// The repaint after a motion that `crosshair_only` moved the crosshair alone
// (or not), left to the motion queued right behind it when there is one:
// the state of every motion is kept, only the frames between are skipped.
void repaint_after_motion(MainWindow& w, bool crosshair_only);

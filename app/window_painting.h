// Painting the window: the full repaint, and the repaint the event loop
// makes once its queue is drained, of what changed since the last one
// (planned by repaint_plan from the widgets' looks), with the pixels a full
// one would give there.
#pragma once

#include "app/main_window.h"
#include "graphics/rect.h"

// Clears the text bands, paints every built widget in the fixed order,
// copies the frame to the window, flushes once and refreshes the retained
// frame.
void redraw_all(MainWindow& w);

// Asks for a repaint of whatever the widgets show differently now (their
// looks tell), or of everything. Nothing is drawn until flush_repaint.
void request_repaint(MainWindow& w);
void request_full_repaint(MainWindow& w);

// The repaint asked for since the last one, if any: everything, or the
// parts of the window that changed (nothing when none did). The event loop
// calls it once its queue is drained, so the events of one wake-up and the
// actions they ran repaint once.
void flush_repaint(MainWindow& w);

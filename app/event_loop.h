// The window's one main loop: it drains the X queue, hands each event to the
// handler of its type, and sleeps in poll on the X connection and the
// followed log until there is something to do.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "app/main_window.h"

struct SharedDisplay;

// How a run's event loop ended.
enum class RunEnd {
  Closed,           // the window manager asked to close the window
  WindowDestroyed,  // another client destroyed it (DestroyNotify, or an X
                    // error naming it)
};

// Dispatches events until the window is closed or gone; then closes the
// display (under `shared`'s lock: the sampling thread may be taking a
// screenshot on it, and once the display is closed it takes none) and
// releases the drawing context's styles.
RunEnd run_event_loop(MainWindow& w, SharedDisplay& shared);

// One event, handled: what it changed is asked to be repainted, which
// flush_repaint (window_painting.h) does once the queue is drained. How the
// run ended when this event ended it (the display is then closed and the
// styles released); nothing while it goes on.
std::optional<RunEnd> dispatch_event(MainWindow& w, XEvent& event, SharedDisplay& shared);

// Noticing that the main window is gone while the run goes on: another
// client destroyed it (a `xdotool windowclose`, a window manager that
// crashed and took it along). The event loop learns it from the window's
// DestroyNotify; requests already sent on the window fail with X errors that
// name it, and those must not reach Xlib's default handler, which would end
// the process at once without the run's last steps.
#pragma once

#include "graphics/x_handles.h"

// Installs the process's X error handler, watching `window` on `display`:
// a BadWindow or BadDrawable error that names the window is recorded (see
// window_lost) and otherwise ignored; once it was, so are BadWindow,
// BadDrawable and BadPixmap errors naming anything else (a pixmap whose
// creation for the window failed, used afterwards). Every other error goes
// on to the handler installed before, Xlib's default unless someone set
// another (which prints the error and ends the process with status 1).
void watch_for_window_loss(Display* display, Window window);

// True once an X error named the watched window: it no longer exists.
bool window_lost();

// The X handles widgets and painters carry, declared without Xlib so that
// code which only holds and passes them on stays free of X. These are the
// very types <X11/Xlib.h> declares (a typedef may be repeated for the same
// type), so a file that does include Xlib sees no difference; x_handles.cpp
// checks that they agree.
#pragma once

// Xlib's own names for its structs, reserved as they look.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
struct _XGC;       // NOLINT(bugprone-reserved-identifier)

typedef struct _XDisplay Display;
typedef struct _XGC* GC;
typedef unsigned long Window;
typedef unsigned long Drawable;
typedef unsigned long Pixmap;
typedef unsigned long KeySym;

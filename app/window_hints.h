// What heatlog's window tells the window manager before it is mapped: its
// class, where it goes and how big it is, that it takes keyboard input, its
// title in UTF-8, the process and machine it belongs to, and, for
// --fullscreen, the full-screen state when the manager supports it.
#pragma once

#include "graphics/rect.h"
#include "graphics/x_handles.h"

// WM_CLASS: the instance and the class name (the desktop entry's
// StartupWMClass names the class).
inline constexpr const char* kWindowInstanceName = "heatlog";
inline constexpr const char* kWindowClassName = "Heatlog";

struct WindowDescription {
  const char* title = "";
  Rect geometry;                // as the window was created
  bool size_from_user = false;  // USSize rather than PSize
  bool fullscreen = false;      // ask for _NET_WM_STATE_FULLSCREEN
};

// Sets WM_CLASS, WM_NORMAL_HINTS (PPosition, and USSize or PSize),
// WM_HINTS (input, normal state), _NET_WM_NAME, _NET_WM_PID and
// WM_CLIENT_MACHINE; with `fullscreen`, _NET_WM_STATE_FULLSCREEN in
// _NET_WM_STATE when the root's _NET_SUPPORTED lists it (without such a
// manager the geometry stands as created).
void describe_window_to_manager(Display* display, int screen, Window window,
                                const WindowDescription& description);

// What every widget holds in the same shape, its frame: the connection it
// paints through, its box, the names that pick its style, and whether it is
// shown and takes input. A window makes one WidgetConnection for the
// widgets it builds and hands it to each of them with the widget's box; the
// widget adds its own class name. The click helpers (click.h) and the
// window read the common fields of any widget through its frame. Nothing
// here talks to the server.
#pragma once

#include <string>

#include "graphics/rect.h"
#include "graphics/x_handles.h"

struct DrawContext;

// Where and with what a widget paints: the server connection and screen,
// the drawable (the window, or a back buffer standing in for it), the shared
// GC and the drawing context that holds the styles. A widget that never
// paints (no server) may have a null display and GC.
struct WidgetConnection {
  Display* display = nullptr;
  int screen = 0;
  Drawable drawable = 0;
  GC gc = nullptr;
  DrawContext* context = nullptr;
  friend bool operator==(const WidgetConnection&, const WidgetConnection&) = default;
};

// The connection of the widgets that paint on `drawable` with `context`:
// the context's display, screen and GC.
WidgetConnection widget_connection(DrawContext& context, Drawable drawable);

struct WidgetFrame {
  WidgetConnection connection;
  // The box the widget paints and takes the pointer in; its right() and
  // bottom() edges still belong to it for the hit test.
  Rect box;
  std::string class_name{};  // the widget type's name
  std::string style_name{};  // empty: the context's current style
  bool visible = true;       // hidden widgets neither paint nor take input
  bool enabled = true;       // disabled ones take no input (most also paint muted)
  friend bool operator==(const WidgetFrame&, const WidgetFrame&) = default;
};

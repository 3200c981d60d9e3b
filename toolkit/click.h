// How clickable widgets take the pointer, the same way for all of them: the
// hit test of a box (its cut-off corners missed while the rounded look is
// on), the press that lands on a widget, and the release that completes a
// click. The helpers read only the widget's frame and, for a press, its
// focus flag; nothing here talks to the server.
#pragma once

#include "toolkit/widget_frame.h"

// The mouse button that clicks, focuses, selects and drags, and the two
// "buttons" a wheel turn up and down arrives as.
inline constexpr int kPrimaryButton = 1;
inline constexpr int kWheelUpButton = 4;
inline constexpr int kWheelDownButton = 5;

// Inclusive box test that, while rounding is active, misses the cut-off
// corners of radius `radius`.
bool hit_rounded_rect(int x, int y, int left, int top, int right, int bottom, int radius);

// Whether (x, y) lies on the widget's box as it is drawn: edges included,
// the corners its own radius cuts off excluded while rounding is active.
bool on_widget(const WidgetFrame& frame, int x, int y);

// The start of every click: a press at (x, y) lands on the widget when it is
// visible and the point is on it, and the widget takes it when it is also
// enabled and `takes_button` (the widget's own say about the mouse button).
// Taking it sets the widget's `focused`. True when taken.
bool take_press(const WidgetFrame& frame, bool& focused, int x, int y, bool takes_button);

// The end of a click: the release of a press the widget took completes the
// click when it comes while the widget is visible and the pointer on it.
bool release_completes_click(const WidgetFrame& frame, int x, int y);

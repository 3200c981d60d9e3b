// How clickable widgets take the pointer, the same way for all of them: the
// hit test of a box (its cut-off corners missed while the rounded look is
// on), the press that lands on a widget, and the release that completes a
// click. The helpers read only the fields every widget has (visible,
// enabled, focused, left, top, right, bottom); nothing here talks to the
// server.
#pragma once

#include "toolkit/rounded_box.h"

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
template <typename Widget>
bool on_widget(const Widget& widget, int x, int y) {
  return hit_rounded_rect(x, y, widget.left, widget.top, widget.right, widget.bottom,
                          corner_radius(widget.right - widget.left, widget.bottom - widget.top, 0));
}

// The start of every click: a press at (x, y) lands on the widget when it is
// visible and the point is on it, and the widget takes it when it is also
// enabled and `takes_button` (the widget's own say about the mouse button).
// Taking it focuses the widget. True when taken.
template <typename Widget>
bool take_press(Widget& widget, int x, int y, bool takes_button) {
  if (!widget.visible || !on_widget(widget, x, y)) return false;
  if (!widget.enabled || !takes_button) return false;
  widget.focused = true;
  return true;
}

// The end of a click: the release of a press the widget took completes the
// click when it comes while the widget is visible and the pointer on it.
template <typename Widget>
bool release_completes_click(const Widget& widget, int x, int y) {
  return widget.visible && on_widget(widget, x, y);
}

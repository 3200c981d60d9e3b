/*
 * Press and release go through the same hit test, on_widget, which takes the corner radius from
 * the frame's box, so both accept the same points.
 */
#include "toolkit/click.h"

#include <algorithm>

#include "cli/themes.h"
#include "toolkit/rounded_box.h"

bool hit_rounded_rect(int x, int y, int left, int top, int right, int bottom, int radius) {
  if (x < left || x > right || y < top || y > bottom) return false;
  if (!rounding_active()) return true;
  if (radius <= 0) return true;
  // Clamps the point to the box shrunk by l, then compares squared distances. In a box 0..100 by
  // 0..20 with radius 8, (1, 1) clamps to (8, 8) and misses, as 98 > 64.
  const int l = std::min(std::min(right - left, bottom - top) / 2, radius);
  const int cx = x < left + l ? left + l : x < right - l ? x : right - l;
  const int cy = y < top + l ? top + l : y < bottom - l ? y : bottom - l;
  const long dx = x - cx;
  const long dy = y - cy;
  return static_cast<long>(l) * l >= dx * dx + dy * dy;
}

bool on_widget(const WidgetFrame& frame, int x, int y) {
  const Rect& box = frame.box;
  return hit_rounded_rect(x, y, box.x, box.y, box.right(), box.bottom(),
                          corner_radius(box.width, box.height, 0));
}

bool take_press(const WidgetFrame& frame, bool& focused, int x, int y, bool takes_button) {
  if (!frame.visible || !on_widget(frame, x, y)) return false;
  if (!frame.enabled || !takes_button) return false;
  focused = true;
  return true;
}

bool release_completes_click(const WidgetFrame& frame, int x, int y) {
  return frame.visible && on_widget(frame, x, y);
}

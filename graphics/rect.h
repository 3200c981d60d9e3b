// A rectangle of pixels: its top-left corner and its size, the form X
// drawing requests take. Boxes known by their edges convert with from_edges;
// right() and bottom() are one past the last column and row. A rectangle
// without width or height holds no pixel.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  static constexpr Rect from_edges(int left, int top, int right, int bottom) {
    return Rect{left, top, right - left, bottom - top};
  }
  constexpr int right() const { return x + width; }
  constexpr int bottom() const { return y + height; }
  constexpr bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The pixels both hold (empty when none).
constexpr Rect intersection(const Rect& a, const Rect& b) {
  const Rect r = Rect::from_edges(std::max(a.x, b.x), std::max(a.y, b.y),
                                  std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom()));
  return r.empty() ? Rect{} : r;
}

constexpr bool overlaps(const Rect& a, const Rect& b) { return !intersection(a, b).empty(); }

// The smallest rectangle holding both; an empty one adds nothing.
constexpr Rect bounding(const Rect& a, const Rect& b) {
  if (a.empty()) return b.empty() ? Rect{} : b;
  if (b.empty()) return a;
  return Rect::from_edges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.right(), b.right()),
                          std::max(a.bottom(), b.bottom()));
}

// `r` grown by `by` pixels on every side.
constexpr Rect inflated(const Rect& r, int by) {
  return Rect{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The parts of `area` inside each of `rects`, empty ones left out.
inline std::vector<Rect> parts_within(std::span<const Rect> rects, const Rect& area) {
  std::vector<Rect> parts;
  for (const Rect& r : rects) {
    const Rect part = intersection(r, area);
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// A rectangle of pixels: its top-left corner and its size, the form X
// drawing requests take. Boxes known by their edges convert with from_edges;
// right() and bottom() are one past the last column and row.
#pragma once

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
  friend bool operator==(const Rect&, const Rect&) = default;
};

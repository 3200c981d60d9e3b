// What a change of a widget did to the window, told by comparing what the
// widget's paint shows (its look) before and after: nothing, some parts of
// it (window pixels), or everything it paints. Each widget has a look of
// its own and says how finely it can tell (damage_between beside it); the
// window repaints the union. All pure.
#pragma once

#include <vector>

#include "graphics/rect.h"

struct WidgetDamage {
  bool whole = false;       // everything the widget paints, before and after
  std::vector<Rect> parts;  // else just these
  bool empty() const { return !whole && parts.empty(); }
};

// A widget's box with the column and row on its right and bottom edges,
// where its outline lies.
constexpr Rect box_with_edges(const Rect& box) {
  return Rect::from_edges(box.x, box.y, box.right() + 1, box.bottom() + 1);
}

// All or nothing, for a widget whose paint is not worth cutting up.
template <typename Look>
WidgetDamage whole_if_changed(const Look& before, const Look& after) {
  return WidgetDamage{!(before == after), {}};
}

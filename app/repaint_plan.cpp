#include "app/repaint_plan.h"

#include <algorithm>

PaintInputs paint_inputs(const DrawContext& context, const RoundedLook& look, bool rounding) {
  return PaintInputs{context.styles, context.current_style, context.theme, look, rounding};
}

namespace {

long area(const Rect& r) { return r.empty() ? 0 : static_cast<long>(r.width) * r.height; }

}  // namespace

std::vector<Rect> subtract(const Rect& a, const Rect& b) {
  const Rect common = intersection(a, b);
  if (common.empty()) return a.empty() ? std::vector<Rect>{} : std::vector<Rect>{a};
  std::vector<Rect> parts = {
      Rect::from_edges(a.x, a.y, a.right(), common.y),                       // above
      Rect::from_edges(a.x, common.bottom(), a.right(), a.bottom()),         // below
      Rect::from_edges(a.x, common.y, common.x, common.bottom()),            // left
      Rect::from_edges(common.right(), common.y, a.right(), common.bottom()),  // right
  };
  std::erase_if(parts, [](const Rect& r) { return r.empty(); });
  return parts;
}

std::vector<Rect> disjoint_cover(std::vector<Rect> rects) {
  std::erase_if(rects, [](const Rect& r) { return r.empty(); });
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < rects.size() && !merged; ++j) {
        const Rect both = bounding(rects[i], rects[j]);
        const long apart = area(rects[i]) + area(rects[j]) - area(intersection(rects[i], rects[j]));
        if (!overlaps(rects[i], rects[j]) || area(both) > apart) continue;
        rects[i] = both;
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
    }
  }
  std::vector<Rect> cover;
  for (const Rect& r : rects) {
    std::vector<Rect> pieces = {r};
    for (const Rect& taken : cover) {
      std::vector<Rect> rest;
      for (const Rect& piece : pieces) {
        for (const Rect& left_over : subtract(piece, taken)) rest.push_back(left_over);
      }
      pieces = std::move(rest);
    }
    cover.insert(cover.end(), pieces.begin(), pieces.end());
  }
  return cover;
}

RepaintPlan plan_hover_repaint(const PaintedFrame& painted, const PaintInputs& now,
                               const HoverMarks& marks) {
  RepaintPlan plan;
  if (!painted.full || !(painted.inputs == now)) return plan;
  if (painted.marks == marks) {
    plan.kind = RepaintPlan::Kind::Nothing;
    return plan;
  }
  plan.kind = RepaintPlan::Kind::Region;
  plan.region = disjoint_cover({painted.marks.vertical, painted.marks.horizontal,
                                   painted.marks.readout, marks.vertical, marks.horizontal,
                                   marks.readout});
  return plan;
}

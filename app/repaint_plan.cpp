/*
 * Turns the difference between two sets of widget looks into the rectangles to paint again.
 * plan_repaint pairs old and new widgets by position, gathers each pair's damage and hands the lot
 * to disjoint_cover, which merges or cuts the rectangles, using subtract, until no pixel is
 * covered twice. No state is kept between calls.
 */
#include "app/repaint_plan.h"

#include <algorithm>
#include <type_traits>
#include <utility>

PaintInputs paint_inputs(const DrawContext& context, const RoundedLook& look, bool rounding) {
  return PaintInputs{context.styles, context.current_style, context.theme, look, rounding};
}

namespace {

long area(const Rect& r) { return r.empty() ? 0 : static_cast<long>(r.width) * r.height; }

}  // namespace

std::vector<Rect> subtract(const Rect& a, const Rect& b) {
  const Rect common = intersection(a, b);
  if (common.empty()) return a.empty() ? std::vector<Rect>{} : std::vector<Rect>{a};
  // The upper and lower bands take a's full width, the side pieces just the height of the common
  // part, so the four never overlap. With a 10x10 at 0,0 and b 4x4 at 3,3 they hold 30 + 30 + 12 +
  // 12 = 84 pixels, which is 100 - 16.
  std::vector<Rect> parts = {
      Rect::from_edges(a.x, a.y, a.right(), common.y),                         // above
      Rect::from_edges(a.x, common.bottom(), a.right(), a.bottom()),           // below
      Rect::from_edges(a.x, common.y, common.x, common.bottom()),              // left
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
        // Two 10x10 boxes 2 apart in x cover 120 and bound 120, so they merge; 2 apart in both
        // directions they cover 136 but bound 144, and stay separate.
        const long apart = area(rects[i]) + area(rects[j]) - area(intersection(rects[i], rects[j]));
        if (!overlaps(rects[i], rects[j]) || area(both) > apart) continue;
        rects[i] = both;
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        // A grown rectangle may now overlap one passed over earlier, so the search starts again.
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

RepaintPlan plan_repaint(const PaintedFrame& painted, const PaintInputs& inputs,
                         const std::vector<PaintedWidget>& now) {
  RepaintPlan plan;
  // A new plan is Full, so an early return asks for everything.
  if (!painted.full || !(painted.inputs == inputs) || painted.widgets.size() != now.size()) {
    return plan;
  }
  std::vector<Rect> damaged;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const PaintedWidget& before = painted.widgets[i];
    const PaintedWidget& after = now[i];
    // Equal indices are also what keeps std::get below from throwing.
    if (before.look.index() != after.look.index()) return plan;
    const WidgetDamage damage = std::visit(
        [&after](const auto& old_look) {
          using Look = std::decay_t<decltype(old_look)>;
          return damage_between(old_look, std::get<Look>(after.look));
        },
        before.look);
    if (damage.whole) {
      damaged.push_back(before.reach);
      damaged.push_back(after.reach);
    }
    damaged.insert(damaged.end(), damage.parts.begin(), damage.parts.end());
  }
  plan.region = disjoint_cover(std::move(damaged));
  plan.kind = plan.region.empty() ? RepaintPlan::Kind::Nothing : RepaintPlan::Kind::Partial;
  return plan;
}

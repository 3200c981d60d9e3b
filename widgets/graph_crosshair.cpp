// The graph's crosshair: its read-out, the marks it puts on the plot, and
// what a change of the graph's look repaints.
#include <algorithm>
#include <string>

#include "toolkit/text.h"
#include "widgets/graph.h"

std::string Graph::readout_text(ValueRange range) const {
  const Rect plot = plot_rect();
  const int index = hover_index();
  std::string text;
  if (index >= 0 && index < static_cast<int>(plotted.x_labels.size())) {
    text = plotted.x_labels[static_cast<std::size_t>(index)];
  }
  const double fraction =
      plot.height > 0 ? static_cast<double>(hover_y - frame().box.y - 6) / plot.height : 0.0;
  text += "  v=" + format_value(range.high - fraction * (range.high - range.low));
  if (index < 0) return text;
  const auto at = static_cast<std::size_t>(index);
  for (const GraphSeries& s : plotted.series) {
    if (s.kind == SeriesLine) {
      if (at < s.values.size()) text += "  " + s.name + " " + format_value(s.values[at]);
    } else if (at < s.candles.size()) {
      const Candle& c = s.candles[at];
      text += "  O " + format_value(c.open) + " H " + format_value(c.high) + " L " +
              format_value(c.low) + " C " + format_value(c.close);
    }
  }
  return text;
}

int Graph::readout_box_x(int tw) const {
  const Rect plot = plot_rect();
  return std::min(hover_x + 12, plot.right() - tw - 10);
}

bool Graph::crosshair_shown() const {
  const Rect plot = plot_rect();
  return frame().visible && hovering && hover_x >= plot.x && hover_x <= plot.right() &&
         hover_y >= plot.y && hover_y <= plot.bottom();
}

HoverMarks Graph::hover_marks(const FontHandle& font, ValueRange range) const {
  HoverMarks marks;
  if (!crosshair_shown()) return marks;
  const Rect plot = plot_rect();
  // One-pixel lines from edge to edge of the plot, ends included; a pixel
  // of margin all round keeps the rectangles safe whatever the server's
  // choice at the line ends.
  marks.shown = true;
  marks.vertical = inflated(Rect{hover_x, plot.y, 1, plot.height + 1}, 1);
  marks.horizontal = inflated(Rect{plot.x, hover_y, plot.width + 1, 1}, 1);
  // The box is filled tw + 8 by 16 and framed one pixel further; the text
  // sits inside it unless the font's ink reaches out.
  const std::string text = readout_text(range);
  const int tw = text_width(font, text);
  const int bx = readout_box_x(tw);
  const int top = frame().box.y;
  const Rect box{bx, top + 12, tw + 9, 17};
  marks.readout = inflated(bounding(box, text_ink(font, bx + 4, top + 24, tw)), 1);
  return marks;
}

GraphLook Graph::look(const FontHandle& font) const {
  return GraphLook{plotted, hover_marks(font, value_range())};
}

WidgetDamage damage_between(const GraphLook& before, const GraphLook& after) {
  const GraphLook::Plotted& a = before.plotted;
  const GraphLook::Plotted& b = after.plotted;
  if (a.frame.box != b.frame.box || a.frame.style_name != b.frame.style_name ||
      a.frame.visible != b.frame.visible || a.background != b.background) {
    return WidgetDamage{true, {}};
  }
  // The same panel in the same place: what it plots changes within the
  // box and outline alone, the crosshair with it.
  if (!(a == b)) return WidgetDamage{false, {box_with_edges(b.frame.box)}};
  WidgetDamage damage;
  if (before.marks == after.marks) return damage;
  for (const HoverMarks* marks : {&before.marks, &after.marks}) {
    for (const Rect& r : {marks->vertical, marks->horizontal, marks->readout}) {
      if (!r.empty()) damage.parts.push_back(r);
    }
  }
  return damage;
}

// Static text in a box: one line, or several with word wrapping, placed by
// two alignment fractions. The line layout is pure (label.cpp) so it is
// tested without a server; paint is the thin Xlib part (label_paint.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/draw_context.h"
#include "toolkit/text.h"
#include "toolkit/widget_frame.h"
#include "widgets/widget_damage.h"

// "&&" becomes "&", a single "&" is dropped (the byte after it stays), and a
// trailing "&" is dropped.
std::string strip_mnemonics(std::string_view text);

// The lines of a label. Without `wrap` the whole text is one line. With it,
// words are split at every blank (consecutive blanks give empty words) and
// joined greedily while `room` >= measure(candidate); a word wider than the
// room stays whole on its own line. The last line is emitted even when empty.
std::vector<std::string> label_lines(std::string_view text, bool mnemonics, bool wrap, int room,
                                     const TextMeasure& measure);

// One line as it is drawn: left end x, line top, measured width.
struct PlacedLine {
  std::string text;
  int x = 0;
  int top = 0;
  int width = 0;
};

// Everything that places a block of lines in a box.
struct LabelBox {
  Rect box;
  int line_height = 14;  // ascent + descent + 2, or 14 without a font
  int pad = 2;           // left margin
  int reserve = 4;       // horizontal room kept free for both margins
  double h_align = 0.0;
  double v_align = 0.5;
};

// The block starts at box.y + trunc((box.height - L * n) * v_align); lines
// whose bottom would pass the box's bottom (and all after them) are dropped.
// x = box.x + pad + trunc((box.width - reserve - w) * h_align), at least
// box.x + pad.
std::vector<PlacedLine> place_label_lines(const std::vector<std::string>& lines,
                                          const LabelBox& box, const TextMeasure& measure);

// Everything a label's paint reads of the label itself, held once by the
// label: what changed between two paints is told by comparing two copies.
struct LabelLook {
  WidgetFrame frame;
  std::string text = "Label";
  double h_align = 0.0;
  double v_align = 0.5;
  bool wrap = false;
  bool selectable = false;
  bool mnemonics = true;
  int selection_start = -1;
  int selection_end = -1;
  Rgb disabled_text_colour;
  Rgb highlight_colour{160, 190, 230};
  friend bool operator==(const LabelLook&, const LabelLook&) = default;
};

// A label repaints whole: its old and its new ink.
inline WidgetDamage damage_between(const LabelLook& before, const LabelLook& after) {
  return whole_if_changed(before, after);
}

class Label {
 public:
  Label(const WidgetConnection& connection, Rect box);

  // The lines as paint would draw them with `style` (font widths, margins of
  // the current rounding mode). No X request beyond font metrics.
  struct Layout {
    int line_height = 14;
    int line_count = 0;             // lines produced, drawn or not
    std::vector<PlacedLine> drawn;  // the ones that fit the box
  };
  Layout layout(const Style& style) const;

  // The highlight behind selection_start .. selection_end, measured on
  // `text` as stored; none unless selectable, the range is well formed, the
  // layout produced exactly one line and that line is drawn.
  std::optional<Rect> highlight(const Style& style, const Layout& layout) const;

  // Every pixel paint can touch with `style`: the highlight and the ink of
  // every drawn line, which may reach past the box (a long text runs on to
  // the right). Empty when nothing is drawn.
  Rect ink_bounds(const Style& style) const;

  void paint();

  // The frame, held in the look.
  WidgetFrame& frame() { return look.frame; }
  const WidgetFrame& frame() const { return look.frame; }

  LabelLook look;
};

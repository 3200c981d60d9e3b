/*
 * Turns a label's text into placed lines and works out which pixels they cover. layout() takes the
 * metrics and margins from the style, splits the text with label_lines() and passes the result to
 * place_label_lines(), which keeps the lines that fit. highlight() and ink_bounds() work from such
 * a layout, as paint() does, so a layout must be used with the style it was made from. Nothing is
 * cached: layout() starts again from `look` on every call.
 */
#include "widgets/label.h"

#include <algorithm>

#include "cli/themes.h"

std::string strip_mnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '&') {
      out.push_back('&');
      // Steps over the second marker so that it cannot start another pair: "&&&x" is one pair and
      // one lone marker, and gives "&x".
      ++i;
    }
    // A lone marker is dropped; the byte after it is copied on the next turn.
  }
  return out;
}

std::vector<std::string> label_lines(std::string_view text, bool mnemonics, bool wrap, int room,
                                     const TextMeasure& measure) {
  // An owned copy, because each `word` below is a view into it; it must stay unchanged until the
  // loop ends.
  std::string source = mnemonics ? strip_mnemonics(text) : std::string(text);
  if (!wrap) return {source};

  std::vector<std::string> lines;
  std::string current;
  std::size_t start = 0;
  while (true) {
    std::size_t blank = source.find(' ', start);
    std::string_view word = std::string_view(source).substr(
        start, blank == std::string::npos ? std::string::npos : blank - start);
    // An empty line takes the word without a blank or a measurement. This keeps an overlong word
    // whole, and it also drops blanks at the start of the text.
    if (current.empty()) {
      current = word;
    } else {
      std::string candidate = current + " ";
      candidate += word;
      if (room >= measure(candidate)) {
        current = std::move(candidate);
      } else {
        lines.push_back(std::move(current));
        current = word;
      }
    }
    // Tested only after the word has been placed, so the last word, which no blank follows, is not
    // lost.
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  lines.push_back(std::move(current));
  return lines;
}

std::vector<PlacedLine> place_label_lines(const std::vector<std::string>& lines,
                                          const LabelBox& box, const TextMeasure& measure) {
  std::vector<PlacedLine> placed;
  const int count = static_cast<int>(lines.size());
  // Conversion to int truncates towards zero, also for a block taller than the box.
  const Rect& area = box.box;
  // Two lines of 14 in a box 40 high leave 12, so an alignment of 0.5 starts them 6 down. A block
  // taller than the box can start above it, and only the bottom edge is tested below.
  const int y0 = area.y + static_cast<int>((area.height - box.line_height * count) * box.v_align);
  for (int i = 0; i < count; ++i) {
    const int t = y0 + box.line_height * i;
    if (t + box.line_height > area.bottom()) break;
    const int w = measure(lines[i]);
    int x = area.x + box.pad + static_cast<int>((area.width - box.reserve - w) * box.h_align);
    // A line wider than the room would get a negative offset; it is held at the left margin and
    // runs on to the right instead.
    x = std::max(x, area.x + box.pad);
    placed.push_back(PlacedLine{lines[i], x, t, w});
  }
  return placed;
}

// The muted colour is read from the theme once, here; without a context or theme a fixed grey
// takes its place.
Label::Label(const WidgetConnection& connection, Rect box)
    : look{.frame = WidgetFrame{.connection = connection, .box = box, .class_name = "GtkLabel"},
           .disabled_text_colour =
               connection.context != nullptr && connection.context->theme != nullptr
                   ? connection.context->theme->palette[PaletteMuted]
                   : Rgb{140, 140, 140}} {}

Label::Layout Label::layout(const Style& style) const {
  const FontHandle font = style.font;
  const TextMeasure measure = [font](std::string_view s) { return text_width(font, s); };
  LabelBox box;
  box.box = frame().box;
  box.line_height = font ? font.ascent + font.descent + 2 : 14;
  // The margins must be settled before the text is split, since the reserve narrows the room for
  // wrapping.
  if (rounding_active()) {
    box.pad = text_pad(style);
    box.reserve = 2 * box.pad;
  }
  box.h_align = look.h_align;
  box.v_align = look.v_align;

  const std::vector<std::string> lines =
      label_lines(look.text, look.mnemonics, look.wrap, frame().box.width - box.reserve, measure);
  Layout result;
  result.line_height = box.line_height;
  result.line_count = static_cast<int>(lines.size());
  result.drawn = place_label_lines(lines, box, measure);
  return result;
}

std::optional<Rect> Label::highlight(const Style& style, const Layout& layout) const {
  const int length = static_cast<int>(look.text.size());
  // The test of selection_start against the length also keeps the substr calls below from
  // throwing; an end past the text is merely cut back.
  if (!look.selectable || look.selection_start < 0 || look.selection_start >= look.selection_end ||
      look.selection_start > length || layout.line_count != 1 || layout.drawn.empty()) {
    return std::nullopt;
  }
  const std::string_view all(look.text);
  const int end = std::min(look.selection_end, length);
  const PlacedLine& line = layout.drawn.front();
  Rect span;
  span.x = line.x + text_width(style.font, all.substr(0, look.selection_start));
  span.y = line.top + 1;
  span.width = text_width(style.font, all.substr(look.selection_start, end - look.selection_start));
  span.height = layout.line_height - 2;
  return span;
}

Rect Label::ink_bounds(const Style& style) const {
  if (!frame().visible) return {};
  const Layout lines = layout(style);
  Rect bounds;
  // Uses the same height test as paint(), so a highlight too flat to be filled adds nothing. It
  // counts even without a font, when no text ink does.
  if (std::optional<Rect> span = highlight(style, lines); span && span->height > 0) bounds = *span;
  if (!style.font) return bounds;
  for (const PlacedLine& line : lines.drawn) {
    if (line.text.empty()) continue;
    bounds =
        bounding(bounds, text_ink(style.font, line.x, line.top + style.font.ascent, line.width));
  }
  return bounds;
}

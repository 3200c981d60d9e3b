/*
 * Keeps a line of bytes with a caret, an anchor and a horizontal scroll offset, and turns keys,
 * clicks, drags and pastes into changes of them. The selection is the span between caret and
 * anchor, so the two being equal means none. Input first brings both into the text where the owner
 * may have moved them, then edits or moves the caret, then scrolls it into view, and reports a
 * changed text last. Widths are measured as prefixes of the text in one font handle, which is
 * looked up once per event and passed down. The paint layout is built from the same origin and
 * prefix widths as the hit test, so a click lands where the text is drawn.
 */
#include "widgets/text_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "cli/themes.h"
#include "toolkit/click.h"
#include "toolkit/draw_context.h"
#include "toolkit/keys.h"
#include "toolkit/text.h"

namespace {

// Horizontal text margin: fixed without the rounded look, scaled from its
// base radius with it. The font height plays no part.
int entry_pad() {
  if (!rounding_active()) return 8;
  const RoundedLook& look = rounded_look();
  // The radius is held to 0..40 before scaling: a radius of 60 with a scale of 0.5 gives a margin
  // of 20, not 30.
  const int base = std::min(std::max(look.base_radius, 0), 40);
  return static_cast<int>(std::lround(base * look.text_pad_scale));
}

// Printable ASCII only, so every byte of a multi-byte UTF-8 character is refused.
bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Mode 1 makes ASCII letters upper case, mode 2 lower case; other modes and other bytes pass
// through unchanged.
unsigned char convert_case(unsigned char c, int case_mode) {
  if (case_mode == 1 && c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (case_mode == 2 && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  return c;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

TextEntry::TextEntry(const WidgetConnection& connection, Rect box)
    : look{.frame = WidgetFrame{.connection = connection, .box = box, .class_name = "GtkEntry"}} {
  look.caret = look.anchor = static_cast<int>(look.text.size());
  const DrawContext* context = connection.context;
  // The colours are copied from the theme here, once; without a context or a theme the defaults of
  // EntryLook stay.
  if (const Theme* theme = context != nullptr ? context->theme : nullptr) {
    look.background = theme->palette[PaletteBackground];
    look.disabled_background = theme->palette[PaletteSurface];
    look.focus_border = theme->palette[PaletteAccent];
    look.selection = theme->palette[PaletteSelection];
    look.placeholder_text = theme->palette[PaletteMuted];
    look.disabled_text = theme->palette[PaletteMuted];
    look.caret_colour = theme->palette[PaletteText];
  }
}

FontHandle TextEntry::font() {
  DrawContext* context = frame().connection.context;
  if (!context) return FontHandle{};
  return find_style(*context, frame().style_name).font;
}

int TextEntry::prefix_width_in(const FontHandle& f, int n) const {
  if (n <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(n), look.text.size());
  return text_width(f, std::string_view(look.text).substr(0, count));
}

int TextEntry::origin_in(const FontHandle& f) const {
  const int pad = entry_pad();
  int origin = frame().box.x + pad;
  // Alignment 1 centres and larger values align right. In a box 200 wide with margins of 8, a text
  // of 100 leaves 84 free, so the origin moves by 42 or 84. A text too wide for the box stays at
  // the left margin, and scrolling does the rest.
  if (look.alignment > 0 && !look.text.empty()) {
    const int free =
        frame().box.width - 2 * pad - prefix_width_in(f, static_cast<int>(look.text.size()));
    if (free > 0) origin += look.alignment == 1 ? free / 2 : free;
  }
  return origin;
}

void TextEntry::scroll_in(const FontHandle& f) {
  const int cx = prefix_width_in(f, look.caret);
  const int room = frame().box.width - 2 * entry_pad();
  // Moves only as far as needed: with room for 184, a caret at 300 scrolls an unscrolled text to
  // 116, and a caret then moved to 50 scrolls it back to 50. If the margins exceed the box, room
  // is negative and the next test brings the offset back to cx.
  if (cx - look.scroll_x > room) look.scroll_x = cx - room;
  if (cx < look.scroll_x) look.scroll_x = cx;
  if (look.scroll_x < 0) look.scroll_x = 0;
}

int TextEntry::boundary_in(const FontHandle& f, int x) const {
  // The origin is the place before scrolling, so scroll_x is added to turn a window x into a
  // distance along the text.
  const int t = x - origin_in(f) + look.scroll_x;
  int best = 0;
  int best_distance = std::abs(t);
  const int length = static_cast<int>(look.text.size());
  for (int i = 1; i <= length; ++i) {
    const int distance = std::abs(prefix_width_in(f, i) - t);
    // The strict comparison settles ties: at 8 pixels a byte, t = 12 is 4 away from both boundary
    // 1 and boundary 2, and 1 is kept.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

int TextEntry::text_origin_x() { return origin_in(font()); }
int TextEntry::prefix_width(int n) { return prefix_width_in(font(), n); }
void TextEntry::scroll_to_caret() { scroll_in(font()); }
int TextEntry::nearest_boundary(int x) { return boundary_in(font(), x); }

void TextEntry::set_text(const std::string& s) {
  std::string filtered;
  filtered.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (digits_only && !is_digit(c)) continue;
    filtered.push_back(static_cast<char>(convert_case(c, case_mode)));
  }
  // A max_length of 0 or less means no limit.
  if (max_length > 0 && filtered.size() > static_cast<std::size_t>(max_length)) {
    filtered.resize(static_cast<std::size_t>(max_length));
  }
  look.text = std::move(filtered);
  look.caret = look.anchor = static_cast<int>(look.text.size());
  // scroll_in keeps an offset that already shows the caret, so the old text's offset is cleared
  // first.
  look.scroll_x = 0;
  scroll_to_caret();
}

// Caret and anchor must lie within the text, since std::string::erase throws when the start is
// past the end. With caret 7 and anchor 3, four bytes go and both end at 3.
void TextEntry::erase_selection() {
  const int start = std::min(look.caret, look.anchor);
  const int end = std::max(look.caret, look.anchor);
  look.text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  look.caret = look.anchor = start;
}

bool TextEntry::move_caret(KeySym keysym, const FontHandle& f) {
  const int length = static_cast<int>(look.text.size());
  switch (keysym) {
    case kKeyLeft:
      // With a selection, Left and Right go to its near edge instead of stepping one byte.
      if (has_selection()) {
        look.caret = std::min(look.caret, look.anchor);
      } else if (look.caret > 0) {
        --look.caret;
      }
      break;
    case kKeyRight:
      if (has_selection()) {
        look.caret = std::max(look.caret, look.anchor);
      } else if (look.caret < length) {
        ++look.caret;
      }
      break;
    case kKeyHome:
      look.caret = 0;
      break;
    case kKeyEnd:
      look.caret = length;
      break;
    default:
      return false;
  }
  // Every move drops the selection. A key that could not move the caret, such as Left at 0, still
  // counts as handled.
  look.anchor = look.caret;
  scroll_in(f);
  return true;
}

// Changes only the text and the caret in the plain cases; handle_key then brings the anchor along,
// scrolls and calls on_change.
TextEntry::Edit TextEntry::edit(KeySym keysym, const char* chars) {
  if (keysym == kKeyBackSpace || keysym == kKeyDelete) {
    if (has_selection()) {
      erase_selection();
    } else if (keysym == kKeyBackSpace) {
      if (look.caret <= 0) return Edit::Unchanged;
      look.text.erase(static_cast<std::size_t>(look.caret - 1), 1);
      --look.caret;
    } else {
      if (look.caret >= static_cast<int>(look.text.size())) return Edit::Unchanged;
      look.text.erase(static_cast<std::size_t>(look.caret), 1);
    }
    return Edit::Changed;
  }
  if (!chars || !printable(static_cast<unsigned char>(chars[0]))) return Edit::NotAnEdit;
  // Erased before inserting, so that max_length is measured against what remains.
  if (has_selection()) erase_selection();
  insert_filtered(chars);
  return Edit::Changed;
}

bool TextEntry::insert_filtered(std::string_view bytes) {
  bool inserted = false;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!printable(c)) continue;
    if (digits_only && !is_digit(c)) continue;
    // With digits_only, a max_length of 4 and "12" before the caret, "a345" drops the a, inserts 3
    // and 4 and stops at 5, giving "1234".
    if (max_length > 0 && look.text.size() >= static_cast<std::size_t>(max_length)) break;
    look.text.insert(look.text.begin() + look.caret, static_cast<char>(convert_case(c, case_mode)));
    ++look.caret;
    inserted = true;
  }
  return inserted;
}

bool TextEntry::insert_text(std::string_view pasted) {
  if (!frame().enabled || !editable) return false;
  const int length = static_cast<int>(look.text.size());
  look.caret = std::clamp(look.caret, 0, length);
  look.anchor = std::clamp(look.anchor, 0, length);
  // The whole text is compared, so pasting "ab" over a selected "ab" is no change, though the
  // selection is still dropped.
  const std::string before = look.text;
  if (has_selection()) erase_selection();
  insert_filtered(pasted);
  look.anchor = look.caret;
  scroll_to_caret();
  if (look.text == before) return false;
  if (on_change) on_change();
  return true;
}

bool TextEntry::handle_key(KeySym keysym, const char* chars) {
  if (!look.focused || !frame().enabled) return false;
  look.caret_shown = true;
  // The owner may move caret and anchor directly; keep them on the text so
  // an edit never reaches past its end.
  const int length = static_cast<int>(look.text.size());
  look.caret = std::clamp(look.caret, 0, length);
  look.anchor = std::clamp(look.anchor, 0, length);

  // Handled ahead of the editable test, so Enter also activates a read-only entry; it is consumed
  // even with no on_activate set.
  if (keysym == kKeyReturn || keysym == kKeyKeypadEnter) {
    if (on_activate) on_activate();
    return true;
  }
  const FontHandle f = font();
  // Comes before the editable test so that the caret can still be moved in a read-only entry.
  if (move_caret(keysym, f)) return true;
  if (!editable) return false;
  switch (edit(keysym, chars)) {
    case Edit::NotAnEdit:
      return false;
    case Edit::Unchanged:
      return true;
    case Edit::Changed:
      break;
  }
  look.anchor = look.caret;
  scroll_in(f);
  // Called last, when text, caret and scroll offset already agree.
  if (on_change) on_change();
  return true;
}

bool TextEntry::handle_click(int x, int y, int button) {
  if (!take_press(frame(), look.focused, x, y, button == kPrimaryButton)) return false;
  look.caret_shown = true;
  const FontHandle f = font();
  if (select_all_on_click) {
    look.anchor = 0;
    look.caret = static_cast<int>(look.text.size());
  } else {
    // Looked up before scroll_in, because the click refers to the text as it is scrolled now.
    look.caret = look.anchor = boundary_in(f, x);
  }
  selecting = true;
  scroll_in(f);
  return true;
}

bool TextEntry::take_paste_click(int x, int y, int button) {
  // Tested ahead of take_press, so a press this entry cannot paste from never reaches it.
  if (button != kMiddleButton || !editable) return false;
  if (!take_press(frame(), look.focused, x, y, true)) return false;
  look.caret_shown = true;
  const FontHandle f = font();
  look.caret = look.anchor = boundary_in(f, x);
  scroll_in(f);
  return true;
}

void TextEntry::drag_to(int x) {
  const FontHandle f = font();
  // A pointer beyond the visible text picks a boundary out of view, and scroll_in then follows it.
  look.caret = boundary_in(f, x);
  scroll_in(f);
}

void TextEntry::end_drag() { selecting = false; }

TextEntry::PaintLayout TextEntry::paint_layout(const FontHandle& f) const {
  PaintLayout layout;
  const int length = static_cast<int>(look.text.size());
  // One entry more than there are bytes, because glyph_shown reads prefix[i + 1] for the last
  // byte.
  layout.prefix.assign(static_cast<std::size_t>(length) + 1, 0);
  for (int i = 1; i <= length; ++i) {
    layout.prefix[static_cast<std::size_t>(i)] = prefix_width_in(f, i);
  }
  const auto prefix = [&](int n) {
    // Clamped because the owner may set caret and anchor directly, and painting does not correct
    // them.
    return layout.prefix[static_cast<std::size_t>(std::clamp(n, 0, length))];
  };
  const Rect& box = frame().box;
  layout.origin = origin_in(f);
  layout.baseline = f ? box.y + (box.height + f.ascent - f.descent) / 2 : box.y + box.height / 2;
  if (has_selection() && (look.focused || !look.selection_needs_focus)) {
    const int start = std::min(look.caret, look.anchor);
    const int width = prefix(std::max(look.caret, look.anchor)) - prefix(start);
    const int height = box.height - 8;
    if (width > 0 && height > 0) {
      layout.selection =
          Rect{layout.origin + prefix(start) - look.scroll_x, box.y + 4, width, height};
    }
  }
  layout.caret_x = layout.origin + prefix(look.caret) - look.scroll_x;
  return layout;
}

bool TextEntry::glyph_shown(const PaintLayout& layout, int i) const {
  const int xs = layout.origin + layout.prefix[static_cast<std::size_t>(i)] - look.scroll_x;
  const int xe = xs + layout.prefix[static_cast<std::size_t>(i) + 1] -
                 layout.prefix[static_cast<std::size_t>(i)];
  // In a box at x 0, a glyph ending at 3 is left out and one ending at 4 is shown.
  return xe > frame().box.x + 3 && xs < frame().box.right() - 3;
}

Rect TextEntry::ink_bounds(const FontHandle& f) const {
  if (!frame().visible) return {};
  const PaintLayout layout = paint_layout(f);
  Rect bounds = layout.selection.value_or(Rect{});
  if (!f) return bounds;
  // An empty text shows the placeholder, which is placed at the origin without scroll_x.
  if (look.text.empty()) {
    return bounding(bounds,
                    text_ink(f, layout.origin, layout.baseline, text_width(f, look.placeholder)));
  }
  for (int i = 0; i < static_cast<int>(look.text.size()); ++i) {
    if (!glyph_shown(layout, i)) continue;
    const int xs = layout.origin + layout.prefix[static_cast<std::size_t>(i)] - look.scroll_x;
    const int w =
        layout.prefix[static_cast<std::size_t>(i) + 1] - layout.prefix[static_cast<std::size_t>(i)];
    bounds = bounding(bounds, text_ink(f, xs, layout.baseline, w));
  }
  return bounds;
}

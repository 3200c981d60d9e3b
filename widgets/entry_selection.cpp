#include "widgets/entry_selection.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/keys.h"

namespace {

bool is_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The classes of bytes a double click selects a run of.
int word_class(unsigned char c) {
  if (is_word_byte(c)) return 0;
  if (c == ' ') return 1;
  return 2;
}

// The byte under window x: the one whose cell holds it, the last one past
// the end.
int byte_under(TextEntry& entry, int x) {
  const int t = x - entry.text_origin_x() + entry.look.scroll_x;
  const int length = static_cast<int>(entry.look.text.size());
  int index = 0;
  while (index < length && entry.prefix_width(index + 1) <= t) ++index;
  return index;
}

}  // namespace

EntryShortcut entry_shortcut(KeySym keysym, unsigned state) {
  const bool control = (state & kControlMask) != 0;
  const bool shift = (state & kShiftMask) != 0;
  if (keysym == kKeyInsert && shift && !control) return EntryShortcut::Paste;
  if (!control) return EntryShortcut::Nothing;
  // With Shift or Caps Lock the letter comes upper case.
  const KeySym lower = keysym >= 'A' && keysym <= 'Z' ? keysym - 'A' + 'a' : keysym;
  if (lower == kKeyLowerA) return EntryShortcut::SelectAll;
  if (lower == kKeyLowerC) return EntryShortcut::Copy;
  if (lower == kKeyLowerV) return EntryShortcut::Paste;
  return EntryShortcut::Nothing;
}

EntryShortcut take_entry_shortcut(TextEntry& entry, KeySym keysym, unsigned state) {
  const EntryShortcut shortcut = entry_shortcut(keysym, state);
  if (shortcut == EntryShortcut::SelectAll) select_all(entry);
  return shortcut;
}

void select_all(TextEntry& entry) {
  entry.look.anchor = 0;
  entry.look.caret = static_cast<int>(entry.look.text.size());
  entry.scroll_to_caret();
}

void select_word(TextEntry& entry, int index) {
  const std::string& text = entry.look.text;
  const int length = static_cast<int>(text.size());
  if (length == 0) return;
  const int at = std::clamp(index, 0, length - 1);
  const auto cls = [&](int i) {
    return word_class(static_cast<unsigned char>(text[static_cast<std::size_t>(i)]));
  };
  const int run = cls(at);
  int start = at;
  while (start > 0 && cls(start - 1) == run) --start;
  int end = at + 1;
  while (end < length && cls(end) == run) ++end;
  entry.look.anchor = start;
  entry.look.caret = end;
  entry.scroll_to_caret();
}

std::string selected_text(const TextEntry& entry) {
  const int length = static_cast<int>(entry.look.text.size());
  const int start = std::clamp(std::min(entry.look.caret, entry.look.anchor), 0, length);
  const int end = std::clamp(std::max(entry.look.caret, entry.look.anchor), 0, length);
  return entry.look.text.substr(static_cast<std::size_t>(start),
                                static_cast<std::size_t>(end - start));
}

int press_entry(TextEntry& entry, int x, int y, int button, unsigned long time_ms) {
  const TextEntry::LastPress before = entry.last_press;
  if (!entry.handle_click(x, y, button)) return 0;
  // Server time wraps; a press stamped before the last one starts over.
  const bool again =
      before.count > 0 && time_ms >= before.time_ms && time_ms - before.time_ms <= kMultiClickMs &&
      std::abs(x - before.x) <= kMultiClickSlop && std::abs(y - before.y) <= kMultiClickSlop;
  const int count = again ? before.count % 3 + 1 : 1;
  entry.last_press = {time_ms, x, y, count};
  if (count == 1) return 1;
  // A word or all of it: a drag after the press does not shrink it.
  entry.selecting = false;
  if (count == 2) {
    select_word(entry, byte_under(entry, x));
  } else {
    select_all(entry);
  }
  return count;
}

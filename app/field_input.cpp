/*
 * Gives Tab, the entry shortcuts and clicks in entries their effect on the key focus and the X
 * selections. The entry first updates its own state and reports what happened, then the code here
 * claims a selection or requests a paste, passing on the event's time. A key or press that nothing
 * here takes gives false, while a release is passed to route_release from here.
 */
#include "app/field_input.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "app/input_routing.h"
#include "app/window_widgets.h"
#include "app/x_selections.h"
#include "toolkit/keys.h"
#include "widgets/entry_selection.h"

namespace {

// Tab's order: the fields and the buttons, as the widget table lists them
// (the fields first, then the buttons left to right).
std::vector<MainWindow::KeyTarget> focus_cycle(MainWindow& w) {
  std::vector<MainWindow::KeyTarget> cycle;
  visit_in_paint_order(w, [&cycle](auto* widget) {
    using Widget = std::remove_pointer_t<decltype(widget)>;
    if constexpr (std::is_same_v<Widget, TextEntry> || std::is_same_v<Widget, Button>) {
      if (widget != nullptr) cycle.emplace_back(widget);
    }
  });
  return cycle;
}

bool takes_focus(const MainWindow::KeyTarget& target) {
  return std::visit(
      [](auto* widget) {
        return widget != nullptr && widget->frame().visible && widget->frame().enabled;
      },
      target);
}

// Shows the focus mark on the widget that now holds the keys.
void mark_focused(MainWindow::KeyTarget& target) {
  if (auto* entry = std::get_if<TextEntry*>(&target)) {
    (*entry)->look.focused = true;
    (*entry)->look.caret_shown = true;
  } else if (auto* button = std::get_if<Button*>(&target)) {
    (*button)->look.focused = true;
  }
}

// The entry that holds the keys, or null.
TextEntry* focused_entry(MainWindow& w) {
  // An entry that is the key target but lacks the focus mark counts as none, so shortcuts pass it
  // by.
  TextEntry* const* entry = std::get_if<TextEntry*>(&w.key_target);
  return entry != nullptr && *entry != nullptr && (*entry)->look.focused ? *entry : nullptr;
}

// What the window does for a shortcut once the entry did its part.
bool run_shortcut(MainWindow& w, TextEntry& entry, EntryShortcut shortcut, Time time) {
  switch (shortcut) {
    case EntryShortcut::Nothing:
      return false;
    case EntryShortcut::SelectAll:
      own_selection(w, XSelection::Primary, selected_text(entry), time);
      return true;
    case EntryShortcut::Copy:
      own_selection(w, XSelection::Clipboard, selected_text(entry), time);
      return true;
    case EntryShortcut::Paste:
      if (entry.frame().enabled && entry.editable) {
        request_paste(w, XSelection::Clipboard, entry, time);
      }
      // Handled even when the entry is disabled or not editable: the key must not go on to
      // route_key as ordinary input.
      return true;
  }
  return false;
}

}  // namespace

void move_keys_along(MainWindow& w, bool backwards) {
  const std::vector<MainWindow::KeyTarget> cycle = focus_cycle(w);
  const int n = static_cast<int>(cycle.size());
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (cycle[static_cast<std::size_t>(i)] == w.key_target) at = i;
  }
  // Going back is a step of n - 1 modulo n, which keeps the index from turning negative: with 6
  // widgets, from 2 it gives (2 + 5) % 6 = 1.
  const int step = backwards ? n - 1 : 1;
  // From outside the cycle the start is chosen so that the first step lands on index 0, or on n -
  // 1 when going backwards. The loop tries each widget at most once, so it ends even if none can
  // take the focus.
  int next = at >= 0 ? at : (backwards ? 0 : n - 1);
  for (int tried = 0; tried < n; ++tried) {
    next = (next + step) % n;
    MainWindow::KeyTarget target = cycle[static_cast<std::size_t>(next)];
    if (!takes_focus(target)) continue;
    give_keys_to(w, target);
    mark_focused(w.key_target);
    return;
  }
}

bool route_field_key(MainWindow& w, KeySym keysym, unsigned state, Time time) {
  if (keysym == kKeyTab || keysym == kKeyLeftTab) {
    move_keys_along(w, keysym == kKeyLeftTab || (state & kShiftMask) != 0);
    return true;
  }
  TextEntry* entry = focused_entry(w);
  return entry != nullptr &&
         run_shortcut(w, *entry, take_entry_shortcut(*entry, keysym, state), time);
}

bool route_field_press(MainWindow& w, int x, int y, unsigned button, Time time) {
  const int b = static_cast<int>(button);
  return offer_to_each<TextEntry>(w, [&](TextEntry& entry) {
    if (entry.take_paste_click(x, y, b)) {
      give_keys_to(w, &entry);
      request_paste(w, XSelection::Primary, entry, time);
      return true;
    }
    // Zero means the press was not this entry's. A single click places no claim on the primary
    // selection; only a count above one does.
    const int count = press_entry(entry, x, y, b, time);
    if (count == 0) return false;
    give_keys_to(w, &entry);
    if (count > 1) own_selection(w, XSelection::Primary, selected_text(entry), time);
    return true;
  });
}

bool route_field_release(MainWindow& w, int x, int y, unsigned button, Time time) {
  // The entry being dragged in is noted before route_release, since afterwards its cleared
  // selecting flag is what shows that this release ended the drag. A drag that selected nothing
  // leaves the primary selection alone.
  TextEntry* dragged = nullptr;
  offer_to_each<TextEntry>(w, [&dragged](TextEntry& entry) {
    if (entry.selecting) dragged = &entry;
    return entry.selecting;
  });
  const bool handled = route_release(w, x, y, button);
  if (dragged != nullptr && !dragged->selecting && dragged->has_selection()) {
    own_selection(w, XSelection::Primary, selected_text(*dragged), time);
  }
  return handled;
}

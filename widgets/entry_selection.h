// Selecting in a text entry the way desktop fields do: all of it, the word
// under a double click, all of it again on a triple click; and the keys
// that ask the window to copy or paste. Pure logic on the entry's caret and
// anchor; the X selections themselves are app/x_selections'.
#pragma once

#include <string>

#include "graphics/x_handles.h"
#include "widgets/text_entry.h"

// What a key with its modifiers asks of a field besides editing: Ctrl+A
// selects all of it, Ctrl+C copies the selection, Ctrl+V and Shift+Insert
// paste. `state`: the key event's modifier bits.
enum class EntryShortcut { Nothing, SelectAll, Copy, Paste };
EntryShortcut entry_shortcut(KeySym keysym, unsigned state);
// The shortcut a key is, with the entry's own part done: Ctrl+A selects all.
// Copying and pasting are left to the caller, which has the selections.
EntryShortcut take_entry_shortcut(TextEntry& entry, KeySym keysym, unsigned state);

// Presses closer together than this, in time and on the screen, count as one
// double or triple click.
inline constexpr unsigned long kMultiClickMs = 400;
inline constexpr int kMultiClickSlop = 4;

// Selects the whole text (the caret at its end).
void select_all(TextEntry& entry);
// Selects the word around byte `index`: the run of letters, digits and '_'
// there, else the run of blanks, else the run of other bytes. An index past
// the end stands for the last byte.
void select_word(TextEntry& entry, int index);
// The selected bytes; empty without a selection.
std::string selected_text(const TextEntry& entry);

// A button-1 press offered to the entry, counted: the first places the
// caret (handle_click), a second within kMultiClickMs and kMultiClickSlop
// pixels of the one before selects the word under the pointer, a third all
// the text, and a fourth starts over. `time_ms`: the event's server time.
// Gives how many presses the click counts (1..3); 0 when the entry did not
// take it.
int press_entry(TextEntry& entry, int x, int y, int button, unsigned long time_ms);

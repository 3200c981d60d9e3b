// The keys and clicks a desktop window's fields and buttons answer besides
// their own editing: Tab and Shift+Tab move the keys through the fields and
// the buttons; in a field Ctrl+A selects all, Ctrl+C copies,
// Ctrl+V and Shift+Insert paste the clipboard, a middle click pastes the
// primary selection at the pointer, a double click selects a word and a
// triple click all. A selection made by dragging, by a double or triple
// click or by Ctrl+A becomes the primary selection.
// Each route gives true when the event was handled (the caller repaints);
// false leaves the event to input_routing.
#pragma once

#include <X11/Xlib.h>

#include "app/main_window.h"

bool route_field_key(MainWindow& w, KeySym keysym, unsigned state, Time time);
bool route_field_press(MainWindow& w, int x, int y, unsigned button, Time time);
bool route_field_release(MainWindow& w, int x, int y, unsigned button, Time time);

// Tab's part: the keys go to the next field or button of the cycle (the
// one before with `backwards`), focused as a click focuses it. From a widget
// outside the cycle they go to its first (or last) one.
void move_keys_along(MainWindow& w, bool backwards);

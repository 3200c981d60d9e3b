// Where the window's input goes: keys to the widget that holds them, presses
// to the widget under the pointer (which then takes the keys), releases and
// motion to the widget a press or drag belongs to. Each route returns true
// when the event was handled; the caller then repaints.
#pragma once

#include "app/main_window.h"

// route_key offers the key to key_target alone; a press that a widget takes
// makes that widget the key target, and a press that only moved the keys (a
// middle click on the graph) is handled too, so the focus mark moves at once.
// Motion is handled when it drags, or moves, shows or hides the graph's
// crosshair; elsewhere it changes nothing.
bool route_key(MainWindow& w, KeySym keysym, const char* text);
bool route_press(MainWindow& w, int x, int y, unsigned int button);
bool route_release(MainWindow& w, int x, int y, unsigned int button);
bool route_motion(MainWindow& w, int x, int y);

// Gives the keys to `widget` (a click or Tab has just focused it); the
// widget that held them loses its focus flag. True when the keys moved.
bool give_keys_to(MainWindow& w, MainWindow::KeyTarget widget);

// The window's part in the X selections: the text it owns as PRIMARY (a
// field's selection made by dragging, a double or triple click or Ctrl+A)
// and as CLIPBOARD (Ctrl+C), served to whoever asks for it; and the paste it
// is waiting for, asked as UTF8_STRING, then as STRING, and taken whole or
// in INCR parts. A thin layer over the protocol: what the text then does to
// a field is the entry's own editing.
#pragma once

#include <X11/Xlib.h>

#include <string>

class TextEntry;
struct MainWindow;

enum class XSelection { Primary = 0, Clipboard = 1 };

// A paste taken in parts stops keeping bytes past this many (the transfer
// still runs to its end); no field holds nearly as many.
inline constexpr std::size_t kPasteKeptBytes = 1 << 20;

// Everything the window knows of the selections, one record per window.
struct SelectionState {
  // Interned on first use.
  Atom atoms_for[2] = {0, 0};  // PRIMARY, CLIPBOARD
  Atom targets = 0;
  Atom utf8_string = 0;
  Atom incr = 0;
  Atom paste_property = 0;           // where owners put what the window asked for
  bool watching_properties = false;  // PropertyChangeMask added to the window's input

  // The text served while the window owns the selection.
  struct Owned {
    bool owns = false;
    std::string text;
  };
  Owned owned[2];

  // The paste under way: into which field, what was asked last.
  struct Paste {
    bool pending = false;
    TextEntry* into = nullptr;
    XSelection which = XSelection::Primary;
    Atom target = 0;
    Time time = CurrentTime;
    bool in_parts = false;
    std::string received;
  };
  Paste paste;
};

// Makes `text` the selection the window owns from `time` on (the event that
// made it). Empty text owns nothing.
void own_selection(MainWindow& w, XSelection which, const std::string& text, Time time);

// Asks the selection's owner for its text, to be pasted into `entry` at its
// caret when it comes; a paste still under way is dropped.
void request_paste(MainWindow& w, XSelection which, TextEntry& entry, Time time);

// The selection events. Each returns true when a field changed, so the
// window repaints.
bool on_selection_request(MainWindow& w, const XSelectionRequestEvent& event);
bool on_selection_clear(MainWindow& w, const XSelectionClearEvent& event);
bool on_selection_notify(MainWindow& w, const XSelectionEvent& event);
bool on_property_notify(MainWindow& w, const XPropertyEvent& event);

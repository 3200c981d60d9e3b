#include "app/x_selections.h"

#include <X11/Xatom.h>

#include <climits>
#include <cstddef>

#include "app/main_window.h"

namespace {

SelectionState& interned(MainWindow& w) {
  SelectionState& s = w.selections;
  if (s.targets != 0) return s;
  s.atoms_for[0] = XA_PRIMARY;
  s.atoms_for[1] = XInternAtom(w.display, "CLIPBOARD", False);
  s.targets = XInternAtom(w.display, "TARGETS", False);
  s.utf8_string = XInternAtom(w.display, "UTF8_STRING", False);
  s.incr = XInternAtom(w.display, "INCR", False);
  s.paste_property = XInternAtom(w.display, "HEATLOG_PASTE", False);
  return s;
}

int index_of(XSelection which) { return static_cast<int>(which); }

// The selection an atom names, or -1.
int index_of(const SelectionState& s, Atom selection) {
  for (int i = 0; i < 2; ++i) {
    if (s.atoms_for[i] == selection) return i;
  }
  return -1;
}

// The property's whole value, deleted once read. False when there is none.
struct PropertyValue {
  Atom type = 0;
  std::string bytes;
};
bool take_property(MainWindow& w, Atom property, PropertyValue& out) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(w.display, w.window, property, 0, LONG_MAX / 4, True, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success) {
    return false;
  }
  out.type = type;
  out.bytes.clear();
  if (data != nullptr) {
    // 8-bit data is what text comes as; other formats are taken as no text.
    if (format == 8) out.bytes.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return type != 0;
}

// The paste ends: what came goes into its field.
bool finish_paste(MainWindow& w) {
  SelectionState::Paste done = std::move(w.selections.paste);
  w.selections.paste = {};
  if (done.into == nullptr) return false;
  return done.into->insert_text(done.received);
}

void ask(MainWindow& w, Atom target) {
  SelectionState& s = w.selections;
  s.paste.target = target;
  XConvertSelection(w.display, s.atoms_for[index_of(s.paste.which)], target, s.paste_property,
                    w.window, s.paste.time);
}

// Puts the owned text, or the list of targets, on the requestor's property.
// False when the target is not one the window serves.
bool answer(MainWindow& w, const XSelectionRequestEvent& event, const std::string& text,
            Atom property) {
  SelectionState& s = w.selections;
  if (event.target == s.targets) {
    const Atom offered[] = {s.targets, s.utf8_string, XA_STRING};
    XChangeProperty(w.display, event.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 3);
    return true;
  }
  if (event.target != s.utf8_string && event.target != XA_STRING) return false;
  // A field's text is printable ASCII, the same bytes in either encoding.
  // It is far below the largest request, so it goes in one piece.
  // (The largest request counts four-byte units: a quarter of it is room
  // enough besides the request's own fields.)
  if (text.size() > static_cast<std::size_t>(XMaxRequestSize(w.display))) return false;
  XChangeProperty(w.display, event.requestor, property, event.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  return true;
}

}  // namespace

void own_selection(MainWindow& w, XSelection which, const std::string& text, Time time) {
  SelectionState& s = interned(w);
  if (text.empty()) return;
  const Atom selection = s.atoms_for[index_of(which)];
  XSetSelectionOwner(w.display, selection, w.window, time);
  SelectionState::Owned& owned = s.owned[index_of(which)];
  owned.owns = XGetSelectionOwner(w.display, selection) == w.window;
  owned.text = owned.owns ? text : std::string();
}

void request_paste(MainWindow& w, XSelection which, TextEntry& entry, Time time) {
  SelectionState& s = interned(w);
  // The property notifications carry the parts of an INCR transfer; they are
  // watched from before the first paste is asked for.
  XWindowAttributes attributes{};
  if (!s.watching_properties && XGetWindowAttributes(w.display, w.window, &attributes) != 0) {
    XSelectInput(w.display, w.window, attributes.your_event_mask | PropertyChangeMask);
    s.watching_properties = true;
  }
  s.paste = {};
  s.paste.pending = true;
  s.paste.into = &entry;
  s.paste.which = which;
  s.paste.time = time;
  ask(w, s.utf8_string);
}

bool on_selection_request(MainWindow& w, const XSelectionRequestEvent& event) {
  SelectionState& s = interned(w);
  const int i = index_of(s, event.selection);
  // An old client names no property: the target is then the property.
  const Atom property = event.property != 0 ? event.property : event.target;
  const bool served = i >= 0 && s.owned[i].owns && answer(w, event, s.owned[i].text, property);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = event.display;
  reply.requestor = event.requestor;
  reply.selection = event.selection;
  reply.target = event.target;
  reply.property = served ? property : 0;
  reply.time = event.time;
  XEvent sent{};
  sent.xselection = reply;
  XSendEvent(w.display, event.requestor, False, NoEventMask, &sent);
  return false;
}

bool on_selection_clear(MainWindow& w, const XSelectionClearEvent& event) {
  SelectionState& s = interned(w);
  const int i = index_of(s, event.selection);
  if (i >= 0) s.owned[i] = {};
  return false;
}

bool on_selection_notify(MainWindow& w, const XSelectionEvent& event) {
  SelectionState& s = interned(w);
  if (!s.paste.pending || s.paste.in_parts || event.requestor != w.window ||
      event.selection != s.atoms_for[index_of(s.paste.which)] || event.target != s.paste.target) {
    return false;
  }
  if (event.property == 0) {
    // Refused: an owner without UTF8_STRING may still have STRING.
    if (s.paste.target == s.utf8_string) {
      ask(w, XA_STRING);
      return false;
    }
    return finish_paste(w);
  }
  if (event.property != s.paste_property) return finish_paste(w);
  PropertyValue value;
  if (!take_property(w, event.property, value)) return finish_paste(w);
  if (value.type == s.incr) {
    // Deleting the property (take_property did) asks for the first part.
    s.paste.in_parts = true;
    return false;
  }
  s.paste.received = std::move(value.bytes);
  return finish_paste(w);
}

bool on_property_notify(MainWindow& w, const XPropertyEvent& event) {
  SelectionState& s = interned(w);
  if (!s.paste.pending || !s.paste.in_parts || event.window != w.window ||
      event.atom != s.paste_property || event.state != PropertyNewValue) {
    return false;
  }
  PropertyValue part;
  if (!take_property(w, event.atom, part)) return false;
  // An empty part ends the transfer.
  if (part.bytes.empty()) return finish_paste(w);
  const std::size_t room = kPasteKeptBytes - std::min(kPasteKeptBytes, s.paste.received.size());
  s.paste.received.append(part.bytes, 0, std::min(room, part.bytes.size()));
  return false;
}

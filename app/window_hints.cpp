/*
 * Publishes the window's properties with one Xlib call each, from values on the stack that Xlib
 * copies before returning. The window manager reads them when the window is mapped, so the call
 * belongs between creation and mapping. Optional pieces are skipped quietly: without a host name,
 * or without a manager that supports full screen, that property is simply not written.
 */
#include "app/window_hints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Whether the root window's _NET_SUPPORTED lists `atom`: what an EWMH
// window manager supports. False without one.
bool window_manager_supports(Display* display, int screen, Atom atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  // The length counts 32-bit units, so this asks for the whole list at once and `after` needs no
  // loop.
  if (XGetWindowProperty(display, RootWindow(display, screen), supported, 0, LONG_MAX / 4, False,
                         XA_ATOM, &type, &format, &count, &after, &data) != Success) {
    return false;
  }
  bool found = false;
  // A missing property still returns Success, with type None, so the type decides. Xlib hands over
  // format 32 data as an array of long, the size of Atom, even where long has 64 bits.
  if (data != nullptr && type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, atom) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

void describe_window_to_manager(Display* display, int screen, Window window,
                                const WindowDescription& d) {
  std::string instance = kWindowInstanceName;  // XClassHint holds writable strings
  std::string class_name = kWindowClassName;
  XClassHint class_hint{instance.data(), class_name.data()};
  XSetClassHint(display, window, &class_hint);

  XSizeHints size{};
  size.flags = PPosition | (d.size_from_user ? USSize : PSize);
  size.x = d.geometry.x;
  size.y = d.geometry.y;
  size.width = d.geometry.width;
  size.height = d.geometry.height;
  XSetWMNormalHints(display, window, &size);

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(display, window, &hints);

  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(d.title),
                  static_cast<int>(std::strlen(d.title)));
  // Format 32 makes Xlib read a long; an int-sized pid passed directly would be read past its end
  // on 64-bit systems.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);

  // One byte is held back and stays zero, since a truncated host name may come without a
  // terminator.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    char* names[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(names, 1, &machine) != 0) {
      XSetWMClientMachine(display, window, &machine);
      XFree(machine.value);
    }
  }

  // Before mapping, a client writes its initial state itself; once mapped, it would have to ask
  // through a client message to the root.
  if (d.fullscreen) {
    Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    if (window_manager_supports(display, screen, full)) {
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&full), 1);
    }
  }
}

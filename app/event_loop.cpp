#include "app/event_loop.h"

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include <X11/Xutil.h>

#include "app/field_input.h"
#include "app/followed_log.h"
#include "app/input_routing.h"
#include "app/pending_log.h"
#include "app/window_loss.h"
#include "app/window_painting.h"
#include "app/x_selections.h"
#include "sampler/sampler.h"
#include "toolkit/retained_frame.h"

namespace {

// The shorter of two waits, -1 standing for none.
int sooner(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

// Sleeps until the X connection has input, the followed log changed, a
// reload of it falls due, or the log job answers or falls due, then serves
// the job and the log. A failed poll (a signal interrupted it) reports
// nothing readable, and the loop goes round again.
void wait_for_input(MainWindow& w) {
  const std::int64_t now = monotonic_ms();
  const FollowWait follow = followed_log_wait(w, now);
  pollfd waited[] = {
      {ConnectionNumber(w.display), POLLIN, 0},
      {pending_log_fd(w), POLLIN, 0},
      {follow.fd, POLLIN, 0},
  };
  const int timeout = sooner(follow.timeout_ms, pending_log_wait_ms(w, now));
  const bool woken = poll(waited, 3, timeout) > 0;
  serve_pending_log(w, monotonic_ms());
  serve_followed_log(w, woken && follow.fd >= 0 && waited[2].revents != 0, monotonic_ms());
}

// The end of the run: the display closed (the sampling thread may be taking
// a screenshot on this connection) and the styles released.
RunEnd end_run(MainWindow& w, SharedDisplay& shared, RunEnd how) {
  close_shared_display(w.display, shared);
  w.display = nullptr;
  w.context.display = nullptr;
  w.context.styles.clear();
  w.context.styles.shrink_to_fit();
  return how;
}

// What handling one event asks of the loop: a repaint of what changed, one
// of everything, or the end of the run.
struct Handled {
  bool repaint = false;
  std::optional<RunEnd> end;
  bool full = false;
};
using Handler = Handled (*)(MainWindow&, XEvent&);

Handled on_key_press(MainWindow& w, XEvent& event) {
  char text[32] = {};
  KeySym keysym = NoSymbol;
  const int n = XLookupString(&event.xkey, text, 31, &keysym, nullptr);
  text[n > 0 ? n : 0] = '\0';
  const XKeyEvent& key = event.xkey;
  return {route_field_key(w, keysym, key.state, key.time) || route_key(w, keysym, text), {}};
}

Handled on_button_press(MainWindow& w, XEvent& event) {
  const XButtonEvent& e = event.xbutton;
  return {route_field_press(w, e.x, e.y, e.button, e.time) || route_press(w, e.x, e.y, e.button),
          {}};
}

Handled on_button_release(MainWindow& w, XEvent& event) {
  const XButtonEvent& e = event.xbutton;
  return {route_field_release(w, e.x, e.y, e.button, e.time), {}};
}

// The selections the window owns and the paste it waits for.
Handled on_selection_request(MainWindow& w, XEvent& event) {
  return {on_selection_request(w, event.xselectionrequest), {}};
}
Handled on_selection_clear(MainWindow& w, XEvent& event) {
  return {on_selection_clear(w, event.xselectionclear), {}};
}
Handled on_selection_notify(MainWindow& w, XEvent& event) {
  return {on_selection_notify(w, event.xselection), {}};
}
Handled on_property_notify(MainWindow& w, XEvent& event) {
  return {on_property_notify(w, event.xproperty), {}};
}

Handled on_motion(MainWindow& w, XEvent& event) {
  return {route_motion(w, event.xmotion.x, event.xmotion.y), {}};
}

// Answered from the retained frame where there is one.
Handled on_expose(MainWindow& w, XEvent& event) {
  const XExposeEvent& e = event.xexpose;
  const bool restored = restore_from_retained(w.display, w.window, w.shown_width, w.shown_height,
                                              e.x, e.y, e.width, e.height);
  return {!restored, {}, !restored};
}

// A new size changes nothing painted: the layout stays where it is, and the
// frame (the back buffer) holds all of it whatever the window's size, so
// the Expose that follows is answered from it.
Handled on_configure(MainWindow& w, XEvent& event) {
  w.shown_width = event.xconfigure.width;
  w.shown_height = event.xconfigure.height;
  keep_retained_frame_at_size(w.window, w.shown_width, w.shown_height);
  return {};
}

Handled on_client_message(MainWindow& w, XEvent& event) {
  if (static_cast<Atom>(event.xclient.data.l[0]) != w.wm_delete_window) return {};
  return {false, RunEnd::Closed};
}

Handled on_destroy(MainWindow& w, XEvent& event) {
  if (event.xdestroywindow.window != w.window) return {};
  return {false, RunEnd::WindowDestroyed};
}

// The handler of each event type; the types the window does not use have
// none.
constexpr std::array<Handler, LASTEvent> kHandlers = [] {
  std::array<Handler, LASTEvent> table{};
  table[KeyPress] = on_key_press;
  table[ButtonPress] = on_button_press;
  table[ButtonRelease] = on_button_release;
  table[MotionNotify] = on_motion;
  table[Expose] = on_expose;
  table[ConfigureNotify] = on_configure;
  table[ClientMessage] = on_client_message;
  table[DestroyNotify] = on_destroy;
  table[SelectionRequest] = on_selection_request;
  table[SelectionClear] = on_selection_clear;
  table[SelectionNotify] = on_selection_notify;
  table[PropertyNotify] = on_property_notify;
  return table;
}();

}  // namespace

std::optional<RunEnd> dispatch_event(MainWindow& w, XEvent& event, SharedDisplay& shared) {
  const Handler handler = event.type >= 0 && event.type < LASTEvent
                              ? kHandlers[static_cast<std::size_t>(event.type)]
                              : nullptr;
  const Handled handled = handler != nullptr ? handler(w, event) : Handled{};
  if (handled.end) return end_run(w, shared, *handled.end);
  if (handled.full) {
    request_full_repaint(w);
  } else if (handled.repaint) {
    request_repaint(w);
  }
  if (window_lost()) return end_run(w, shared, RunEnd::WindowDestroyed);
  return std::nullopt;
}

RunEnd run_event_loop(MainWindow& w, SharedDisplay& shared) {
  for (;;) {
    // XPending flushes and reads what the server sent, so once it says the
    // queue is empty nothing is left for the wait below to miss.
    while (XPending(w.display) > 0) {
      XEvent event;
      XNextEvent(w.display, &event);
      if (const std::optional<RunEnd> end = dispatch_event(w, event, shared)) return *end;
    }
    // One repaint for everything handled since the last wait, and for a
    // reload of the followed log after it. The repaint's requests are sent
    // before the loop sleeps, and what the connection read meanwhile is
    // handled first: a reply it waited for (a font loaded, pixels read back)
    // and a write that had to wait for a busy server both read the events
    // that came in, and those are no longer on the socket to wake the wait.
    flush_repaint(w);
    if (XPending(w.display) > 0) continue;
    // An error about the window may come without any event behind it.
    if (window_lost()) return end_run(w, shared, RunEnd::WindowDestroyed);
    wait_for_input(w);
  }
}

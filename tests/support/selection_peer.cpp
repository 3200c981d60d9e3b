/*
 * Plays a second X client. Events go through handle(), which the loop in serve_until() calls;
 * read() sends its request and then runs that same loop, so the peer goes on serving while it
 * waits, and can even answer itself. A request ends in answer(), which stores the text whole or
 * starts a Transfer that each later deletion of the property moves on by one part. The other
 * methods use display_ unchecked, so connected() must hold before they are called.
 */
#include "tests/support/selection_peer.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// Never negative: poll() takes a negative timeout as no limit, so a deadline passed 3 ms ago must
// give 0, not -3.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

SelectionPeer::SelectionPeer(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.c_str());
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  // own() waits for property notices of this window and would block for good without this mask;
  // the selection events come without one.
  XSelectInput(display_, window_, PropertyChangeMask);
  XSync(display_, False);
}

SelectionPeer::~SelectionPeer() {
  if (display_ == nullptr) return;
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

Atom SelectionPeer::atom(const std::string& name) {
  return XInternAtom(display_, name.c_str(), False);
}

bool SelectionPeer::own(const std::string& selection, Offer offer) {
  const Atom a = atom(selection);
  // A server time, so the owner change is ordered after earlier ones (the
  // notices of the peer's other properties, such as the one read() takes,
  // carry older times).
  const Atom stamp = atom("PEER_TIME");
  // Appending no bytes leaves the property as it was, but the server still sends a PropertyNotify
  // with its current time.
  XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  do {
    XWindowEvent(display_, window_, PropertyChangeMask, &event);
  } while (event.xproperty.atom != stamp);
  XSetSelectionOwner(display_, a, window_, event.xproperty.time);
  // The server silently ignores a claim whose time is older than the last change of owner, so the
  // result is asked for.
  if (XGetSelectionOwner(display_, a) != window_) return false;
  owned_[a] = std::move(offer);
  lost_[a] = false;
  return true;
}

// Knows only of the SelectionClear events already handled, so serve_until() or read() must run
// before a loss shows. A selection never owned gives false.
bool SelectionPeer::lost(const std::string& selection) const {
  const auto found = lost_.find(XInternAtom(display_, selection.c_str(), False));
  return found != lost_.end() && found->second;
}

bool SelectionPeer::wait_for_event(int timeout_ms) {
  // Events Xlib has already read from the socket no longer wake poll(), so its queue is looked at
  // first.
  if (XPending(display_) > 0) return true;
  pollfd connection{ConnectionNumber(display_), POLLIN, 0};
  return poll(&connection, 1, timeout_ms) > 0 && XPending(display_) > 0;
}

// `done` is tested before the first wait, so a condition that already holds succeeds even with a
// timeout of 0; after that it is tested each time the queue has been emptied.
bool SelectionPeer::serve_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  XFlush(display_);
  while (!done()) {
    if (!wait_for_event(remaining_ms(deadline))) return done();
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
  }
  return true;
}

void SelectionPeer::handle(const XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      answer(event.xselectionrequest);
      break;
    case SelectionClear:
      lost_[event.xselectionclear.selection] = true;
      // Later requests for this selection are refused, but a Transfer under way has its own copy
      // of the text and goes on.
      owned_.erase(event.xselectionclear.selection);
      break;
    case SelectionNotify:
      notified_ = event.xselection;
      break;
    case PropertyNotify: {
      const XPropertyEvent& p = event.xproperty;
      // Writing a part raises a notice too, with PropertyNewValue; acting on it would overwrite
      // the part before the requestor had read it.
      if (p.state != PropertyDelete) break;
      for (Transfer& t : transfers_) {
        if (t.requestor == p.window && t.property == p.atom) send_next_part(t);
      }
      // send_next_part() marks a finished transfer with requestor 0; it is removed here because
      // erasing inside the loop would upset the iteration.
      std::erase_if(transfers_, [](const Transfer& t) { return t.requestor == 0; });
      break;
    }
    default:
      break;
  }
}

void SelectionPeer::answer(const XSelectionRequestEvent& request) {
  char* name = XGetAtomName(display_, request.target);
  targets_asked_.emplace_back(name != nullptr ? name : "");
  if (name != nullptr) XFree(name);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // Property 0 means refused, and stays so unless a branch below has stored the data.
  reply.property = 0;
  const auto owned = owned_.find(request.selection);
  const Atom utf8 = atom("UTF8_STRING");
  if (owned != owned_.end() && request.property != 0) {
    const Offer& offer = owned->second;
    if (request.target == atom("TARGETS")) {
      std::vector<Atom> targets = {atom("TARGETS")};
      if (offer.utf8) targets.push_back(utf8);
      if (offer.string) targets.push_back(XA_STRING);
      XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets.data()),
                      static_cast<int>(targets.size()));
      reply.property = request.property;
    } else if ((request.target == utf8 && offer.utf8) ||
               (request.target == XA_STRING && offer.string)) {
      // With part 4, a text of 4 bytes goes whole and one of 5 goes as INCR.
      if (offer.part == 0 || offer.text.size() <= offer.part) {
        XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(offer.text.data()),
                        static_cast<int>(offer.text.size()));
        ++texts_served_;
      } else {
        // The parts follow each deletion of the property by the requestor.
        XSelectInput(display_, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(offer.text.size());
        XChangeProperty(display_, request.requestor, request.property, atom("INCR"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back(
            {request.requestor, request.property, request.target, offer.text, 0, offer.part});
      }
      reply.property = request.property;
    }
  }
  // Sent last, so that the property is in place when the requestor looks for it.
  XEvent sent{};
  sent.xselection = reply;
  XSendEvent(display_, request.requestor, False, NoEventMask, &sent);
  XFlush(display_);
}

void SelectionPeer::send_next_part(Transfer& t) {
  // With 10 bytes and part 4, successive calls send 4, 4, 2 and then 0 bytes.
  const std::size_t n = std::min(t.part, t.text.size() - t.sent);
  XChangeProperty(display_, t.requestor, t.property, t.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(t.text.data() + t.sent),
                  static_cast<int>(n));
  XFlush(display_);
  if (n == 0) {
    // The empty part ends it.
    ++texts_served_;
    XSelectInput(display_, t.requestor, NoEventMask);
    t.requestor = 0;
    return;
  }
  t.sent += n;
}

std::optional<std::string> SelectionPeer::read(const std::string& selection,
                                               const std::string& target, int timeout_ms) {
  const Atom property = atom("PEER_READ");
  const Atom wanted = atom(target);
  notified_.reset();
  XConvertSelection(display_, atom(selection), wanted, property, window_, CurrentTime);
  // The answer to an earlier read() that ran out of time may still arrive; one for another target
  // is passed over.
  if (!serve_until([&] { return notified_.has_value() && notified_->target == wanted; },
                   timeout_ms) ||
      notified_->property == 0) {
    return std::nullopt;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 4-byte units, so this asks for the whole property; True deletes it once
  // read.
  if (XGetWindowProperty(display_, window_, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::string text;
  if (format == 8 && data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
  } else if (format == 32 && type == XA_ATOM && data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display_, atoms[i]);
      text += std::string(name != nullptr ? name : "?") + "\n";
      if (name != nullptr) XFree(name);
    }
  }
  if (data != nullptr) XFree(data);
  return text;
}

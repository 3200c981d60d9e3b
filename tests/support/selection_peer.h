// Another program on the test's X server, as far as the selections go: it
// owns PRIMARY or CLIPBOARD with a text it serves (whole, or in INCR parts
// of a given size, as UTF8_STRING and/or STRING), notices when another
// client takes a selection from it, and reads what the owner of a selection
// serves. One connection of its own, used from the test's thread: it
// handles its events only inside serve_until and read, waiting on the
// connection (no sleeping).
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class SelectionPeer {
 public:
  explicit SelectionPeer(const std::string& display_name);
  ~SelectionPeer();
  SelectionPeer(const SelectionPeer&) = delete;
  SelectionPeer& operator=(const SelectionPeer&) = delete;

  bool connected() const { return display_ != nullptr; }

  struct Offer {
    std::string text;
    bool utf8 = true;    // answers UTF8_STRING
    bool string = true;  // answers STRING
    // 0: the text goes whole; else a text longer than this goes as INCR in
    // parts of this many bytes.
    std::size_t part = 0;
  };
  // Takes `selection` ("PRIMARY", "CLIPBOARD") with `offer`; true when the
  // server made this client its owner.
  bool own(const std::string& selection, Offer offer);
  // Whether another client took the selection since own().
  bool lost(const std::string& selection) const;
  // Requests answered with the text in full (an INCR transfer counts once
  // its last, empty part was taken).
  int texts_served() const { return texts_served_; }
  // The targets requested, in order.
  const std::vector<std::string>& targets_asked() const { return targets_asked_; }

  // Handles events until `done` holds; false when `timeout_ms` passed first.
  bool serve_until(const std::function<bool()>& done, int timeout_ms = 5000);

  // What the owner of `selection` serves as `target` ("UTF8_STRING",
  // "STRING", "TARGETS": the atom names, one per line); nullopt when it
  // refused or did not answer in time.
  std::optional<std::string> read(const std::string& selection, const std::string& target,
                                  int timeout_ms = 5000);

 private:
  struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::string text;
    std::size_t sent = 0;
    std::size_t part = 0;
  };

  Atom atom(const std::string& name);
  bool wait_for_event(int timeout_ms);
  void handle(const XEvent& event);
  void answer(const XSelectionRequestEvent& request);
  void send_next_part(Transfer& transfer);

  Display* display_ = nullptr;
  Window window_ = 0;
  std::map<Atom, Offer> owned_;
  std::map<Atom, bool> lost_;
  std::vector<Transfer> transfers_;
  int texts_served_ = 0;
  std::vector<std::string> targets_asked_;
  // The answer read() waits for.
  std::optional<XSelectionEvent> notified_;
};

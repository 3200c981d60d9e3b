// The X requests one client sends and the replies and events it receives,
// counted by the server's RECORD extension on two connections of our own, so
// the client needs no change and cannot tell. Used from outside on the real
// binary and from inside on a window of the benchmark's own connection.
//
// Recording makes the server copy every request to us, a megabyte per
// themed frame, so CPU time is never measured while a tally runs.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <string>

struct RequestCounts {
  long requests = 0;
  long long request_bytes = 0;
  long replies = 0;  // one per round trip
  long long reply_bytes = 0;
  long events = 0;  // delivered to the client
  long errors = 0;
  std::array<long, 256> requests_by_opcode{};          // major opcode
  std::array<long long, 256> bytes_by_opcode{};        // request bytes
  std::array<long long, 256> reply_bytes_by_opcode{};  // by the opcode replied to
  std::array<long, 128> events_by_type{};
};

class RequestTally {
 public:
  // Records the client that owns `resource` (one of its windows, say) on
  // the server `display_name`. ok() is false when the server has no RECORD.
  RequestTally(const std::string& display_name, XID resource);
  ~RequestTally();
  RequestTally(const RequestTally&) = delete;
  RequestTally& operator=(const RequestTally&) = delete;

  bool ok() const { return control_ != nullptr && data_ != nullptr && supported_; }

  // Counts from zero from the moment this returns: the server has started
  // recording (it said so on the data connection).
  bool start();
  // Stops recording and returns the counts once the server has handed over
  // everything it recorded before the stop.
  RequestCounts stop();

  // What the data connection has delivered so far; filled by the callback.
  struct Recording {
    bool started = false;
    bool ended = false;
    RequestCounts counts;
    // The server processes a client's requests in order and replies to each
    // before it takes the next, so a reply belongs to the last request seen.
    int last_opcode = 0;
  };

 private:
  bool pump_until(const bool& flag, int timeout_ms);

  Display* control_ = nullptr;
  Display* data_ = nullptr;
  XID resource_ = 0;
  bool supported_ = false;
  unsigned long context_ = 0;
  Recording recording_;
};

// "X_CopyArea" for 62: the name Xlib prints in its error messages.
std::string request_name(Display* display, int opcode);

/*
 * Counts one X client's traffic between a start() and a stop(). The control connection creates,
 * disables and frees the recording context, while the data connection carries the recorded stream.
 * Both calls wait in pump_until, which has Xlib run the callback that fills recording_ and raises
 * its started and ended flags. While a context exists, a further start() is refused.
 */
#include "bench/request_tally.h"

#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <chrono>
#include <cstdio>

namespace {

void receive(XPointer closure, XRecordInterceptData* data) {
  auto& r = *reinterpret_cast<RequestTally::Recording*>(closure);
  // RECORD gives the length in 4-byte units: a 32-byte event arrives as 8.
  const std::size_t bytes = static_cast<std::size_t>(data->data_len) * 4;
  switch (data->category) {
    case XRecordStartOfData:
      r.started = true;
      break;
    case XRecordEndOfData:
      r.ended = true;
      break;
    case XRecordFromClient:
      if (bytes > 0) {
        const int opcode = data->data[0];
        r.last_opcode = opcode;
        ++r.counts.requests;
        r.counts.request_bytes += static_cast<long long>(bytes);
        ++r.counts.requests_by_opcode[static_cast<std::size_t>(opcode)];
        r.counts.bytes_by_opcode[static_cast<std::size_t>(opcode)] += static_cast<long long>(bytes);
      }
      break;
    case XRecordFromServer:
      if (bytes == 0) break;
      if (data->data[0] == X_Reply) {
        ++r.counts.replies;
        r.counts.reply_bytes += static_cast<long long>(bytes);
        r.counts.reply_bytes_by_opcode[static_cast<std::size_t>(r.last_opcode)] +=
            static_cast<long long>(bytes);
      } else if (data->data[0] == X_Error) {
        ++r.counts.errors;
      } else {
        ++r.counts.events;
        // The top bit marks an event made by SendEvent; clearing it files 0x86 under 6
        // (MotionNotify) and keeps the index below 128.
        ++r.counts.events_by_type[data->data[0] & 0x7F];
      }
      break;
    default:
      break;
  }
  XRecordFreeData(data);
}

}  // namespace

RequestTally::RequestTally(const std::string& display_name, XID resource) : resource_(resource) {
  control_ = XOpenDisplay(display_name.c_str());
  data_ = XOpenDisplay(display_name.c_str());
  int major = 0, minor = 0;
  supported_ =
      control_ != nullptr && data_ != nullptr && XRecordQueryVersion(control_, &major, &minor) != 0;
}

RequestTally::~RequestTally() {
  // stop() zeroes context_, so this ends only a recording that was never stopped.
  if (control_ != nullptr && context_ != 0) {
    XRecordDisableContext(control_, context_);
    XRecordFreeContext(control_, context_);
    XSync(control_, False);
  }
  if (data_ != nullptr) XCloseDisplay(data_);
  if (control_ != nullptr) XCloseDisplay(control_);
}

// `flag` must be a reference into recording_, since the callback changes it during the loop.
// Replies are processed before the clock is checked, so data already here counts even when the
// time is up.
bool RequestTally::pump_until(const bool& flag, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    XRecordProcessReplies(data_);
    if (flag) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd readable{ConnectionNumber(data_), POLLIN, 0};
    (void)poll(&readable, 1, static_cast<int>(left));
  }
}

bool RequestTally::start() {
  if (!ok() || context_ != 0) return false;
  XRecordClientSpec client = resource_;
  XRecordRange* range = XRecordAllocRange();
  if (range == nullptr) return false;
  // Core requests have major opcodes up to 127, extensions 128 to 255, hence separate ranges.
  range->core_requests = {X_CreateWindow, 127};
  range->core_replies = {X_CreateWindow, 127};
  range->ext_requests.ext_major = {128, 255};
  range->ext_requests.ext_minor = {0, 0xFFFF};
  range->ext_replies.ext_major = {128, 255};
  range->ext_replies.ext_minor = {0, 0xFFFF};
  range->delivered_events = {KeyPress, 127};
  range->errors = {0, 255};
  context_ = XRecordCreateContext(control_, 0, &client, 1, &range, 1);
  XFree(range);
  // The server must know the context before the other connection names it; requests on separate
  // connections have no order between them.
  XSync(control_, False);
  if (context_ == 0) return false;
  // Clears an earlier run's flags too; a stale `started` would end the wait below at once.
  recording_ = Recording{};
  if (XRecordEnableContextAsync(data_, context_, receive,
                                reinterpret_cast<XPointer>(&recording_)) == 0)
    return false;
  XFlush(data_);
  return pump_until(recording_.started, 10000);
}

RequestCounts RequestTally::stop() {
  if (context_ == 0) return {};
  XRecordDisableContext(control_, context_);
  XSync(control_, False);
  // On a timeout the counts received so far are still returned.
  if (!pump_until(recording_.ended, 10000))
    std::fprintf(stderr, "request tally: the server did not end the recording\n");
  XRecordFreeContext(control_, context_);
  XSync(control_, False);
  // Lets start() run again and keeps the destructor from freeing the context twice.
  context_ = 0;
  return recording_.counts;
}

std::string request_name(Display* display, int opcode) {
  char name[64] = {};
  const std::string number = std::to_string(opcode);
  // The number is also the default text, so an opcode without an entry, say 200, comes back as
  // "200".
  XGetErrorDatabaseText(display, "XRequest", number.c_str(), number.c_str(), name, sizeof name);
  return name;
}

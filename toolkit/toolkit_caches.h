// The process-wide caches of the toolkit and the switch they share, in one
// record created on first use and kept until the process ends; the X
// resources it names (pixels, fonts) are never returned to the server.
//  - colours: (display, screen, packed RGB) -> pixel; no bound (pixels.h).
//  - fonts: (display, name) -> loaded font; successful loads only; no bound
//    (font_loader.h).
//  - text_widths: decimal font id + NUL + text bytes -> width, for texts of
//    up to kLongestCachedText bytes; emptied wholesale when an insertion is
//    due while it holds more than 8192 entries (text.h).
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "graphics/x_handles.h"
#include "toolkit/font.h"

// Counts of the server requests the caches exist to avoid. Tests read them
// to see whether a request reached the server.
struct XRequestCounts {
  long alloc_color = 0;
  long load_query_font = 0;
  long text_width = 0;
};

struct ToolkitCaches {
  enum class Switch { Unknown, On, Off };
  Switch caching = Switch::Unknown;  // read from SLATEKIT_NO_CACHE on first use
  std::map<std::tuple<Display*, int, unsigned long>, unsigned long> colours;
  std::map<std::pair<Display*, std::string>, FontHandle> fonts;
  std::unordered_map<std::string, int> text_widths;
  std::string width_key_buffer;  // reused for lookups so a hit allocates nothing
  XRequestCounts requests;
};
ToolkitCaches& toolkit_caches();

XRequestCounts& x_request_counts();

// The switch: read from SLATEKIT_NO_CACHE ("1" or "on" turns caching off) on
// first use.
bool caching_enabled();

// The colour cache key's RGB part: (r & 255) << 16 | (g & 255) << 8 | (b & 255).
unsigned long pack_rgb(int r, int g, int b);

// Puts the switch back to unknown (so SLATEKIT_NO_CACHE is read again) and
// empties the three caches. The request counts are left alone.
void reset_toolkit_caches_for_tests();

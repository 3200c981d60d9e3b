#include "toolkit/toolkit_caches.h"

#include <cstdlib>
#include <cstring>

ToolkitCaches& toolkit_caches() {
  // Never destroyed: the fonts stay reachable through the cache until the
  // process ends (they are never unloaded), so a leak checker running after
  // static destructors does not report them; the system reclaims the memory.
  static ToolkitCaches* caches = new ToolkitCaches;
  return *caches;
}

void reset_toolkit_caches_for_tests() {
  ToolkitCaches& caches = toolkit_caches();
  caches.caching = ToolkitCaches::Switch::Unknown;
  caches.colours.clear();
  caches.fonts.clear();
  caches.text_widths.clear();
}

XRequestCounts& x_request_counts() { return toolkit_caches().requests; }

bool caching_enabled() {
  ToolkitCaches& caches = toolkit_caches();
  if (caches.caching == ToolkitCaches::Switch::Unknown) {
    const char* value = std::getenv("SLATEKIT_NO_CACHE");
    bool off = value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
    caches.caching = off ? ToolkitCaches::Switch::Off : ToolkitCaches::Switch::On;
  }
  return caches.caching == ToolkitCaches::Switch::On;
}

unsigned long pack_rgb(int r, int g, int b) {
  return (static_cast<unsigned long>(r & 255) << 16) | (static_cast<unsigned long>(g & 255) << 8) |
         static_cast<unsigned long>(b & 255);
}

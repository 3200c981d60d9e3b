/*
 * Works out placement, whose choice the size was, and colours purely from the arguments, keeping
 * no state.
 */
#include "app/window_layout.h"

namespace {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 680;
constexpr int kWindowOrigin = 20;

}  // namespace

WindowGeometry main_window_geometry(const CommonOptions& options, int screen_width,
                                    int screen_height) {
  if (options.fullscreen) return {0, 0, screen_width - 2, screen_height - 2};
  // Each side falls back separately: width 800 with height 0 gives 800 x 680, which size_from_user
  // still reports as the user's.
  return {kWindowOrigin, kWindowOrigin, options.width != 0 ? options.width : kDefaultWidth,
          options.height != 0 ? options.height : kDefaultHeight};
}

bool size_from_user(const CommonOptions& options) {
  return !options.fullscreen && (options.width != 0 || options.height != 0);
}

StyleColours default_style_colours(const Theme* theme) {
  if (theme == nullptr) return {{225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}};
  const Palette& p = theme->palette;
  // The palette's border colour serves as the pressed face, and its text colour also draws the
  // border.
  return {p[PaletteSurface], p[PaletteBorder], p[PaletteText], p[PaletteText]};
}

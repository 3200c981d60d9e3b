// Building heatlog's window: creating it, completing it once it has been
// announced to the window manager, its two styles, and the widgets of
// kWindowWidgets (window_widgets.h) at their fixed positions.
#pragma once

#include <X11/Xlib.h>
#include <limits.h>

#include <string>

#include "app/main_window.h"
#include "cli/options.h"
#include "graphics/rgb.h"

// The most the log-file field holds, in bytes: what a path can be.
inline constexpr int kLogEntryMaxBytes = PATH_MAX;

// The XAllocColor request for the window background: 8-bit channels scaled
// by 257 (255 -> 0xFFFF), all three channels flagged.
XColor background_colour_request(Rgb colour);

// Window creation: background pixel, geometry, XCreateSimpleWindow on the
// default screen's root window, the watch for its loss and what the window
// manager is told about it (window_hints.h). The window is not mapped yet.
Window create_main_window(MainWindow& w, Display* display, const CommonOptions& options);

// Window completion: title, input mask, WM_DELETE_WINDOW, map, drawing
// context, the two styles and the widgets with their set-up.
void complete_main_window(MainWindow& w);

// The window's two styles, registered afresh in `context` (its connection
// set): "default" in the colours `theme` gives (none: the plain look), the
// current one, and "dark". Registering them again with another theme
// restyles the window as a theme switch at run time would.
void register_window_styles(DrawContext& context, const Theme* theme);

// The widget part of completion alone: the widgets in table order,
// each with its set-up and theme colours; the buttons get their actions from
// connect_button_actions. Widget construction sends no request, so this also
// builds a window's widgets without a server.
void build_main_widgets(MainWindow& w);

// Sets a label's text and clears its selection.
void set_label_text(Label& label, const std::string& text);

// Gives the history table the columns of kTableColumns, in place of any it had.
void set_table_columns(ListView& table);

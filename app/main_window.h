// heatlog's one window: creating and completing it, the fifteen widgets at
// their fixed positions, the event loop that routes input to them, and
// redraw_all, the one operation that repaints the whole window.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "common/options.h"
#include "common/rect.h"
#include "common/rgb.h"
#include "toolkit/draw_context.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

// The window state of the run, owned by the main thread. The widgets are
// built once by complete_main_window and kept until the process ends; until
// then they are null and redraw_all skips them.
struct MainWindow {
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  Atom wm_delete_window = 0;
  const Theme* theme = nullptr;  // the selected theme, or none
  unsigned long background_pixel = 0;
  int width = 0;  // the size the window was created with
  int height = 0;
  DrawContext context;

  // While the rounded look is active the widgets paint into this pixmap,
  // which redraw_all clears to the background and copies to the window in
  // one request. Soft shadows and anti-aliased edges blend over whatever is
  // already there, so painting them over the previous frame would darken
  // them at every repaint (and every pointer motion repaints). 0 otherwise:
  // the widgets then paint on the window itself.
  Pixmap back_buffer = 0;
  int back_width = 0;
  int back_height = 0;

  std::unique_ptr<Label> title_label;
  std::unique_ptr<Label> message_label;
  std::unique_ptr<Label> stats_label;
  std::unique_ptr<Graph> history_graph;
  std::unique_ptr<ListView> history_table;
  std::unique_ptr<Label> log_file_caption;
  std::unique_ptr<TextEntry> log_entry;
  std::unique_ptr<Label> samples_caption;
  std::unique_ptr<TextEntry> samples_entry;
  std::unique_ptr<Label> mock_count_caption;
  std::unique_ptr<Button> log_button;
  std::unique_ptr<Button> graph_button;
  std::unique_ptr<Button> example_button;
  std::unique_ptr<Button> selftest_button;
  std::unique_ptr<Label> status_label;

  // The entry offered key presses: log_entry from its construction on, then
  // the entry clicked last.
  TextEntry* key_target = nullptr;
};

// The window of this process (main thread only).
MainWindow& main_window();

// Where the window goes and how big it is.
using WindowGeometry = Rect;

// Full screen: (0, 0) with the screen size minus 2 each way; otherwise
// (20, 20) with the options' size, 960 x 680 for a zero width or height.
WindowGeometry main_window_geometry(const CommonOptions& options, int screen_width,
                                    int screen_height);

// The XAllocColor request for the window background: 8-bit channels scaled
// by 257 (255 -> 0xFFFF), all three channels flagged.
XColor background_colour_request(Rgb colour);

// The colours of the "default" style: from the theme's palette when one is
// selected, else the built-in light look.
struct StyleColours {
  Rgb face;
  Rgb pressed;
  Rgb border;
  Rgb text;
};
StyleColours default_style_colours(const Theme* theme);

// Window creation: background pixel, geometry, XCreateSimpleWindow on the
// default screen's root window. The window is not mapped yet.
Window create_main_window(MainWindow& w, Display* display, const CommonOptions& options);

// Window completion: title, input mask, WM_DELETE_WINDOW, map, drawing
// context, the two styles and the fifteen widgets with their set-up.
void complete_main_window(MainWindow& w);

// Step 12 of completion alone: the fifteen widgets in layout order, each with
// its set-up and theme colours. Widget construction sends no request, so
// this also builds a window's widgets without a server.
void build_main_widgets(MainWindow& w);

// Dispatches events until the window manager asks to close the window; then
// closes the display and releases the drawing context's styles.
void run_event_loop(MainWindow& w);

// One event; false when it was the close request (the display is then
// closed and the styles released).
bool dispatch_event(MainWindow& w, XEvent& event);

// Input routing. Each returns true when the event was handled (the caller
// then repaints); route_key repaints by itself as soon as an entry took the
// key, before a focused button may act on it.
bool route_key(MainWindow& w, KeySym keysym, const char* text);
bool route_press(MainWindow& w, int x, int y, unsigned int button);
bool route_release(MainWindow& w, int x, int y, unsigned int button);
bool route_motion(MainWindow& w, int x, int y);

// Every pointer motion repaints the whole window, and the rounded look reads
// boxes back with XGetImage: buffers of up to megabytes allocated and freed
// per frame. Served by mmap they would be faulted in and unmapped on every
// repaint; this keeps them on the heap and the heap untrimmed, so their pages
// are reused. Called once at start-up, before the first allocation of size.
void keep_large_buffers_on_the_heap();

// Clears the five text bands, paints every built widget in the fixed order,
// flushes and refreshes the retained frame.
void redraw_all(MainWindow& w);

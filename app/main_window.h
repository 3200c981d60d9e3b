// heatlog's one window: creating and completing it, the fifteen widgets at
// their fixed positions, the event loop that routes input to them, and
// redraw_all, the one operation that repaints the whole window.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "history/log_follower.h"
#include "history/log_refresh.h"
#include "app/repaint_plan.h"
#include "common/options.h"
#include "common/rect.h"
#include "common/rgb.h"
#include "toolkit/draw_context.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

struct SharedDisplay;

// The window state of a run, owned by the entry point and used by the main
// thread only. The widgets are built once by complete_main_window and kept
// until the run ends; until then they are null and redraw_all skips them.
struct MainWindow {
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  Atom wm_delete_window = 0;
  const Theme* theme = nullptr;  // the selected theme, or none
  unsigned long background_pixel = 0;
  int width = 0;  // the size the window was created with
  int height = 0;
  int shown_width = 0;  // its size now, as the last ConfigureNotify told
  int shown_height = 0;
  DrawContext context;

  // The widgets paint into this pixmap, which redraw_all copies to the
  // window; it is also the retained frame that answers Expose events, so
  // keeping that frame costs no copy. While the rounded look is active a
  // full repaint first clears all of it to the background, a partial one
  // all it repaints (clear_whole_frame): soft shadows and anti-aliased edges
  // blend over whatever is already there, so painting them over the previous
  // frame would darken them at every repaint. Without the rounded look only
  // the text bands are cleared, as on the window. 0 in the immediate render mode without the rounded
  // look, which keeps no frame: the widgets then paint on the window itself.
  Pixmap back_buffer = 0;
  int back_width = 0;
  int back_height = 0;
  bool clear_whole_frame = false;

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

  // The widget that takes key presses: log_entry from its construction on
  // (it ignores keys until a click focuses it), then whichever entry,
  // button, the graph or the table took the last click. Only it is offered
  // a key, so text typed into a field never reaches a button and a key
  // after a click on the graph goes to the graph. The widget that loses the
  // keys loses its focused flag too: exactly the widget that takes them
  // shows a focus mark, and a button activates on Return or space only
  // while it holds them.
  using KeyTarget = std::variant<TextEntry*, Button*, Graph*, ListView*>;
  KeyTarget key_target = static_cast<TextEntry*>(nullptr);

  // The history log the window shows and follows (followed_log.h): its
  // inotify watches, and what its last load found; whether the window has
  // said that it follows a log by looking (no inotify), which it says once.
  LogFollower log_follower;
  FollowState follow;
  bool follow_looking_said = false;

  // What the window shows was painted from, so that a motion which moved
  // only the crosshair repaints just the crosshair's marks.
  PaintedFrame painted;
  // The repaint a motion left to the motion queued right behind it: Crosshair
  // while every such motion only moved the crosshair.
  enum class PendingRepaint { Nothing, Crosshair, Everything };
  PendingRepaint pending_repaint = PendingRepaint::Nothing;
};

// The XAllocColor request for the window background: 8-bit channels scaled
// by 257 (255 -> 0xFFFF), all three channels flagged.
XColor background_colour_request(Rgb colour);

// Window creation: background pixel, geometry, XCreateSimpleWindow on the
// default screen's root window, the watch for its loss and what the window
// manager is told about it (window_hints.h). The window is not mapped yet.
Window create_main_window(MainWindow& w, Display* display, const CommonOptions& options);

// Window completion: title, input mask, WM_DELETE_WINDOW, map, drawing
// context, the two styles and the fifteen widgets with their set-up.
void complete_main_window(MainWindow& w);

// The window's two styles, registered afresh in `context` (its connection
// set): "default" in the colours `theme` gives (none: the plain look), the
// current one, and "dark". Registering them again with another theme
// restyles the window as a theme switch at run time would.
void register_window_styles(DrawContext& context, const Theme* theme);

// The widget part of completion alone: the fifteen widgets in layout order,
// each with its set-up and theme colours; the buttons get their actions from
// connect_button_actions. Widget construction sends no request, so this also
// builds a window's widgets without a server.
void build_main_widgets(MainWindow& w);

// How a run's event loop ended.
enum class RunEnd {
  Closed,           // the window manager asked to close the window
  WindowDestroyed,  // another client destroyed it (DestroyNotify, or an X
                    // error naming it)
};

// Dispatches events until the window is closed or gone; then closes the
// display (under `shared`'s lock: the sampling thread may be taking a
// screenshot on it, and once the display is closed it takes none) and
// releases the drawing context's styles.
RunEnd run_event_loop(MainWindow& w, SharedDisplay& shared);

// One event. How the run ended when this event ended it (the display is
// then closed and the styles released); nothing while it goes on.
std::optional<RunEnd> dispatch_event(MainWindow& w, XEvent& event, SharedDisplay& shared);

// Sets a label's text and clears its selection.
void set_label_text(Label& label, const std::string& text);

// Gives the history table the columns of kTableColumns, in place of any it had.
void set_table_columns(ListView& table);

// Input routing. Each returns true when the event was handled (the caller
// then repaints). route_key offers the key to key_target alone; a press
// that a widget takes makes that widget the key target, and a press that
// only moved the keys (a middle click on the graph) is handled too, so the
// focus mark moves at once.
bool route_key(MainWindow& w, KeySym keysym, const char* text);
bool route_press(MainWindow& w, int x, int y, unsigned int button);
bool route_release(MainWindow& w, int x, int y, unsigned int button);
bool route_motion(MainWindow& w, int x, int y);
// Whether route_motion would only move the graph's crosshair: no selection
// is being dragged in an entry and the graph is not being panned.
bool motion_moves_only_crosshair(const MainWindow& w);

// Clears the five text bands, paints every built widget in the fixed order,
// flushes and refreshes the retained frame.
void redraw_all(MainWindow& w);

// The repaint after motion that only moved the crosshair: the crosshair's
// marks before and after it, or everything when anything else paint reads
// has changed since the last full repaint (plan_hover_repaint).
void redraw_hover(MainWindow& w);

// Repaints `region` (window pixels) alone, with the pixels a full repaint
// would give there: it is cleared as redraw_all clears it, and every widget
// whose paint can reach it paints, clipped to it, in the fixed order.
void redraw_region(MainWindow& w, std::span<const Rect> region);

// heatlog's one window as a record: its connection, its drawing context, its
// widgets (listed once, with their boxes, in window_widgets.h), the log it
// follows, what its last repaint painted and the repaint it has been asked
// for.
// Building it is window_building's, routing input input_routing's, the event
// loop event_loop's and painting window_painting's.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/log_follower.h"
#include "app/log_refresh.h"
#include "app/pending_log.h"
#include "app/repaint_plan.h"
#include "app/x_selections.h"
#include "history/log_line.h"
#include "toolkit/draw_context.h"
#include "widgets/button.h"
#include "widgets/graph.h"
#include "widgets/label.h"
#include "widgets/list_view.h"
#include "widgets/text_entry.h"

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
  // the text bands are cleared, as on the window. 0 in the immediate render mode without the
  // rounded look, which keeps no frame: the widgets then paint on the window itself.
  Pixmap back_buffer = 0;
  int back_width = 0;
  int back_height = 0;
  bool clear_whole_frame = false;

  // The widgets; kWindowWidgets (window_widgets.h) says where each one is
  // and what it shows.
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

  // The files this run's --logging and --screenshot write (empty: none):
  // "Log + graph" appends no reading to either, by whatever path it is named.
  std::string logging_path;
  std::string screenshot_path;

  // The readings the graph's series and the table's rows were last built
  // from (shown_history.h): a refill from the very same readings keeps them
  // and only resets the views.
  std::optional<std::vector<HistoryReading>> built_from;

  // The history log the window shows and follows (followed_log.h): its
  // inotify watches, and what its last load found; whether the window has
  // said that it follows a log by looking (no inotify), which it says once.
  LogFollower log_follower;
  FollowState follow;
  bool follow_looking_said = false;
  // The log job out, if any, and what its answer is for (pending_log.h).
  PendingLog pending_log;

  // The text the window owns as PRIMARY and CLIPBOARD, and the paste it
  // waits for (x_selections.h).
  SelectionState selections;

  // How far an entry's focus ring reaches out of its box, for the repaints
  // that clear and repaint around it. Always kFocusRingReach in a run; a
  // test lowers it to show that a shorter reach leaves the ring behind.
  int ring_reach = kFocusRingReach;

  // What the window shows was painted from: the looks of its widgets at
  // the last repaint, so that the next one covers only what changed.
  PaintedFrame painted;
  // The repaint asked for by the events handled since the last one and by
  // the actions they ran; the event loop repaints once, when the queue is
  // drained (flush_repaint, window_painting.h). `full`: everything (an
  // Expose the retained frame could not answer).
  struct RepaintRequest {
    bool pending = false;
    bool full = false;
  };
  RepaintRequest repaint;
};

#include "app/main_window.h"

#include <poll.h>

#include <algorithm>

#include <X11/Xutil.h>

#include "app/followed_log.h"
#include "history/loaded_history.h"
#include "history/log_path.h"
#include "app/history_view.h"
#include "history/scratch_logs.h"
#include "app/window_hints.h"
#include "app/window_layout.h"
#include "app/window_loss.h"
#include "common/sampler.h"
#include "common/themes.h"
#include "toolkit/box_cache.h"
#include "toolkit/paint_clip.h"
#include "toolkit/retained_frame.h"
#include "toolkit/rounded_box.h"
#include "toolkit/styles.h"

namespace {

constexpr const char* kWindowTitle = "heatlog - panecraft";
constexpr const char* kStyleFont = "-misc-fixed-medium-r-normal--13-*";

// KeyPress, ButtonPress, ButtonRelease, PointerMotion, Exposure and
// StructureNotify: 0x2804D together.
constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | ExposureMask | StructureNotifyMask;
static_assert(kInputMask == 0x2804D);

// The bands redraw_all clears before painting: the three labels and the two
// entries whose contents change (message, stats, status, log file, samples).
constexpr Rect kClearedBands[] = {
    {20, 40, 920, 26}, {20, 68, 920, 26}, {20, 600, 920, 28}, {110, 495, 500, 34}, {705, 495, 55, 34},
};

// Everything the layout draws, shadows included, lies inside this area.
constexpr int kLayoutExtentWidth = 964;
constexpr int kLayoutExtentHeight = 652;

template <typename Widget>
std::unique_ptr<Widget> make_widget(MainWindow& w, int x, int y, int width, int height) {
  const Drawable target = w.back_buffer != 0 ? w.back_buffer : w.window;
  return std::make_unique<Widget>(widget_connection(w.context, target), Rect{x, y, width, height});
}

// The back buffer starts as the window does: all background.
void create_back_buffer(MainWindow& w) {
  w.back_width = std::max(w.width, kLayoutExtentWidth);
  w.back_height = std::max(w.height, kLayoutExtentHeight);
  w.back_buffer = XCreatePixmap(w.display, w.window, static_cast<unsigned>(w.back_width),
                                static_cast<unsigned>(w.back_height),
                                static_cast<unsigned>(DefaultDepth(w.display, w.screen)));
  XSetForeground(w.display, w.context.gc, w.background_pixel);
  XFillRectangle(w.display, w.back_buffer, w.context.gc, 0, 0,
                 static_cast<unsigned>(w.back_width), static_cast<unsigned>(w.back_height));
}

std::unique_ptr<Label> make_label(MainWindow& w, int x, int y, int width, int height,
                                  const std::string& text) {
  auto label = make_widget<Label>(w, x, y, width, height);
  set_label_text(*label, text);
  label->selection_end = -1;
  if (w.theme != nullptr) label->highlight_colour = w.theme->palette[PaletteSurface];
  return label;
}

std::unique_ptr<TextEntry> make_entry(MainWindow& w, int x, int y, int width, int height,
                                      const std::string& text) {
  auto entry = make_widget<TextEntry>(w, x, y, width, height);
  entry->set_text(text);
  entry->placeholder = "";
  if (w.theme != nullptr) entry->background = w.theme->palette[PaletteSurface];
  return entry;
}

std::unique_ptr<Button> make_button(MainWindow& w, int x, int y, int width, int height,
                                    const std::string& text) {
  auto button = make_widget<Button>(w, x, y, width, height);
  button->text = text;
  return button;
}

// Sleeps until the X connection has input, the followed log changed, or a
// reload of it falls due, then serves the log. A failed poll (a signal
// interrupted it) reports nothing readable, and the loop goes round again.
void wait_for_input(MainWindow& w) {
  const FollowWait follow = followed_log_wait(w, monotonic_ms());
  pollfd waited[] = {
      {ConnectionNumber(w.display), POLLIN, 0},
      {follow.fd, POLLIN, 0},
  };
  const nfds_t count = follow.fd >= 0 ? 2 : 1;
  const bool log_readable = poll(waited, count, follow.timeout_ms) > 0 && count == 2 &&
                            waited[1].revents != 0;
  serve_followed_log(w, log_readable, monotonic_ms());
}

// A key offered to the widget that holds the keys.
bool offer_key(TextEntry& entry, KeySym keysym, const char* text) {
  return entry.handle_key(keysym, text);
}
bool offer_key(Button& button, KeySym keysym, const char*) { return button.key(keysym); }
bool offer_key(Graph& graph, KeySym keysym, const char*) { return graph.handle_key(keysym); }
bool offer_key(ListView& table, KeySym keysym, const char*) { return table.handle_key(keysym); }

// Gives the keys to the widget a click has just focused; the widget that
// held them loses its focus flag. True when the keys moved.
bool give_keys_to(MainWindow& w, MainWindow::KeyTarget widget) {
  if (widget == w.key_target) return false;
  std::visit(
      [](auto* holder) {
        if (holder != nullptr) holder->focused = false;
      },
      w.key_target);
  w.key_target = widget;
  return true;
}

// The end of the run: the display closed (the sampling thread may be taking
// a screenshot on this connection) and the styles released.
RunEnd end_run(MainWindow& w, SharedDisplay& shared, RunEnd how) {
  close_shared_display(w.display, shared);
  w.display = nullptr;
  w.context.display = nullptr;
  w.context.styles.clear();
  w.context.styles.shrink_to_fit();
  return how;
}

// Calls `visit` with every widget (null before they are built) in the order
// redraw_all paints them.
template <typename Visit>
void visit_in_paint_order(MainWindow& w, Visit visit) {
  visit(w.title_label.get());
  visit(w.message_label.get());
  visit(w.stats_label.get());
  visit(w.history_graph.get());
  visit(w.history_table.get());
  visit(w.log_file_caption.get());
  visit(w.log_entry.get());
  visit(w.samples_caption.get());
  visit(w.samples_entry.get());
  visit(w.mock_count_caption.get());
  visit(w.log_button.get());
  visit(w.graph_button.get());
  visit(w.example_button.get());
  visit(w.selftest_button.get());
  visit(w.status_label.get());
}

// The drawable the widgets paint on and its size.
Drawable paint_target(const MainWindow& w) {
  return w.back_buffer != 0 ? w.back_buffer : w.window;
}
Rect paint_area(const MainWindow& w) {
  return w.back_buffer != 0 ? Rect{0, 0, w.back_width, w.back_height}
                            : Rect{0, 0, w.shown_width, w.shown_height};
}

// How far the rounded boxes' soft edges and shadows reach past the boxes.
int rounded_reach() {
  if (!rounding_active()) return 0;
  return sprite_margin(make_shape_key(3, 3, 0, {}, {}, {}, 1.0));
}

template <typename Widget>
Rect box_of(const Widget& widget) {
  return widget.frame.box;
}

HoverMarks current_hover_marks(MainWindow& w) {
  if (!w.history_graph || w.context.display == nullptr) return {};
  const Graph& g = *w.history_graph;
  return g.hover_marks(find_style(w.context, g.frame.style_name).font, g.value_range());
}

// What the widgets' reaches in one region repaint are worked out from, each
// found once for all of them.
struct ReachInputs {
  MainWindow& w;
  int rounded = 0;   // rounded_reach()
  HoverMarks marks;  // the crosshair's marks as the graph is about to paint them
};

// Every pixel a widget's paint can touch. A label's text may run past its
// box; the rounded boxes' shadows spread around the others; the graph's
// crosshair stays where its marks say; the table's column titles are not
// cut to their columns, so its reach runs on to the right.
Rect paint_reach(const ReachInputs& in, const Label& l) {
  return bounding(box_of(l), l.ink_bounds(find_style(in.w.context, l.frame.style_name)));
}
Rect paint_reach(const ReachInputs& in, const Graph& g) {
  return bounding(bounding(inflated(box_of(g), in.rounded), in.marks.vertical),
                  bounding(in.marks.horizontal, in.marks.readout));
}
Rect paint_reach(const ReachInputs& in, const ListView& l) {
  const Rect r = inflated(box_of(l), in.rounded);
  return Rect::from_edges(r.x, r.y, std::max(r.right(), paint_area(in.w).right()), r.bottom());
}
Rect paint_reach(const ReachInputs& in, const TextEntry& e) {
  return inflated(box_of(e), in.rounded);
}
Rect paint_reach(const ReachInputs& in, const Button& b) { return inflated(box_of(b), in.rounded); }

// After a widget has painted in a full repaint, the box cache learns that
// anything may now lie within its box. A label tells it what it drew itself
// (its text and highlight go through the toolkit's pen and fills).
void note_painted(MainWindow&, const Label&) {}
template <typename Widget>
void note_painted(MainWindow& w, const Widget& widget) {
  note_drawn(paint_target(w), box_of(widget));
}

// Whether the repaints of `w` go through the box cache: the rounded look
// paints into a back buffer cleared afresh for every full repaint.
bool boxes_cached(const MainWindow& w) { return w.back_buffer != 0 && w.clear_whole_frame; }

bool reaches(const Rect& reach, std::span<const Rect> region) {
  for (const Rect& r : region) {
    if (overlaps(reach, r)) return true;
  }
  return false;
}

// What a repaint leaves behind for the next motion to compare with.
void remember_painted(MainWindow& w, bool full) {
  if (full) {
    w.painted.full = true;
    w.painted.inputs = paint_inputs(w.context, rounded_look(), rounding_active());
  }
  w.painted.marks = current_hover_marks(w);
  w.pending_repaint = MainWindow::PendingRepaint::Nothing;
}

// Another motion of the window waits in the queue right behind the one just
// handled (only what can be read without blocking is looked at).
bool motion_queued_next(MainWindow& w) {
  if (XEventsQueued(w.display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(w.display, &next);
  return next.type == MotionNotify && next.xmotion.window == w.window;
}

// The repaint after a motion, left to the next motion when one is queued:
// the state of every motion is kept, only the frames between are skipped.
void repaint_after_motion(MainWindow& w, bool crosshair_only) {
  using Pending = MainWindow::PendingRepaint;
  if (!crosshair_only) {
    w.pending_repaint = Pending::Everything;
  } else if (w.pending_repaint == Pending::Nothing) {
    w.pending_repaint = Pending::Crosshair;
  }
  if (motion_queued_next(w)) return;
  if (w.pending_repaint == Pending::Everything) {
    redraw_all(w);
  } else {
    redraw_hover(w);
  }
}

}  // namespace

void set_label_text(Label& label, const std::string& text) {
  label.text = text;
  label.selection_start = -1;
}

void set_table_columns(ListView& table) {
  table.clear_columns();
  for (const TableColumn& column : kTableColumns) table.add_column(column.title, column.width);
}

XColor background_colour_request(Rgb colour) {
  XColor request{};
  request.red = static_cast<unsigned short>(colour.r * 257);
  request.green = static_cast<unsigned short>(colour.g * 257);
  request.blue = static_cast<unsigned short>(colour.b * 257);
  request.flags = DoRed | DoGreen | DoBlue;
  return request;
}

Window create_main_window(MainWindow& w, Display* display, const CommonOptions& options) {
  w.display = display;
  w.screen = DefaultScreen(display);
  w.theme = options.theme;

  unsigned long background = WhitePixel(display, w.screen);
  if (w.theme != nullptr) {
    XColor colour = background_colour_request(w.theme->palette[PaletteBackground]);
    if (XAllocColor(display, DefaultColormap(display, w.screen), &colour) != 0) {
      background = colour.pixel;
    }
  }

  const WindowGeometry g = main_window_geometry(options, DisplayWidth(display, w.screen),
                                                DisplayHeight(display, w.screen));
  w.background_pixel = background;
  w.width = g.width;
  w.height = g.height;
  w.shown_width = g.width;
  w.shown_height = g.height;
  w.window = XCreateSimpleWindow(display, RootWindow(display, w.screen), g.x, g.y,
                                 static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                                 1, BlackPixel(display, w.screen), background);
  watch_for_window_loss(display, w.window);
  describe_window_to_manager(display, w.screen, w.window,
                             {kWindowTitle, g, size_from_user(options), options.fullscreen});
  return w.window;
}

void register_window_styles(DrawContext& context, const Theme* theme) {
  context.styles.clear();
  context.current_style = 0;
  const StyleColours colours = default_style_colours(theme);
  register_style(context, "default", colours.face, colours.pressed, colours.border, colours.text, 6,
                 1, kStyleFont);
  register_style(context, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6,
                 1, kStyleFont);
  for (std::size_t i = 0; i < context.styles.size(); ++i) {
    if (context.styles[i].name == "default") {
      context.current_style = static_cast<int>(i);
      break;
    }
  }
}

void complete_main_window(MainWindow& w) {
  Display* display = w.display;
  XStoreName(display, w.window, kWindowTitle);
  XSelectInput(display, w.window, kInputMask);
  w.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, w.window, &w.wm_delete_window, 1);
  XMapWindow(display, w.window);

  w.context.display = display;
  w.context.window = w.window;
  w.context.screen = w.screen;
  w.context.gc = DefaultGC(display, w.screen);
  // Copies within the window's drawables never need the server's report of
  // what they could not copy (the back buffer holds everything), and each
  // such report would be an event waking the loop for nothing.
  XSetGraphicsExposures(display, w.context.gc, False);
  register_window_styles(w.context, w.theme);

  w.clear_whole_frame = rounding_active();
  if (w.clear_whole_frame || render_mode_setting() != RenderMode::Immediate) create_back_buffer(w);
  build_main_widgets(w);
}

void build_main_widgets(MainWindow& w) {
  w.context.theme = w.theme;  // the widget constructors take their colours from it
  w.title_label = make_label(w, 20, 12, 920, 26,
                             "heatlog -- log temperatures and render history as an ASCII graph");
  w.message_label = make_label(w, 20, 40, 920, 26, "mock data (synthetic readings, temp log)");
  w.stats_label = make_label(w, 20, 68, 920, 26, "");

  w.history_graph = make_widget<Graph>(w, 20, 100, 920, 175);
  w.history_graph->clear_series();
  w.history_graph->view_start = 0;
  w.history_graph->view_count = 0;
  w.history_graph->auto_range = false;
  w.history_graph->range_min = 0;
  w.history_graph->range_max = 1;
  if (w.theme != nullptr) {
    w.history_graph->background = w.theme->palette[PaletteBackground];
    w.history_graph->grid = w.theme->palette[PaletteBorder];
    w.history_graph->axes = w.theme->palette[PaletteMuted];
  }

  w.history_table = make_widget<ListView>(w, 20, 285, 920, 195);
  set_table_columns(*w.history_table);
  if (w.theme != nullptr) {
    w.history_table->background = w.theme->palette[PaletteSurface];
    w.history_table->selection = w.theme->palette[PaletteSelection];
    w.history_table->grid = w.theme->palette[PaletteBorder];
    w.history_table->disabled_text = w.theme->palette[PaletteText];
  }

  w.log_file_caption = make_label(w, 20, 495, 90, 34, "Log file:");
  w.log_entry = make_entry(w, 110, 495, 500, 34, resolve_log_path());
  w.key_target = w.log_entry.get();
  w.samples_caption = make_label(w, 625, 495, 80, 34, "Samples:");
  w.samples_entry = make_entry(w, 705, 495, 55, 34, std::to_string(kDefaultMockCount));
  w.mock_count_caption = make_label(w, 770, 495, 170, 34, "mock count");

  w.log_button = make_button(w, 20, 545, 180, 34, "Log + graph");
  w.graph_button = make_button(w, 210, 545, 140, 34, "Graph only");
  w.example_button = make_button(w, 360, 545, 220, 34, "Show example data");
  w.selftest_button = make_button(w, 590, 545, 220, 34, "Run selftest");
  w.status_label = make_label(w, 20, 600, 920, 28, "");
}

bool route_key(MainWindow& w, KeySym keysym, const char* text) {
  return std::visit(
      [&](auto* holder) { return holder != nullptr && offer_key(*holder, keysym, text); },
      w.key_target);
}

bool route_press(MainWindow& w, int x, int y, unsigned int button) {
  const int b = static_cast<int>(button);
  for (Button* widget : {w.log_button.get(), w.graph_button.get(), w.example_button.get(),
                         w.selftest_button.get()}) {
    if (widget != nullptr && widget->press(x, y, b)) {
      give_keys_to(w, widget);
      return true;
    }
  }
  for (TextEntry* entry : {w.log_entry.get(), w.samples_entry.get()}) {
    if (entry != nullptr && entry->handle_click(x, y, b)) {
      give_keys_to(w, entry);
      return true;
    }
  }
  bool keys_moved = false;
  if (w.history_graph) {
    // A press inside the graph focuses it even with a button it does not
    // use, and such a press goes on to the table.
    const bool taken = w.history_graph->handle_press(x, y, b);
    if (w.history_graph->focused) keys_moved = give_keys_to(w, w.history_graph.get());
    if (taken) return true;
  }
  if (w.history_table && w.history_table->handle_click(x, y, b)) {
    give_keys_to(w, w.history_table.get());
    return true;
  }
  return keys_moved;
}

bool route_release(MainWindow& w, int x, int y, unsigned int button) {
  const int b = static_cast<int>(button);
  for (Button* widget : {w.log_button.get(), w.graph_button.get(), w.example_button.get(),
                         w.selftest_button.get()}) {
    if (widget != nullptr && widget->release(x, y, b)) return true;
  }
  if (button != Button1) return false;
  if (w.log_entry && w.log_entry->selecting) {
    w.log_entry->end_drag();
    return true;
  }
  if (w.samples_entry && w.samples_entry->selecting) {
    w.samples_entry->end_drag();
    return true;
  }
  if (w.history_graph && w.history_graph->dragging) {
    w.history_graph->end_drag();
    return true;
  }
  return false;
}

bool route_motion(MainWindow& w, int x, int y) {
  if (w.log_entry && w.log_entry->selecting) {
    w.log_entry->drag_to(x);
    return true;
  }
  if (w.samples_entry && w.samples_entry->selecting) {
    w.samples_entry->drag_to(x);
    return true;
  }
  if (w.history_graph) w.history_graph->handle_motion(x, y);
  return true;
}

bool motion_moves_only_crosshair(const MainWindow& w) {
  return !(w.log_entry && w.log_entry->selecting) &&
         !(w.samples_entry && w.samples_entry->selecting) &&
         !(w.history_graph && w.history_graph->dragging);
}

std::optional<RunEnd> dispatch_event(MainWindow& w, XEvent& event, SharedDisplay& shared) {
  bool handled = false;
  switch (event.type) {
    case KeyPress: {
      char text[32] = {};
      KeySym keysym = NoSymbol;
      const int n = XLookupString(&event.xkey, text, 31, &keysym, nullptr);
      text[n > 0 ? n : 0] = '\0';
      handled = route_key(w, keysym, text);
      break;
    }
    case ButtonPress:
      handled = route_press(w, event.xbutton.x, event.xbutton.y, event.xbutton.button);
      break;
    case ButtonRelease:
      handled = route_release(w, event.xbutton.x, event.xbutton.y, event.xbutton.button);
      break;
    case MotionNotify: {
      const bool crosshair_only = motion_moves_only_crosshair(w);
      route_motion(w, event.xmotion.x, event.xmotion.y);
      repaint_after_motion(w, crosshair_only);
      break;
    }
    case Expose:
      handled = !restore_from_retained(w.display, w.window, event.xexpose.x, event.xexpose.y,
                                       event.xexpose.width, event.xexpose.height);
      break;
    case ConfigureNotify:
      w.shown_width = event.xconfigure.width;
      w.shown_height = event.xconfigure.height;
      break;
    case ClientMessage:
      if (static_cast<Atom>(event.xclient.data.l[0]) == w.wm_delete_window) {
        return end_run(w, shared, RunEnd::Closed);
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == w.window) {
        return end_run(w, shared, RunEnd::WindowDestroyed);
      }
      break;
    default:
      break;
  }
  if (handled) redraw_all(w);
  if (window_lost()) return end_run(w, shared, RunEnd::WindowDestroyed);
  return std::nullopt;
}

RunEnd run_event_loop(MainWindow& w, SharedDisplay& shared) {
  for (;;) {
    // XPending flushes and reads what the server sent, so once it says the
    // queue is empty nothing is left for the wait below to miss.
    while (XPending(w.display) > 0) {
      XEvent event;
      XNextEvent(w.display, &event);
      if (const std::optional<RunEnd> end = dispatch_event(w, event, shared)) return *end;
    }
    // An error about the window may come without any event behind it.
    if (window_lost()) return end_run(w, shared, RunEnd::WindowDestroyed);
    wait_for_input(w);
  }
}

void redraw_all(MainWindow& w) {
  if (w.display == nullptr) return;
  if (boxes_cached(w)) {
    begin_box_repaint(w.display, w.back_buffer, paint_area(w), w.background_pixel);
  }
  if (w.back_buffer != 0) {
    XSetForeground(w.display, w.context.gc, w.background_pixel);
    if (w.clear_whole_frame) {
      XFillRectangle(w.display, w.back_buffer, w.context.gc, 0, 0,
                     static_cast<unsigned>(w.back_width), static_cast<unsigned>(w.back_height));
    } else {
      for (const Rect& band : kClearedBands) {
        XFillRectangle(w.display, w.back_buffer, w.context.gc, band.x, band.y,
                       static_cast<unsigned>(band.width), static_cast<unsigned>(band.height));
      }
    }
  } else {
    for (const Rect& band : kClearedBands) {
      XClearArea(w.display, w.window, band.x, band.y, static_cast<unsigned>(band.width),
                 static_cast<unsigned>(band.height), False);
    }
  }
  visit_in_paint_order(w, [&w](auto* widget) {
    if (widget == nullptr) return;
    widget->paint();
    note_painted(w, *widget);
  });
  end_box_repaint();
  if (w.back_buffer != 0) {
    XCopyArea(w.display, w.back_buffer, w.window, w.context.gc, 0, 0,
              static_cast<unsigned>(w.back_width), static_cast<unsigned>(w.back_height), 0, 0);
  }
  XFlush(w.display);
  capture_retained_frame(w.window, w.back_buffer, w.back_width, w.back_height, w.shown_width,
                         w.shown_height);
  remember_painted(w, true);
}

namespace {

// redraw_region with the crosshair's marks of the current state worked out
// already (by the repaint plan, in a repaint after motion).
void repaint_region(MainWindow& w, std::span<const Rect> region, const HoverMarks& marks) {
  const std::vector<Rect> parts =
      parts_within(disjoint_cover({region.begin(), region.end()}), paint_area(w));
  if (parts.empty()) return;
  Display* d = w.display;
  GC gc = w.context.gc;
  const Drawable target = paint_target(w);
  {
    if (boxes_cached(w)) begin_box_region_repaint(d, target);
    const ScopedPaintClip clip(d, gc, target, parts);
    XSetForeground(d, gc, w.background_pixel);
    if (w.back_buffer != 0 && w.clear_whole_frame) {
      for (const Rect& r : parts) {
        XFillRectangle(d, target, gc, r.x, r.y, static_cast<unsigned>(r.width),
                       static_cast<unsigned>(r.height));
      }
    } else {
      for (const Rect& cleared : parts) {
        for (const Rect& band : kClearedBands) {
          const Rect r = intersection(band, cleared);
          if (r.empty()) continue;
          if (w.back_buffer != 0) {
            XFillRectangle(d, target, gc, r.x, r.y, static_cast<unsigned>(r.width),
                           static_cast<unsigned>(r.height));
          } else {
            XClearArea(d, w.window, r.x, r.y, static_cast<unsigned>(r.width),
                       static_cast<unsigned>(r.height), False);
          }
        }
      }
    }
    const ReachInputs reach_inputs{w, rounded_reach(), marks};
    visit_in_paint_order(w, [&](auto* widget) {
      if (widget != nullptr && reaches(paint_reach(reach_inputs, *widget), parts)) widget->paint();
    });
    end_box_repaint();
  }
  if (w.back_buffer != 0) {
    for (const Rect& r : parts) {
      XCopyArea(d, w.back_buffer, w.window, gc, r.x, r.y, static_cast<unsigned>(r.width),
                static_cast<unsigned>(r.height), r.x, r.y);
    }
  }
  XFlush(d);
  capture_retained_frame(w.window, w.back_buffer, w.back_width, w.back_height, w.shown_width,
                         w.shown_height);
  remember_painted(w, false);
}

}  // namespace

void redraw_region(MainWindow& w, std::span<const Rect> region) {
  if (w.display == nullptr) return;
  repaint_region(w, region, current_hover_marks(w));
}

void redraw_hover(MainWindow& w) {
  if (w.display == nullptr) return;
  const HoverMarks marks = current_hover_marks(w);
  const RepaintPlan plan = plan_hover_repaint(
      w.painted, paint_inputs(w.context, rounded_look(), rounding_active()), marks);
  switch (plan.kind) {
    case RepaintPlan::Kind::Nothing:
      w.pending_repaint = MainWindow::PendingRepaint::Nothing;
      return;
    case RepaintPlan::Kind::Region:
      repaint_region(w, plan.region, marks);
      return;
    case RepaintPlan::Kind::Full:
      redraw_all(w);
      return;
  }
}

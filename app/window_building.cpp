/*
 * Creates the X window, its drawing context and its widgets. create_main_window comes first and
 * fills in the display, screen, theme and window that complete_main_window relies on; that one
 * selects events, maps the window, registers the styles, makes a back buffer if one is needed and
 * calls build_main_widgets. The widgets are built from the kWindowWidgets table, each finished by
 * the set_up overload for its type. set_label_text and set_table_columns also serve later changes
 * to the shown history.
 */
#include "app/window_building.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <variant>

#include "app/history_view.h"
#include "app/scratch_logs.h"
#include "app/window_hints.h"
#include "app/window_layout.h"
#include "app/window_loss.h"
#include "app/window_widgets.h"
#include "cli/themes.h"
#include "history/log_path.h"
#include "toolkit/styles.h"

namespace {

constexpr const char* kWindowTitle = "heatlog - panecraft";
constexpr const char* kStyleFont = "-misc-fixed-medium-r-normal--13-*";

// KeyPress, ButtonPress, ButtonRelease, PointerMotion, Exposure and
// StructureNotify: 0x2804D together.
constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ExposureMask | StructureNotifyMask;
static_assert(kInputMask == 0x2804D);

// Everything the layout draws, shadows included, lies within this margin
// around the widgets' boxes.
constexpr int kLayoutShadowRoom = 24;
// Worked out at compile time. A layout ending at x = 600 would need a back buffer at least 624
// wide.
constexpr Rect kLayoutExtent = inflated(layout_bounds(), kLayoutShadowRoom);

constexpr int table_columns_width() {
  int width = 0;
  for (const TableColumn& column : kTableColumns) width += column.width;
  return width;
}
// A change to a column's width or to the table's box alone stops the build here; the two have to
// change together.
static_assert(table_columns_width() == widget_box(&MainWindow::history_table).width,
              "the table's columns fill its box");

// The back buffer starts as the window does: all background. It covers the
// whole layout even in a smaller window.
void create_back_buffer(MainWindow& w) {
  w.back_width = std::max(w.width, kLayoutExtent.right());
  w.back_height = std::max(w.height, kLayoutExtent.bottom());
  // The depth is the screen's default, which the window inherits from the root; XCopyArea between
  // the two requires equal depths.
  w.back_buffer = XCreatePixmap(w.display, w.window, static_cast<unsigned>(w.back_width),
                                static_cast<unsigned>(w.back_height),
                                static_cast<unsigned>(DefaultDepth(w.display, w.screen)));
  // A new pixmap's contents are undefined, hence the fill. The context's GC keeps this foreground
  // afterwards.
  XSetForeground(w.display, w.context.gc, w.background_pixel);
  XFillRectangle(w.display, w.back_buffer, w.context.gc, 0, 0, static_cast<unsigned>(w.back_width),
                 static_cast<unsigned>(w.back_height));
}

// The text a widget starts with.
std::string shown_text(const WindowWidget& widget) {
  switch (widget.shows) {
    case Shows::LogPath:
      return resolve_log_path();
    case Shows::MockCount:
      return std::to_string(kDefaultMockCount);
    case Shows::Text:
    case Shows::Readings:
      break;
  }
  return widget.text;
}

// Each kind's set-up after construction, with the theme's colours.
void set_up(MainWindow& w, Label& label, const WindowWidget& widget) {
  set_label_text(label, shown_text(widget));
  // set_label_text resets only the selection's start, so a new label has its end cleared here.
  label.look.selection_end = -1;
  if (w.theme != nullptr) label.look.highlight_colour = w.theme->palette[PaletteSurface];
}

void set_up(MainWindow& w, TextEntry& entry, const WindowWidget& widget) {
  // The log-file field holds a path: no more than a path can be, however
  // much is typed or pasted into it.
  if (widget.shows == Shows::LogPath) entry.max_length = kLogEntryMaxBytes;
  entry.digits_only = widget.shows == Shows::MockCount;  // a count, and nothing else
  entry.set_text(shown_text(widget));
  entry.look.placeholder = "";
  if (w.theme != nullptr) entry.look.background = w.theme->palette[PaletteSurface];
}

void set_up(MainWindow&, Button& button, const WindowWidget& widget) {
  button.look.text = shown_text(widget);
}

void set_up(MainWindow& w, Graph& graph, const WindowWidget&) {
  graph.clear_series();
  graph.plotted.view_start = 0;
  graph.plotted.view_count = 0;
  // A fixed range of 0 to 1 gives the axis a height while there are no readings;
  // rebuild_graph_and_table puts the real span in its place.
  graph.plotted.auto_range = false;
  graph.plotted.range_min = 0;
  graph.plotted.range_max = 1;
  if (w.theme != nullptr) {
    graph.plotted.background = w.theme->palette[PaletteBackground];
    graph.plotted.grid = w.theme->palette[PaletteBorder];
    graph.plotted.axes = w.theme->palette[PaletteMuted];
  }
}

void set_up(MainWindow& w, ListView& table, const WindowWidget&) {
  set_table_columns(table);
  if (w.theme != nullptr) {
    table.look.background = w.theme->palette[PaletteSurface];
    table.look.selection = w.theme->palette[PaletteSelection];
    table.look.grid = w.theme->palette[PaletteBorder];
    table.look.disabled_text = w.theme->palette[PaletteText];
  }
}

}  // namespace

void set_label_text(Label& label, const std::string& text) {
  label.look.text = text;
  // A start kept from the old text could lie beyond the end of a shorter new one.
  label.look.selection_start = -1;
}

void set_table_columns(ListView& table) {
  // This runs again whenever the table is rebuilt; without the clearing, the columns would be
  // added a second time.
  table.clear_columns();
  for (const TableColumn& column : kTableColumns) table.add_column(column.title, column.width);
}

XColor background_colour_request(Rgb colour) {
  XColor request{};
  // X colour channels have 16 bits. Multiplying by 257 repeats the byte in both halves, so 0 stays
  // 0, 200 becomes 51400 (0xC8C8) and 255 becomes the full 65535.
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
  w.logging_path = options.logging_path;
  w.screenshot_path = options.screenshot_path;

  // White stays the background without a theme, and also when the server cannot allocate the
  // theme's colour.
  unsigned long background = WhitePixel(display, w.screen);
  if (w.theme != nullptr) {
    XColor colour = background_colour_request(w.theme->palette[PaletteBackground]);
    if (XAllocColor(display, DefaultColormap(display, w.screen), &colour) != 0) {
      background = colour.pixel;
    }
  }

  const WindowGeometry g = main_window_geometry(options, DisplayWidth(display, w.screen),
                                                DisplayHeight(display, w.screen));
  // Kept because create_back_buffer fills with the same pixel, so the buffer and the bare window
  // match.
  w.background_pixel = background;
  w.width = g.width;
  w.height = g.height;
  w.shown_width = g.width;
  w.shown_height = g.height;
  w.window = XCreateSimpleWindow(display, RootWindow(display, w.screen), g.x, g.y,
                                 static_cast<unsigned>(g.width), static_cast<unsigned>(g.height), 1,
                                 BlackPixel(display, w.screen), background);
  watch_for_window_loss(display, w.window);
  // The window is not mapped yet; the manager gets its title, geometry and hints before it has to
  // place it.
  describe_window_to_manager(display, w.screen, w.window,
                             {kWindowTitle, g, size_from_user(options), options.fullscreen});
  return w.window;
}

void register_window_styles(DrawContext& context, const Theme* theme) {
  // Starting from an empty list lets this run again without registering the styles twice.
  context.styles.clear();
  context.current_style = 0;
  const StyleColours colours = default_style_colours(theme);
  register_style(context, "default", colours.face, colours.pressed, colours.border, colours.text, 6,
                 1, kStyleFont);
  register_style(context, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6,
                 1, kStyleFont);
  // The current style is found by name, so the order of registration does not matter; if the name
  // were missing, index 0 would stay.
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
  // Selected before mapping, or the first Expose event could be missed and the window stay
  // unpainted.
  XSelectInput(display, w.window, kInputMask);
  w.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // With this protocol a close request arrives as a client message the event loop can answer;
  // without it, window managers usually cut the client's connection.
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
  // Needs the GC set above, and has to precede build_main_widgets, which gives the widgets their
  // drawing target.
  if (w.clear_whole_frame || render_mode_setting() != RenderMode::Immediate) create_back_buffer(w);
  build_main_widgets(w);
}

void build_main_widgets(MainWindow& w) {
  w.context.theme = w.theme;  // the widget constructors take their colours from it
  // Each widget is given this drawable when constructed, so a back buffer made later would not
  // reach those already built.
  const Drawable target = w.back_buffer != 0 ? w.back_buffer : w.window;
  for (const WindowWidget& widget : kWindowWidgets) {
    std::visit(
        [&](auto member) {
          using Widget = typename std::remove_reference_t<decltype(w.*member)>::element_type;
          auto built = std::make_unique<Widget>(widget_connection(w.context, target), widget.box);
          set_up(w, *built, widget);
          w.*member = std::move(built);
        },
        widget.member);
  }
  // A plain pointer into the widget just built. Replacing log_entry without setting this again
  // would leave it dangling.
  w.key_target = w.log_entry.get();
}

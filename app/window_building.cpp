#include "app/window_building.h"

#include <algorithm>
#include <memory>

#include "app/history_view.h"
#include "app/window_hints.h"
#include "app/window_layout.h"
#include "app/window_loss.h"
#include "cli/themes.h"
#include "history/log_path.h"
#include "app/scratch_logs.h"
#include "toolkit/styles.h"

namespace {

constexpr const char* kWindowTitle = "heatlog - panecraft";
constexpr const char* kStyleFont = "-misc-fixed-medium-r-normal--13-*";

// KeyPress, ButtonPress, ButtonRelease, PointerMotion, Exposure and
// StructureNotify: 0x2804D together.
constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ExposureMask | StructureNotifyMask;
static_assert(kInputMask == 0x2804D);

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
  XFillRectangle(w.display, w.back_buffer, w.context.gc, 0, 0, static_cast<unsigned>(w.back_width),
                 static_cast<unsigned>(w.back_height));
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
                                 static_cast<unsigned>(g.width), static_cast<unsigned>(g.height), 1,
                                 BlackPixel(display, w.screen), background);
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

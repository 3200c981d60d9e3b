// TextEntry::paint on a private Xvfb: a 200-byte text, plain X11 drawing and
// the themed (anti-aliased) look, against an entry holding the default
// 11-byte text. Every iteration ends with XSync so the server's work counts.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/heap_tuning.h"
#include "app/main_window.h"
#include "cli/themes.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/draw_context.h"
#include "toolkit/styles.h"
#include "widgets/text_entry.h"

namespace {

constexpr const char* kFont = "-misc-fixed-medium-r-normal--13-*";

Bool is_map_notify(Display*, XEvent* event, XPointer arg) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(arg);
}

// One server, connection and window for the whole run.
struct Session {
  XvfbServer server;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  bool ok = false;

  Session() {
    std::string error;
    if (!server.start(XvfbOptions{}, error)) {
      std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
      return;
    }
    keep_large_buffers_on_the_heap();  // as the binary does at start-up
    display = XOpenDisplay(server.display_name().c_str());
    if (!display) return;
    screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 960, 680, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    XIfEvent(display, &event, is_map_notify, reinterpret_cast<XPointer>(&window));
    ok = true;
  }
};

Session& session() {
  static Session s;
  return s;
}

// Selects the theme (or none) the way the option parser does, registers
// heatlog's "default" style and builds the log-file field.
struct Setup {
  DrawContext context;
  TextEntry* entry = nullptr;

  Setup(const char* theme, std::size_t text_bytes) {
    Session& s = session();
    rounded_look() = RoundedLook{};
    context.theme = theme ? find_theme(theme) : nullptr;
    apply_theme_style(context.theme);
    context.display = s.display;
    context.window = s.window;
    context.screen = s.screen;
    context.gc = DefaultGC(s.display, s.screen);
    if (context.theme) {
      const Palette& p = context.theme->palette;
      register_style(context, "default", p[PaletteSurface], p[PaletteBorder], p[PaletteText],
                     p[PaletteText], 6, 1, kFont);
    } else {
      register_style(context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                     {20, 20, 20}, 6, 1, kFont);
    }
    entry = new TextEntry(widget_connection(context, s.window), Rect{110, 495, 500, 34});
    if (context.theme) entry->look.background = context.theme->palette[PaletteSurface];
    if (text_bytes > 0) {
      std::string text;
      for (std::size_t i = 0; i < text_bytes; ++i) text.push_back(static_cast<char>('a' + i % 26));
      entry->set_text(text);
    }
    entry->look.focused = true;
    entry->look.anchor =
        entry->look.caret > 40 ? entry->look.caret - 40 : 0;  // a visible selection
  }
  ~Setup() {
    delete entry;
    rounded_look() = RoundedLook{};
  }
};

void paint_loop(benchmark::State& state, const char* theme, std::size_t bytes) {
  if (!session().ok) {
    state.SkipWithError("no X server");
    return;
  }
  Setup setup(theme, bytes);
  for (auto _ : state) {
    setup.entry->paint();
    XSync(session().display, False);
  }
}

void BM_PaintDefaultTextPlain(benchmark::State& state) { paint_loop(state, nullptr, 0); }
void BM_Paint200BytesPlain(benchmark::State& state) { paint_loop(state, nullptr, 200); }
void BM_PaintDefaultTextThemed(benchmark::State& state) { paint_loop(state, "github-dark", 0); }
void BM_Paint200BytesThemed(benchmark::State& state) { paint_loop(state, "github-dark", 200); }

// A click into the 200-byte text: one prefix measurement per byte.
void BM_Click200Bytes(benchmark::State& state) {
  if (!session().ok) {
    state.SkipWithError("no X server");
    return;
  }
  Setup setup(nullptr, 200);
  for (auto _ : state) {
    benchmark::DoNotOptimize(setup.entry->handle_click(360, 510, 1));
    setup.entry->end_drag();
  }
}

BENCHMARK(BM_PaintDefaultTextPlain);
BENCHMARK(BM_Paint200BytesPlain);
BENCHMARK(BM_PaintDefaultTextThemed);
BENCHMARK(BM_Paint200BytesThemed);
BENCHMARK(BM_Click200Bytes);

}  // namespace

BENCHMARK_MAIN();

// After every step of a scripted session heatlog's window must show exactly
// what a repaint of the same state from scratch shows: in every render mode,
// plain and themed. The repaint from scratch paints as every frame was
// painted before any work was kept between frames (everything repainted,
// every rounded box read back and blended), so this is the guard for the
// repaints that reuse earlier work: boxes kept on the server, a motion that
// repaints only the crosshair's marks, the frames skipped for queued motion.
// Work reused after a change it should have seen leaves the window different
// from the repaint from scratch; besides, every box copied from the cache is
// checked against blending it over what the drawable really holds there.
//
// The window lives in this process and its events come through the server
// like a user's: pointer motion is a real warp of the pointer, buttons and
// keys are sent to the window, Expose comes from unmapping and mapping it or
// from covering part of it. The test drains the window's queue the way the
// event loop does and hands every event to dispatch_event.
#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/event_loop.h"
#include "app/followed_log.h"
#include "app/main_window.h"
#include "app/window_building.h"
#include "app/window_layout.h"
#include "app/window_painting.h"
#include "cli/options.h"
#include "cli/themes.h"
#include "history/log_file.h"
#include "history/log_line.h"
#include "sampler/sampler.h"
#include "tests/support/driver_fixtures.h"
#include "tests/support/scoped_theme.h"
#include "tests/support/test_util.h"
#include "tests/support/x11_test_window.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"
#include "toolkit/box_cache.h"
#include "toolkit/draw_context.h"
#include "toolkit/retained_frame.h"
#include "toolkit/rounded_box.h"
#include "widgets/graph.h"
#include "widgets/line_runs.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 680;

// Where the differences lie, for the failure message.
std::string describe_difference(const PixelGrab& shown, const PixelGrab& scratch) {
  if (shown.width != scratch.width || shown.height != scratch.height)
    return "the grabs differ in size";
  long count = 0;
  int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (shown.at(x, y) != scratch.at(x, y)) {
        ++count;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  std::ostringstream text;
  text << count << " pixels differ within (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1
       << ")";
  return text.str();
}

// heatlog's window on its own connection, driven through a second one.
class Session {
 public:
  // The example data and the self-test keep their scratch logs in
  // `scratch_dir`, a private directory of the test's.
  Session(const std::string& display_name, XDriver& driver, const Theme* theme,
          const std::string& scratch_dir)
      : driver_(driver), runtime_dir_("XDG_RUNTIME_DIR", scratch_dir) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    CommonOptions options;
    options.theme = theme;
    create_main_window(w_, display_, options);
    complete_main_window(w_);
    connect_button_actions(w_);  // the buttons do what they do in a run
    show_example_data(w_);
    settle();  // the first Expose
  }
  ~Session() {
    stop_following_log(w_);
    if (display_ == nullptr) return;
    XDestroyWindow(display_, w_.window);
    release_box_cache(display_);
    release_cached_fonts(display_);
    XCloseDisplay(display_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return display_ != nullptr; }
  MainWindow& window() { return w_; }
  // The history log of the session (HEATLOG_LOG).
  std::string history_log() const { return std::getenv("HEATLOG_LOG"); }

  // Everything the server has for the window, handled as the event loop
  // does (the queue drained, then one repaint), until a round trip brings
  // nothing more (repaints cause events of their own, such as NoExpose).
  void settle() {
    XSync(driver_.display(), False);
    for (;;) {
      XSync(display_, False);
      flush_repaint(w_);
      if (XPending(display_) == 0) return;
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch_event(w_, event, shared_);
      }
      flush_repaint(w_);
    }
  }

  void move(int x, int y) {
    XWarpPointer(driver_.display(), None, w_.window, 0, 0, 0, 0, x, y);
    settle();
  }
  // Pointer moves that all wait in the window's queue before it handles
  // the first, as a fast pointer's do.
  void move_quickly(std::initializer_list<std::pair<int, int>> points) {
    for (const auto& [x, y] : points) {
      XWarpPointer(driver_.display(), None, w_.window, 0, 0, 0, 0, x, y);
    }
    settle();
  }
  void button(int type, int x, int y, unsigned int number) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.window = w_.window;
    event.xbutton.root = DefaultRootWindow(driver_.display());
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = number;
    event.xbutton.same_screen = True;
    // A second apart, so that presses count as clicks of their own.
    if (type == ButtonPress) clock_ms_ += 1000;
    event.xbutton.time = clock_ms_;
    if (type == ButtonRelease) event.xbutton.state = Button1Mask << (number - 1);
    XSendEvent(driver_.display(), w_.window, False,
               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    settle();
  }
  void click(int x, int y, unsigned int number = 1) {
    move(x, y);
    button(ButtonPress, x, y, number);
    button(ButtonRelease, x, y, number);
  }
  // Two presses at the same place 100 ms apart.
  void double_click(int x, int y) {
    click(x, y);
    clock_ms_ -= 900;
    click(x, y);
  }
  void drag(int x0, int y0, int x1, int y1) {
    move(x0, y0);
    button(ButtonPress, x0, y0, 1);
    for (int i = 1; i <= 4; ++i) move(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
    button(ButtonRelease, x1, y1, 1);
  }
  // `state`: the modifiers held (ShiftMask, ControlMask).
  void key(KeySym keysym, unsigned state = 0) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.state = state;
    event.xkey.time = clock_ms_ += 10;
    event.xkey.window = w_.window;
    event.xkey.root = DefaultRootWindow(driver_.display());
    event.xkey.keycode = XKeysymToKeycode(driver_.display(), keysym);
    event.xkey.same_screen = True;
    XSendEvent(driver_.display(), w_.window, False, KeyPressMask, &event);
    settle();
  }
  void unmap_and_map() {
    driver_.unmap_and_map(w_.window);
    settle();
  }
  void cover_part() {
    driver_.cover_and_uncover(w_.window, 150, 200, 300, 200);
    settle();
  }
  // A new size, as a window manager or the user gives it.
  void resize(int width, int height) {
    XResizeWindow(driver_.display(), w_.window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    settle();
  }
  // A line appended to the log the window follows, and the wake-up of the
  // loop that it brings: the follower's events served, then the repaint.
  void append_to_followed_log(const std::string& path, const std::string& line) {
    ASSERT_EQ(append_history_lines(path, line).outcome, AppendOutcome::Appended);
    pollfd woken{w_.log_follower.fd, POLLIN, 0};
    ASSERT_EQ(poll(&woken, 1, 2000), 1) << "the follower did not wake";
    ASSERT_TRUE(serve_followed_log(w_, true, monotonic_ms()));
    settle();
  }

  // The whole window as it is now (whatever its size).
  PixelGrab shown() {
    const XDriver::Geometry g = driver_.geometry(w_.window);
    return driver_.grab(w_.window, 0, 0, g.width, g.height);
  }

  // The same state painted from scratch, the way every frame was painted
  // before anything was kept between them: a full repaint, every rounded
  // box rasterised afresh, read back and blended over what is really under
  // it. Every cache of painted work is dropped or passed by here; one added
  // later belongs in this list. The box cache keeps its pixmaps, so that
  // the next step can still be drawn from them (stale or not).
  PixelGrab repainted_from_scratch() {
    clear_sprite_cache();
    wipe();
    box_cache().bypass = true;
    redraw_all(w_);
    box_cache().bypass = false;
    XSync(display_, False);
    return shown();
  }

 private:
  // Nothing of the frames painted before stays: the window, and the back
  // buffer its frames are painted in, hold the background alone, as a
  // window that was never painted does.
  void wipe() {
    XSetForeground(display_, w_.context.gc, w_.background_pixel);
    if (w_.back_buffer != 0) {
      XFillRectangle(display_, w_.back_buffer, w_.context.gc, 0, 0,
                     static_cast<unsigned>(w_.back_width), static_cast<unsigned>(w_.back_height));
    }
    XClearArea(display_, w_.window, 0, 0, 0, 0, False);
  }

  XDriver& driver_;
  unsigned long clock_ms_ = 0;  // the times the events are sent with
  ScopedEnv runtime_dir_;
  Display* display_ = nullptr;
  MainWindow w_;
  SharedDisplay shared_;
};

// Replaces the window's two styles by those of `theme`, as a switch of the
// theme at run time would.
void restyle(MainWindow& w, const Theme* theme) { register_window_styles(w.context, theme); }

// What the steps change, read before and after each one to show that its
// events arrived and were handled.
struct Observed {
  bool hovering = false;
  int hover_x = 0;
  int hover_y = 0;
  double view_start = 0;
  double view_count = 0;
  int table_selected = 0;
  std::string log_text;
  std::string samples_text;
  bool log_focused = false;
  bool samples_focused = false;
  std::vector<bool> buttons_focused;
  std::string stats_text;
  int shown_width = 0;
  int shown_height = 0;
};

Observed observe(const MainWindow& w) {
  Observed o;
  o.hovering = w.history_graph->hovering;
  o.hover_x = w.history_graph->hover_x;
  o.hover_y = w.history_graph->hover_y;
  o.view_start = w.history_graph->plotted.view_start;
  o.view_count = w.history_graph->plotted.view_count;
  o.table_selected = w.history_table->selected;
  o.log_text = w.log_entry->look.text;
  o.samples_text = w.samples_entry->look.text;
  o.log_focused = w.log_entry->look.focused;
  o.samples_focused = w.samples_entry->look.focused;
  for (const Button* b :
       {w.log_button.get(), w.graph_button.get(), w.example_button.get(), w.selftest_button.get()})
    o.buttons_focused.push_back(b->look.focused);
  o.stats_text = w.stats_label->look.text;
  o.shown_width = w.shown_width;
  o.shown_height = w.shown_height;
  return o;
}

using Effect = std::function<bool(const Observed& before, const Observed& after)>;

Effect hovers_at(int x, int y) {
  return [x, y](const Observed&, const Observed& a) {
    return a.hovering && a.hover_x == x && a.hover_y == y;
  };
}
Effect resized_to(int width, int height) {
  return [width, height](const Observed&, const Observed& a) {
    return a.shown_width == width && a.shown_height == height;
  };
}
Effect focuses_button(std::size_t i) {
  return [i](const Observed& b, const Observed& a) {
    return !b.buttons_focused[i] && a.buttons_focused[i];
  };
}

struct Step {
  const char* name;
  std::function<void(Session&)> act;
  Effect effect;  // null: nothing to check beyond the pixels
  bool themed_only = false;
};

// The session: pointer, wheel, drags, every button, both fields, the table,
// a theme and a look change, and Expose of the whole window and of a part.
const std::vector<Step>& session_steps() {
  static const std::vector<Step> steps = {
      {"start", [](Session&) {}, nullptr},
      {"motion over the graph", [](Session& s) { s.move(300, 180); }, hovers_at(300, 180)},
      {"motion along the graph", [](Session& s) { s.move(520, 150); }, hovers_at(520, 150)},
      {"motion to the graph's edge", [](Session& s) { s.move(930, 260); }, hovers_at(930, 260)},
      {"motions in a row",
       [](Session& s) {
         s.move(330, 170);
         s.move(360, 175);
         s.move(700, 240);
       },
       hovers_at(700, 240)},
      {"queued motions",
       [](Session& s) {
         s.move_quickly({{400, 160}, {420, 165}, {440, 170}});
       },
       hovers_at(440, 170)},
      {"motion off the plot", [](Session& s) { s.move(600, 80); }, hovers_at(600, 80)},
      {"motion back onto the plot", [](Session& s) { s.move(610, 200); }, hovers_at(610, 200)},
      {"wheel zooms in", [](Session& s) { s.click(400, 190, 4); },
       [](const Observed& b, const Observed& a) { return a.view_count != b.view_count; }},
      {"wheel zooms in again", [](Session& s) { s.click(600, 190, 4); },
       [](const Observed& b, const Observed& a) { return a.view_count < b.view_count; }},
      {"wheel zooms out", [](Session& s) { s.click(500, 190, 5); },
       [](const Observed& b, const Observed& a) { return a.view_count > b.view_count; }},
      {"drag pans the graph", [](Session& s) { s.drag(500, 180, 380, 185); },
       [](const Observed& b, const Observed& a) { return a.view_start > b.view_start; }},
      {"queued motions of a drag",
       [](Session& s) {
         s.move(380, 185);
         s.button(ButtonPress, 380, 185, 1);
         s.move_quickly({{420, 186}, {470, 187}, {520, 188}});
         s.button(ButtonRelease, 520, 188, 1);
       },
       [](const Observed& b, const Observed& a) { return a.view_start < b.view_start; }},
      {"motion over the table", [](Session& s) { s.move(300, 400); }, hovers_at(300, 400)},
      {"click a table row", [](Session& s) { s.click(300, 340); },
       [](const Observed& b, const Observed& a) { return a.table_selected != b.table_selected; }},
      {"down key in the table", [](Session& s) { s.key(XK_Down); },
       [](const Observed& b, const Observed& a) {
         return a.table_selected == b.table_selected + 1;
       }},
      {"wheel over the table", [](Session& s) { s.click(300, 380, 5); }, nullptr},
      {"click Log + graph", [](Session& s) { s.click(110, 562); }, focuses_button(0)},
      {"click Graph only", [](Session& s) { s.click(280, 562); }, focuses_button(1)},
      {"a line appended to the followed log",
       [](Session& s) { s.append_to_followed_log(s.history_log(), "1797900171 61.5\n"); },
       [](const Observed& b, const Observed& a) { return a.stats_text != b.stats_text; }},
      {"click Show example data", [](Session& s) { s.click(470, 562); }, focuses_button(2)},
      {"click Run selftest", [](Session& s) { s.click(700, 562); }, focuses_button(3)},
      {"click the log-file field", [](Session& s) { s.click(300, 512); },
       [](const Observed&, const Observed& a) { return a.log_focused; }},
      {"type into the log-file field", [](Session& s) { s.key(XK_x); },
       [](const Observed& b, const Observed& a) {
         return a.log_text.size() == b.log_text.size() + 1;
       }},
      {"drag a selection in the field", [](Session& s) { s.drag(140, 512, 360, 512); }, nullptr},
      {"type a text longer than the field",
       [](Session& s) {
         for (int i = 0; i < 70; ++i) s.key(XK_x);
       },
       [](const Observed&, const Observed& a) {
         return a.log_text.find(std::string(70, 'x')) != std::string::npos;
       }},
      // Dragged from its end to past its start: the field scrolls, and the
      // selection runs out of the box on the right.
      {"drag a selection past the field's edge", [](Session& s) { s.drag(600, 512, 90, 512); },
       nullptr},
      {"click to end the selection", [](Session& s) { s.click(300, 512); }, nullptr},
      {"click the samples field", [](Session& s) { s.click(730, 512); },
       [](const Observed&, const Observed& a) { return a.samples_focused; }},
      {"erase in the samples field", [](Session& s) { s.key(XK_BackSpace); },
       [](const Observed& b, const Observed& a) {
         return a.samples_text.size() + 1 == b.samples_text.size();
       }},
      {"type a digit", [](Session& s) { s.key(XK_7); },
       [](const Observed&, const Observed& a) {
         return !a.samples_text.empty() && a.samples_text.back() == '7';
       }},
      {"motion back over the graph", [](Session& s) { s.move(250, 200); }, hovers_at(250, 200)},
      {"resize smaller", [](Session& s) { s.resize(900, 640); }, resized_to(900, 640)},
      {"resize larger than the layout", [](Session& s) { s.resize(1010, 720); },
       resized_to(1010, 720)},
      {"resize back", [](Session& s) { s.resize(kWidth, kHeight); }, resized_to(kWidth, kHeight)},
      {"theme change",
       [](Session& s) {
         restyle(s.window(), find_theme("github-dark"));
         s.move(260, 200);
       },
       hovers_at(260, 200)},
      {"look change",
       [](Session& s) {
         rounded_look().shadow_opacity *= 1.5;
         rounded_look().border_ramp += 1;
         s.move(270, 200);
       },
       hovers_at(270, 200), true},
      {"Expose of the whole window", [](Session& s) { s.unmap_and_map(); }, nullptr},
      {"motion after the Expose", [](Session& s) { s.move(280, 205); }, hovers_at(280, 205)},
      {"Expose of a part", [](Session& s) { s.cover_part(); }, nullptr},
      {"motion after the partial Expose", [](Session& s) { s.move(290, 210); },
       hovers_at(290, 210)},
  };
  return steps;
}

// A look and a render mode, for the scripted session and the random walk.
struct SessionCase {
  const char* theme;  // nullptr: the plain look
  RenderMode mode;
  const char* name;
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class PixelIdentityTest : public DriverTest, public ::testing::WithParamInterface<SessionCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!set_up()) return;
    saved_mode_ = render_mode_setting();
    render_mode_setting() = GetParam().mode;
    retained_frame() = RetainedFrame{};
    // Every box drawn from the cache is checked against the drawable there.
    box_cache().verify = true;
    box_cache().mismatches = 0;
    box_cache().copies = 0;
  }
  void TearDown() override {
    render_mode_setting() = saved_mode_;
    retained_frame() = RetainedFrame{};
    box_cache().verify = false;
  }

  RenderMode saved_mode_ = RenderMode::Retained;
  TempDir home_;
};

TEST_P(PixelIdentityTest, EveryStepShowsWhatARepaintFromScratchShows) {
  const SessionCase& c = GetParam();
  ScopedEnv log("HEATLOG_LOG", home_.file("history.log"));
  ScopedEnv home("HOME", home_.path());
  // More readings than the graph plots: an appended one moves every point.
  std::string readings;
  for (int i = 0; i < 150; ++i) readings += history_line(1797800000 + 60 * i, 40 + i % 13 * 0.5);
  write_file(home_.file("history.log"), readings);
  std::optional<ScopedTheme> theme;
  if (c.theme != nullptr) theme.emplace(c.theme);
  // The actions print their reports to standard output, where the test's
  // own messages go too: the findings are told once the capture has ended.
  std::vector<std::string> findings;
  {
    StdoutCapture reports;
    Session session(server->display_name(), *driver, theme ? theme->get() : nullptr, home_.path());
    if (!session.ok()) findings.push_back("no connection for the window");
    for (std::size_t i = 0; session.ok() && i < session_steps().size(); ++i) {
      const Step& step = session_steps()[i];
      if (step.themed_only && c.theme == nullptr) continue;
      const Observed before = observe(session.window());
      step.act(session);
      if (step.effect && !step.effect(before, observe(session.window())))
        findings.push_back(std::string("\"") + step.name + "\" did not reach the window");
      const PixelGrab shown = session.shown();
      const PixelGrab scratch = session.repainted_from_scratch();
      if (shown.width == 0 || !(shown == scratch))
        findings.push_back(std::string("after \"") + step.name +
                           "\": " + describe_difference(shown, scratch));
    }
  }
  for (const std::string& finding : findings) ADD_FAILURE() << finding;
  EXPECT_EQ(box_cache().mismatches, 0)
      << "boxes drawn from the cache differ from blending them over the drawable";
  if (c.theme != nullptr) {
    EXPECT_GT(box_cache().copies, 0) << "the session never drew a box from the cache";
  }
}

INSTANTIATE_TEST_SUITE_P(
    RenderModesAndLooks, PixelIdentityTest,
    ::testing::Values(SessionCase{nullptr, RenderMode::Immediate, "PlainImmediate"},
                      SessionCase{nullptr, RenderMode::Dirty, "PlainDirty"},
                      SessionCase{nullptr, RenderMode::Retained, "PlainRetained"},
                      SessionCase{"nord", RenderMode::Immediate, "NordImmediate"},
                      SessionCase{"nord", RenderMode::Dirty, "NordDirty"},
                      SessionCase{"nord", RenderMode::Retained, "NordRetained"}),
    [](const ::testing::TestParamInfo<SessionCase>& tested) { return tested.param.name; });

// A seeded random walk over what moves the focus and what a focused widget
// does: clicks on the fields, the buttons, the graph and the table, Tab and
// Shift+Tab, typing, erasing, Return, the selection keys, a middle-click
// paste, double clicks and drags in the fields. After every step the window
// must show what a repaint from scratch shows; the walk is the same for a
// seed on every look and render mode.
struct WalkStep {
  std::string name;
  std::function<void(Session&)> act;
};

// The window coordinates of the widgets the walk uses.
constexpr int kFieldY = 512;
constexpr int kButtonY = 562;
constexpr int kButtonX[] = {110, 280, 470, 700};

std::vector<WalkStep> random_walk(unsigned seed, int length) {
  std::mt19937 random(seed);
  // The same numbers from the same seed with every standard library.
  const auto pick = [&random](int lo, int hi) {
    return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
  };
  std::vector<WalkStep> walk;
  for (int i = 0; i < length; ++i) {
    const int log_x = pick(112, 608);
    const int samples_x = pick(707, 758);
    switch (pick(0, 17)) {
      case 0:
        walk.push_back({"click the log field at " + std::to_string(log_x),
                        [=](Session& s) { s.click(log_x, kFieldY); }});
        break;
      case 1:
        walk.push_back({"click the samples field at " + std::to_string(samples_x),
                        [=](Session& s) { s.click(samples_x, kFieldY); }});
        break;
      case 2:
      case 3: {
        // Not "Log + graph": its reading depends on the machine's sensors.
        const int x = kButtonX[pick(1, 3)];
        walk.push_back({"click the button at " + std::to_string(x),
                        [=](Session& s) { s.click(x, kButtonY); }});
        break;
      }
      case 4:
      case 5:
        walk.push_back({"Tab", [](Session& s) { s.key(XK_Tab); }});
        break;
      case 6:
        walk.push_back({"Shift+Tab", [](Session& s) { s.key(XK_Tab, ShiftMask); }});
        break;
      case 7: {
        const KeySym typed = pick(0, 1) == 0 ? XK_x : XK_7;
        walk.push_back({"type", [=](Session& s) { s.key(typed); }});
        break;
      }
      case 8:
        walk.push_back({"BackSpace", [](Session& s) { s.key(XK_BackSpace); }});
        break;
      case 9:
        walk.push_back({"Return", [](Session& s) { s.key(XK_Return); }});
        break;
      case 10:
        walk.push_back({"Ctrl+A", [](Session& s) { s.key(XK_a, ControlMask); }});
        break;
      case 11:
        walk.push_back({"Ctrl+C, Ctrl+V", [](Session& s) {
                          s.key(XK_c, ControlMask);
                          s.key(XK_v, ControlMask);
                        }});
        break;
      case 12:
        walk.push_back({"middle click in the log field at " + std::to_string(log_x),
                        [=](Session& s) { s.click(log_x, kFieldY, 2); }});
        break;
      case 13:
        walk.push_back({"double click in the log field at " + std::to_string(log_x),
                        [=](Session& s) { s.double_click(log_x, kFieldY); }});
        break;
      case 14:
        walk.push_back({"drag in the log field from " + std::to_string(log_x),
                        [=](Session& s) { s.drag(log_x, kFieldY, 620 - log_x, kFieldY); }});
        break;
      case 15:
        walk.push_back({"click the graph", [](Session& s) { s.click(480, 190); }});
        break;
      case 16:
        walk.push_back({"click a table row", [](Session& s) { s.click(300, 340); }});
        break;
      default:
        walk.push_back({"End", [](Session& s) { s.key(XK_End); }});
        break;
    }
  }
  return walk;
}

constexpr unsigned kWalkSeeds[] = {20270104, 31};
constexpr int kWalkLength = 60;

class FocusWalkTest : public DriverTest, public ::testing::WithParamInterface<SessionCase> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!set_up()) return;
    saved_mode_ = render_mode_setting();
    render_mode_setting() = GetParam().mode;
    retained_frame() = RetainedFrame{};
  }
  void TearDown() override {
    render_mode_setting() = saved_mode_;
    retained_frame() = RetainedFrame{};
  }

  // Walks `walk` with the entries' ring reach at `ring_reach`; the steps
  // after which the window differed from a repaint from scratch.
  std::vector<std::string> walk_differences(const std::vector<WalkStep>& walk, int ring_reach) {
    std::vector<std::string> differences;
    std::optional<ScopedTheme> theme;
    if (GetParam().theme != nullptr) theme.emplace(GetParam().theme);
    StdoutCapture reports;
    Session session(server->display_name(), *driver, theme ? theme->get() : nullptr, home_.path());
    if (!session.ok()) return {"no connection for the window"};
    session.window().ring_reach = ring_reach;
    for (std::size_t i = 0; i < walk.size(); ++i) {
      walk[i].act(session);
      const PixelGrab shown = session.shown();
      const PixelGrab scratch = session.repainted_from_scratch();
      if (shown.width == 0 || !(shown == scratch)) {
        differences.push_back("step " + std::to_string(i) + " \"" + walk[i].name +
                              "\": " + describe_difference(shown, scratch));
      }
    }
    return differences;
  }

  RenderMode saved_mode_ = RenderMode::Retained;
  TempDir home_;
  ScopedEnv log_{"HEATLOG_LOG", home_.file("history.log")};
  ScopedEnv home_env_{"HOME", home_.path()};
};

TEST_P(FocusWalkTest, EveryStepShowsWhatARepaintFromScratchShows) {
  write_file(home_.file("history.log"),
             history_line(1797800000, 41.5) + history_line(1797800060, 44.0));
  for (const unsigned seed : kWalkSeeds) {
    const std::vector<WalkStep> walk = random_walk(seed, kWalkLength);
    for (const std::string& difference : walk_differences(walk, kFocusRingReach)) {
      ADD_FAILURE() << "seed " << seed << ", " << difference;
    }
  }
}

// The walk sees a ring reach shorter than the ring's: every shorter reach
// leaves the ring's outer pixels behind after some step of each seed's walk.
// In the plain look only: the rounded looks repaint an entry as far as its
// shadow reaches, which is further than its ring.
class ShortRingWalkTest : public FocusWalkTest {};

TEST_P(ShortRingWalkTest, AShorterRingReachIsSeen) {
  write_file(home_.file("history.log"),
             history_line(1797800000, 41.5) + history_line(1797800060, 44.0));
  for (const unsigned seed : kWalkSeeds) {
    const std::vector<WalkStep> walk = random_walk(seed, kWalkLength);
    for (int reach = 0; reach < kFocusRingReach; ++reach) {
      EXPECT_FALSE(walk_differences(walk, reach).empty())
          << "seed " << seed << ": a ring reach of " << reach << " left nothing behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    LooksAndRenderModes, FocusWalkTest,
    ::testing::Values(SessionCase{nullptr, RenderMode::Immediate, "PlainImmediate"},
                      SessionCase{nullptr, RenderMode::Dirty, "PlainDirty"},
                      SessionCase{nullptr, RenderMode::Retained, "PlainRetained"},
                      SessionCase{"nord", RenderMode::Immediate, "NordImmediate"},
                      SessionCase{"nord", RenderMode::Dirty, "NordDirty"},
                      SessionCase{"nord", RenderMode::Retained, "NordRetained"},
                      SessionCase{"github-light", RenderMode::Immediate, "GithubLightImmediate"},
                      SessionCase{"github-light", RenderMode::Retained, "GithubLightRetained"}),
    [](const ::testing::TestParamInfo<SessionCase>& tested) { return tested.param.name; });

INSTANTIATE_TEST_SUITE_P(
    PlainRenderModes, ShortRingWalkTest,
    ::testing::Values(SessionCase{nullptr, RenderMode::Immediate, "PlainImmediate"},
                      SessionCase{nullptr, RenderMode::Dirty, "PlainDirty"},
                      SessionCase{nullptr, RenderMode::Retained, "PlainRetained"}),
    [](const ::testing::TestParamInfo<SessionCase>& tested) { return tested.param.name; });

// The checks of the harness itself, each with a window of its own whose
// history log and scratch logs are in a private directory.
class PixelIdentityHarness : public DriverTest {
 protected:
  TempDir home;
  ScopedEnv log{"HEATLOG_LOG", home.file("history.log")};
};

// The comparison itself: a window that is off by one small spot (what a
// stale cache leaves behind) is told apart from the repaint from scratch.
TEST_F(PixelIdentityHarness, ASpotLeftFromAnEarlierFrameIsFound) {
  PixelGrab shown, scratch;
  {
    StdoutCapture reports;
    Session session(server->display_name(), *driver, nullptr, home.path());
    ASSERT_TRUE(session.ok());
    session.move(300, 180);
    Display* d = driver->display();
    XSetForeground(d, DefaultGC(d, DefaultScreen(d)), 0x123456);
    XFillRectangle(d, session.window().window, DefaultGC(d, DefaultScreen(d)), 400, 150, 3, 3);
    XSync(d, False);
    shown = session.shown();
    scratch = session.repainted_from_scratch();
  }
  EXPECT_FALSE(shown == scratch);
  EXPECT_EQ(describe_difference(shown, scratch), "9 pixels differ within (400, 150) - (402, 152)");
}

// A repaint that trusts a stale record of what the frame was painted from
// must show: here the window is told that the styles of its last full
// repaint were those of a new theme, so the motion after the switch repaints
// only the crosshair over the old colours.
TEST_F(PixelIdentityHarness, AMotionRepaintThatMissedAStyleChangeIsFound) {
  std::string shown_then, forged;
  {
    StdoutCapture reports;
    Session session(server->display_name(), *driver, nullptr, home.path());
    ASSERT_TRUE(session.ok());
    session.move(300, 180);
    restyle(session.window(), find_theme("github-dark"));
    session.move(310, 185);
    PixelGrab shown = session.shown();
    shown_then = describe_difference(shown, session.repainted_from_scratch());

    restyle(session.window(), find_theme("nord"));
    MainWindow& w = session.window();
    w.painted.inputs = paint_inputs(w.context, rounded_look(), rounding_active());
    session.move(320, 190);
    shown = session.shown();
    forged = describe_difference(shown, session.repainted_from_scratch());
  }
  EXPECT_EQ(shown_then, "0 pixels differ within (960, 680) - (-1, -1)");
  EXPECT_NE(forged, shown_then) << "the stale frame was not seen";
}

// The focus ring spreads out of the entry's box. With the reach the window
// gives it, moving the keys from the field to a button and to the other field
// leaves nothing of it; a reach one pixel short must leave the ring's outer
// pixels behind, on the top and left edges the entry's own paint never
// covers.
TEST_F(PixelIdentityHarness, AFocusRingReachShorterThanTheRingLeavesItBehind) {
  std::vector<std::string> found;
  for (const int reach : {kFocusRingReach, kFocusRingReach - 1}) {
    StdoutCapture reports;
    Session session(server->display_name(), *driver, nullptr, home.path());
    ASSERT_TRUE(session.ok());
    session.window().ring_reach = reach;
    std::string text;
    for (const auto& [x, y] : {std::pair{300, 512}, {280, 562}, {300, 512}, {730, 512}}) {
      session.click(x, y);
      const PixelGrab shown = session.shown();
      text += describe_difference(shown, session.repainted_from_scratch()) + "; ";
    }
    found.push_back(text);
  }
  const std::string clean = "0 pixels differ within (960, 680) - (-1, -1)";
  EXPECT_EQ(found[0], clean + "; " + clean + "; " + clean + "; " + clean + "; ");
  // The log field's ring, left around its box when the button takes the
  // keys (the reach also keeps the repaint inside the box).
  EXPECT_EQ(found[1].rfind(clean + "; ", 0), 0u) << found[1];
  EXPECT_NE(found[1].find("pixels differ within (109, 494) - (610, 529); "), std::string::npos)
      << found[1];
}

// A box cache whose recipes leave the colours out serves the old theme's
// boxes after a switch: both the comparison with the repaint from scratch
// and the check of every copy against the drawable must see it, while the
// same cache is right as long as no colour changes.
TEST_F(PixelIdentityHarness, BoxesKeptUnderTooCoarseARecipeAreFound) {
  ScopedTheme theme("nord");
  BoxCache& cache = box_cache();
  cache.verify = true;
  cache.mismatches = 0;
  std::string before_switch, after_switch;
  {
    StdoutCapture reports;
    cache.fault = BoxCache::Fault::RecipeIgnoresColours;
    Session session(server->display_name(), *driver, theme.get(), home.path());
    ASSERT_TRUE(session.ok());
    session.move(300, 180);
    PixelGrab shown = session.shown();
    before_switch = describe_difference(shown, session.repainted_from_scratch());
    restyle(session.window(), find_theme("github-dark"));
    session.move(310, 185);
    shown = session.shown();
    after_switch = describe_difference(shown, session.repainted_from_scratch());
    cache.fault = BoxCache::Fault::Nothing;
  }
  cache.verify = false;
  EXPECT_EQ(before_switch, "0 pixels differ within (960, 680) - (-1, -1)")
      << "nothing has changed colour yet";
  EXPECT_NE(after_switch, before_switch) << "the stale boxes were not seen";
  EXPECT_GT(cache.mismatches, 0) << "the check of every copy did not see them";
}

// The graph sends only the runs of a line series that draw within a clip
// (line_runs_within): the server's wide lines must put exactly the pixels
// there that the whole polyline puts, joins and ends included. Polylines
// with sharp and shallow turns (mitred and bevelled joins), points on one
// spot, a line that closes on itself and points beyond the drawable are
// drawn both ways under clips of thin columns, rows and boxes.
TEST_F(PixelIdentityHarness, AWideLineSentInRunsPutsItsPixelsWithinTheClip) {
  Display* d = driver->display();
  const int screen = DefaultScreen(d);
  constexpr int kW = 420, kH = 260;
  const Pixmap target = XCreatePixmap(d, DefaultRootWindow(d), kW, kH,
                                      static_cast<unsigned>(DefaultDepth(d, screen)));
  GC gc = XCreateGC(d, target, 0, nullptr);
  XGCValues wide;
  wide.line_width = 2;
  XChangeGC(d, gc, GCLineWidth, &wide);
  auto grab = [&] { return driver->grab(target, 0, 0, kW, kH); };  // any drawable reads back
  auto draw = [&](const std::vector<XPoint>& points, const std::vector<Rect>& clip,
                  const std::vector<LineRun>& runs) {
    XSetClipMask(d, gc, None);
    XSetForeground(d, gc, BlackPixel(d, screen));
    XFillRectangle(d, target, gc, 0, 0, kW, kH);
    std::vector<XRectangle> rects;
    for (const Rect& r : clip)
      rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                       static_cast<unsigned short>(r.width),
                       static_cast<unsigned short>(r.height)});
    XSetClipRectangles(d, gc, 0, 0, rects.data(), static_cast<int>(rects.size()), Unsorted);
    XSetForeground(d, gc, WhitePixel(d, screen));
    for (const LineRun& run : runs)
      XDrawLines(d, target, gc, const_cast<XPoint*>(points.data()) + run.first,
                 static_cast<int>(run.last - run.first + 1), CoordModeOrigin);
    return grab();
  };

  std::mt19937 random(20);
  auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  int compared = 0, split = 0;
  std::vector<std::string> differing;
  for (int trial = 0; trial < 300; ++trial) {
    // A series-like line left to right, with spikes, repeats and steps.
    std::vector<LinePoint> line;
    int x = uniform(-30, 20);
    for (int i = 0; i < 40; ++i) {
      const int kind = uniform(0, 9);
      int y = uniform(20, 240);
      if (kind == 0 && !line.empty()) y = line.back().y;                   // flat
      if (kind == 1 && !line.empty()) y = line.back().y + uniform(-2, 2);  // a shallow turn
      if (kind == 2 && !line.empty()) {
        line.push_back(line.back());  // a point twice
        continue;
      }
      line.push_back({x, y});
      x += kind == 3 ? uniform(0, 2) : uniform(3, 25);  // steep spikes where x barely moves
    }
    if (trial % 25 == 0) line.push_back(line.front());  // closes on itself
    std::vector<Rect> clip;
    for (int k = uniform(1, 3); k > 0; --k) {
      switch (uniform(0, 2)) {
        case 0:
          clip.push_back({uniform(0, kW), 0, uniform(1, 3), kH});
          break;  // a crosshair column
        case 1:
          clip.push_back({0, uniform(0, kH), kW, uniform(1, 3)});
          break;  // and row
        default:
          clip.push_back({uniform(0, kW), uniform(0, kH), uniform(5, 120), uniform(5, 60)});
      }
    }
    const std::vector<LineRun> runs = line_runs_within(line, clip, kWideLineReach);
    std::vector<XPoint> points;
    for (const LinePoint& p : line)
      points.push_back({static_cast<short>(p.x), static_cast<short>(p.y)});
    const PixelGrab whole = draw(points, clip, {{0, points.size() - 1}});
    const PixelGrab in_runs = draw(points, clip, runs);
    ++compared;
    if (runs.size() != 1 || runs.front().first != 0 || runs.front().last + 1 != points.size())
      ++split;
    if (!(whole == in_runs))
      differing.push_back("trial " + std::to_string(trial) + ": " +
                          describe_difference(in_runs, whole));
  }
  XFreeGC(d, gc);
  XFreePixmap(d, target);
  EXPECT_EQ(compared, 300);
  EXPECT_GT(split, 200) << "most clips must leave parts of the line out";
  EXPECT_TRUE(differing.empty()) << differing.size() << " differ, first " << differing.front();
}

}  // namespace

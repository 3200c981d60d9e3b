// The real heatlog binary under a private X server: start-up, the four
// buttons, both fields, the graph and the table, Expose handling in every
// render mode, the window geometry and the close request. Every run keeps
// its scratch logs in its own private directory (XDG_RUNTIME_DIR).
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "history/readings.h"
#include "sensors/sensor_scan.h"
#include "tests/support/driver_fixtures.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

// Points inside the widgets of the fixed layout (window coordinates).
constexpr int kLogFieldX = 360, kFieldY = 512;
constexpr int kSamplesFieldX = 740;
constexpr int kButtonY = 562;
constexpr int kLogButtonX = 110, kGraphButtonX = 280, kExampleButtonX = 470, kSelftestButtonX = 700;

int line_count(const std::string& text) { return count_of(text, "\n"); }

class HeatlogWindow : public HeatlogRunTest {
 protected:
  // Replaces the text of the field at (x, kFieldY) by `text`.
  void retype(int x, const std::string& text, int old_length) {
    ASSERT_TRUE(driver->click(run->window(), x, kFieldY));
    std::vector<std::string> keys = {"End"};
    for (int i = 0; i < old_length; ++i) keys.push_back("BackSpace");
    ASSERT_TRUE(driver->keys(keys));
    if (!text.empty()) {
      ASSERT_TRUE(driver->type(text));
    }
  }
};

TEST_F(HeatlogWindow, StartsWithExampleDataAndClosesWithStatusZero) {
  ASSERT_TRUE(run->start()) << run->failure();
  const std::string out = run->out();
  const std::string mock = run->scratch_log("heatlog-mock.log");
  EXPECT_NE(out.find("heatlog: logged 24 mock readings to " + mock + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("heatlog: 24 readings, 45.0 C min / 56.5 C max\n"), std::string::npos);
  EXPECT_EQ(line_count(read_file(mock)), 24);
  struct stat info {};
  ASSERT_EQ(lstat(mock.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const XDriver::Geometry g = driver->geometry(run->window());
  EXPECT_EQ(g.x, 20);
  EXPECT_EQ(g.y, 20);
  EXPECT_EQ(g.width, 960);
  EXPECT_EQ(g.height, 680);

  // The series colour of the graph is on screen.
  const PixelGrab graph = driver->grab(run->window(), 20, 100, 920, 175);
  bool red_line = false;
  for (unsigned long p : graph.pixels) red_line = red_line || driver->rgb(p) == Rgb{200, 60, 60};
  EXPECT_TRUE(red_line);

  ASSERT_TRUE(run->close());
  EXPECT_TRUE(run->child().exited());
  EXPECT_EQ(run->child().exit_code(), 0);
  EXPECT_FALSE(file_exists(home.file("history.log")));  // the user's log is not touched
  EXPECT_EQ(run->err(), "");
}

TEST_F(HeatlogWindow, GeometryFollowsTheOptions) {
  const struct {
    std::vector<std::string> args;
    XDriver::Geometry expected;
  } cases[] = {
      {{"--geometry", "640x480"}, {20, 20, 640, 480}},
      {{"--geometry=200x150"}, {20, 20, 200, 150}},
      {{"--fullscreen"}, {0, 0, 1278, 1022}},
      // Whatever follows --logic is handed on, and heatlog ignores it.
      {{"--logic", "--fullscreen", "--geometry", "640x480"}, {20, 20, 960, 680}},
  };
  for (const auto& c : cases) {
    HeatlogRun one(*driver, home);
    ASSERT_TRUE(one.start(c.args)) << one.failure();
    const XDriver::Geometry g = driver->geometry(one.window());
    EXPECT_EQ(g.x, c.expected.x) << c.args[0];
    EXPECT_EQ(g.y, c.expected.y) << c.args[0];
    EXPECT_EQ(g.width, c.expected.width) << c.args[0];
    EXPECT_EQ(g.height, c.expected.height) << c.args[0];
    ASSERT_TRUE(one.close());
    EXPECT_EQ(one.child().exit_code(), 0);
  }
}

TEST_F(HeatlogWindow, SampleCountsFromTheSamplesField) {
  ASSERT_TRUE(run->start()) << run->failure();
  const struct {
    const char* typed;
    int count;
  } cases[] = {{"7", 7}, {"0", 1}, {"1000", 512}, {"", 24}, {"12ab", 12}};
  int old_length = 2;  // "24"
  for (const auto& c : cases) {
    const std::string logged = "heatlog: logged " + std::to_string(c.count) + " mock readings to " +
                               run->scratch_log("heatlog-mock.log") + "\n";
    const int before = count_of(run->out(), logged);
    retype(kSamplesFieldX, c.typed, old_length + 1);
    old_length = static_cast<int>(std::string(c.typed).size());
    ASSERT_TRUE(driver->click(run->window(), kExampleButtonX, kButtonY));
    ASSERT_TRUE(run->wait_for_output(logged, before + 1)) << c.typed << "\n" << run->out();
    ASSERT_TRUE(
        run->wait_for_output("heatlog: " + std::to_string(c.count) + " readings, 45.0 C min", 1))
        << c.typed;
    EXPECT_EQ(line_count(read_file(run->scratch_log("heatlog-mock.log"))), c.count) << c.typed;
  }
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

TEST_F(HeatlogWindow, GraphOnlyShowsATypedLogWithoutWritingIt) {
  const std::string prepared = home.file("prepared.log");
  write_file(prepared, "1700000000 40.0\n1700000060 45.0\n1700000120 50.0\n");
  ASSERT_TRUE(run->start()) << run->failure();
  const PixelGrab table = driver->grab(run->window(), 20, 285, 920, 195);

  retype(kLogFieldX, prepared, static_cast<int>(home.file("history.log").size()) + 2);
  ASSERT_TRUE(driver->click(run->window(), kGraphButtonX, kButtonY));
  ASSERT_TRUE(run->wait_for_output("heatlog: 3 readings, 40.0 C min / 50.0 C max\n")) << run->out();
  EXPECT_TRUE(run->wait_for_change(table, 20, 285, 920, 195));
  EXPECT_EQ(read_file(prepared), "1700000000 40.0\n1700000060 45.0\n1700000120 50.0\n");

  // Return on the button it holds the keys for runs it again.
  ASSERT_TRUE(driver->keys({"Return"}));
  ASSERT_TRUE(run->wait_for_output("heatlog: 3 readings, 40.0 C min / 50.0 C max\n", 2))
      << run->out();
  // Back in the field, Return runs "Graph only" for the path there once
  // more, and space is typed, running nothing: once the self-test clicked
  // afterwards has answered, "Graph only" has run three times.
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  ASSERT_TRUE(driver->keys({"Return", "space"}));
  ASSERT_TRUE(driver->click(run->window(), kSelftestButtonX, kButtonY));
  ASSERT_TRUE(run->wait_for_output("selftest: ok")) << run->out();
  EXPECT_EQ(count_of(run->out(), "heatlog: 3 readings, 40.0 C min / 50.0 C max\n"), 3)
      << run->out();
  ASSERT_TRUE(run->close());
}

// `heatlog FILE` shows and follows that log as "Graph only" would, and
// writes no example data.
TEST_F(HeatlogWindow, AFileOperandIsShownAndFollowed) {
  const std::string prepared = home.file("prepared.log");
  const std::string lines = "1700000000 40.0\n1700000060 45.0\n1700000120 50.0\n";
  write_file(prepared, lines);
  ASSERT_TRUE(run->start({prepared})) << run->failure();
  ASSERT_TRUE(run->wait_for_output("heatlog: 3 readings, 40.0 C min / 50.0 C max\n")) << run->out();
  EXPECT_EQ(count_of(run->out(), "mock readings"), 0) << run->out();
  EXPECT_FALSE(file_exists(run->scratch_log("heatlog-mock.log")));
  const PixelGrab stats = driver->grab(run->window(), 20, 68, 920, 26);
  {
    std::FILE* log = std::fopen(prepared.c_str(), "a");
    ASSERT_NE(log, nullptr);
    std::fputs("1700000180 55.0\n", log);
    ASSERT_EQ(std::fclose(log), 0);
  }
  EXPECT_TRUE(run->wait_for_change(stats, 20, 68, 920, 26)) << "the appended line did not show";
  EXPECT_EQ(read_file(prepared), lines + "1700000180 55.0\n");
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

// Tab and Shift+Tab move the keys through the fields and the buttons: a
// button they reach runs on space, and Return in a field runs its action.
TEST_F(HeatlogWindow, TabMovesTheKeysAndReturnRunsAFieldsAction) {
  const std::string prepared = home.file("prepared.log");
  write_file(prepared, "1700000000 40.0\n1700000060 45.0\n1700000120 50.0\n");
  const std::string report = "heatlog: 3 readings, 40.0 C min / 50.0 C max\n";
  ASSERT_TRUE(run->start()) << run->failure();
  retype(kLogFieldX, prepared, static_cast<int>(home.file("history.log").size()) + 2);
  // The samples field, "Log + graph", "Graph only".
  ASSERT_TRUE(driver->keys({"Tab", "Tab", "Tab", "space"}));
  ASSERT_TRUE(run->wait_for_output(report, 1)) << run->out();
  // Back past "Log + graph" and the samples field into the log field.
  ASSERT_TRUE(driver->keys({"shift+Tab", "shift+Tab", "shift+Tab", "Return"}));
  ASSERT_TRUE(run->wait_for_output(report, 2)) << run->out();
  // The samples field: a count below 1 is shown as 1.
  ASSERT_TRUE(driver->keys({"Tab", "End", "BackSpace", "BackSpace", "0", "Return"}));
  ASSERT_TRUE(run->wait_for_output("heatlog: logged 1 mock readings to " +
                                   run->scratch_log("heatlog-mock.log") + "\n"))
      << run->out();
  ASSERT_TRUE(run->close());
}

TEST_F(HeatlogWindow, LogAndGraphAppendsOneReadingOrSaysThereIsNoSensor) {
  SensorScanRequest this_machine;
  this_machine.selection = sensor_selection_from_environment();
  const bool has_sensor = scan_sensors(this_machine).hottest >= 0;
  const std::string typed = home.file("typed/sub/h.log");
  ASSERT_TRUE(run->start()) << run->failure();
  retype(kLogFieldX, typed, static_cast<int>(home.file("history.log").size()) + 2);
  ASSERT_TRUE(driver->click(run->window(), kLogButtonX, kButtonY));
  if (has_sensor) {
    ASSERT_TRUE(run->wait_for_output(" C to " + typed + "\n")) << run->out();
    ASSERT_TRUE(run->wait_for_output("heatlog: 1 readings, "));
    EXPECT_EQ(line_count(read_file(typed)), 1);
  } else {
    ASSERT_TRUE(run->wait_for_output("heatlog: no temperature sensor found; nothing logged\n"))
        << run->out();
    ASSERT_TRUE(run->wait_for_output("heatlog: no history yet (" + typed + " does not exist)\n"))
        << run->out();
    EXPECT_FALSE(file_exists(home.file("typed")));  // no directory either
  }

  // An empty field falls back to HEATLOG_LOG.
  retype(kLogFieldX, "", static_cast<int>(typed.size()) + 2);
  ASSERT_TRUE(driver->click(run->window(), kLogButtonX, kButtonY));
  const std::string env_log = home.file("history.log");
  if (has_sensor) {
    ASSERT_TRUE(run->wait_for_output(" C to " + env_log + "\n")) << run->out();
  } else {
    ASSERT_TRUE(run->wait_for_output("heatlog: no history yet (" + env_log + " does not exist)\n"))
        << run->out();
  }
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

TEST_F(HeatlogWindow, SelftestPassesAndLeavesNoFile) {
  ASSERT_TRUE(run->start()) << run->failure();
  const PixelGrab message = driver->grab(run->window(), 20, 40, 920, 26);
  ASSERT_TRUE(driver->click(run->window(), kSelftestButtonX, kButtonY));
  ASSERT_TRUE(run->wait_for_output("selftest: ok (24 mock readings logged and graphed)\n"))
      << run->out();
  const std::string out = run->out();
  EXPECT_NE(out.find("heatlog: logged 24 mock readings to " +
                     run->scratch_log("heatlog-selftest.log") + "\n"),
            std::string::npos);
  EXPECT_EQ(count_of(out, " points\n"), 2);  // start-up report and the self-test's
  EXPECT_TRUE(run->wait_for_change(message, 20, 40, 920, 26));
  EXPECT_FALSE(file_exists(run->scratch_log("heatlog-selftest.log")));
  ASSERT_TRUE(run->close());
}

TEST_F(HeatlogWindow, WheelOverTheGraphZooms) {
  ASSERT_TRUE(run->start()) << run->failure();
  const PixelGrab before_move = driver->grab(run->window(), 20, 100, 920, 175);
  ASSERT_TRUE(driver->move(run->window(), 480, 190));
  // The crosshair follows the pointer.
  ASSERT_TRUE(run->wait_for_change(before_move, 20, 100, 920, 175));
  const PixelGrab hovered = driver->grab(run->window(), 20, 100, 920, 175);
  ASSERT_TRUE(driver->click(run->window(), 480, 190, 4));
  EXPECT_TRUE(run->wait_for_change(hovered, 20, 100, 920, 175));
  ASSERT_TRUE(run->close());
}

TEST_F(HeatlogWindow, TableSelectionFollowsClicksAndArrowKeys) {
  ASSERT_TRUE(run->start()) << run->failure();
  EXPECT_EQ(run->selected_table_row(), 0);
  ASSERT_TRUE(driver->click(run->window(), 100, kTableFirstRowY + 3 * kTableRowHeight + 9));
  ASSERT_TRUE(wait_until([&] { return run->selected_table_row() == 3; }, 5000));
  ASSERT_TRUE(driver->keys({"Down"}));
  ASSERT_TRUE(wait_until([&] { return run->selected_table_row() == 4; }, 5000));
  ASSERT_TRUE(driver->keys({"Up", "Up"}));
  ASSERT_TRUE(wait_until([&] { return run->selected_table_row() == 2; }, 5000))
      << run->selected_table_row();
  ASSERT_TRUE(run->close());
}

// The server clears what it exposes; heatlog answers from its retained
// frame or by repainting. While it is stopped the cleared window shows that
// the check is not vacuous.
TEST_F(HeatlogWindow, ExposedAreasComeBackUnchangedInEveryRenderMode) {
  for (const char* mode : {"immediate", "dirty", "retained"}) {
    HeatlogRun one(*driver, home);
    ASSERT_TRUE(one.start({"--render-mode", mode})) << one.failure();
    const PixelGrab reference = one.grab_all();

    one.child().signal(SIGSTOP);
    driver->unmap_and_map(one.window());
    EXPECT_FALSE(one.grab_all() == reference) << mode;
    one.child().signal(SIGCONT);
    EXPECT_TRUE(one.wait_for_equal(reference, 0, 0, 960, 680)) << mode;

    one.child().signal(SIGSTOP);
    driver->cover_and_uncover(one.window(), 100, 120, 300, 200);
    EXPECT_FALSE(one.grab_all() == reference) << mode;
    one.child().signal(SIGCONT);
    EXPECT_TRUE(one.wait_for_equal(reference, 0, 0, 960, 680)) << mode;

    ASSERT_TRUE(one.close());
    EXPECT_EQ(one.child().exit_code(), 0);
  }
}

// Every pointer motion repaints the whole window. The rounded look blends
// soft shadows and edges over what is drawn, so a repaint must not blend
// them over the previous frame's shadows again: after many repaints the
// window looks exactly as after the first.
TEST_F(HeatlogWindow, RepeatedRepaintsLeaveTheThemedWindowUnchanged) {
  for (const char* theme : {"github-light", "nord"}) {
    HeatlogRun one(*driver, home);
    ASSERT_TRUE(one.start({"--theme", theme})) << one.failure();
    // A motion outside the graph repaints without a crosshair.
    ASSERT_TRUE(driver->move(one.window(), 700, 655));
    const PixelGrab first = one.grab_all();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(driver->move(one.window(), 660 + i, 650 + i % 5));
    // Into the graph (the crosshair shows once every earlier motion was
    // handled) and out again.
    const PixelGrab plot = driver->grab(one.window(), 20, 100, 920, 175);
    ASSERT_TRUE(driver->move(one.window(), 480, 190));
    ASSERT_TRUE(one.wait_for_change(plot, 20, 100, 920, 175)) << theme;
    ASSERT_TRUE(driver->move(one.window(), 700, 655));
    EXPECT_TRUE(one.wait_for_equal(first, 0, 0, 960, 680)) << theme;
    ASSERT_TRUE(one.close());
  }
}

// The top-level window whose _NET_WM_PID is `pid`; 0 when there is none.
Window window_of(Display* display, pid_t pid) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return 0;
  }
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && *reinterpret_cast<long*>(data) == pid) {
      found = children[i];
    }
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Eight heatlogs started at once share one private directory and one mock
// log name. Each writes its own file and renames it into place, and shows
// what it wrote: every window shows a whole log of 24 readings, with the
// same statistics and status lines as a heatlog started alone.
TEST_F(HeatlogWindow, EightStartsAtOnceEachShowAWholeLog) {
  ASSERT_TRUE(run->start()) << run->failure();
  const PixelGrab stats = driver->grab(run->window(), 20, 68, 920, 26);
  const PixelGrab status = driver->grab(run->window(), 20, 600, 920, 28);
  ASSERT_TRUE(run->close());

  const EnvChanges env = heatlog_env(server->display_name(), home, run->runtime_dir());
  constexpr int kRuns = 8;
  ChildProcess children[kRuns];
  // Immediate mode: the raised window repaints. (A retained frame captured
  // while the window lay under the others would hold their pixels.)
  for (ChildProcess& child : children) {
    ASSERT_TRUE(child.start(heatlog_argv({"--render-mode", "immediate"}), env));
  }
  const std::string logged =
      "heatlog: logged 24 mock readings to " + run->scratch_log("heatlog-mock.log") + "\n";
  for (int i = 0; i < kRuns; ++i) {
    ChildProcess& child = children[i];
    ASSERT_TRUE(wait_until(
        [&] { return child.out().find(" points\n") != std::string::npos || child.wait(0); }, 10000))
        << i << ": " << child.out() << child.err();
    EXPECT_EQ(child.err(), "") << i;
    EXPECT_NE(child.out().find(logged), std::string::npos) << i << ": " << child.out();
    EXPECT_NE(child.out().find("heatlog: 24 readings, 45.0 C min / 56.5 C max\n"),
              std::string::npos)
        << i << ": " << child.out();
  }
  // The windows lie on top of each other: each is raised, and so exposed,
  // before its lines are compared.
  Display* d = driver->display();
  for (int i = 0; i < kRuns; ++i) {
    Window w = 0;
    ASSERT_TRUE(wait_until([&] { return (w = window_of(d, children[i].pid())) != 0; }, 10000)) << i;
    XRaiseWindow(d, w);
    XSync(d, False);
    EXPECT_TRUE(wait_until([&] { return driver->grab(w, 20, 68, 920, 26) == stats; }, 5000))
        << i << ": the statistics line differs";
    EXPECT_TRUE(wait_until([&] { return driver->grab(w, 20, 600, 920, 28) == status; }, 5000))
        << i << ": the status line differs";
    driver->send_delete_window(w);
  }
  for (ChildProcess& child : children) {
    EXPECT_TRUE(child.wait(5000));
    EXPECT_EQ(child.exit_code(), 0);
  }
  EXPECT_EQ(line_count(read_file(run->scratch_log("heatlog-mock.log"))), 24);
}

TEST_F(HeatlogWindow, ThemedWindowUsesThePaletteBackground) {
  ASSERT_TRUE(run->start({"--theme", "nord"})) << run->failure();
  const PixelGrab corner = driver->grab(run->window(), 2, 670, 1, 1);
  EXPECT_EQ(driver->rgb(corner.at(0, 0)), (Rgb{0x2e, 0x34, 0x40}));
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

// Stop signals (an interrupt, a termination, the hang-up of the terminal
// that started the run): with an event log the sampling thread ends the run
// at once with a final row; without one the default action terminates the
// process.
TEST_F(HeatlogWindow, StopSignalsEndTheRunAccordingToLogging) {
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(stop));
    const std::string csv = home.file("events/log-" + std::to_string(stop) + ".csv");
    HeatlogRun logging(*driver, home);
    ASSERT_TRUE(logging.start({"--logging", csv, "--interval", "0.2"})) << logging.failure();
    ASSERT_TRUE(wait_until([&] { return count_of(read_file(csv), ",sample,") >= 1; }, 5000));
    const auto sent = std::chrono::steady_clock::now();
    logging.child().signal(stop);
    ASSERT_TRUE(logging.child().wait(5000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - sent)
                        .count();
    std::printf("%s while logging: ended %lld ms after the signal\n", strsignal(stop),
                static_cast<long long>(ms));
    EXPECT_LT(ms, 2000);
    ASSERT_TRUE(logging.child().exited()) << "killed by signal " << logging.child().term_signal();
    EXPECT_EQ(logging.child().exit_code(), 0);
    const std::string rows = read_file(csv);
    EXPECT_EQ(rows.rfind("timestamp,app,event,max_temp_millic,battery_percent\n", 0), 0u);
    EXPECT_EQ(count_of(rows, ",heatlog,shutdown,,\n"), 1) << rows;

    HeatlogRun plain(*driver, home);
    ASSERT_TRUE(plain.start()) << plain.failure();
    plain.child().signal(stop);
    ASSERT_TRUE(plain.child().wait(5000));
    EXPECT_FALSE(plain.child().exited());
    EXPECT_EQ(plain.child().term_signal(), stop);
  }
}

TEST_F(HeatlogWindow, ClosingWithAnEventLogWritesTheShutdownRow) {
  const std::string csv = home.file("close.csv");
  ASSERT_TRUE(run->start({"--logging", csv})) << run->failure();
  ASSERT_TRUE(wait_until([&] { return count_of(read_file(csv), ",sample,") >= 1; }, 5000));
  ASSERT_TRUE(run->close());
  EXPECT_TRUE(run->child().exited());
  EXPECT_EQ(run->child().exit_code(), 0);
  const std::string rows = read_file(csv);
  EXPECT_EQ(count_of(rows, ",heatlog,shutdown,"), 1) << rows;
  EXPECT_EQ(rows.substr(rows.size() - std::string(",heatlog,shutdown,,\n").size()),
            ",heatlog,shutdown,,\n");
}

TEST_F(HeatlogWindow, UnwritableEventLogEndsWithStatusTwo) {
  write_file(home.file("blocker"), "a file, not a directory\n");
  const RunResult result = run_command(heatlog_argv({"--logging", home.file("blocker/log.csv")}),
                                       heatlog_env(server->display_name(), home), 10000);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
  EXPECT_EQ(result.out, "");  // ended before the example data
}

}  // namespace

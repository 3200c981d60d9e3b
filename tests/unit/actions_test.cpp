// The actions and the input routing, exercised on a window whose widgets
// exist without a server (the repaint is skipped without a display).
// gtest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "app/actions.h"

#include <X11/keysym.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/field_input.h"
#include "app/followed_log.h"
#include "app/input_routing.h"
#include "app/loaded_history.h"
#include "app/log_worker.h"
#include "app/main_window.h"
#include "app/shown_history.h"
#include "app/window_building.h"
#include "app/window_widgets.h"
#include "history/log_path.h"
#include "tests/support/test_util.h"

namespace {

int count_in(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

std::string log_lines(const std::vector<double>& temps, long first_time = 1700000000) {
  std::string text;
  char line[64];
  for (std::size_t i = 0; i < temps.size(); ++i) {
    std::snprintf(line, sizeof line, "%ld %.1f\n", first_time + 60 * static_cast<long>(i),
                  temps[i]);
    text += line;
  }
  return text;
}

// A window with all its widgets but no display.
class WindowWithoutServer : public ::testing::Test {
 protected:
  void SetUp() override {
    build_main_widgets(w);
    connect_button_actions(w);
    loaded_history() = LoadedHistory{};
  }
  void TearDown() override {
    stop_following_log(w);  // "Log + graph" and "Graph only" follow their log
    loaded_history() = LoadedHistory{};
  }

  MainWindow w;
  TempDir dir;
  StdoutCapture out;
};

TEST_F(WindowWithoutServer, StartsWithTheLayoutTexts) {
  EXPECT_EQ(w.title_label->look.text,
            "heatlog -- log temperatures and render history as an ASCII graph");
  EXPECT_EQ(w.message_label->look.text, "mock data (synthetic readings, temp log)");
  EXPECT_EQ(w.samples_entry->look.text, "24");
  EXPECT_EQ(w.log_entry->look.text, resolve_log_path());
  EXPECT_EQ(w.key_target, MainWindow::KeyTarget(w.log_entry.get()));
  EXPECT_TRUE(w.history_graph->plotted.series.empty());
  EXPECT_FALSE(w.history_graph->plotted.auto_range);
  ASSERT_EQ(w.history_table->look.columns.size(), 5u);
  EXPECT_EQ(w.history_table->look.columns[4].title, "LEVEL");
  EXPECT_EQ(w.history_table->look.columns[4].width, 350);
  EXPECT_EQ(w.log_button->look.text, "Log + graph");
  EXPECT_EQ(w.selftest_button->look.text, "Run selftest");
}

// The widget table builds every widget at its box, each member once, and
// no two boxes overlap; a press at the middle of any widget that takes
// input gives it the keys, whatever its kind.
TEST_F(WindowWithoutServer, TheWidgetTableBuildsAndRoutesEveryWidget) {
  std::vector<Rect> boxes;
  for (const WindowWidget& row : kWindowWidgets) {
    std::visit(
        [&](auto member) {
          const auto* widget = (w.*member).get();
          ASSERT_NE(widget, nullptr);
          EXPECT_EQ(widget->frame().box, row.box);
        },
        row.member);
    for (const Rect& other : boxes) EXPECT_FALSE(overlaps(other, row.box));
    boxes.push_back(row.box);
  }
  for (const WindowWidget& row : kWindowWidgets) {
    if (std::holds_alternative<WidgetMember<Label>>(row.member)) continue;
    const int x = row.box.x + row.box.width / 2;
    const int y = row.box.y + row.box.height / 2;
    route_press(w, x, y, 1);
    route_release(w, 5, 5, 1);  // off every button: no action runs
    std::visit(
        [&](auto member) {
          using Widget = typename std::decay_t<decltype(w.*member)>::element_type;
          if constexpr (!std::is_same_v<Widget, Label>) {
            EXPECT_EQ(w.key_target, MainWindow::KeyTarget((w.*member).get())) << x << "," << y;
          }
        },
        row.member);
  }
}

// The selected theme reaches the widgets through the window's drawing
// context: the colours their constructors take from it.
TEST(ThemedWindowWithoutServer, WidgetsTakeTheirColoursFromTheWindowsTheme) {
  MainWindow w;
  w.theme = find_theme("nord");
  ASSERT_NE(w.theme, nullptr);
  build_main_widgets(w);
  EXPECT_EQ(w.context.theme, w.theme);
  const Palette& p = w.theme->palette;
  EXPECT_EQ(w.title_label->look.disabled_text_colour, p[PaletteMuted]);
  EXPECT_EQ(w.log_entry->look.focus_border, p[PaletteAccent]);
  EXPECT_EQ(w.log_entry->look.caret_colour, p[PaletteText]);
  EXPECT_EQ(w.samples_entry->look.selection, p[PaletteSelection]);
}

TEST_F(WindowWithoutServer, ShowsTheLastHundredTwentyOfALongHistory) {
  std::vector<double> temps;
  for (int i = 0; i < 130; ++i) temps.push_back(40.0 + (i % 7));
  temps[3] = 30.0;  // the minimum lies outside the plotted window
  const std::string path = dir.file("long.log");
  write_file(path, log_lines(temps));

  show_history(w, path, "shown");
  EXPECT_EQ(w.message_label->look.text, "shown");
  EXPECT_EQ(w.stats_label->look.text.rfind("readings 130 | min 30.0 C | max 46.0 C | latest ", 0),
            0u)
      << w.stats_label->look.text;
  ASSERT_EQ(w.history_graph->plotted.series.size(), 1u);
  EXPECT_EQ(w.history_graph->plotted.series[0].name, "temp C");
  EXPECT_EQ(w.history_graph->plotted.series[0].colour, (Rgb{200, 60, 60}));
  EXPECT_EQ(w.history_graph->plotted.series[0].values.size(), 120u);
  EXPECT_EQ(w.history_graph->plotted.series[0].values.front(), temps[10]);
  ASSERT_EQ(w.history_graph->plotted.x_labels.size(), 120u);
  EXPECT_EQ(w.history_graph->plotted.x_labels.front(), "11");
  EXPECT_EQ(w.history_graph->plotted.x_labels.back(), "130");
  EXPECT_DOUBLE_EQ(w.history_graph->plotted.range_min, 30.0 - (16 * 0.2 + 0.5));
  ASSERT_EQ(w.history_table->rows.size(), 120u);
  EXPECT_EQ(w.history_table->rows.front()[0], "11");
  EXPECT_EQ(w.history_table->rows.back()[0], "130");
  EXPECT_EQ(w.status_label->look.text, "heatlog: 130 readings, 30.0 C min / 46.0 C max");
  EXPECT_NE(out.contents().find("heatlog: 130 readings"), std::string::npos);
}

TEST_F(WindowWithoutServer, AMissingLogEmptiesGraphAndTable) {
  write_file(dir.file("some.log"), log_lines({50.0, 51.0}));
  show_history(w, dir.file("some.log"), "first");
  w.history_table->selected = 1;
  w.history_graph->plotted.view_count = 5;

  const std::string missing = dir.file("missing.log");
  show_history(w, missing, "second");
  EXPECT_EQ(w.stats_label->look.text, "readings 0 | log " + missing);
  EXPECT_TRUE(w.history_graph->plotted.series.empty());
  EXPECT_TRUE(w.history_graph->plotted.x_labels.empty());
  EXPECT_EQ(w.history_graph->plotted.range_min, 0.0);
  EXPECT_EQ(w.history_graph->plotted.range_max, 1.0);
  EXPECT_EQ(w.history_graph->plotted.view_count, 0.0);
  EXPECT_TRUE(w.history_table->rows.empty());
  EXPECT_EQ(w.history_table->selected, 0);
  EXPECT_EQ(w.status_label->look.text, "heatlog: no history yet (" + missing + " does not exist)");
  EXPECT_FALSE(file_exists(missing));  // showing never creates a log
}

// The scratch logs of a test live in its own private directory.
ScratchEnv scratch_in(const TempDir& dir) {
  ScratchEnv env;
  env.runtime_dir = dir.file("run");
  mkdir(env.runtime_dir->c_str(), 0700);
  env.uid = geteuid();
  env.fallback_parent = dir.path();
  return env;
}

TEST_F(WindowWithoutServer, ExampleDataReplacesTheMockLog) {
  const ScratchEnv env = scratch_in(dir);
  const std::string mock = dir.file("run/heatlog-mock.log");
  write_file(mock, log_lines({99.0, 99.0, 99.0}));
  w.samples_entry->set_text("7");
  show_example_data(w, env);
  EXPECT_EQ(loaded_history().readings.size(), 7u);
  EXPECT_EQ(loaded_history().path, mock);
  EXPECT_EQ(w.message_label->look.text, "mock data (synthetic readings, temp log)");
  EXPECT_EQ(w.stats_label->look.text.substr(w.stats_label->look.text.rfind(" | log ")),
            " | log " + mock);
  struct stat info {};
  ASSERT_EQ(stat(mock.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string written = read_file(mock);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 7);

  show_example_data(w, env);  // twice in a row: the same count
  EXPECT_EQ(loaded_history().readings.size(), 7u);
  const std::string printed = out.contents();
  EXPECT_EQ(count_in(printed, "heatlog: logged 7 mock readings to " + mock + "\n"), 2) << printed;
}

// An unsafe private directory: the outcome the window shows for a mock log
// that cannot be written, nothing written, the rest of the window as it was.
TEST_F(WindowWithoutServer, AnUnsafeScratchDirectoryIsRefused) {
  const std::string target = dir.file("target");
  write_file(target, "precious\n");
  ScratchEnv env = scratch_in(dir);
  ASSERT_EQ(chmod(env.runtime_dir->c_str(), 0777), 0);
  CapturedStream err;
  env.err = err.get();

  write_file(dir.file("shown.log"), log_lines({50.0, 51.0}));
  show_history(w, dir.file("shown.log"), "before");
  show_example_data(w, env);
  EXPECT_EQ(w.message_label->look.text, "cannot open mock log for append");
  EXPECT_EQ(loaded_history().readings.size(), 2u);  // the rest is unchanged
  set_label_text(*w.message_label, "before");
  run_selftest(w, env);
  EXPECT_EQ(w.message_label->look.text, "selftest: FAIL");
  EXPECT_FALSE(file_exists(dir.file("run/heatlog-mock.log")));
  EXPECT_FALSE(file_exists(dir.file("run/heatlog-selftest.log")));
  EXPECT_EQ(out.contents().find("mock readings"), std::string::npos);
  const std::string refusal = "heatlog: refusing the scratch directory " + *env.runtime_dir +
                              ": group or others may read or write it (mode 0777)\n";
  EXPECT_EQ(err.contents(), refusal + refusal);
}

TEST_F(WindowWithoutServer, SelftestLeavesTheShownHistoryAndNoFile) {
  write_file(dir.file("shown.log"), log_lines({50.0, 51.0, 52.0}));
  show_history(w, dir.file("shown.log"), "before");
  const std::string stats_before = w.stats_label->look.text;

  const ScratchEnv env = scratch_in(dir);
  const std::string scratch = dir.file("run/heatlog-selftest.log");
  write_file(scratch, "stale\n");
  run_selftest(w, env);
  EXPECT_EQ(w.message_label->look.text, "selftest: PASS");
  EXPECT_FALSE(file_exists(scratch));
  EXPECT_EQ(w.stats_label->look.text, stats_before);
  EXPECT_EQ(w.history_table->rows.size(), 3u);
  const std::string printed = out.contents();
  EXPECT_NE(printed.find("heatlog: logged 24 mock readings to " + scratch), std::string::npos);
  EXPECT_NE(printed.find("heatlog: 24 readings, 45.0 C min / 56.5 C max"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("selftest: ok (24 mock readings logged and graphed)\n"),
            std::string::npos);
}

TEST_F(WindowWithoutServer, ActionLogPathFollowsTheFieldThenTheEnvironment) {
  w.log_entry->set_text("/somewhere/else.log");
  EXPECT_EQ(action_log_path(w), "/somewhere/else.log");
  w.log_entry->set_text("");
  ScopedEnv log("HEATLOG_LOG", dir.file("env.log"));
  EXPECT_EQ(action_log_path(w), dir.file("env.log"));
  ScopedEnv unset("HEATLOG_LOG", std::nullopt);
  // A home that exists: one that does not is no home (log_path_test).
  ScopedEnv home("HOME", dir.path());
  EXPECT_EQ(action_log_path(w), dir.file(".cache/toolshed/heatlog.log"));
}

// However much is typed, pasted or set, the log-file field holds no more
// than a path can be, and keeps the first bytes of what came.
TEST_F(WindowWithoutServer, TheLogFieldHoldsNoMoreThanAPath) {
  const std::string typed(100 * 1024, 'q');
  struct Case {
    const char* how;
    std::size_t chunk;  // bytes per key event; 0: set_text
  };
  const Case cases[] = {{"one key at a time", 1}, {"a paste-sized burst", 4096}, {"set", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TextEntry& field = *w.log_entry;
    field.look.focused = true;  // as after a click on it
    field.set_text("/var/");
    if (c.chunk == 0) {
      field.set_text("/var/" + typed);
    } else {
      for (std::size_t at = 0; at < typed.size(); at += c.chunk) {
        (void)field.handle_key(XK_q, typed.substr(at, c.chunk).c_str());
      }
    }
    ASSERT_EQ(field.look.text.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(field.look.text, "/var/" + typed.substr(0, PATH_MAX - 5));
    EXPECT_EQ(action_log_path(w), field.look.text);
  }
  // Below the bound nothing is cut.
  w.log_entry->look.focused = true;
  w.log_entry->set_text(std::string(PATH_MAX - 1, 'z'));
  EXPECT_TRUE(w.log_entry->handle_key(XK_z, "z"));
  EXPECT_EQ(w.log_entry->look.text, std::string(PATH_MAX, 'z'));
}

// A log whose last reader is still stuck in it is not read again: the
// message line names it at once, and what the window showed stays. Once that
// reader has ended, the log is read as ever. (A child that waits to be
// killed stands in for the stuck reader.)
TEST_F(WindowWithoutServer, ALogWithAReaderStillStuckIsNamedAndNotReadAgain) {
  const std::string path = dir.file("stuck.log");
  write_file(path, log_lines({50.0, 51.0}));
  const pid_t stuck = fork();
  ASSERT_GE(stuck, 0);
  if (stuck == 0) {
    pause();
    _exit(0);
  }
  stuck_log_readers().children.push_back({stuck, path});
  const std::string shown = w.stats_label->look.text;
  w.log_entry->set_text(path);
  graph_only(w);
  EXPECT_EQ(w.message_label->look.text, path + " did not answer; nothing shown");
  EXPECT_EQ(w.stats_label->look.text, shown);
  EXPECT_FALSE(w.follow.active);

  ASSERT_EQ(kill(stuck, SIGKILL), 0);
  // Reaped by the next start, not here: wait only until it is a zombie.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(stuck), nullptr, WEXITED | WNOWAIT), 0);
  graph_only(w);
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  EXPECT_EQ(w.history_table->rows.size(), 2u);
  EXPECT_TRUE(w.follow.active);
  // The stuck one is gone from the record (the reader that answered may be
  // there until the next start reaps it, but not as stuck on the log).
  for (const StuckLogReaders::Child& child : stuck_log_readers().children) {
    EXPECT_NE(child.pid, stuck);
    EXPECT_NE(child.path, path);
  }
}

TEST_F(WindowWithoutServer, GraphOnlyOnAnUnwritableLogChangesNothingOnDisk) {
  const std::string path = dir.file("ro/sub/h.log");
  w.log_entry->set_text(path);
  graph_only(w);
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  EXPECT_FALSE(file_exists(dir.file("ro")));
}

TEST_F(WindowWithoutServer, GraphOnlyOnALongLogShowsItsNewest512) {
  std::vector<double> temps;
  for (int i = 0; i < 600; ++i) temps.push_back(i < 88 ? 99.0 : 40.0 + (i % 9));
  const std::string path = dir.file("long.log");
  write_file(path, log_lines(temps));
  w.log_entry->set_text(path);
  graph_only(w);
  // Lines 89 to 600 are loaded; the graph shows lines 481 to 600, numbered
  // as readings 393 to 512 of what was loaded.
  EXPECT_EQ(w.stats_label->look.text.rfind("readings 512 | min 40.0 C | max 48.0 C | latest ", 0),
            0u)
      << w.stats_label->look.text;
  ASSERT_EQ(w.history_graph->plotted.series.size(), 1u);
  const std::vector<double>& values = w.history_graph->plotted.series[0].values;
  ASSERT_EQ(values.size(), 120u);
  EXPECT_EQ(values, std::vector<double>(temps.begin() + 480, temps.end()));
  EXPECT_EQ(w.history_graph->plotted.x_labels.front(), "393");
  EXPECT_EQ(w.history_graph->plotted.x_labels.back(), "512");
  EXPECT_EQ(w.status_label->look.text, "heatlog: 512 readings, 40.0 C min / 48.0 C max");
}

// "Log + graph" says which outcome the append had.
// "Log + graph" appends no reading to a file the run's --logging or
// --screenshot writes, by whatever path the field names it; other logs are
// appended to as ever.
TEST_F(WindowWithoutServer, LogAndGraphAppendsNothingToTheRunsOutputs) {
  TempDir sysfs;
  ASSERT_EQ(mkdir(sysfs.file("class").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal/thermal_zone0").c_str(), 0700), 0);
  write_file(sysfs.file("class/thermal/thermal_zone0/temp"), "47500\n");
  CapturedStream terminal, errors;
  ReadingEnv env;
  env.sysfs_root = sysfs.path();
  env.clock = [] { return std::int64_t{1700000600}; };
  env.out = terminal.get();
  env.err = errors.get();
  const std::string csv = dir.file("events.csv");
  write_file(csv, "timestamp,app,event,max_temp_millic,battery_percent\n");
  ASSERT_EQ(symlink(csv.c_str(), dir.file("link.csv").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("d").c_str(), 0700), 0);
  w.logging_path = csv;
  w.screenshot_path = dir.file("shot.png");
  struct Case {
    std::string field;
    std::string output;  // what the field leads to, as the message names it
  };
  const Case cases[] = {
      {csv, "--logging " + csv},
      {dir.file("link.csv"), "--logging " + csv},
      {dir.file("d/../events.csv"), "--logging " + csv},
      {dir.file("d/../shot.png"), "--screenshot " + dir.file("shot.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    w.log_entry->set_text(c.field);
    log_and_graph(w, env);
    EXPECT_EQ(w.message_label->look.text, "the log is this run's output; nothing logged");
    EXPECT_NE(errors.contents().find("heatlog: the log " + c.field + " and " + c.output +
                                     " are one file; nothing logged\n"),
              std::string::npos)
        << errors.contents();
  }
  EXPECT_EQ(read_file(csv), "timestamp,app,event,max_temp_millic,battery_percent\n");
  EXPECT_FALSE(file_exists(dir.file("shot.png")));
  // A log of its own is appended to.
  w.log_entry->set_text(dir.file("d/h.log"));
  log_and_graph(w, env);
  EXPECT_EQ(w.message_label->look.text, "logged one sample, then graphed (CLI no-action)");
  EXPECT_EQ(read_file(dir.file("d/h.log")), "1700000600 47.5\n");
}

TEST_F(WindowWithoutServer, LogAndGraphSaysWhatTheAppendDid) {
  TempDir sysfs;
  CapturedStream terminal, errors;
  ReadingEnv env;
  env.sysfs_root = sysfs.path();
  env.clock = [] { return std::int64_t{1700000600}; };
  env.out = terminal.get();
  env.err = errors.get();

  // No sensor and no log yet: nothing is written, the (missing) log is shown.
  const std::string fresh = dir.file("new/h.log");
  w.log_entry->set_text(fresh);
  log_and_graph(w, env);
  EXPECT_EQ(w.message_label->look.text, "no temperature sensor found; nothing logged");
  EXPECT_EQ(terminal.contents(), "heatlog: no temperature sensor found; nothing logged\n");
  EXPECT_EQ(w.stats_label->look.text, "readings 0 | log " + fresh);
  EXPECT_EQ(w.status_label->look.text, "heatlog: no history yet (" + fresh + " does not exist)");
  EXPECT_FALSE(file_exists(dir.file("new")));

  // No sensor, an existing log: it is shown all the same.
  const std::string path = dir.file("h.log");
  write_file(path, log_lines({50.0, 51.0}));
  w.log_entry->set_text(path);
  log_and_graph(w, env);
  EXPECT_EQ(w.message_label->look.text, "no temperature sensor found; nothing logged");
  EXPECT_EQ(w.history_table->rows.size(), 2u);

  // A sensor: one reading appended and shown.
  ASSERT_EQ(mkdir(sysfs.file("class").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal/thermal_zone0").c_str(), 0700), 0);
  write_file(sysfs.file("class/thermal/thermal_zone0/temp"), "47500\n");
  log_and_graph(w, env);
  EXPECT_EQ(w.message_label->look.text, "logged one sample, then graphed (CLI no-action)");
  EXPECT_EQ(read_file(path), log_lines({50.0, 51.0}) + "1700000600 47.5\n");
  EXPECT_EQ(w.history_table->rows.size(), 3u);
  EXPECT_EQ(errors.contents(), "");

  // Something that is not a regular file: refused, the window unchanged.
  const std::string stats = w.stats_label->look.text;
  w.log_entry->set_text("/dev/null");
  log_and_graph(w, env);
  EXPECT_EQ(w.message_label->look.text, "cannot open log file for append");
  EXPECT_EQ(errors.contents(), "heatlog: /dev/null is not a regular file\n");
  EXPECT_EQ(w.stats_label->look.text, stats);

  // A write that falls short (a file size limit in a child process).
  w.log_entry->set_text(path);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = static_cast<rlim_t>(read_file(path).size() + 3);
    struct rlimit limit {
      bytes, bytes
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    log_and_graph(w, env);
    _exit(w.message_label->look.text == "cannot write log file" && w.stats_label->look.text == stats
              ? 0
              : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(path), log_lines({50.0, 51.0}) + "1700000600 47.5\n");
}

// "Log + graph" says in the message line what standard error was told of
// the sensors: a pattern that chose nothing, a selection that chose none, a
// reader that could not be started.
TEST_F(WindowWithoutServer, LogAndGraphSaysWhatStandardErrorSaysOfTheSensors) {
  TempDir sysfs;
  ASSERT_EQ(mkdir(sysfs.file("class").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sysfs.file("class/thermal/thermal_zone0").c_str(), 0700), 0);
  write_file(sysfs.file("class/thermal/thermal_zone0/temp"), "47500\n");
  write_file(sysfs.file("class/thermal/thermal_zone0/type"), "acpitz\n");
  const std::string path = dir.file("h.log");
  w.log_entry->set_text(path);
  struct Case {
    const char* sensors;
    std::string message;
    std::string err;
  };
  const Case cases[] = {
      {"acpitz,gpu*",
       "logged one sample, then graphed (CLI no-action); HEATLOG_SENSORS: no sensor matches "
       "'gpu*'",
       "heatlog: HEATLOG_SENSORS: no sensor matches 'gpu*'\n"},
      {"gpu*", "HEATLOG_SENSORS: no sensor matches 'gpu*'; nothing logged",
       "heatlog: HEATLOG_SENSORS: no sensor matches 'gpu*'\n"},
      {"!acpitz", "HEATLOG_SENSORS: every sensor it chooses is excluded; nothing logged",
       "heatlog: HEATLOG_SENSORS: every sensor it chooses is excluded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensors);
    CapturedStream terminal, errors;
    ReadingEnv env;
    env.sysfs_root = sysfs.path();
    env.sensors = parse_sensor_selection(c.sensors);
    env.out = terminal.get();
    env.err = errors.get();
    log_and_graph(w, env);
    EXPECT_EQ(w.message_label->look.text, c.message);
    EXPECT_EQ(errors.contents(), c.err);
  }
  EXPECT_EQ(lines_of(read_file(path)).size(), 1u);

  // No descriptor left for the reader's pipe (in a child process, whose
  // limit is raised again to tell the parent): nothing is read or logged.
  std::fflush(nullptr);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    CapturedStream terminal, errors;
    ReadingEnv env;
    env.sysfs_root = sysfs.path();
    env.sensors = {};
    env.out = terminal.get();
    env.err = errors.get();
    const int lowest_free = dup(0);
    close(lowest_free);
    struct rlimit before {};
    getrlimit(RLIMIT_NOFILE, &before);
    struct rlimit limit = before;
    limit.rlim_cur = static_cast<rlim_t>(lowest_free + 1);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(100);
    log_and_graph(w, env);
    setrlimit(RLIMIT_NOFILE, &before);
    const std::string said = w.message_label->look.text + "\n" + errors.contents();
    _exit(write(result[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(result[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  close(result[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said,
            "cannot start the sensor reader: pipe2: Too many open files; nothing logged\n"
            "heatlog: cannot start the sensor reader: pipe2: Too many open files\n");
  EXPECT_EQ(lines_of(read_file(path)).size(), 1u);
}

// Key routing: the widget clicked last takes the keys, alone. Text typed
// into a field never runs a button; Return or space runs a button only while
// it holds the keys; a click on the graph or the table takes them away from
// the fields. Only the widget holding the keys keeps its focus flag.
TEST_F(WindowWithoutServer, KeysGoToTheWidgetClickedLast) {
  const std::string path = dir.file("shown.log");
  write_file(path, log_lines({50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 56.0, 57.0}));
  w.log_entry->set_text(path);
  show_history(w, path, "shown");
  Graph& graph = *w.history_graph;
  ListView& table = *w.history_table;

  // Before any click no widget takes keys.
  EXPECT_FALSE(route_key(w, XK_x, "x"));
  EXPECT_FALSE(route_key(w, XK_Return, ""));
  EXPECT_EQ(w.log_entry->look.text, path);
  EXPECT_EQ(w.samples_entry->look.text, "24");

  // Press and release "Graph only" (at 210..350 x 545..579): it holds the
  // keys, and space runs it again.
  EXPECT_TRUE(route_press(w, 280, 560, 1));
  EXPECT_TRUE(route_release(w, 280, 560, 1));
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  set_label_text(*w.message_label, "cleared");
  EXPECT_TRUE(route_key(w, XK_space, " "));
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  set_label_text(*w.message_label, "cleared");

  // Click into the samples field: it takes the keys, the button loses its
  // focus, and space typed there runs nothing and is no digit it takes.
  EXPECT_TRUE(route_press(w, 750, 510, 1));
  EXPECT_EQ(w.key_target, MainWindow::KeyTarget(w.samples_entry.get()));
  EXPECT_FALSE(w.graph_button->look.focused);
  EXPECT_TRUE(w.samples_entry->look.focused);
  EXPECT_TRUE(route_release(w, 750, 510, 1));  // ends its drag-selection
  EXPECT_TRUE(route_key(w, XK_5, "5"));
  EXPECT_TRUE(route_key(w, XK_space, " "));
  EXPECT_EQ(w.samples_entry->look.text, "245");
  EXPECT_EQ(w.message_label->look.text, "cleared");
  // A key the field does not want goes nowhere else.
  EXPECT_FALSE(route_key(w, XK_F1, ""));
  EXPECT_FALSE(route_key(w, XK_Down, ""));
  EXPECT_EQ(table.selected, 0);

  // A click on the graph takes the keys from the field: "r" resets the
  // zoomed graph and is not typed.
  graph.zoom(0.5, 0.5);
  ASSERT_LT(graph.visible_count(), 8.0);
  EXPECT_TRUE(route_press(w, 480, 190, 1));
  EXPECT_TRUE(route_release(w, 480, 190, 1));
  EXPECT_EQ(w.key_target, MainWindow::KeyTarget(w.history_graph.get()));
  EXPECT_FALSE(w.samples_entry->look.focused);
  EXPECT_TRUE(route_key(w, XK_r, "r"));
  EXPECT_EQ(w.samples_entry->look.text, "245");
  EXPECT_DOUBLE_EQ(graph.visible_count(), 8.0);
  EXPECT_FALSE(route_key(w, XK_space, " "));  // no button holds the keys
  EXPECT_EQ(w.message_label->look.text, "cleared");

  // A click on the table: Home and End move its selection, not the graph.
  graph.zoom(0.5, 0.5);
  const double zoomed_start = graph.plotted.view_start;
  EXPECT_TRUE(route_press(w, 100, 285 + 22 + 5, 1));
  EXPECT_EQ(w.key_target, MainWindow::KeyTarget(w.history_table.get()));
  EXPECT_FALSE(graph.focused);
  EXPECT_TRUE(route_key(w, XK_End, ""));
  EXPECT_EQ(table.selected, 7);
  EXPECT_TRUE(route_key(w, XK_Home, ""));
  EXPECT_EQ(table.selected, 0);
  EXPECT_FALSE(route_key(w, XK_plus, "+"));
  EXPECT_DOUBLE_EQ(graph.plotted.view_start, zoomed_start);

  // A middle click on the graph is no click it uses, but it focuses the
  // graph: the keys follow, and the press counts as handled so the window
  // repaints.
  EXPECT_TRUE(route_press(w, 480, 190, 2));
  EXPECT_EQ(w.key_target, MainWindow::KeyTarget(w.history_graph.get()));
  EXPECT_FALSE(table.focused);
  EXPECT_FALSE(route_press(w, 480, 190, 2));  // the graph holds the keys already
  EXPECT_TRUE(route_key(w, XK_R, "R"));
  EXPECT_DOUBLE_EQ(graph.visible_count(), 8.0);

  // Back into the log field: it takes the keys again.
  EXPECT_TRUE(route_press(w, 130, 510, 1));
  EXPECT_TRUE(route_release(w, 130, 510, 1));
  EXPECT_FALSE(graph.focused);
  EXPECT_TRUE(route_key(w, XK_r, "r"));
  EXPECT_EQ(w.log_entry->look.text.size(), path.size() + 1) << w.log_entry->look.text;
}

// Which widgets show a focus mark after a sequence of clicks: only the one
// that holds the keys, never two buttons at once.
// Return in a field runs the action it feeds, for what the field holds; the
// samples field says what it clamped.
TEST_F(WindowWithoutServer, ReturnInAFieldRunsItsAction) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", scratch_in(dir).runtime_dir);
  const std::string path = dir.file("typed.log");
  write_file(path, log_lines({50.0, 51.0, 52.0}));
  EXPECT_TRUE(route_press(w, 130, 510, 1));
  EXPECT_TRUE(route_release(w, 130, 510, 1));
  w.log_entry->set_text(path);
  EXPECT_TRUE(route_key(w, XK_Return, ""));
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  EXPECT_EQ(loaded_history().path, path);
  EXPECT_EQ(loaded_history().readings.size(), 3u);

  EXPECT_TRUE(route_press(w, 730, 510, 1));
  EXPECT_TRUE(route_release(w, 730, 510, 1));
  const struct {
    const char* typed;
    std::size_t shown;
    const char* message;
  } cases[] = {
      {"7", 7, "mock data (synthetic readings, temp log)"},
      {"0", 1, "samples: 0 is below 1; showing 1"},
      {"000", 1, "samples: 000 is below 1; showing 1"},
      {"99999999", 512, "samples: 99999999 is above 512; showing 512"},
      {"513", 512, "samples: 513 is above 512; showing 512"},
      {"512", 512, "mock data (synthetic readings, temp log)"},
      {"", 24, "mock data (synthetic readings, temp log)"},
  };
  for (const auto& c : cases) {
    w.samples_entry->set_text(c.typed);
    set_label_text(*w.message_label, "cleared");
    EXPECT_TRUE(route_key(w, XK_Return, "")) << c.typed;
    EXPECT_EQ(w.message_label->look.text, c.message) << c.typed;
    EXPECT_EQ(loaded_history().readings.size(), c.shown) << c.typed;
  }
  // Letters typed or set are no part of a count.
  w.samples_entry->set_text("abc5");
  EXPECT_EQ(w.samples_entry->look.text, "5");
  EXPECT_TRUE(route_key(w, XK_x, "x"));
  EXPECT_EQ(w.samples_entry->look.text, "5");
}

// Tab and Shift+Tab move the keys through the two fields and the four
// buttons, each shown focused as a click shows it; from the graph they go to
// the first (or last) of them.
TEST_F(WindowWithoutServer, TabMovesTheKeysThroughTheFieldsAndButtons) {
  const auto focused = [this] {
    std::string marks;
    for (const bool f :
         {w.log_entry->look.focused, w.samples_entry->look.focused, w.log_button->look.focused,
          w.graph_button->look.focused, w.example_button->look.focused,
          w.selftest_button->look.focused, w.history_graph->focused}) {
      marks += f ? '*' : '.';
    }
    return marks;
  };
  const struct {
    KeySym keysym;
    unsigned state;
    const char* marks;
  } steps[] = {
      {XK_Tab, 0, "*......"},         {XK_Tab, 0, ".*....."},
      {XK_Tab, 0, "..*...."},         {XK_Tab, 0, "...*..."},
      {XK_Tab, 0, "....*.."},         {XK_Tab, 0, ".....*."},
      {XK_Tab, 0, "*......"},         {XK_ISO_Left_Tab, ShiftMask, ".....*."},
      {XK_Tab, ShiftMask, "....*.."}, {XK_ISO_Left_Tab, 0, "...*..."},
  };
  // The keys start with the graph, as after a click on it.
  EXPECT_TRUE(route_press(w, 480, 190, 1));
  EXPECT_TRUE(route_release(w, 480, 190, 1));
  EXPECT_EQ(focused(), "......*");
  for (const auto& step : steps) {
    EXPECT_TRUE(route_field_key(w, step.keysym, step.state, CurrentTime));
    EXPECT_EQ(focused(), step.marks) << step.keysym << " " << step.state;
  }
  // The button Tab reached runs on space, as a clicked one does.
  EXPECT_TRUE(route_key(w, XK_space, " "));
  EXPECT_EQ(w.message_label->look.text, "graph only (read-only)");
  // A disabled button is passed over.
  w.example_button->frame().enabled = false;
  EXPECT_TRUE(route_field_key(w, XK_Tab, 0, CurrentTime));
  EXPECT_EQ(focused(), ".....*.");
  // Shift+Tab from the graph goes to the last of them.
  EXPECT_TRUE(route_press(w, 480, 190, 1));
  EXPECT_TRUE(route_release(w, 480, 190, 1));
  EXPECT_TRUE(route_field_key(w, XK_ISO_Left_Tab, ShiftMask, CurrentTime));
  EXPECT_EQ(focused(), ".....*.");
}

TEST_F(WindowWithoutServer, OnlyTheWidgetHoldingTheKeysIsFocused) {
  struct Click {
    int x, y;
    const char* holder;
  };
  const Click clicks[] = {
      {110, 560, "log button"}, {470, 560, "example button"}, {700, 560, "selftest button"},
      {360, 512, "log entry"},  {740, 512, "samples entry"},  {480, 190, "graph"},
      {100, 330, "table"},      {280, 560, "graph button"},   {5, 5, "graph button"},
  };
  for (const Click& click : clicks) {
    route_press(w, click.x, click.y, 1);
    // Releases outside the buttons: no action runs.
    route_release(w, 5, 5, 1);
    const std::vector<std::pair<const char*, bool>> focus = {
        {"log button", w.log_button->look.focused},
        {"graph button", w.graph_button->look.focused},
        {"example button", w.example_button->look.focused},
        {"selftest button", w.selftest_button->look.focused},
        {"log entry", w.log_entry->look.focused},
        {"samples entry", w.samples_entry->look.focused},
        {"graph", w.history_graph->focused},
        {"table", w.history_table->focused},
    };
    for (const auto& [name, focused] : focus) {
      EXPECT_EQ(focused, std::string(name) == click.holder)
          << name << " after the click for " << click.holder;
    }
  }
}

TEST_F(WindowWithoutServer, PointerRoutingDragsTheEntryBeforeTheGraph) {
  // A press in the log field starts a drag-selection that motion extends.
  ASSERT_TRUE(route_press(w, 130, 510, 1));
  EXPECT_TRUE(w.log_entry->selecting);
  EXPECT_TRUE(route_motion(w, 300, 510));
  EXPECT_FALSE(w.history_graph->hovering);
  EXPECT_TRUE(route_release(w, 300, 510, 1));
  EXPECT_FALSE(w.log_entry->selecting);

  // Without a drag, motion goes to the graph; it is handled when it shows,
  // moves or hides the crosshair, and changes nothing elsewhere.
  struct Motion {
    int x, y;
    bool handled;
    const char* what;
  };
  const Motion motions[] = {
      {950, 650, false, "outside the graph"},
      {400, 150, true, "onto the plot"},
      {401, 151, true, "on the plot"},
      {300, 560, true, "off the plot"},
      {950, 650, false, "outside again"},
      {25, 105, false, "on the graph's border, beside the plot"},
  };
  for (const Motion& m : motions) {
    EXPECT_EQ(route_motion(w, m.x, m.y), m.handled) << m.what;
    EXPECT_EQ(w.history_graph->hover_x, m.x) << m.what;
  }
  EXPECT_TRUE(route_motion(w, 400, 150));
  EXPECT_TRUE(w.history_graph->hovering);
  // A drag of the graph is handled wherever the pointer goes.
  ASSERT_TRUE(route_press(w, 400, 150, 1));
  EXPECT_TRUE(route_motion(w, 950, 650));
  EXPECT_TRUE(route_motion(w, 940, 650));
  EXPECT_TRUE(route_release(w, 940, 650, 1));

  // A release of button 3 that no button claims is ignored.
  EXPECT_FALSE(route_release(w, 400, 150, 3));
  // A press outside every widget is ignored.
  EXPECT_FALSE(route_press(w, 5, 5, 1));
}

TEST_F(WindowWithoutServer, ArrowKeysMoveTheTableSelectionAfterAClick) {
  write_file(dir.file("h.log"), log_lines({40.0, 41.0, 42.0, 43.0}));
  show_history(w, dir.file("h.log"), "shown");
  EXPECT_FALSE(route_key(w, XK_Down, ""));  // the table is not focused yet
  // A click on the second row (header 20 px, rows 18 px from y = 285 + 22).
  ASSERT_TRUE(route_press(w, 100, 285 + 22 + 18 + 5, 1));
  EXPECT_EQ(w.history_table->selected, 1);
  EXPECT_TRUE(route_key(w, XK_Down, ""));
  EXPECT_EQ(w.history_table->selected, 2);
  EXPECT_TRUE(route_key(w, XK_Up, ""));
  EXPECT_EQ(w.history_table->selected, 1);
}

}  // namespace

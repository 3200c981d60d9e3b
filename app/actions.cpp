#include "app/actions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/followed_log.h"
#include "app/main_window.h"
#include "app/pending_log.h"
#include "app/shown_history.h"
#include "app/terminal_report.h"
#include "app/window_building.h"
#include "app/window_painting.h"
#include "files/same_file.h"
#include "history/log_path.h"
#include "history/readings.h"

namespace {

// True after saying so, when `path` is a file this run's --logging or
// --screenshot writes: a reading appended there would land among the CSV
// rows or in the picture.
bool log_is_an_output(MainWindow& w, const std::string& path, std::FILE* err) {
  const std::string clash = same_file_clash(
      {{"the log", path}}, {{"--logging", w.logging_path}, {"--screenshot", w.screenshot_path}});
  if (clash.empty()) return false;
  std::fputs(("heatlog: " + clash + "; nothing logged\n").c_str(), err);
  std::fflush(err);
  if (w.message_label)
    set_label_text(*w.message_label, "the log is this run's output; nothing logged");
  request_repaint(w);
  return true;
}

}  // namespace

void connect_button_actions(MainWindow& w) {
  MainWindow* window = &w;
  if (w.log_button) w.log_button->on_click = [window] { log_and_graph(*window); };
  if (w.graph_button) w.graph_button->on_click = [window] { graph_only(*window); };
  if (w.example_button) w.example_button->on_click = [window] { show_example_data(*window); };
  if (w.selftest_button) w.selftest_button->on_click = [window] { run_selftest(*window); };
  // Return in a field runs the action it feeds.
  if (w.log_entry) w.log_entry->on_activate = [window] { graph_only(*window); };
  if (w.samples_entry) w.samples_entry->on_activate = [window] { show_example_data(*window); };
}

std::string action_log_path(const MainWindow& w) {
  if (w.log_entry && !w.log_entry->look.text.empty()) return w.log_entry->look.text;
  return resolve_log_path();
}

void log_and_graph(MainWindow& w) { log_and_graph(w, ReadingEnv{}); }

// The reading is taken here (the sensors have their own deadlines); the log
// reader appends it, and says how that went (pending_log.h).
void log_and_graph(MainWindow& w, const ReadingEnv& env) {
  const std::string path = action_log_path(w);
  if (log_is_an_output(w, path, env.err)) return;
  // The message line says what standard error was told of the sensors.
  const TakenReadings taken = take_readings(false, 1, env);
  if (taken.outcome == AppendOutcome::NoSensor) {
    // Nothing was logged, but the log is shown all the same.
    show_log_soon(w, path,
                  taken.trouble.empty() ? "no temperature sensor found; nothing logged"
                                        : taken.trouble + "; nothing logged",
                  env.err);
    return;
  }
  append_and_show_soon(w, path, taken, env);
}

void graph_only(MainWindow& w) { show_log_soon(w, action_log_path(w), "graph only (read-only)"); }

void show_example_data(MainWindow& w, const ScratchEnv& env) {
  const std::string typed = w.samples_entry ? w.samples_entry->look.text : std::string();
  const int count = parse_sample_count(typed);
  ScratchLog log;
  if (write_mock_scratch_log(kMockLogName, count, env, log)) {
    drop_pending_log(w);    // what an earlier action asked for is not shown now
    stop_following_log(w);  // scratch data, not a history that grows
    // A count the field could not take as typed is said instead.
    const std::string clamped = sample_count_note(typed);
    show_history(w, log.path, log.read,
                 clamped.empty() ? "mock data (synthetic readings, temp log)" : clamped);
    return;
  }
  if (w.message_label) set_label_text(*w.message_label, "cannot open mock log for append");
  request_repaint(w);
}

void run_selftest(MainWindow& w, const ScratchEnv& env) {
  std::string verdict;
  ScratchLog log;
  // The shown log and its following are left alone here; results go to the streams and the message
  // label.
  if (!write_mock_scratch_log(kSelftestLogName, kSelftestCount, env, log)) {
    std::fflush(env.out);
    verdict = "selftest: FAIL";
  } else {
    print_history_report(log.path, log.read, env.out, env.err);
    remove_scratch_log(log);
    std::fprintf(env.out, "selftest: ok (%d mock readings logged and graphed)\n", kSelftestCount);
    std::fflush(env.out);
    verdict = "selftest: PASS";
  }
  if (w.message_label) set_label_text(*w.message_label, verdict);
  request_repaint(w);
}

// What the window's buttons do.
#pragma once

#include <cstdio>
#include <string>

#include "app/scratch_logs.h"
#include "history/log_file.h"
#include "history/readings.h"

struct MainWindow;

// Gives the buttons their actions: "Log + graph", "Graph only", "Show
// example data" and "Run selftest", on the real scratch paths; Return in the
// log-file field runs "Graph only", in the samples field "Show example data".
void connect_button_actions(MainWindow& w);

// The log an action uses: the log-file field when not empty, else the
// default path, resolved anew.
std::string action_log_path(const MainWindow& w);

// The buttons' actions. The scratch logs' environment (their directory, clock
// and streams) is a parameter so tests can use a directory of their own.
// "Log + graph" and "Graph only" go on following the log they show; the
// example data stops that.
void log_and_graph(MainWindow& w);
// "Log + graph" with the sensors of env.sysfs_root and the streams of env.
void log_and_graph(MainWindow& w, const ReadingEnv& env);
void graph_only(MainWindow& w);
void show_example_data(MainWindow& w, const ScratchEnv& env = process_scratch_env());
void run_selftest(MainWindow& w, const ScratchEnv& env = process_scratch_env());

// The per-action figures of the whole-process benchmark as one table for a
// reader: every action paced and back to back side by side, each against
// the floor (a click on a bare window, measured the same way in the same
// round) and the upload of a full frame, with the requests heatlog sent for
// it. The benchmark fills one table per look and screen depth while its
// rounds run and prints them when it ends; all pure.
#pragma once

#include <map>
#include <string>
#include <vector>

// One action in one round, each heatlog + server CPU per action.
struct ActionRound {
  double paced_ns = 0;
  double back_to_back_ns = 0;
  double heatlog_paced_ns = 0;  // heatlog's part of paced_ns
};

// The baselines of one round.
struct BaselineRound {
  double upload_ns = 0;     // one 960 x 680 upload, client + server
  double floor_ns = 0;      // a paced click on a bare window
  double floor_b2b_ns = 0;  // the same back to back
};

// What heatlog sent for one action, from a recorded round.
struct ActionRequests {
  double requests = 0;
  double round_trips = 0;
  double kib_out = 0;
  std::string by_opcode;  // "PolyText8 2, CopyArea 1"
};

struct ActionTable {
  std::vector<std::string> order;  // the actions as first measured
  std::map<std::string, std::vector<ActionRound>> rounds;
  std::vector<BaselineRound> baselines;
  std::map<std::string, ActionRequests> requests;
};

void add_round(ActionTable& table, const std::string& action, const ActionRound& round);

// The median of `values`; 0 when there are none.
double median(std::vector<double> values);

// The table as text: per action the medians over the rounds of the paced
// and the back-to-back cost in uploads, each over its own floor (x floor),
// the paced cost above the floor in uploads, heatlog's part, and the
// requests; then the baselines.
std::string format_action_table(const std::string& title, const ActionTable& table);

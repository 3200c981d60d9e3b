/*
 * Gathers timing rounds per action and lays them out as one text table. add_round keeps the action
 * names in order of first appearance, which the sorted map would lose. format_action_table takes
 * medians over the rounds first and divides afterwards, so each ratio is one of medians, not a
 * median of ratios.
 */
#include "bench/action_table.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

std::string printed(const char* format, double a, double b = 0, double c = 0) {
  // Output is cut at 95 characters, so a row is joined from several calls; every conversion in
  // `format` must take a double.
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The median over the rounds of what `value` gives for each.
template <typename Round>
double median_of(const std::vector<Round>& rounds,
                 const std::function<double(const Round&)>& value) {
  std::vector<double> values;
  values.reserve(rounds.size());
  for (const Round& r : rounds) values.push_back(value(r));
  return median(values);
}

}  // namespace

void add_round(ActionTable& table, const std::string& action, const ActionRound& round) {
  std::vector<ActionRound>& rounds = table.rounds[action];
  // Tested before the push below: an empty list means the action's first round, so its name enters
  // the order once.
  if (rounds.empty()) table.order.push_back(action);
  rounds.push_back(round);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string format_action_table(const std::string& title, const ActionTable& table) {
  using Base = BaselineRound;
  const double upload = median_of<Base>(table.baselines, [](const Base& b) { return b.upload_ns; });
  const double floor = median_of<Base>(table.baselines, [](const Base& b) { return b.floor_ns; });
  const double floor_b2b =
      median_of<Base>(table.baselines, [](const Base& b) { return b.floor_b2b_ns; });
  std::string out = title + " (medians of " + std::to_string(table.baselines.size()) +
                    " rounds; costs in uploads of a full frame)\n";
  out +=
      "action          paced  x floor  over floor  b2b    x floor  heatlog  requests  "
      "round trips  KiB out  requests by opcode\n";
  // All three are divisors below. Without baselines their medians are 0, and only the title and
  // heading come back.
  if (upload <= 0 || floor <= 0 || floor_b2b <= 0) return out + "(no baseline)\n";
  for (const std::string& action : table.order) {
    const std::vector<ActionRound>& rounds = table.rounds.at(action);
    using R = ActionRound;
    const double paced = median_of<R>(rounds, [](const R& r) { return r.paced_ns; });
    const double b2b = median_of<R>(rounds, [](const R& r) { return r.back_to_back_ns; });
    const double heatlog = median_of<R>(rounds, [](const R& r) { return r.heatlog_paced_ns; });
    std::string line = action;
    line.resize(std::max<std::size_t>(line.size(), 14), ' ');
    // With upload 200000, floor 50000 and paced 80000 ns this prints 0.400 and 1.60, and the next
    // call +0.150.
    line += printed("  %5.3f  %5.2f   ", paced / upload, paced / floor);
    line += printed("  %+6.3f    ", (paced - floor) / upload);
    line += printed("%5.3f  %5.2f    %5.3f", b2b / upload, b2b / floor_b2b, heatlog / upload);
    // Requests are optional per action; without them the row ends after the heatlog column.
    const auto sent = table.requests.find(action);
    if (sent != table.requests.end()) {
      const ActionRequests& r = sent->second;
      line += printed("  %8.1f  %11.2f  %7.2f", r.requests, r.round_trips, r.kib_out);
      line += "  " + r.by_opcode;
    }
    out += line + "\n";
  }
  out += printed("floor (a click on a bare window)  paced %5.3f, back to back %5.3f",
                 floor / upload, floor_b2b / upload);
  out += printed("; one upload %.0f us, the paced floor %.0f us\n", upload / 1e3, floor / 1e3);
  return out;
}

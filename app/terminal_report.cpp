/*
 * Builds the report of a log as one string and writes it in a single call. The path-only
 * print_history_report reads the file and passes the result to the other overload, which adds the
 * summary and, for an opened log, the bar graph from format_history_graph.
 */
#include "app/terminal_report.h"

#include <string>

#include "history/one_decimal.h"

namespace {

constexpr int kGraphSteps = 10;  // rows from 10/10 down to 0/10 of the range

void append_format(std::string& text, const char* format, auto... values) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, format, values...);
  if (n <= 0) return;
  // snprintf returns the length without the closing null, so 511 characters still fit the buffer
  // and 512 take the longer way below.
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    text.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  // Very large numbers: format again at full length.
  std::string wide(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), format, values...);
  text.append(wide.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string format_history_graph(const std::vector<HistoryReading>& readings) {
  std::string text;
  if (readings.empty()) return text;
  // The scale comes from all the readings, so the plotted ones need not reach the top row.
  HistoryStats stats = compute_stats(readings);

  const std::size_t count = readings.size();
  const auto start = static_cast<std::size_t>(plotted_start(static_cast<int>(count)));
  const std::size_t points = count - start;
  // kGraphSteps + 1 rows of "%5.1f |", a column a reading and a line feed, then the
  // axis and the times.
  text.reserve((kGraphSteps + 2) * (points + 16) + 80);
  for (int n = kGraphSteps; n >= 0; --n) {
    // With min 40 and max 60 the rows stand for 60, 58, down to 40. The last level is the minimum
    // itself, so its row is filled throughout; when min equals max, so is every row.
    double level = n * (stats.max - stats.min) / kGraphSteps + stats.min;
    append_one_decimal(text, level, 5);
    text.append(" |");
    const std::size_t row = text.size();
    text.resize(row + points);
    // Taken after the resize, which may move the text; nothing is appended until the row is
    // filled.
    char* column = text.data() + row;
    for (std::size_t i = start; i < count; ++i) *column++ = readings[i].temp_c >= level ? '#' : ' ';
    text.push_back('\n');
  }
  text.append("      +");
  text.append(points, '-');
  text.push_back('\n');
  append_format(text, "      %s (oldest) -> %s (newest), %d points\n",
                local_clock_time(readings[start].time).c_str(),
                local_clock_time(readings[count - 1].time).c_str(), static_cast<int>(points));
  return text;
}

int print_history_report(const std::string& path, std::FILE* out, std::FILE* err) {
  return print_history_report(path, read_history_file(path), out, err);
}

int print_history_report(const std::string& path, const HistoryRead& read, std::FILE* out,
                         std::FILE* err) {
  std::string text;
  if (read.source.status == LogOpenStatus::NotRegularFile) {
    const std::string refusal = not_regular_file_line(path);
    std::fputs(refusal.c_str(), err);
    std::fflush(err);
  }
  // A refused log still gets its summary line on `out`; just the graph is left out.
  text = history_summary(path, read) + "\n";
  if (read.source.status == LogOpenStatus::Opened) text += format_history_graph(read.readings);
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered output may fail only when flushed, so both results count, and the flush is tried even
  // after a short write.
  if (std::fflush(out) != 0) written = false;
  if (!written) {
    std::fputs("heatlog: cannot write the history report\n", err);
    std::fflush(err);
  }
  return 0;
}

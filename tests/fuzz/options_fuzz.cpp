// Random argument vectors through the option parser: NUL bytes split the
// input into arguments. Every outcome is fine; crashes, leaks of state into
// undefined behaviour and out-of-range reads are not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  static const std::vector<std::string> fields = {"max_temp_millic", "battery_percent"};
  unsetenv("SLATEKIT_THEME");

  std::vector<std::string> args = {"heatlog"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  CommonOptions options;
  rounded_look() = RoundedLook{};
  OptionsOutcome outcome =
      parse_common_options(static_cast<int>(args.size()), argv.data(), "heatlog", "1.0.0",
                           "app options: none (GUI app; common options above)", {"--mode="}, fields,
                           options, OptionStreams{sink, sink});
  if (outcome == OptionsOutcome::Continue) {
    // What a successful parse stores must satisfy the documented ranges.
    if (options.width != 0 && (options.width < 200 || options.width > 7680)) std::abort();
    if (options.height != 0 && (options.height < 150 || options.height > 4320)) std::abort();
    if (!(options.interval_seconds > 0)) std::abort();
  }
  return 0;
}

#include "cli/options.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "eventlog/event_log.h"

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Exactly `name`, or `name` followed by "=".
bool names_option(std::string_view argument, std::string_view name) {
  return argument == name || (starts_with(argument, name) && argument.size() > name.size() &&
                              argument[name.size()] == '=');
}

// One "%d" conversion: optional white space, optional sign, decimal digits.
// Values that do not fit an int count as a failed conversion instead of the
// undefined result scanf would give.
bool scan_int(const char*& cursor, int& value) {
  const char* p = cursor;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long magnitude = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    magnitude = magnitude * 10 + (*p++ - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
  }
  long long signed_value = negative ? -magnitude : magnitude;
  if (signed_value > INT_MAX || signed_value < INT_MIN) return false;
  value = static_cast<int>(signed_value);
  cursor = p;
  return true;
}

// "WxH" with exactly two conversions of "%dx%d%c": nothing may follow the height.
bool scan_geometry(const std::string& value, int& width, int& height) {
  const char* p = value.c_str();
  if (!scan_int(p, width)) return false;
  if (*p != 'x') return false;
  ++p;
  if (!scan_int(p, height)) return false;
  return *p == '\0';
}

bool valid_render_mode(const std::string& mode) {
  return mode == "immediate" || mode == "dirty" || mode == "retained" || mode == "prerender";
}

}  // namespace

RenderMode render_mode_from_env_value(const char* value) {
  if (value == nullptr) return RenderMode::Retained;
  if (std::strcmp(value, "immediate") == 0) return RenderMode::Immediate;
  if (std::strcmp(value, "dirty") == 0) return RenderMode::Dirty;
  return RenderMode::Retained;  // "retained", "prerender" and anything else
}

RenderMode& render_mode_setting() {
  static RenderMode mode = render_mode_from_env_value(std::getenv("SLATEKIT_RENDER_MODE"));
  return mode;
}

std::string build_usage(const std::string& app_name, const std::string& app_options_help,
                        const std::vector<std::string>& sampled_fields) {
  std::string usage = "usage: " + app_name + " [common options] [app options]\n";
  if (!app_options_help.empty()) usage += app_options_help + "\n";
  usage +=
      "common options:\n"
      "  --help                 show this help and exit 0 (no GUI)\n"
      "  --version              print app name + version and exit 0\n"
      "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
      "  --theme=<name>         same; SLATEKIT_THEME env fallback, CLI wins\n"
      "  --geometry WxH         window size, 200x150..7680x4320\n"
      "  --fullscreen           fullscreen window\n"
      "  --screenshot FILE.png  capture own window after settle, then exit\n"
      "  --verbose / --quiet    log verbosity\n"
      "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
      "                         SLATEKIT_RENDER_MODE env fallback)\n"
      "  --prerender            retained + warm caches on first frame\n";
  if (sampled_fields.empty()) {
    usage +=
        "  --logging/--interval   not supported by this app: one-shot file/content\n"
        "operation, no sampled state (see README)\n";
  } else {
    usage += "  --logging FILE.csv     CSV log (append; header " +
             event_log_header(sampled_fields) + ")\n";
    usage += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  }
  return usage;
}

OptionsOutcome report_option_error(const std::string& message, const std::string& usage,
                                   std::FILE* err) {
  std::fprintf(err, "error: %s\n%s", message.c_str(), usage.c_str());
  std::fflush(err);
  return OptionsOutcome::ExitError;
}

bool take_option_value(const std::string& argument, int& index, int argc, const char* const* argv,
                       std::string& value_out) {
  std::string::size_type equals = argument.find('=');
  if (equals != std::string::npos) {
    value_out = argument.substr(equals + 1);
    return true;
  }
  if (index + 1 < argc) {
    value_out = argv[++index];
    return true;
  }
  return false;
}

namespace {

// One parse: the command line and the place in it, what the application says
// about itself, where to print, and the record being filled.
struct Parse {
  int argc;
  const char* const* argv;
  int index;  // the argument being looked at
  const std::string& app_name;
  const std::string& app_version;
  const std::string& app_options_help;
  const std::vector<std::string>& app_long_options;
  const std::vector<std::string>& sampled_fields;
  CommonOptions& options;
  OptionStreams streams;

  std::string usage() const { return build_usage(app_name, app_options_help, sampled_fields); }
  OptionsOutcome fail(const std::string& message) const {
    return report_option_error(message, usage(), streams.err);
  }
};

// What an option leads to: the parse goes on (nullopt), or ends with an outcome.
using Step = std::optional<OptionsOutcome>;

// How an option is spelt and where its value comes from.
enum class Takes {
  Nothing,    // the exact name (or its alias) alone
  Value,      // "name=value", else the next argument, whatever it looks like
  ThemeName,  // "name=value", else the next argument unless it starts with "--";
              // without one the option stands alone
};

struct OptionSpec {
  const char* name;
  const char* alias;  // a second exact spelling, or nullptr
  Takes takes;
  const char* missing;    // Takes::Value: the error when there is no value
  bool empty_is_missing;  // Takes::Value: an empty value counts as none
  const char*
      unsupported;  // the error when the application samples nothing; nullptr: always offered
  Step (*apply)(Parse& parse, const std::string& value, bool has_value);
};

bool select_theme(Parse& p, const std::string& name) {
  const Theme* theme = find_theme(name);
  p.options.theme = theme;
  if (theme != nullptr) return true;
  std::fprintf(p.streams.err, "error: unknown theme '%s'\n", name.c_str());
  print_theme_list(p.streams.err);
  std::fflush(p.streams.err);
  return false;
}

// Left unflushed: the caller closes the stream and checks that it all went
// out (a flush here would lose the reason of a failure).
Step print_and_exit(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  return OptionsOutcome::ExitOk;
}

// "--logic" and everything after it belong to the application.
Step take_the_rest(Parse& p, const std::string&, bool) {
  for (; p.index < p.argc; ++p.index) p.options.app_args.emplace_back(p.argv[p.index]);
  return std::nullopt;
}

Step print_help(Parse& p, const std::string&, bool) {
  return print_and_exit(p.streams.out, p.usage());
}

Step print_version(Parse& p, const std::string&, bool) {
  return print_and_exit(p.streams.out, p.app_name + " " + p.app_version + "\n");
}

Step apply_theme(Parse& p, const std::string& name, bool has_value) {
  if (!has_value) {
    print_theme_list(p.streams.out);  // unflushed, as print_and_exit leaves it
    return OptionsOutcome::ExitOk;
  }
  if (!select_theme(p, name)) return OptionsOutcome::ExitError;
  return std::nullopt;
}

Step apply_geometry(Parse& p, const std::string& value, bool) {
  int width = 0;
  int height = 0;
  if (!scan_geometry(value, width, height) || width < 200 || width > 7680 || height < 150 ||
      height > 4320) {
    return p.fail("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
  }
  p.options.width = width;
  p.options.height = height;
  return std::nullopt;
}

Step apply_fullscreen(Parse& p, const std::string&, bool) {
  p.options.fullscreen = true;
  return std::nullopt;
}

Step apply_screenshot(Parse& p, const std::string& value, bool) {
  p.options.screenshot_path = value;
  return std::nullopt;
}

Step apply_verbose(Parse& p, const std::string&, bool) {
  p.options.verbosity = 1;
  return std::nullopt;
}

Step apply_quiet(Parse& p, const std::string&, bool) {
  p.options.verbosity = -1;
  return std::nullopt;
}

Step apply_logging(Parse& p, const std::string& value, bool) {
  p.options.logging_path = value;
  return std::nullopt;
}

Step apply_interval(Parse& p, const std::string& value, bool) {
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  if (*end != '\0' || !(seconds > 0)) {
    return p.fail("invalid --interval '" + value + "' (must be a number > 0)");
  }
  p.options.interval_seconds = seconds;
  return std::nullopt;
}

Step apply_prerender(Parse& p, const std::string&, bool) {
  p.options.prerender = true;
  return std::nullopt;
}

Step apply_render_mode(Parse& p, const std::string& value, bool) {
  if (!valid_render_mode(value)) {
    return p.fail("invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
  }
  p.options.render_mode = value;
  return std::nullopt;
}

// The common options, in the order of the usage text.
constexpr OptionSpec kOptionSpecs[] = {
    {"--logic", nullptr, Takes::Nothing, nullptr, false, nullptr, take_the_rest},
    {"--help", "-h", Takes::Nothing, nullptr, false, nullptr, print_help},
    {"--version", nullptr, Takes::Nothing, nullptr, false, nullptr, print_version},
    {"--theme", nullptr, Takes::ThemeName, nullptr, false, nullptr, apply_theme},
    {"--geometry", nullptr, Takes::Value, "--geometry needs WxH", false, nullptr, apply_geometry},
    {"--fullscreen", nullptr, Takes::Nothing, nullptr, false, nullptr, apply_fullscreen},
    {"--screenshot", nullptr, Takes::Value, "--screenshot needs a file", true, nullptr,
     apply_screenshot},
    {"--verbose", nullptr, Takes::Nothing, nullptr, false, nullptr, apply_verbose},
    {"--quiet", nullptr, Takes::Nothing, nullptr, false, nullptr, apply_quiet},
    {"--logging", nullptr, Takes::Value, "--logging needs a file", true,
     "--logging not supported by this app", apply_logging},
    {"--interval", nullptr, Takes::Value, "--interval needs seconds", false,
     "--interval not supported by this app (logging is N/A, see README)", apply_interval},
    {"--prerender", nullptr, Takes::Nothing, nullptr, false, nullptr, apply_prerender},
    {"--render-mode", nullptr, Takes::Value, "--render-mode needs immediate|dirty|retained", true,
     nullptr, apply_render_mode},
};

const OptionSpec* find_option_spec(const std::string& argument) {
  for (const OptionSpec& option : kOptionSpecs) {
    const bool matches =
        option.takes == Takes::Nothing
            ? argument == option.name || (option.alias != nullptr && argument == option.alias)
            : names_option(argument, option.name);
    if (matches) return &option;
  }
  return nullptr;
}

// The value of `option` given with `argument`, consuming the next argument when
// that is where it comes from; false when there is none.
bool option_value(Parse& p, const OptionSpec& option, const std::string& argument,
                  std::string& value) {
  switch (option.takes) {
    case Takes::Nothing:
      return false;
    case Takes::Value:
      return take_option_value(argument, p.index, p.argc, p.argv, value) &&
             !(option.empty_is_missing && value.empty());
    case Takes::ThemeName:
      if (argument != option.name) {
        value = argument.substr(argument.find('=') + 1);
        return true;
      }
      if (p.index + 1 < p.argc && !starts_with(p.argv[p.index + 1], "--")) {
        value = p.argv[++p.index];
        return true;
      }
      return false;
  }
  return false;
}

Step apply_option(Parse& p, const OptionSpec& option, const std::string& argument) {
  if (option.unsupported != nullptr && p.sampled_fields.empty()) return p.fail(option.unsupported);
  std::string value;
  const bool has_value = option_value(p, option, argument, value);
  if (option.takes == Takes::Value && !has_value) return p.fail(option.missing);
  return option.apply(p, value, has_value);
}

// An argument that is no common option: one of the application's long
// options ("name", or "name=" for a prefix), or a plain argument.
Step take_app_argument(Parse& p, const std::string& argument) {
  if (starts_with(argument, "--")) {
    bool known = false;
    for (const std::string& name : p.app_long_options) {
      const bool prefix_entry = !name.empty() && name.back() == '=';
      if (argument == name || (prefix_entry && starts_with(argument, name))) known = true;
    }
    if (!known) return p.fail("unknown option " + argument);
  }
  p.options.app_args.push_back(argument);
  return std::nullopt;
}

// After the command line: the theme from SLATEKIT_THEME unless one was given,
// the render mode, the look of the theme.
OptionsOutcome finish_parse(Parse& p) {
  if (p.options.theme == nullptr) {
    const char* env_theme = std::getenv("SLATEKIT_THEME");
    if (env_theme != nullptr && env_theme[0] != '\0' && !select_theme(p, env_theme)) {
      return OptionsOutcome::ExitError;
    }
  }
  RenderMode& mode = render_mode_setting();
  if (p.options.prerender) {
    mode = RenderMode::Retained;
  } else if (!p.options.render_mode.empty()) {
    mode = render_mode_from_env_value(p.options.render_mode.c_str());
  }
  apply_theme_style(p.options.theme);
  return OptionsOutcome::Continue;
}

}  // namespace

OptionsOutcome parse_common_options(int argc, const char* const* argv, const std::string& app_name,
                                    const std::string& app_version,
                                    const std::string& app_options_help,
                                    const std::vector<std::string>& app_long_options,
                                    const std::vector<std::string>& sampled_fields,
                                    CommonOptions& options, OptionStreams streams) {
  Parse parse{
      argc,           argv,    1,      app_name, app_version, app_options_help, app_long_options,
      sampled_fields, options, streams};
  for (; parse.index < argc; ++parse.index) {
    const std::string argument = argv[parse.index];
    const OptionSpec* option = find_option_spec(argument);
    const Step step = option != nullptr ? apply_option(parse, *option, argument)
                                        : take_app_argument(parse, argument);
    if (step) return *step;
  }
  return finish_parse(parse);
}

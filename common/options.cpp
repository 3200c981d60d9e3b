/*
 * Turns the command line into a CommonOptions record and applies its process-wide effects.
 * parse_common_options walks the arguments from left to right, fills the record, and passes
 * anything meant for the application on through app_args. Help, version, the theme list and errors
 * return at once, so the first of these on the line decides the outcome. Only when the loop ends
 * normally are the environment's theme consulted, the render mode set and the rounded look
 * applied, in that order.
 */
#include "common/options.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

CommonOptions common_options;

namespace {

// A text shorter than the prefix compares unequal, because substr clamps the length instead of
// reading past the end.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Exactly `name`, or `name` followed by "=".
bool names_option(std::string_view argument, std::string_view name) {
  // The "=" test keeps longer names apart: "--theme=nord" matches "--theme", but "--themes" does
  // not and goes on to the application's own options.
  return argument == name ||
         (starts_with(argument, name) && argument.size() > name.size() &&
          argument[name.size()] == '=');
}

// One "%d" conversion: optional white space, optional sign, decimal digits.
// Values that do not fit an int count as a failed conversion instead of the
// undefined result scanf would give.
bool scan_int(const char*& cursor, int& value) {
  // Works on a copy, so the caller's cursor and value change only when the conversion succeeds.
  const char* p = cursor;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // At least one digit is required, so a lone sign fails. The cast to unsigned char matters
  // because isdigit is undefined for negative char values.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long magnitude = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    magnitude = magnitude * 10 + (*p++ - '0');
    // One more than INT_MAX is let through here because INT_MIN has that magnitude. Stopping
    // inside the loop also keeps a long run of digits from overflowing the long long.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
  }
  long long signed_value = negative ? -magnitude : magnitude;
  // Settles the borderline magnitude by sign: with 32-bit int, "-2147483648" passes and
  // "2147483648" fails.
  if (signed_value > INT_MAX || signed_value < INT_MIN) return false;
  value = static_cast<int>(signed_value);
  cursor = p;
  return true;
}

// "WxH" with exactly two conversions of "%dx%d%c": nothing may follow the height.
bool scan_geometry(const std::string& value, int& width, int& height) {
  // "800x600" yields 800 and 600, while "800x600px" fails at the "p". White space may precede
  // either number but not the "x". The width may already be written when the height fails, so
  // callers must ignore both on false.
  const char* p = value.c_str();
  if (!scan_int(p, width)) return false;
  if (*p != 'x') return false;
  ++p;
  if (!scan_int(p, height)) return false;
  return *p == '\0';
}

// Needed because render_mode_from_env_value turns unknown text into Retained, so a mistyped mode
// would otherwise pass silently. "prerender" is accepted too and maps to Retained.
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
  // The environment is read once, on the first call; later changes to the variable have no effect,
  // while writes through the returned reference do.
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
    // The column list is built from the same field names as event_log_header and should stay in
    // step with it: fields a and b print as "timestamp,app,event,a,b".
    usage += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
    for (const std::string& field : sampled_fields) usage += "," + field;
    usage += ")\n";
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

bool take_option_value(const std::string& argument, int& index, int argc,
                       const char* const* argv, std::string& value_out) {
  // Only the first "=" splits, so "--logging=a=b.csv" gives "a=b.csv". "--logging=" succeeds with
  // an empty value, which callers must reject themselves.
  std::string::size_type equals = argument.find('=');
  if (equals != std::string::npos) {
    value_out = argument.substr(equals + 1);
    return true;
  }
  if (index + 1 < argc) {
    // Advancing the caller's index makes the parser's loop skip the value instead of reading it as
    // another argument.
    value_out = argv[++index];
    return true;
  }
  return false;
}

OptionsOutcome parse_common_options(int argc, const char* const* argv, const std::string& app_name,
                                    const std::string& app_version,
                                    const std::string& app_options_help,
                                    const std::vector<std::string>& app_long_options,
                                    const std::vector<std::string>& sampled_fields,
                                    CommonOptions& options, OptionStreams streams) {
  auto fail = [&](const std::string& message) {
    return report_option_error(message, build_usage(app_name, app_options_help, sampled_fields),
                               streams.err);
  };
  auto select_theme = [&](const std::string& name) {
    const Theme* theme = find_theme(name);
    // Stored even when the lookup fails; both callers then return ExitError, so parsing does not
    // continue with a null theme from a bad name.
    options.theme = theme;
    if (theme != nullptr) return true;
    std::fprintf(streams.err, "error: unknown theme '%s'\n", name.c_str());
    print_theme_list(streams.err);
    std::fflush(streams.err);
    return false;
  };

  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    std::string value;

    // Ends option parsing: this argument and everything after it go to the application unchecked,
    // even text such as "--help". The steps after the loop still run.
    if (argument == "--logic") {
      for (; index < argc; ++index) options.app_args.emplace_back(argv[index]);
      break;
    }
    if (argument == "--help" || argument == "-h") {
      std::fputs(build_usage(app_name, app_options_help, sampled_fields).c_str(), streams.out);
      std::fflush(streams.out);
      return OptionsOutcome::ExitOk;
    }
    if (argument == "--version") {
      std::fprintf(streams.out, "%s %s\n", app_name.c_str(), app_version.c_str());
      std::fflush(streams.out);
      return OptionsOutcome::ExitOk;
    }
    if (names_option(argument, "--theme")) {
      if (argument == "--theme") {
        // A following argument that starts with "--" is taken as the next option, so "--theme
        // --verbose" prints the list; "--theme nord" consumes the name.
        if (index + 1 < argc && !starts_with(argv[index + 1], "--")) {
          value = argv[++index];
        } else {
          print_theme_list(streams.out);
          std::fflush(streams.out);
          return OptionsOutcome::ExitOk;
        }
      } else {
        value = argument.substr(std::strlen("--theme="));
      }
      if (!select_theme(value)) return OptionsOutcome::ExitError;
      continue;
    }
    if (names_option(argument, "--geometry")) {
      if (!take_option_value(argument, index, argc, argv, value)) {
        return fail("--geometry needs WxH");
      }
      int width = 0;
      int height = 0;
      // Both limits are inclusive. The locals reach the record only after all checks pass, so a
      // rejected geometry leaves the earlier size in place.
      if (!scan_geometry(value, width, height) || width < 200 || width > 7680 || height < 150 ||
          height > 4320) {
        return fail("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
      }
      options.width = width;
      options.height = height;
      continue;
    }
    if (argument == "--fullscreen") {
      options.fullscreen = true;
      continue;
    }
    if (names_option(argument, "--screenshot")) {
      if (!take_option_value(argument, index, argc, argv, value) || value.empty()) {
        return fail("--screenshot needs a file");
      }
      options.screenshot_path = value;
      continue;
    }
    if (argument == "--verbose") {
      options.verbosity = 1;
      continue;
    }
    if (argument == "--quiet") {
      options.verbosity = -1;
      continue;
    }
    if (names_option(argument, "--logging")) {
      if (sampled_fields.empty()) return fail("--logging not supported by this app");
      if (!take_option_value(argument, index, argc, argv, value) || value.empty()) {
        return fail("--logging needs a file");
      }
      options.logging_path = value;
      continue;
    }
    if (names_option(argument, "--interval")) {
      if (sampled_fields.empty()) {
        return fail("--interval not supported by this app (logging is N/A, see README)");
      }
      if (!take_option_value(argument, index, argc, argv, value)) {
        return fail("--interval needs seconds");
      }
      char* end = nullptr;
      double seconds = std::strtod(value.c_str(), &end);
      // Trailing text such as "5s" stops strtod before the terminator. Writing the test as
      // !(seconds > 0) also rejects NaN, which compares false with everything; an empty value
      // converts to 0 and fails here too.
      if (*end != '\0' || !(seconds > 0)) {
        return fail("invalid --interval '" + value + "' (must be a number > 0)");
      }
      options.interval_seconds = seconds;
      continue;
    }
    if (argument == "--prerender") {
      options.prerender = true;
      continue;
    }
    if (names_option(argument, "--render-mode")) {
      if (!take_option_value(argument, index, argc, argv, value) || value.empty()) {
        return fail("--render-mode needs immediate|dirty|retained");
      }
      if (!valid_render_mode(value)) {
        return fail("invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
      }
      options.render_mode = value;
      continue;
    }
    if (starts_with(argument, "--")) {
      bool known = false;
      for (const std::string& name : app_long_options) {
        // An entry ending in "=" accepts any value after it: "--file=" admits "--file=x". Other
        // entries must match the whole argument.
        bool prefix_entry = !name.empty() && name.back() == '=';
        if (argument == name || (prefix_entry && starts_with(argument, name))) known = true;
      }
      if (!known) return fail("unknown option " + argument);
      options.app_args.push_back(argument);
      continue;
    }
    // Arguments without a leading "--" are passed on unchecked and in order, including single-dash
    // ones other than "-h".
    options.app_args.push_back(argument);
  }

  // The environment counts only when no theme has been chosen. An empty variable is treated as
  // unset, but an unknown name ends the run just as it does on the command line.
  if (options.theme == nullptr) {
    const char* env_theme = std::getenv("SLATEKIT_THEME");
    if (env_theme != nullptr && env_theme[0] != '\0' && !select_theme(env_theme)) {
      return OptionsOutcome::ExitError;
    }
  }

  RenderMode& mode = render_mode_setting();
  // --prerender beats --render-mode whatever their order on the line. With neither given, the mode
  // keeps its value from the environment.
  if (options.prerender) {
    mode = RenderMode::Retained;
  } else if (!options.render_mode.empty()) {
    mode = render_mode_from_env_value(options.render_mode.c_str());
  }

  // Comes last so that a failed parse leaves the look untouched. With no theme chosen the pointer
  // is null and the call does nothing.
  apply_theme_style(options.theme);
  return OptionsOutcome::Continue;
}

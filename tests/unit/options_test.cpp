/*
 * Runs the command line parser on made-up argument lists and checks how it ends, what it prints to
 * each stream and what it stores in the options. Most tests go through one helper that captures
 * both streams, while the expected messages are built by the same usage and theme list functions
 * the program offers, so they follow any change in those. A parse can also change the process-wide
 * rounded look and render mode, and it reads the environment, so the fixture resets these before
 * each test, and loops over cases reset what they depend on. The last tests need a process where
 * the render mode setting has not been touched yet.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// These names end the CSV header shown in the usage text, after timestamp,app,event. An empty list
// instead means an app without sampled state, for which --logging and --interval are refused.
const std::vector<std::string> kFields = {"max_temp_millic", "battery_percent"};
const char* kHelp = "app options: none (GUI app; common options above)";

// All that one parse leaves behind, copied out of the captured streams so that it can be checked
// after they are closed.
struct Parsed {
  OptionsOutcome outcome;
  std::string out;
  std::string err;
  CommonOptions options;
};

// Parses `args` as if typed after the program name. The defaults describe an app with sampled
// fields and no long options of its own; a test that passes `{}` for `fields` gets an empty list,
// not kFields.
Parsed parse(const std::vector<std::string>& args, const std::vector<std::string>& fields = kFields,
             const std::vector<std::string>& app_long_options = {}) {
  // The program name takes index 0, so the first real argument is at 1. The other entries point
  // into the strings of `args`, which must stay alive and unchanged until the parse returns.
  std::vector<const char*> argv = {"heatlog"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  CapturedStream out;
  CapturedStream err;
  Parsed parsed{};
  parsed.outcome = parse_common_options(static_cast<int>(argv.size()), argv.data(), "heatlog",
                                        "1.0.0", kHelp, app_long_options, fields, parsed.options,
                                        OptionStreams{out.get(), err.get()});
  parsed.out = out.contents();
  parsed.err = err.contents();
  return parsed;
}

// The usage text for the same name, help line and fields that parse() uses by default. A test that
// parses with other fields has to build its own expected text.
std::string usage() { return build_usage("heatlog", kHelp, kFields); }

// Takes the list from the function that prints it, so the expected output needs no edit when a
// theme is added or renamed.
std::string theme_list() {
  CapturedStream list;
  print_theme_list(list.get());
  return list.contents();
}

// Gives each test the default look, the retained render mode and no theme or rounding variables.
// The environment members are constructed before SetUp runs, so settings of the developer's own
// shell do not reach the parses.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both calls return references to process-wide state, so what one test assigns, or a parse
    // switches on, would otherwise still be there in the next test.
    rounded_look() = RoundedLook{};
    render_mode_setting() = RenderMode::Retained;
  }
  // The same reset serves after a test, so tests outside this fixture do not inherit its changes
  // either.
  void TearDown() override { SetUp(); }
  ScopedEnv no_theme_{"SLATEKIT_THEME", std::nullopt};
  ScopedEnv no_rounded_{"SLATEKIT_ROUNDED", std::nullopt};
};

// Pins the whole text, column alignment included. The two adjacent literals around "header " join
// into one output line, with the sampled fields appended to the fixed column names.
TEST_F(OptionsTest, UsageTextIsExact) {
  const std::string expected =
      "usage: heatlog [common options] [app options]\n"
      "app options: none (GUI app; common options above)\n"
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
      "  --prerender            retained + warm caches on first frame\n"
      "  --logging FILE.csv     CSV log (append; header "
      "timestamp,app,event,max_temp_millic,battery_percent)\n"
      "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  EXPECT_EQ(usage(), expected);

  // Without sampled fields, and without an app help line.
  std::string bare = build_usage("tool", "", {});
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". An
  // empty help string must leave no blank line between the usage line and the common options.
  EXPECT_EQ(bare.rfind("usage: tool [common options] [app options]\ncommon options:\n", 0), 0u);
  // With no fields, the two option lines at the end give way to a note that they are not
  // supported.
  EXPECT_TRUE(
      bare.ends_with("  --logging/--interval   not supported by this app: one-shot file/content\n"
                     "operation, no sampled state (see README)\n"));
}

// What each command line leads to: the outcome, both streams, and a check of
// the fields it must have set.
struct CommandCase {
  std::vector<std::string> args;
  OptionsOutcome outcome;
  std::function<std::string()> out;  // expected stdout
  std::function<std::string()> err;  // expected stderr
  // Called whatever the outcome was, so a case can also check that a failed parse left a field
  // unset, as the one for 'Nord' does with the theme.
  std::function<void(const CommonOptions&)> check;
};

// The lambda keeps its own copy of the string, since the case table calls it long after the
// argument is gone.
std::function<std::string()> text(std::string value) {
  return [value] { return value; };
}
// The usual form of a parse error: the message, then the full usage text. Unknown themes do not
// follow it; they are answered with the theme list, so those cases spell out their own text.
std::function<std::string()> error(const std::string& message) {
  return [message] { return "error: " + message + "\n" + usage(); };
}
std::function<std::string()> nothing() { return text(""); }

// Arguments are handled from left to right and the first one that ends the run decides: "-h
// --bogus" shows the help, while "--bogus --help" is an error. A bare --theme lists the themes
// even when another option follows it, whereas --geometry takes the next argument as its value
// whatever it looks like, so "--geometry --fullscreen" is a bad size.
TEST_F(OptionsTest, CommandLinesGiveTheirOutcomesMessagesAndFields) {
  auto no_check = [](const CommonOptions&) {};
  // The number cases mark the edges of what is accepted. A space or plus sign before a number
  // passes, but a space after it does not, nor does a capital X. 4294967936 is 2^32 + 640, so a
  // parser that cut it to 32 bits would see a valid 640. For the interval, inf passes as greater
  // than 0 while nan fails, as it compares greater than nothing.
  const std::vector<CommandCase> cases = {
      {{},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) {
         EXPECT_EQ(o.theme, nullptr);
         // Zero lies below the smallest accepted size of 200x150, so it can only mean that no
         // geometry was given.
         EXPECT_EQ(o.width, 0);
         EXPECT_EQ(o.height, 0);
         EXPECT_FALSE(o.fullscreen);
         EXPECT_EQ(o.verbosity, 0);
         EXPECT_DOUBLE_EQ(o.interval_seconds, 5.0);
         EXPECT_TRUE(o.app_args.empty());
       }},
      {{"--help"}, OptionsOutcome::ExitOk, usage, nothing(), no_check},
      {{"-h", "--bogus"}, OptionsOutcome::ExitOk, usage, nothing(), no_check},
      {{"--bogus", "--help"},
       OptionsOutcome::ExitError,
       nothing(),
       error("unknown option --bogus"),
       no_check},
      {{"--version"}, OptionsOutcome::ExitOk, text("heatlog 1.0.0\n"), nothing(), no_check},
      {{"--theme"}, OptionsOutcome::ExitOk, theme_list, nothing(), no_check},
      {{"--theme", "--fullscreen"},
       OptionsOutcome::ExitOk,
       theme_list,
       nothing(),
       [](const CommonOptions& o) { EXPECT_FALSE(o.fullscreen); }},
      {{"--theme", "nord"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) {
         // A failed ASSERT returns from this lambda only, so a null theme is not dereferenced on
         // the next line and the remaining cases still run.
         ASSERT_NE(o.theme, nullptr);
         EXPECT_STREQ(o.theme->name, "nord");
       }},
      {{"--theme=nord"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.theme, find_theme("nord")); }},
      {{"--theme", "Nord"},
       OptionsOutcome::ExitError,
       nothing(),
       [] { return "error: unknown theme 'Nord'\n" + theme_list(); },
       [](const CommonOptions& o) { EXPECT_EQ(o.theme, nullptr); }},
      {{"--theme="},
       OptionsOutcome::ExitError,
       nothing(),
       [] { return "error: unknown theme ''\n" + theme_list(); },
       no_check},
      {{"--themes"},
       OptionsOutcome::ExitError,
       nothing(),
       error("unknown option --themes"),
       no_check},
      {{"--geometry", "640x480"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) {
         EXPECT_EQ(o.width, 640);
         EXPECT_EQ(o.height, 480);
       }},
      {{"--geometry=200x150"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.width, 200); }},
      {{"--geometry=7680x4320"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.height, 4320); }},
      {{"--geometry= +640x 480"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.height, 480); }},
      {{"--geometry"},
       OptionsOutcome::ExitError,
       nothing(),
       error("--geometry needs WxH"),
       no_check},
      {{"--geometry=199x150"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--geometry=7681x4320"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '7681x4320' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--geometry=640X480"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '640X480' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--geometry=640x480 "},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '640x480 ' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--geometry=640 x480"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '640 x480' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--geometry=4294967936x480"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '4294967936x480' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--geometry", "--fullscreen"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"),
       no_check},
      {{"--fullscreen"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_TRUE(o.fullscreen); }},
      {{"--fullscreen=yes"},
       OptionsOutcome::ExitError,
       nothing(),
       error("unknown option --fullscreen=yes"),
       no_check},
      {{"--screenshot", "out.png"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.screenshot_path, "out.png"); }},
      {{"--screenshot="},
       OptionsOutcome::ExitError,
       nothing(),
       error("--screenshot needs a file"),
       no_check},
      {{"--screenshot"},
       OptionsOutcome::ExitError,
       nothing(),
       error("--screenshot needs a file"),
       no_check},
      {{"--verbose", "--quiet"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.verbosity, -1); }},
      {{"--quiet", "--verbose"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.verbosity, 1); }},
      {{"--verbose=1"},
       OptionsOutcome::ExitError,
       nothing(),
       error("unknown option --verbose=1"),
       no_check},
      {{"--logging", "a.csv", "--interval=0.25"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) {
         EXPECT_EQ(o.logging_path, "a.csv");
         EXPECT_DOUBLE_EQ(o.interval_seconds, 0.25);
       }},
      {{"--logging="},
       OptionsOutcome::ExitError,
       nothing(),
       error("--logging needs a file"),
       no_check},
      {{"--interval"},
       OptionsOutcome::ExitError,
       nothing(),
       error("--interval needs seconds"),
       no_check},
      {{"--interval", "1e-3"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_DOUBLE_EQ(o.interval_seconds, 0.001); }},
      {{"--interval=inf"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_GT(o.interval_seconds, 1e308); }},
      {{"--interval=0"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --interval '0' (must be a number > 0)"),
       no_check},
      {{"--interval=-1"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --interval '-1' (must be a number > 0)"),
       no_check},
      {{"--interval="},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --interval '' (must be a number > 0)"),
       no_check},
      {{"--interval=5s"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --interval '5s' (must be a number > 0)"),
       no_check},
      {{"--interval=nan"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --interval 'nan' (must be a number > 0)"),
       no_check},
      {{"--render-mode"},
       OptionsOutcome::ExitError,
       nothing(),
       error("--render-mode needs immediate|dirty|retained"),
       no_check},
      {{"--render-mode=Dirty"},
       OptionsOutcome::ExitError,
       nothing(),
       error("invalid --render-mode 'Dirty' (want immediate|dirty|retained)"),
       no_check},
      {{"--render-mode", "prerender"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) { EXPECT_EQ(o.render_mode, "prerender"); }},
      {{"--logic", "--help", "--bogus"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) {
         // An unknown option is normally an error, but --logic is passed on together with
         // everything after it. That is why --help shows nothing here and --bogus is not refused.
         EXPECT_EQ(o.app_args, (std::vector<std::string>{"--logic", "--help", "--bogus"}));
       }},
      {{"-v", "word", "--prerender"},
       OptionsOutcome::Continue,
       nothing(),
       nothing(),
       [](const CommonOptions& o) {
         // Plain words and unknown single-dash options go to the app without ending the parse, so
         // the --prerender after them still takes effect.
         EXPECT_EQ(o.app_args, (std::vector<std::string>{"-v", "word"}));
         EXPECT_TRUE(o.prerender);
       }},
      {{"--"}, OptionsOutcome::ExitError, nothing(), error("unknown option --"), no_check},
  };
  for (const CommandCase& c : cases) {
    // The cases share one test, so the fixture's reset has to be repeated by hand; a case that
    // selects a theme would otherwise leave the rounded look on for those after it.
    SetUp();
    std::string line;
    // The brackets show where each argument begins and ends, which matters for cases such as
    // "[--geometry=640x480 ]" that differ only by a space.
    for (const std::string& arg : c.args) line += "[" + arg + "]";
    SCOPED_TRACE("command line " + line);
    Parsed parsed = parse(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    // The expected texts are produced only now, when the case runs, not when the table was built.
    EXPECT_EQ(parsed.out, c.out());
    EXPECT_EQ(parsed.err, c.err());
    c.check(parsed.options);
  }
}

// Both options are well formed here and would be accepted with kFields, so the missing fields
// alone cause the errors.
TEST_F(OptionsTest, LoggingOptionsNeedSampledFields) {
  Parsed logging = parse({"--logging", "x.csv"}, {});
  EXPECT_EQ(logging.outcome, OptionsOutcome::ExitError);
  EXPECT_EQ(logging.err,
            "error: --logging not supported by this app\n" + build_usage("heatlog", kHelp, {}));
  Parsed interval = parse({"--interval=5"}, {});
  // Only the beginning is compared, so this check says nothing about the text that follows the
  // message.
  EXPECT_EQ(interval.err.rfind(
                "error: --interval not supported by this app (logging is N/A, see README)\n", 0),
            0u);
}

// An entry ending in "=" accepts any argument that begins with it, so "--mode=" lets "--mode=fast"
// through. An entry without it must match in full, which makes "--once=1" an unknown option.
// Accepted arguments reach the app whole and in order.
TEST_F(OptionsTest, AppLongOptionsMatchExactlyOrByPrefix) {
  Parsed parsed = parse({"--mode=fast", "--once"}, kFields, {"--mode=", "--once"});
  EXPECT_EQ(parsed.outcome, OptionsOutcome::Continue);
  EXPECT_EQ(parsed.options.app_args, (std::vector<std::string>{"--mode=fast", "--once"}));
  EXPECT_EQ(parse({"--once=1"}, kFields, {"--mode=", "--once"}).outcome, OptionsOutcome::ExitError);
}

// An empty variable counts as no theme. A bad name in it is an error only when it would be used:
// with a --theme on the command line, or when --help ends the run first, nothing is said about it.
TEST_F(OptionsTest, ThemeEnvironmentIsAFallbackThatTheCommandLineBeats) {
  struct Case {
    std::optional<std::string> env;
    std::vector<std::string> args;
    OptionsOutcome outcome;
    const char* theme;  // expected selected theme, nullptr for none
    bool error_printed;
  } cases[] = {
      {std::string("dracula"), {}, OptionsOutcome::Continue, "dracula", false},
      {std::string(""), {}, OptionsOutcome::Continue, nullptr, false},
      {std::string("bogus"), {"--theme", "nord"}, OptionsOutcome::Continue, "nord", false},
      {std::string("bogus"), {}, OptionsOutcome::ExitError, nullptr, true},
      {std::string("bogus"), {"--help"}, OptionsOutcome::ExitOk, nullptr, false},
  };
  for (const Case& c : cases) {
    SetUp();
    // Replaces the unset state from the fixture for this case only. It has to be in place before
    // the parse, which is where the variable is read.
    ScopedEnv env("SLATEKIT_THEME", c.env);
    Parsed parsed = parse(c.args);
    SCOPED_TRACE(c.env.value_or("(unset)"));
    EXPECT_EQ(parsed.outcome, c.outcome);
    // Themes are compared by address, so the parser must hand out the same object that find_theme
    // returns for the name.
    EXPECT_EQ(parsed.options.theme, c.theme ? find_theme(c.theme) : nullptr);
    EXPECT_EQ(parsed.err.empty(), !c.error_printed);
    if (c.error_printed) {
      EXPECT_EQ(parsed.err, "error: unknown theme 'bogus'\n" + theme_list());
    }
  }
}

TEST_F(OptionsTest, SelectedThemeSwitchesOnTheRoundedLookUnlessRoundingIsOff) {
  EXPECT_EQ(parse({"--theme=github-light"}).outcome, OptionsOutcome::Continue);
  EXPECT_TRUE(rounded_look().enabled);
  EXPECT_DOUBLE_EQ(rounded_look().shadow_opacity, 0.18);
  // Clears what the first parse switched on; without this the last check could see the old state
  // instead of the effect of the variable.
  SetUp();
  ScopedEnv off("SLATEKIT_ROUNDED", "off");
  Parsed parsed = parse({"--theme=github-dark"});
  // Turning rounding off does not affect the choice of theme, only the look that would have come
  // with it.
  EXPECT_EQ(parsed.options.theme, find_theme("github-dark"));
  EXPECT_FALSE(rounded_look().enabled);
}

// Without a render option the parse leaves the setting as it was. "prerender" is accepted as a
// mode name but ends up as Retained, and --prerender wins over an explicit
// --render-mode=immediate.
TEST_F(OptionsTest, RenderModeCommandLineOverridesTheSetting) {
  struct Case {
    RenderMode before;
    std::vector<std::string> args;
    RenderMode after;
  } cases[] = {
      {RenderMode::Dirty, {}, RenderMode::Dirty},
      {RenderMode::Dirty, {"--render-mode", "immediate"}, RenderMode::Immediate},
      {RenderMode::Retained, {"--render-mode=dirty"}, RenderMode::Dirty},
      {RenderMode::Immediate, {"--render-mode=retained"}, RenderMode::Retained},
      {RenderMode::Immediate, {"--render-mode=prerender"}, RenderMode::Retained},
      {RenderMode::Immediate, {"--prerender"}, RenderMode::Retained},
      {RenderMode::Dirty, {"--render-mode=immediate", "--prerender"}, RenderMode::Retained},
  };
  for (const Case& c : cases) {
    // In each case that gives an option, the starting mode differs from the expected one, so a
    // parse that failed to set anything would be noticed.
    render_mode_setting() = c.before;
    EXPECT_EQ(parse(c.args).outcome, OptionsOutcome::Continue);
    EXPECT_EQ(render_mode_setting(), c.after);
  }
}

// Only the first "=" separates name and value, so "--screenshot=a=b" gives "a=b" and the index
// stays at 1. Without "=", the value is the next entry, here "--quiet", and the index moves to 2
// so that the caller does not read it again as an option. At index 2 of 3 nothing follows, so no
// value is found and the index stays.
TEST_F(OptionsTest, ValueRuleTakesTextAfterTheFirstEqualsOrTheNextArgument) {
  const char* argv[] = {"heatlog", "--screenshot", "--quiet"};
  struct Case {
    std::string argument;
    int index;
    bool found;
    std::string value;
    int index_after;
  } cases[] = {
      {"--screenshot=a=b", 1, true, "a=b", 1},
      {"--screenshot=", 1, true, "", 1},
      {"--screenshot", 1, true, "--quiet", 2},
      {"--quiet", 2, false, "", 2},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, because the function advances the index in place.
    int index = c.index;
    std::string value;
    EXPECT_EQ(take_option_value(c.argument, index, 3, argv, value), c.found) << c.argument;
    EXPECT_EQ(value, c.value) << c.argument;
    EXPECT_EQ(index, c.index_after) << c.argument;
  }
}

// Anything but an exact name gives Retained without an error: an unset or empty variable,
// capitals, even "dirty" with a space behind it. This is more lenient than the command line, where
// "--render-mode=Dirty" ends the run.
TEST(RenderModeSetting, EnvironmentValuesAreExactAndCaseSensitive) {
  struct Case {
    const char* value;
    RenderMode mode;
  } cases[] = {
      {nullptr, RenderMode::Retained},     {"immediate", RenderMode::Immediate},
      {"dirty", RenderMode::Dirty},        {"retained", RenderMode::Retained},
      {"prerender", RenderMode::Retained}, {"DIRTY", RenderMode::Retained},
      {"RETAINED", RenderMode::Retained},  {"dirty ", RenderMode::Retained},
      {"", RenderMode::Retained},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_mode_from_env_value(c.value), c.mode) << (c.value ? c.value : "(unset)");
  }
}

// The setting reads the environment on its first use, so these run in a
// fresh process each.
int mode_after_parse(const char* env_value, std::vector<std::string> args) {
  // Must come before the parse: once the setting has been used, a change to the variable no longer
  // reaches it.
  setenv("SLATEKIT_RENDER_MODE", env_value, 1);
  parse(args);
  // As an int, the mode can leave the child process as its exit status, which is all the parent
  // test gets to compare.
  return static_cast<int>(render_mode_setting());
}

// Does not use the OptionsTest fixture, whose SetUp assigns the render mode and would hide the
// value from the environment.
TEST(RenderModeSettingDeathTest, CommandLineWinsOverTheEnvironment) {
  // In this style the child starts the test program anew and runs only this test, so the setting
  // is unused when the statement is reached. A plain fork would inherit whatever earlier tests in
  // the same process had left in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(mode_after_parse("dirty", {"--render-mode", "immediate"})),
              ::testing::ExitedWithCode(static_cast<int>(RenderMode::Immediate)), "");
  EXPECT_EXIT(std::exit(mode_after_parse("dirty", {})),
              ::testing::ExitedWithCode(static_cast<int>(RenderMode::Dirty)), "");
  // The variable asks for another mode than the option gives, so a result of Retained cannot have
  // come from the environment.
  EXPECT_EXIT(std::exit(mode_after_parse("immediate", {"--prerender"})),
              ::testing::ExitedWithCode(static_cast<int>(RenderMode::Retained)), "");
}

}  // namespace

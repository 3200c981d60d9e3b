// The README's "Installing" section, run as a reader would: every command of
// its sh blocks, as written, on a copy of the source tree, once per way of
// installing (for everyone, just for you, the Debian package), each followed
// by the timer's commands and the way back out. Each way runs in a sandbox of
// its own (root in CI): a private mount namespace whose /usr, /etc and /var
// are overlays that vanish with it, a private HOME, a fake sensor tree, and a
// systemd user manager of its own, so the timer is enabled, started and run
// for real. Checks between the commands say what each should have done.
//
// The package the third way builds is then checked as a package: its name,
// fields, files, compressed pages, the programs unpacked from it, and lintian.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process/version.h"
#include "tests/support/installed_build.h"
#include "tests/support/private_mounts.h"
#include "tests/support/private_user_manager.h"
#include "tests/support/shared_source_copy.h"
#include "tests/support/test_util.h"

namespace {

// One sh block of the section, under the ### heading it follows.
struct Block {
  std::string heading;
  std::vector<std::string> commands;
};

// The sh blocks between "## Installing" and the next "## " heading: their
// lines without blank ones and comments, a line ending in "\" joined to the
// next.
std::vector<Block> install_section(const std::string& readme) {
  std::vector<Block> blocks;
  std::istringstream lines(readme);
  bool inside = false, in_code = false;
  std::string heading;
  for (std::string line; std::getline(lines, line);) {
    if (!in_code && line.rfind("## ", 0) == 0) {
      inside = line == "## Installing";
      continue;
    }
    if (!inside) continue;
    if (!in_code && line.rfind("### ", 0) == 0) heading = line.substr(4);
    if (!in_code && line == "```sh") {
      in_code = true;
      blocks.push_back({heading, {}});
      continue;
    }
    if (in_code && line == "```") {
      in_code = false;
      continue;
    }
    if (!in_code) continue;
    std::vector<std::string>& commands = blocks.back().commands;
    const bool continued = !commands.empty() && commands.back().ends_with("\\");
    if (continued) {
      commands.back().pop_back();
      commands.back() += "\n" + line;
    } else if (!line.empty() && line[0] != '#') {
      commands.push_back(line);
    }
  }
  return blocks;
}

std::vector<const Block*> blocks_under(const std::vector<Block>& blocks,
                                       const std::string& heading) {
  std::vector<const Block*> found;
  for (const Block& b : blocks) {
    if (b.heading.rfind(heading, 0) == 0) found.push_back(&b);
  }
  return found;
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A README command in the script: said on standard error, then run as
// written; under set -e a failing one ends the script.
std::string readme_command(const std::string& command) {
  return "echo " + shell_quote("+ " + command) + " >&2\n" + command + "\n";
}

// A check in the script: a shell condition that must hold; a failure is
// said on standard error and makes the script fail at its end.
std::string check(const std::string& what, const std::string& condition) {
  return "if ! { " + condition + "; }; then echo " + shell_quote("CHECK FAILED: " + what) +
         " >&2; heatlog_failed=1; fi\n";
}

const std::vector<FakeSensor> kSensors = {{"thermal/thermal_zone0/temp", "41000"},
                                          {"hwmon/hwmon0/temp1_input", "43500"}};

// One way of installing and where its files end up ($HOME stands for the
// sandbox's home; the script expands it).
struct Way {
  std::string heading;
  std::string bin, units, data, page;
  bool package;
};

const Way kWays[] = {
    {"For everyone", "/usr/local/bin", "/usr/local/lib/systemd/user", "/usr/local/share",
     "/usr/local/share/man/man1/heatlog.1", false},
    {"Just for you", "$HOME/.local/bin", "$HOME/.local/share/systemd/user", "$HOME/.local/share",
     "$HOME/.local/share/man/man1/heatlog.1", false},
    {"As a Debian package", "/usr/bin", "/usr/lib/systemd/user", "/usr/share",
     "/usr/share/man/man1/heatlog.1.gz", true},
};

// The directories the sandbox lays an overlay over: what the README's
// commands write there vanishes with it.
const char* const kOverlaid[] = {"/usr", "/etc", "/var"};

// True when `path` is below one of them, where a tree would lose what the
// commands build in it.
bool below_overlays(const std::string& path) {
  for (const char* dir : kOverlaid) {
    if (path.rfind(std::string(dir) + "/", 0) == 0) return true;
  }
  return false;
}

// The sandbox around the README's commands.
std::string sandbox_script() {
  std::string script = fake_sysfs_script(kSensors);
  script += "mount -t tmpfs -o size=1g,mode=0700 heatlog-test-sandbox \"$SANDBOX/rw\"\nfor dir in";
  for (const char* dir : kOverlaid) script += std::string(" ") + (dir + 1);
  script += R"(; do
  mkdir -p "$SANDBOX/rw/upper/$dir" "$SANDBOX/rw/work/$dir"
  mount -t overlay "heatlog-test-$dir" \
    -o "lowerdir=/$dir,upperdir=$SANDBOX/rw/upper/$dir,workdir=$SANDBOX/rw/work/$dir" "/$dir"
done
)";
  script += start_user_manager_script();
  script += "trap stop_user_manager EXIT\nheatlog_failed=0\ncd \"$TREE\"\n";
  return script;
}

// What a way must have put in place, after its install commands.
std::string installed_checks(const Way& way) {
  const std::string program = way.bin + "/heatlog-record";
  std::string s;
  s += check("heatlog-record is the one on PATH",
             "[ \"$(command -v heatlog-record)\" = \"" + program + "\" ]");
  s += check("heatlog-record runs and says its version",
             "[ \"$(heatlog-record --version)\" = 'heatlog-record " + std::string(kHeatlogVersion) +
                 "' ]");
  s += check("heatlog runs and prints its help", "heatlog --help | grep -q '^usage: heatlog '");
  for (const char* unit : {"heatlog-record.service", "heatlog-record.timer"}) {
    s += check(std::string(unit) + " is in " + way.units,
               "[ -f \"" + way.units + "/" + unit + "\" ]");
  }
  s += check(way.units + " is on the user unit path",
             "systemd-analyze --user unit-paths | grep -qxF \"" + way.units + "\"");
  s +=
      check("the service starts the installed program",
            "grep -qxF \"ExecStart=" + program + "\" \"" + way.units + "/heatlog-record.service\"");
  s += check("man finds the page at " + way.page,
             "[ \"$(man -w heatlog)\" -ef \"" + way.page + "\" ]");
  s += check(
      "man shows heatlog-record's page",
      "MANPAGER=cat MANWIDTH=80 man heatlog-record | grep -q 'heatlog-record  *- append one'");
  // Its drop-in for the metrics and its crontab line give the full path.
  const std::string page_lines =
      "LC_ALL=C MANPAGER=cat MANWIDTH=200 man heatlog-record | sed 's/^ *//' | grep -qxF ";
  s += check("heatlog-record's page gives this install's program in the metrics drop-in",
             page_lines + "\"ExecStart=" + program +
                 " --metrics /var/lib/prometheus/node-exporter/heatlog.prom\"");
  s += check("heatlog-record's page gives this install's program in the crontab line",
             page_lines + "\"* * * * * " + program + "\"");
  s += check("the desktop entry is in place",
             "[ -f \"" + way.data + "/applications/heatlog.desktop\" ]");
  if (way.package) {
    s += check("dpkg knows the package",
               "[ \"$(dpkg-query -W -f='${Status} ${Version}' heatlog)\" = 'install ok installed " +
                   std::string(kHeatlogVersion) + "' ]");
  }
  return s;
}

std::string removed_checks(const Way& way) {
  std::string s;
  for (const std::string& file :
       {way.bin + "/heatlog", way.bin + "/heatlog-record", way.units + "/heatlog-record.service",
        way.units + "/heatlog-record.timer", way.page,
        way.data + "/applications/heatlog.desktop"}) {
    s += check(file + " is gone", "[ ! -e \"" + file + "\" ]");
  }
  s += check("no heatlog-record is left on PATH", "! command -v heatlog-record");
  if (way.package) {
    s += check(
        "dpkg has forgotten the package",
        "! dpkg-query -W -f='${Status}' heatlog 2>/dev/null | grep -q 'install ok installed'");
  }
  s += check("the history log outlives heatlog", "[ -f ~/.cache/toolshed/heatlog.log ]");
  return s;
}

// The whole run of one way: its install block, the timer's commands, its
// removal block, the history log's. Empty when the README lacks a block.
std::string way_script(const Way& way, const std::vector<Block>& blocks, std::string& missing) {
  const std::vector<const Block*> own = blocks_under(blocks, way.heading);
  const std::vector<const Block*> timer = blocks_under(blocks, "The timer");
  if (own.size() != 2 || timer.size() != 2 || timer[0]->commands.size() != 3) {
    missing = "\"" + way.heading +
              "\" needs two sh blocks (install, remove), \"The timer\" two "
              "(enable, list, disable; the log)";
    return "";
  }
  const std::vector<std::string>& timer_commands = timer[0]->commands;
  const std::string log = "$HOME/.cache/toolshed/heatlog.log";
  const std::string wanted = "$HOME/.config/systemd/user/timers.target.wants/heatlog-record.timer";
  std::string s = sandbox_script();
  for (const std::string& c : own[0]->commands) s += readme_command(c);
  s += installed_checks(way);

  s += readme_command(timer_commands[0]);  // enable --now
  s += readme_command(timer_commands[1]);  // list-timers
  s += check("the timer is running",
             "[ \"$(systemctl --user is-active heatlog-record.timer)\" = active ]");
  s += check("the timer is enabled", "[ -L \"" + wanted + "\" ]");
  s +=
      check("the timer's next run is due",
            "systemctl --user list-timers heatlog-record.timer | grep -q 'heatlog-record.service'");
  // What the timer starts every minute, started now: one reading logged.
  s += check("the service runs", "systemctl --user start heatlog-record.service");
  s += check("the service logged the hottest sensor",
             "[ \"$(wc -l < \"" + log + "\")\" -eq 1 ] && grep -q ' 43.5$' \"" + log + "\"");
  s += readme_command(timer_commands[2]);  // disable --now
  s += check("the timer has stopped",
             "[ \"$(systemctl --user is-active heatlog-record.timer || true)\" = inactive ]");
  s += check("the timer is no longer enabled",
             "[ ! -e \"" + wanted + "\" ] && [ ! -L \"" + wanted + "\" ]");

  for (const std::string& c : own[1]->commands) s += readme_command(c);
  s += removed_checks(way);
  for (const std::string& c : timer[1]->commands) s += readme_command(c);
  s += check("the history log is gone", "[ ! -e \"" + log + "\" ]");
  s += "exit \"$heatlog_failed\"\n";
  return s;
}

struct WayRun {
  std::string missing;  // the README lacks a block
  RunResult result;
};

class InstallGuide : public ::testing::Test {
 protected:
  // Once for the program: BuiltPackage's suite goes on with the runs of
  // this one. What it made is removed when the program ends.
  static void SetUpTestSuite() {
    if (runs_ != nullptr) return;
    runs_ = std::make_unique<std::map<std::string, WayRun>>();
    std::string why;
    if (!private_mounts_allowed(why) || !private_user_manager_allowed(why)) return;
    // Under ctest the run script's test has built a copy already; its build
    // directory is the package preset's, the one these commands build in.
    tree_ = std::make_unique<SourceCopy>(SourceCopyWay::TakenOver);
    // A build tree below an overlay would lose the package the commands
    // make there.
    if (below_overlays(tree_->path())) tree_ = std::make_unique<SourceCopy>(SourceCopyWay::Own);
    std::printf("installing from %s\n", tree_->taken_over() ? "the tree the run script's test built"
                                                            : "a copy of the tree of its own");
    if (!tree_->copied().finished || tree_->copied().status != 0) return;
    const std::vector<Block> blocks = install_section(read_file(tree_->file("README.md")));
    for (const Way& way : kWays) {
      WayRun& run = (*runs_)[way.heading];
      const std::string script = way_script(way, blocks, run.missing);
      if (script.empty()) continue;
      TempDir sandbox;
      for (const char* dir : {"rw", "home", "run", "bin"}) {
        ASSERT_EQ(mkdir(sandbox.file(dir).c_str(), 0700), 0);
      }
      // sudo as a root shell has it; apt answers its own questions.
      write_file(sandbox.file("bin/sudo"), "#!/bin/sh\nexec \"$@\"\n");
      ASSERT_EQ(chmod(sandbox.file("bin/sudo").c_str(), 0755), 0);
      write_file(sandbox.file("apt.conf"), "APT::Get::Assume-Yes \"true\";\n");
      ScratchCgroup cgroup;
      const std::string home = sandbox.file("home");
      run.result = run_command(in_private_cgroup(cgroup, script),
                               {{"SANDBOX", sandbox.path()},
                                {"TREE", tree_->path()},
                                {"HOME", home},
                                {"XDG_RUNTIME_DIR", sandbox.file("run")},
                                {"PATH", sandbox.file("bin") + ":" + home +
                                             "/.local/bin:/usr/local/sbin:/usr/local/bin:"
                                             "/usr/sbin:/usr/bin:/sbin:/bin"},
                                {"APT_CONFIG", sandbox.file("apt.conf")},
                                {"DEBIAN_FRONTEND", "noninteractive"},
                                {"XDG_DATA_HOME", std::nullopt},
                                {"XDG_DATA_DIRS", std::nullopt},
                                {"XDG_CONFIG_HOME", std::nullopt},
                                {"XDG_CONFIG_DIRS", std::nullopt},
                                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                {"MANPATH", std::nullopt},
                                {"HEATLOG_LOG", std::nullopt},
                                {"DISPLAY", std::nullopt}},
                               1200000);
    }
  }

  void SetUp() override {
    HEATLOG_REQUIRE_PRIVATE_MOUNTS();
    HEATLOG_REQUIRE_USER_MANAGER();
    ASSERT_NE(tree_, nullptr);
    ASSERT_TRUE(tree_->copied().finished && tree_->copied().status == 0) << tree_->copied().err;
  }

  static void expect_way_ran(const std::string& heading) {
    const WayRun& run = runs_->at(heading);
    ASSERT_EQ(run.missing, "");
    ASSERT_TRUE(run.result.finished) << "timed out:\n" << run.result.err;
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err.find("CHECK FAILED"), std::string::npos) << run.result.err;
  }

  // The package the Debian way built.
  static std::string package() {
    const RunResult arch = run_command({"dpkg", "--print-architecture"});
    return tree_->file("build-package/heatlog_" + std::string(kHeatlogVersion) + "_" +
                       arch.out.substr(0, arch.out.find('\n')) + ".deb");
  }

  static std::unique_ptr<SourceCopy> tree_;
  static std::unique_ptr<std::map<std::string, WayRun>> runs_;
};

std::unique_ptr<SourceCopy> InstallGuide::tree_;
std::unique_ptr<std::map<std::string, WayRun>> InstallGuide::runs_;

TEST_F(InstallGuide, ForEveryoneUnderUsrLocal) { expect_way_ran("For everyone"); }

TEST_F(InstallGuide, JustForYouUnderDotLocal) { expect_way_ran("Just for you"); }

TEST_F(InstallGuide, AsADebianPackage) { expect_way_ran("As a Debian package"); }

class BuiltPackage : public InstallGuide {
 protected:
  void SetUp() override {
    InstallGuide::SetUp();
    // A skip there (no private mounts, no user manager) ends SetUp with no
    // failure: the package was never built, and there is nothing to check.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(file_exists(package())) << package() << " was not built:\n"
                                        << runs_->at("As a Debian package").result.err;
  }
};

// "drwxr-xr-x root/root 0 2026-12-22 09:00 ./usr/bin/" -> mode, owner, path.
struct Entry {
  std::string mode, owner, path;
};

std::vector<Entry> contents(const std::string& deb) {
  RunResult list = run_command({"dpkg-deb", "-c", deb});
  EXPECT_EQ(list.status, 0) << list.err;
  std::vector<Entry> entries;
  for (const std::string& line : lines_of(list.out)) {
    std::istringstream fields(line);
    Entry e;
    std::string size, date, time;
    fields >> e.mode >> e.owner >> size >> date >> time >> e.path;
    entries.push_back(e);
  }
  return entries;
}

TEST_F(BuiltPackage, HoldsTheProgramsPagesEntryUnitsAndDocs) {
  const std::map<std::string, std::string> files = {
      {"./usr/bin/heatlog", "-rwxr-xr-x"},
      {"./usr/bin/heatlog-record", "-rwxr-xr-x"},
      {"./usr/lib/systemd/user/heatlog-record.service", "-rw-r--r--"},
      {"./usr/lib/systemd/user/heatlog-record.timer", "-rw-r--r--"},
      {"./usr/share/applications/heatlog.desktop", "-rw-r--r--"},
      {"./usr/share/doc/heatlog/changelog.gz", "-rw-r--r--"},
      {"./usr/share/doc/heatlog/copyright", "-rw-r--r--"},
      {"./usr/share/man/man1/heatlog-record.1.gz", "-rw-r--r--"},
      {"./usr/share/man/man1/heatlog.1.gz", "-rw-r--r--"},
  };
  std::map<std::string, std::string> found;
  for (const Entry& e : contents(package())) {
    EXPECT_EQ(e.owner, "root/root") << e.path;
    if (e.mode[0] == 'd') {
      EXPECT_EQ(e.mode, "drwxr-xr-x") << e.path;
      EXPECT_EQ(e.path.rfind("./usr/", 0), 0u) << e.path;
    } else {
      found[e.path] = e.mode;
    }
  }
  EXPECT_EQ(found, files);
}

TEST_F(BuiltPackage, FieldsNameItAndItsRunTimeLibraries) {
  auto field = [](const std::string& name) {
    RunResult r = run_command({"dpkg-deb", "-f", package(), name});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.empty() ? 0 : r.out.size() - 1);
  };
  EXPECT_EQ(field("Package"), "heatlog");
  EXPECT_EQ(field("Version"), kHeatlogVersion);
  EXPECT_EQ(field("Section"), "utils");
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
  const std::string description = field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')),
            "log the machine temperature and show its history");
  EXPECT_NE(description.find("systemctl --user enable --now heatlog-record.timer"),
            std::string::npos)
      << description;

  // Every library the programs link comes from a package the Depends line
  // names: it was worked out from the binaries, not written down.
  std::set<std::string> depends;
  std::istringstream items(field("Depends"));
  for (std::string item; std::getline(items, item, ',');) {
    item.erase(0, item.find_first_not_of(' '));
    depends.insert(item.substr(0, item.find_first_of(" (")));
  }
  TempDir unpacked;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", package(), unpacked.path()}).status, 0);
  std::set<std::string> needed;
  for (const char* program : {"usr/bin/heatlog", "usr/bin/heatlog-record"}) {
    SCOPED_TRACE(program);
    // The libraries the program names itself, and where the loader finds them.
    RunResult dynamic = run_command({"readelf", "--dynamic", unpacked.file(program)});
    RunResult loaded = run_command({"ldd", unpacked.file(program)});
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    std::map<std::string, std::string> found;  // soname -> path
    for (const std::string& line : lines_of(loaded.out)) {
      const std::size_t arrow = line.find(" => /");
      if (arrow == std::string::npos) {
        // The loader itself is listed by its path alone: "/lib64/ld-linux-x86-64.so.2 (0x...)".
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] != '/') continue;
        const std::string path = line.substr(start, line.find(" (", start) - start);
        found[path.substr(path.rfind('/') + 1)] = path;
        continue;
      }
      const std::string soname =
          line.substr(line.find_first_not_of(" \t"), arrow - line.find_first_not_of(" \t"));
      found[soname] = line.substr(arrow + 4, line.find(" (", arrow) - arrow - 4);
    }
    for (const std::string& line : lines_of(dynamic.out)) {
      const std::size_t open = line.find("Shared library: [");
      if (open == std::string::npos) continue;
      const std::string soname = line.substr(open + 17, line.find(']', open) - open - 17);
      ASSERT_TRUE(found.count(soname)) << soname << " not found by ldd:\n" << loaded.out;
      RunResult owner = run_command({"dpkg-query", "-S", found[soname]});
      if (owner.status != 0) owner = run_command({"dpkg-query", "-S", "/usr" + found[soname]});
      ASSERT_EQ(owner.status, 0) << found[soname] << ": " << owner.err;
      needed.insert(owner.out.substr(0, owner.out.find(':')));
    }
  }
  EXPECT_TRUE(needed.count("libx11-6") && needed.count("libc6")) << "too few libraries found";
  for (const std::string& name : needed) {
    EXPECT_TRUE(depends.count(name)) << name << " is not in Depends: " << field("Depends");
  }
  for (const std::string& name : depends) {
    EXPECT_TRUE(needed.count(name)) << name << " is in Depends, but no program links it";
  }
}

TEST_F(BuiltPackage, UnpackedProgramsRun) {
  TempDir unpacked;
  RunResult extract = run_command({"dpkg-deb", "-x", package(), unpacked.path()});
  ASSERT_EQ(extract.status, 0) << extract.err;
  RunResult version = run_command({unpacked.file("usr/bin/heatlog-record"), "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "heatlog-record " + std::string(kHeatlogVersion) + "\n");
  RunResult help =
      run_command({unpacked.file("usr/bin/heatlog"), "--help"}, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: heatlog ", 0), 0u) << help.out;
  EXPECT_EQ(line_value(read_file(unpacked.file("usr/lib/systemd/user/heatlog-record.service")),
                       "ExecStart="),
            "/usr/bin/heatlog-record");
}

// heatlog-record's page as configured for the package's install: the one
// configured for /usr of those the build tree's `data` keeps, one per install.
std::string packaged_record_page(const std::string& data) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(data, ignored)) {
    const std::string page = entry.path().string() + "/heatlog-record.1";
    if (entry.path().filename().string().rfind("page-", 0) == 0 &&
        read_file(page).find("ExecStart=/usr/bin/heatlog\\-record ") != std::string::npos) {
      found.push_back(page);
    }
  }
  EXPECT_EQ(found.size(), 1u) << "pages configured for /usr in " << data;
  return found.empty() ? std::string() : found[0];
}

// Debian wants pages and changelog compressed with gzip -9n: the header has
// no file name and no time, and says "best compression".
TEST_F(BuiltPackage, PagesAndChangelogAreGzipNineWithoutNameOrTime) {
  TempDir unpacked;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", package(), unpacked.path()}).status, 0);
  struct Case {
    std::string packed, original;
  };
  const Case cases[] = {
      {"usr/share/man/man1/heatlog.1.gz", tree_->file("build-package/data/heatlog.1")},
      {"usr/share/man/man1/heatlog-record.1.gz",
       packaged_record_page(tree_->file("build-package/data"))},
      {"usr/share/doc/heatlog/changelog.gz", tree_->file("build-package/data/changelog")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const std::string bytes = read_file(unpacked.file(c.packed));
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3));
    EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name is stored";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "a time stamp is stored";
    EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
    RunResult plain = run_command({"gzip", "-dc", unpacked.file(c.packed)});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, read_file(c.original));
  }
  // The changelog's newest entry is this version.
  RunResult version = run_command(
      {"dpkg-parsechangelog", "-l", tree_->file("build-package/data/changelog"), "-S", "Version"});
  EXPECT_EQ(version.out, std::string(kHeatlogVersion) + "\n") << version.err;
}

// lintian finds no error and gives no warning.
TEST_F(BuiltPackage, LintianFindsNoErrorAndNoWarning) {
  HEATLOG_REQUIRE_TOOL("lintian");
  RunResult lint = run_command(
      {"lintian", "--pedantic", "--display-experimental", "--display-info", package()}, {}, 300000);
  ASSERT_TRUE(lint.finished);
  for (const std::string& line : lines_of(lint.out)) {
    EXPECT_NE(line.rfind("E:", 0), 0u) << line;
    EXPECT_NE(line.rfind("W:", 0), 0u) << line;
  }
  // lintian read the package: its exit status says no error was found.
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
}

// The copyright file states the licence of the LICENSE file, in the
// machine-readable form, with the holder and year.
TEST_F(BuiltPackage, CopyrightFileStatesTheLicence) {
  TempDir unpacked;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", package(), unpacked.path()}).status, 0);
  const std::string copyright = read_file(unpacked.file("usr/share/doc/heatlog/copyright"));
  EXPECT_EQ(line_value(copyright, "Copyright: "), "2026 the heatlog authors");
  EXPECT_EQ(line_value(copyright, "License: "), "Expat");
  const std::string licence = read_file(tree_->file("LICENSE"));
  EXPECT_NE(licence.find("Copyright (c) 2026 the heatlog authors\n"), std::string::npos);
  // The terms are the LICENSE file's, word for word (the copyright file
  // indents them and marks a blank line with ".").
  const std::size_t terms = licence.find("Permission is hereby granted");
  ASSERT_NE(terms, std::string::npos);
  std::string indented;
  for (const std::string& line : lines_of(licence.substr(terms))) {
    indented += line.empty() ? " .\n" : " " + line + "\n";
  }
  EXPECT_NE(copyright.find(indented), std::string::npos) << copyright;
}

// The manual pages name the programs where the package puts them: every full
// path of heatlog-record a page gives (the metrics drop-in, the crontab
// line) is the one the package holds and its service starts.
TEST_F(BuiltPackage, PagesNameTheProgramsWhereThePackagePutsThem) {
  TempDir unpacked;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", package(), unpacked.path()}).status, 0);
  const std::string service =
      line_value(read_file(unpacked.file("usr/lib/systemd/user/heatlog-record.service")),
                 "ExecStart=")
          .value_or("");
  ASSERT_EQ(service, "/usr/bin/heatlog-record");
  ASSERT_TRUE(file_exists(unpacked.file(service.substr(1))));
  for (const char* page : {"heatlog-record.1.gz", "heatlog.1.gz"}) {
    SCOPED_TRACE(page);
    RunResult text = run_command({"gzip", "-dc", unpacked.file("usr/share/man/man1/") + page});
    ASSERT_EQ(text.status, 0) << text.err;
    // roff writes a typed minus as "\-".
    std::string plain = text.out;
    for (std::size_t at; (at = plain.find("\\-")) != std::string::npos;) plain.erase(at, 1);
    std::vector<std::string> named;
    const std::regex program(R"((/[^ \n"]*/)heatlog-record\b)");
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), program);
         it != std::sregex_iterator(); ++it) {
      named.push_back(it->str());
    }
    for (const std::string& path : named) EXPECT_EQ(path, service);
    if (std::string(page) == "heatlog-record.1.gz") {
      EXPECT_GE(named.size(), 2u) << "the drop-in and the crontab line name no program:\n" << plain;
      EXPECT_NE(plain.find("ExecStart=" + service + " --metrics "), std::string::npos);
    }
  }
}

}  // namespace

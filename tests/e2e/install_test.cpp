// Installs the current build into a temporary DESTDIR with `cmake --install`
// and checks what a distribution package would ship: the program, its manual
// page and its desktop entry, each in place and valid.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process/version.h"
#include "tests/support/installed_build.h"
#include "tests/support/test_util.h"
#include "tests/support/xvfb_server.h"

namespace {

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Option names (-x, --long-name) and environment variable names (two or more
// upper-case words joined by "_") that appear in `text` as words of their own.
std::set<std::string> option_and_variable_names(const std::string& text) {
  std::set<std::string> names;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i > 0 && is_name_char(text[i - 1])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    if (text[i] == '-') {
      while (end < text.size() && text[end] == '-' && end - i < 2) ++end;
      if (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) {
        while (end < text.size() &&
               (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
          ++end;
        }
        names.insert(text.substr(i, end - i));
      }
    } else if (std::isupper(static_cast<unsigned char>(text[i]))) {
      while (end < text.size() &&
             (std::isupper(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
        ++end;
      }
      std::string word = text.substr(i, end - i);
      bool whole = end == text.size() || !is_name_char(text[end]);
      if (whole && word.find('_') != std::string::npos && word.back() != '_') names.insert(word);
    }
    i = end > i ? end : i + 1;
  }
  return names;
}

// True when `name` occurs in `text` not as part of a longer name.
bool contains_word(const std::string& text, const std::string& name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    bool left = at == 0 || !is_name_char(text[at - 1]);
    std::size_t after = at + name.size();
    bool right = after == text.size() || !is_name_char(text[after]);
    if (left && right) return true;
  }
  return false;
}

// Turns roff escapes that stand for plain characters back into them, so the
// page's source can be searched for option and variable names.
std::string unescape_roff(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '&')) {
      if (text[i + 1] == '-') out += '-';
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

const char* const kPrefix = "/usr";

class InstallTest : public InstalledBuildTest {
 protected:
  // One install serves every test of this binary.
  static void SetUpTestSuite() { install_once(kPrefix); }
};

TEST_F(InstallTest, PutsTheThreeFilesUnderThePrefixInsideDestdir) {
  struct Case {
    const char* installed;
    std::string origin;  // empty: built, not copied
  };
  const Case cases[] = {
      {"bin/heatlog", ""},
      {"share/man/man1/heatlog.1", build_dir() + "/data/heatlog.1"},  // configured
      {"share/applications/heatlog.desktop",
       std::string(HEATLOG_SOURCE_DIR) + "/data/heatlog.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    std::string path = installed(c.installed);
    ASSERT_TRUE(file_exists(path)) << "install log:\n" << install_->out;
    if (!c.origin.empty()) {
      EXPECT_EQ(read_file(path), read_file(c.origin));
    }
  }
  // Nothing lands outside DESTDIR: the install log names only paths in it.
  int listed = 0;
  std::istringstream log(install_->out);
  for (std::string line; std::getline(log, line);) {
    for (const std::string prefix : {"-- Installing: ", "-- Up-to-date: "}) {
      if (line.rfind(prefix, 0) != 0) continue;
      ++listed;
      std::string path = line.substr(prefix.size());
      EXPECT_EQ(path.rfind(destdir_->path() + kPrefix + "/", 0), 0u) << path;
    }
  }
  EXPECT_GE(listed, 3) << install_->out;
}

TEST_F(InstallTest, InstalledProgramRunsAndReportsItsVersion) {
  std::string program = installed("bin/heatlog");
  struct stat info {};
  ASSERT_EQ(stat(program.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "installed program is not executable";

  // No display is needed for the version line.
  RunResult version = run_command({program, "--version"}, {{"DISPLAY", std::nullopt}});
  ASSERT_TRUE(version.finished);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "heatlog " + std::string(kHeatlogVersion) + "\n");
}

// The page is configured with the version the program reports: in the title
// line and where --version is described.
TEST_F(InstallTest, ManualPageNamesTheProgramsVersion) {
  RunResult version =
      run_command({installed("bin/heatlog"), "--version"}, {{"DISPLAY", std::nullopt}});
  ASSERT_TRUE(version.finished);
  ASSERT_EQ(version.status, 0) << version.err;
  ASSERT_FALSE(version.out.empty());
  const std::string reported = version.out.substr(0, version.out.find('\n'));  // "heatlog 1.2.3"
  const std::string page = read_file(installed("share/man/man1/heatlog.1"));
  std::istringstream lines(page);
  std::string title;
  while (std::getline(lines, title) && title.rfind(".TH ", 0) != 0) {
  }
  EXPECT_NE(title.find("\"" + reported + "\""), std::string::npos) << title;
  EXPECT_NE(page.find(".RB \\(lq \"" + reported + "\" \\(rq"), std::string::npos)
      << "the --version entry names another version";
  EXPECT_EQ(page.find('@'), std::string::npos) << "a placeholder was left unconfigured";
}

TEST_F(InstallTest, DesktopEntryValidatesAndStartsTheInstalledProgram) {
  HEATLOG_REQUIRE_TOOL("desktop-file-validate");
  std::string entry = installed("share/applications/heatlog.desktop");
  RunResult check = run_command({"desktop-file-validate", entry});
  ASSERT_TRUE(check.finished);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // Hints and warnings are printed with status 0 too; the entry has none.
  EXPECT_EQ(check.out + check.err, "");

  std::optional<std::string> exec = line_value(read_file(entry), "Exec=");
  ASSERT_TRUE(exec.has_value()) << "no Exec key";
  std::string program = exec->substr(0, exec->find(' '));
  EXPECT_TRUE(file_exists(installed("bin/" + program)))
      << "Exec names " << program << ", which is not installed in bin/";
}

TEST_F(InstallTest, ManualPagePassesMandocLint) {
  HEATLOG_REQUIRE_TOOL("mandoc");
  // Warnings and errors fail; style suggestions depend on the mandoc version
  // and do not make a page wrong, so they are left out.
  RunResult lint =
      run_command({"mandoc", "-T", "lint", "-W", "warning", installed("share/man/man1/heatlog.1")});
  ASSERT_TRUE(lint.finished);
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");
}

TEST_F(InstallTest, ManualPageRendersWithoutWarnings) {
  HEATLOG_REQUIRE_TOOL("man");
  RunResult page = run_command({"man", "--warnings=w", "-l", installed("share/man/man1/heatlog.1")},
                               {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MANPAGER", "cat"}});
  ASSERT_TRUE(page.finished);
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "") << "troff warnings";
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(page.out.find(std::string("\n") + section + "\n"), std::string::npos)
        << "no section " << section << " in:\n"
        << page.out;
  }
}

// The page must keep up with the program: every option and environment
// variable that the installed program's help text names is documented.
TEST_F(InstallTest, ManualPageDocumentsEveryOptionOfTheHelpText) {
  RunResult help = run_command({installed("bin/heatlog"), "--help"}, {{"DISPLAY", std::nullopt}});
  ASSERT_TRUE(help.finished);
  ASSERT_EQ(help.status, 0) << help.err;
  std::set<std::string> names = option_and_variable_names(help.out);
  ASSERT_TRUE(names.count("--render-mode") && names.count("SLATEKIT_RENDER_MODE")) << help.out;

  std::string page = unescape_roff(read_file(installed("share/man/man1/heatlog.1")));
  for (const std::string& name : names) {
    EXPECT_TRUE(contains_word(page, name)) << name << " is not in the manual page";
  }
}

}  // namespace

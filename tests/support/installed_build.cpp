/*
 * Installs the tests' own build tree into a scratch directory and looks up the tools that such
 * tests need. A suite calls install_once, which keeps the directory and the command's result in
 * static members; SetUp checks that result before each test, and TearDownTestSuite frees both.
 * SetUp dereferences the result, so install_once has to come first.
 */
#include "tests/support/installed_build.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

std::string build_dir() {
  const std::string binary = HEATLOG_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

std::string cmake_command() {
  const std::string cache = read_file(build_dir() + "/CMakeCache.txt");
  // A cache line "CMAKE_COMMAND:INTERNAL=/usr/bin/cmake" gives /usr/bin/cmake; without such a line
  // the bare name is used.
  return line_value(cache, "CMAKE_COMMAND:INTERNAL=").value_or("cmake");
}

RunResult install_build(const std::string& destdir, const std::string& prefix, EnvChanges env) {
  // Replaces any DESTDIR the caller put into env.
  env["DESTDIR"] = destdir.empty() ? std::nullopt : std::optional<std::string>(destdir);
  return run_command({cmake_command(), "--install", build_dir(), "--prefix", prefix}, env, 120000);
}

RunResult copy_source_tree(const std::string& to) {
  // The paths travel as $0 and $1, so they need no quoting inside the script.
  return run_command({"sh", "-c",
                      "tar -C \"$0\" --exclude=./.git --exclude=./build --exclude='./build-*' "
                      "--exclude=./Testing -cf - . | tar -C \"$1\" -xf -",
                      HEATLOG_SOURCE_DIR, to});
}

TempDir* InstalledBuildTest::destdir_ = nullptr;
RunResult* InstalledBuildTest::install_ = nullptr;
std::string InstalledBuildTest::prefix_;

void InstalledBuildTest::install_once(const std::string& prefix) {
  prefix_ = prefix;
  destdir_ = new TempDir();
  install_ = new RunResult(install_build(destdir_->path(), prefix));
}

void InstalledBuildTest::TearDownTestSuite() {
  delete install_;
  install_ = nullptr;
  delete destdir_;
  destdir_ = nullptr;
}

void InstalledBuildTest::SetUp() {
  ASSERT_TRUE(install_->finished) << "cmake --install did not finish";
  ASSERT_EQ(install_->status, 0) << install_->out << install_->err;
}

std::string InstalledBuildTest::installed(const std::string& relative) {
  // With prefix /usr and "bin/heatlog" this gives <destdir>/usr/bin/heatlog, so the prefix has to
  // bring its own leading slash.
  return destdir_->path() + prefix_ + "/" + relative;
}

std::optional<std::string> line_value(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return std::nullopt;
}

std::string test_tools_dir() {
  const auto absolute = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    // A relative value counts as unset, so the next candidate is tried.
    return value != nullptr && value[0] == '/' ? value : "";
  };
  if (std::string dir = absolute("HEATLOG_TEST_TOOLS"); !dir.empty()) return dir;
  if (std::string cache = absolute("XDG_CACHE_HOME"); !cache.empty()) {
    return cache + "/heatlog-test-tools";
  }
  return absolute("HOME") + "/.cache/heatlog-test-tools";
}

std::string cached_test_tool(const std::string& name) {
  const std::string cached = test_tools_dir() + "/bin/" + name;
  if (access(cached.c_str(), X_OK) == 0) return cached;
  return find_on_path(name);
}

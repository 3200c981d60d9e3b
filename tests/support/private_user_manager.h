// A systemd user manager of a test's own, so that `systemctl --user enable
// --now` and the units it starts run for real (root in CI): started in a
// private mount namespace and a cgroup namespace rooted at a scratch cgroup,
// so the cgroups it makes stay below that one and go with it, and with the
// HOME and XDG_RUNTIME_DIR the script gives it.
#pragma once

#include <string>
#include <vector>

// A fresh cgroup (v2) below the test process's own. Its destructor ends
// whatever still runs in it and removes it with everything below.
class ScratchCgroup {
 public:
  ScratchCgroup();
  ~ScratchCgroup();
  ScratchCgroup(const ScratchCgroup&) = delete;
  ScratchCgroup& operator=(const ScratchCgroup&) = delete;
  // Empty when none could be made; why() then says what failed.
  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
};

// True when a private user manager can run here; otherwise `why` says what
// is missing. Probed once per test binary.
bool private_user_manager_allowed(std::string& why);

// The argv that runs the bash `script` inside `cgroup` in a private mount
// and cgroup namespace.
std::vector<std::string> in_private_cgroup(const ScratchCgroup& cgroup, const std::string& script);

// Lines for such a script (bash, under set -e) that start a user manager for
// $HOME and $XDG_RUNTIME_DIR (a directory of mode 0700) and wait until it has
// started up; `stop_user_manager`, a shell function they define, ends it.
std::string start_user_manager_script();

// Use at the top of a test that needs a private user manager: skips with a
// clear message where none can run outside CI, fails in CI.
#define HEATLOG_REQUIRE_USER_MANAGER()                                                     \
  do {                                                                                     \
    std::string heatlog_manager_error;                                                     \
    if (!private_user_manager_allowed(heatlog_manager_error)) {                            \
      if (running_in_ci())                                                                 \
        FAIL() << "a private user manager is needed in CI: " << heatlog_manager_error;     \
      GTEST_SKIP() << "skipping: no private user manager here: " << heatlog_manager_error; \
    }                                                                                      \
  } while (0)

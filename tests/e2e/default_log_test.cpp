// The default history log when HOME is unset, empty or relative: the real
// heatlog-record and heatlog window write it under the account's home from
// the password database, or, for a user without one, into their private
// directory; never through a link another user planted at the old shared
// /tmp/.cache path, never under the current directory, never on "/". Every
// run is in a private mount namespace (root in CI) with a fake sensor, a
// tmpfs over /tmp and one over the account's home, so nothing real is
// touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kButtonY = 562, kLogButtonX = 110;

// Another user (uid 4242) has planted the old shared path as a link to a
// file of theirs; a user without an account entry is uid 54321. The
// programs' directory is bound at /mnt first, so they stay in reach when the
// build tree lies under /tmp or the home that the tmpfs mounts cover.
const char* const kPlanted =
    "programs=$(dirname \"${RECORDER:-$HEATLOG}\")\n"
    "if [ -n \"${RECORDER:-}\" ] && [ -n \"${HEATLOG:-}\" ] &&\n"
    "   [ \"$(dirname \"$HEATLOG\")\" != \"$programs\" ]; then\n"
    "  echo 'heatlog and heatlog-record are in different directories' >&2; exit 99\n"
    "fi\n"
    "mount --bind \"$programs\" /mnt\n"
    "[ -z \"${RECORDER:-}\" ] || RECORDER=/mnt/$(basename \"$RECORDER\")\n"
    "[ -z \"${HEATLOG:-}\" ] || HEATLOG=/mnt/$(basename \"$HEATLOG\")\n"
    "mount -t tmpfs -o mode=1777 heatlog-test-tmp /tmp\n"
    "home=$(getent passwd \"$(id -u)\" | cut -d: -f6)\n"
    "case \"$home\" in /?*) ;; *) echo 'no home to mount over' >&2; exit 99 ;; esac\n"
    "mount -t tmpfs -o mode=0700 heatlog-test-home \"$home\"\n"
    "mkdir -p /tmp/.cache/toolshed /tmp/cwd\n"
    "printf '# their shell start-up\\n' > /tmp/their.bashrc\n"
    "ln -s /tmp/their.bashrc /tmp/.cache/toolshed/heatlog.log\n"
    "chown -R -h 4242:4242 /tmp/.cache /tmp/their.bashrc\n";

// What a script printed as "name=value" lines.
std::map<std::string, std::string> values_of(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : lines_of(out)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

RunResult run_recorders(const std::string& commands) {
  return run_command(
      in_private_mounts(fake_sysfs_script({{"thermal/thermal_zone0/temp", "47500"}}) + kPlanted +
                        "set +e\n" + commands),
      {{"RECORDER", HEATLOG_RECORD_BINARY},
       {"HEATLOG_LOG", std::nullopt},
       {"XDG_RUNTIME_DIR", std::nullopt}},
      30000);
}

// Each HOME the account's user might be left with: the reading goes to the
// account's home, the planted link is not followed, nothing appears on "/"
// or under the current directory.
TEST(DefaultLog, AnUnusableHomeMeansTheAccountsHome) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  const RunResult result = run_recorders(
      // A log on "/" is looked for before and removed after (with the
      // directories above it), should this ever write one there.
      "on_root_before=$([ -e /.cache ] && echo yes || echo no)\n"
      "cd /tmp/cwd\n"
      "env -u HOME \"$RECORDER\"; echo unset=$?\n"
      "HOME= \"$RECORDER\"; echo empty=$?\n"
      "HOME=relative \"$RECORDER\"; echo relative=$?\n"
      "HOME=/ \"$RECORDER\"; echo root=$?\n"
      "echo lines=$(wc -l < \"$home/.cache/toolshed/heatlog.log\")\n"
      "echo planted=$(cat /tmp/their.bashrc)\n"
      "echo cwd=$(find /tmp/cwd -mindepth 1 | wc -l)\n"
      "if [ $on_root_before = no ] && [ -e /.cache ]; then\n"
      "  rm -r /.cache; echo on_root=written\n"
      "else echo on_root=none; fi\n");
  ASSERT_TRUE(result.finished);
  ASSERT_EQ(result.status, 0) << result.err;
  std::map<std::string, std::string> v = values_of(result.out);
  for (const char* home : {"unset", "empty", "relative", "root"}) EXPECT_EQ(v[home], "0") << home;
  EXPECT_EQ(v["lines"], "4") << result.out;
  EXPECT_EQ(v["planted"], "# their shell start-up");
  EXPECT_EQ(v["cwd"], "0");
  EXPECT_EQ(v["on_root"], "none");
  EXPECT_EQ(result.err, "");
}

// A user the password database does not know: the log goes into the
// private directory, made for them with mode 0700; one another user made
// first, open to all, is refused and nothing is written.
TEST(DefaultLog, WithoutAnAccountThePrivateDirectoryOrNothing) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  const std::string as_stranger =
      "setpriv --reuid=54321 --regid=54321 --clear-groups env -u HOME \"$RECORDER\"";
  const RunResult result = run_recorders(
      "cd /tmp/cwd\n" + as_stranger + "; echo first=$?\n" + as_stranger + "; echo second=$?\n" +
      "echo lines=$(wc -l < /tmp/heatlog-54321/heatlog.log)\n"
      "echo dir=$(stat -c '%u %a' /tmp/heatlog-54321)\n"
      "rm -r /tmp/heatlog-54321\n"
      "mkdir -m 0777 /tmp/heatlog-54321 && chown 4242 /tmp/heatlog-54321\n" +
      as_stranger +
      " 2>/tmp/refusal; echo refused=$?\n"
      "echo said=$(cat /tmp/refusal)\n"
      "echo inside=$(find /tmp/heatlog-54321 -mindepth 1 | wc -l)\n"
      "echo planted=$(cat /tmp/their.bashrc)\n"
      "echo cwd=$(find /tmp/cwd -mindepth 1 | wc -l)\n");
  ASSERT_TRUE(result.finished);
  ASSERT_EQ(result.status, 0) << result.err;
  std::map<std::string, std::string> v = values_of(result.out);
  EXPECT_EQ(v["first"], "0") << result.err;
  EXPECT_EQ(v["second"], "0");
  EXPECT_EQ(v["lines"], "2");
  EXPECT_EQ(v["dir"], "54321 700");
  EXPECT_EQ(v["refused"], "1");
  EXPECT_EQ(
      v["said"],
      "heatlog-record: refusing the scratch directory /tmp/heatlog-54321: it belongs to uid 4242");
  EXPECT_EQ(v["inside"], "0");
  EXPECT_EQ(v["planted"], "# their shell start-up");
  EXPECT_EQ(v["cwd"], "0");
}

// `nobody`, whose account's home (/nonexistent) is not there: with HOME
// unset or naming that home, the log goes into the private directory as for
// a user without a home, and no home is made up.
TEST(DefaultLog, AHomeThatIsNotThereIsNoHome) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const RunResult result = run_recorders(
      "home=$(getent passwd 65534 | cut -d: -f6)\n"
      "[ -n \"$home\" ] && [ ! -e \"$home\" ] || { echo \"no missing home: '$home'\" >&2; exit 98; "
      "}\n"
      "cd /tmp/cwd\n" +
      as_nobody + "env -u HOME \"$RECORDER\"; echo unset=$?\n" + as_nobody +
      "env HOME=\"$home\" \"$RECORDER\"; echo missing=$?\n"
      "echo lines=$(wc -l < /tmp/heatlog-65534/heatlog.log)\n"
      "echo dir=$(stat -c '%u %a' /tmp/heatlog-65534)\n"
      "echo made_up=$([ -e \"$home\" ] && echo yes || echo no)\n");
  ASSERT_TRUE(result.finished);
  ASSERT_EQ(result.status, 0) << result.err;
  std::map<std::string, std::string> v = values_of(result.out);
  EXPECT_EQ(v["unset"], "0") << result.err;
  EXPECT_EQ(v["missing"], "0") << result.err;
  EXPECT_EQ(v["lines"], "2");
  EXPECT_EQ(v["dir"], "65534 700");
  EXPECT_EQ(v["made_up"], "no");
  EXPECT_EQ(result.err, "");
}

// The window with HOME unset: "Log + graph" logs to the account's home and
// says so, and the window answers the close request at once.
TEST_F(HeatlogRunTest, TheWindowWithoutHomeLogsUnderTheAccountsHome) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  ASSERT_TRUE(run->start_through(
      in_private_mounts(fake_sysfs_script({{"thermal/thermal_zone0/temp", "47500"}}) + kPlanted +
                        "echo \"account_home=$home\"\nexec \"$HEATLOG\"\n"),
      {{"HOME", std::nullopt}, {"HEATLOG_LOG", std::nullopt}}))
      << run->failure();
  const std::string account_home = values_of(run->out())["account_home"];
  ASSERT_FALSE(account_home.empty());
  const std::string log = account_home + "/.cache/toolshed/heatlog.log";
  ASSERT_TRUE(driver->click(run->window(), kLogButtonX, kButtonY));
  ASSERT_TRUE(run->wait_for_output("heatlog: logged 47.5 C to " + log + "\n")) << run->out();
  // The run's own view of its mounts: the tmpfs over the account's home.
  const std::string root = "/proc/" + std::to_string(run->child().pid()) + "/root";
  EXPECT_EQ(lines_of(read_file(root + log)).size(), 1u);
  EXPECT_EQ(read_file(root + "/tmp/their.bashrc"), "# their shell start-up\n");
  const long ms = run->timed_close(5000);
  std::printf("close request answered in %ld ms\n", ms);
  ASSERT_GE(ms, 0);
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(run->child().exit_code(), 0);
}

}  // namespace

// The real heatlog against hostile outputs: whatever sits at the screenshot
// or CSV path (a FIFO, a device, a directory, a planted or dangling link, a
// path too long), a disk that runs full under the event log, runs starting
// together on a new log, and a standard output whose reader went away. No run
// may hang, write through a link or leave a torn row; each ends with its
// status and message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/event_log_watch.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

const char* const kTitle = "heatlog - panecraft";
constexpr int kButtonY = 562, kSelftestButtonX = 700;

// The lines of a run's standard error that are the framework's errors, the
// only ones these tests judge.
std::string error_lines(const std::string& err) {
  std::string errors;
  for (const std::string& line : lines_of(err)) {
    if (line.rfind("error: ", 0) == 0) errors += line + "\n";
  }
  return errors;
}

// Everything in `directory` and below that is a regular file, by path
// relative to it (links are not followed).
std::vector<std::string> regular_files_below(const std::string& directory) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(directory, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (std::filesystem::is_regular_file(it->symlink_status())) {
      found.push_back(std::filesystem::relative(it->path(), directory).string());
    }
  }
  return found;
}

std::string link_target(const std::string& path) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  return error ? std::string("(no link)") : target.string();
}

// True once process `pid` has a socket open: a run connecting to the X
// server (it opens no other socket).
bool has_socket(pid_t pid) {
  std::error_code ignored;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (auto it = std::filesystem::directory_iterator(fds, ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(it->path(), error).string();
    if (!error && target.rfind("socket:", 0) == 0) return true;
  }
  return false;
}

enum class Output { Screenshot, Csv };

const char* name_of(Output output) { return output == Output::Screenshot ? "screenshot" : "CSV"; }

// The run's status and its one line of standard error for a refused output.
int refused_status(Output output) { return output == Output::Screenshot ? 1 : 2; }
std::string refusal_line(Output output, const std::string& path, const std::string& reason) {
  return output == Output::Screenshot
             ? "error: cannot write screenshot " + path + ": " + reason + "\n"
             : "error: cannot open logging file " + path + ": " + reason + "\n";
}

class OutputFaults : public DriverTest {
 protected:
  // Runs heatlog with `path` as the output and waits for its end. A refused
  // CSV ends the run at once, before the window is mapped; a screenshot is
  // refused when it is due, 2 s after the sampler started plus 300 ms of
  // settling; that run also logs, and its log must end properly. The empty
  // text when the run ended with the refusal.
  std::string run_refused(Output output, const std::string& path, const std::string& reason,
                          const TempDir& home, const std::string& display) {
    const std::string csv = home.file("events.csv");
    std::vector<std::string> args = {"--logging", path};
    if (output == Output::Screenshot)
      args = {"--screenshot", path, "--logging", csv, "--interval", "0.2"};
    ChildProcess child;
    if (!child.start(heatlog_argv(args), heatlog_env(display, home))) return "no start";
    int deadline_ms = 5000;
    if (output == Output::Screenshot) {
      if (!wait_for_file(
              csv, [](const std::string& t) { return sample_rows(t) >= 1; }, child.pid(), 20000)) {
        return "no first sample row; stderr: " + child.err();
      }
      deadline_ms = 2300 + 2000;
    }
    if (!child.wait(deadline_ms)) return "still running " + std::to_string(deadline_ms) + " ms on";
    if (!child.exited()) return "killed by signal " + std::to_string(child.term_signal());
    if (child.exit_code() != refused_status(output)) {
      return "status " + std::to_string(child.exit_code()) + "; stderr: " + child.err();
    }
    if (error_lines(child.err()) != refusal_line(output, path, reason))
      return "stderr: " + child.err();
    if (output == Output::Screenshot) {
      const std::string problem = check_finished_log(read_file(csv));
      if (!problem.empty()) return "event log: " + problem;
    }
    return {};
  }

  // Every run of `runs` at once (the screenshot runs each wait two seconds
  // for their capture); their problems, in order.
  struct RefusedRun {
    Output output;
    std::string path;
    std::string reason;
    std::unique_ptr<TempDir> home;
  };
  // A screenshot run gets a server of its own, so that no other run's window
  // covers the one it captures.
  std::vector<std::string> run_refused_together(const std::vector<RefusedRun>& runs) {
    std::vector<std::string> problems(runs.size());
    std::vector<std::unique_ptr<XvfbServer>> servers(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].output != Output::Screenshot) continue;
      servers[i] = std::make_unique<XvfbServer>();
      std::string error;
      if (!servers[i]->start(XvfbOptions{}, error)) problems[i] = "no X server: " + error;
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!problems[i].empty()) continue;
      const std::string display = servers[i] ? servers[i]->display_name() : server->display_name();
      threads.emplace_back([&, i, display] {
        problems[i] =
            run_refused(runs[i].output, runs[i].path, runs[i].reason, *runs[i].home, display);
      });
    }
    for (auto& thread : threads) thread.join();
    return problems;
  }
};

// A FIFO (with or without a reader), a device or a directory at the path is
// refused without being opened for writing: the run can never block on it.
TEST_F(OutputFaults, NoRegularFileAtAnOutputIsRefusedAtOnce) {
  enum class Thing { Fifo, FifoWithReader, Device, Directory };
  struct Case {
    Output output;
    Thing thing;
    const char* what;
    const char* reason;
  };
  const Case cases[] = {
      {Output::Screenshot, Thing::Fifo, "FIFO", "not a regular file"},
      {Output::Screenshot, Thing::FifoWithReader, "FIFO with a reader", "not a regular file"},
      {Output::Screenshot, Thing::Device, "/dev/null", "not a regular file"},
      {Output::Screenshot, Thing::Directory, "directory", "Is a directory"},
      {Output::Csv, Thing::Fifo, "FIFO", "not a regular file"},
      {Output::Csv, Thing::FifoWithReader, "FIFO with a reader", "not a regular file"},
      {Output::Csv, Thing::Device, "/dev/null", "not a regular file"},
      {Output::Csv, Thing::Directory, "directory", "Is a directory"},
  };
  std::vector<RefusedRun> runs;
  std::vector<int> readers;
  for (const Case& c : cases) {
    auto home = std::make_unique<TempDir>();
    std::string path = home->file("out");
    int reader = -1;
    switch (c.thing) {
      case Thing::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case Thing::FifoWithReader:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        break;
      case Thing::Device:
        path = "/dev/null";
        break;
      case Thing::Directory:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
    }
    readers.push_back(reader);
    runs.push_back({c.output, path, c.reason, std::move(home)});
  }
  const std::vector<std::string> problems = run_refused_together(runs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    const std::string& path = runs[i].path;
    SCOPED_TRACE(std::string(name_of(c.output)) + " path: " + c.what);
    EXPECT_EQ(problems[i], "");
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    if (c.thing == Thing::Fifo || c.thing == Thing::FifoWithReader) {
      EXPECT_TRUE(S_ISFIFO(after.st_mode));
    }
    if (c.thing == Thing::Device) {
      EXPECT_TRUE(S_ISCHR(after.st_mode));
    }
    if (c.thing == Thing::Directory) {
      EXPECT_TRUE(std::filesystem::is_empty(path));
    }
    if (readers[i] >= 0) {
      char byte;
      EXPECT_LE(read(readers[i], &byte, 1), 0) << "something was written into the FIFO";
      close(readers[i]);
    }
    // No temporary file or other leftover: at most the logging run's CSV and
    // the start's example data.
    std::vector<std::string> files = regular_files_below(runs[i].home->path());
    std::erase(files, "events.csv");
    std::erase(files, "heatlog-mock.log");  // the example data of the start
    EXPECT_EQ(files, std::vector<std::string>{});
  }
}

// The screenshot at a FIFO never holds the display: a close request sent
// while the capture is due, under way or just done is answered at once. Each
// run ends within 2 s of the request, by the refusal (status 1) or by the
// close (status 0), with its shutdown row.
std::string close_while_a_fifo_screenshot_is_due(int delay_ms, XvfbServer& server) {
  XDriver driver(server.display_name());
  if (!driver.connected()) return "no connection to the server";
  TempDir home;
  const std::string fifo = home.file("shot.png");
  const std::string csv = home.file("events.csv");
  if (mkfifo(fifo.c_str(), 0600) != 0) return "no FIFO";
  ChildProcess child;
  if (!child.start(heatlog_argv({"--screenshot", fifo, "--logging", csv, "--interval", "0.05"}),
                   heatlog_env(server.display_name(), home))) {
    return "no start";
  }
  if (!wait_for_file(
          csv, [](const std::string& t) { return sample_rows(t) >= 1; }, child.pid(), 20000)) {
    return "no first sample row; stderr: " + child.err();
  }
  const auto first_sample = std::chrono::steady_clock::now();
  const Window window = driver.wait_for_viewable(kTitle, 20000);
  if (window == 0) return "no window";
  std::this_thread::sleep_until(first_sample + std::chrono::milliseconds(delay_ms));
  driver.send_delete_window(window);
  if (!child.wait(2000)) return "no end within 2 s of the close request";
  if (!child.exited()) return "killed by signal " + std::to_string(child.term_signal());
  if (child.exit_code() == 1 && error_lines(child.err()) != "error: cannot write screenshot " +
                                                                fifo + ": not a regular file\n") {
    return "stderr: " + child.err();
  }
  if (child.exit_code() != 0 && child.exit_code() != 1) {
    return "status " + std::to_string(child.exit_code()) + "; stderr: " + child.err();
  }
  const std::string problem = check_finished_log(read_file(csv));
  if (!problem.empty()) return "event log: " + problem;
  struct stat after {};
  if (lstat(fifo.c_str(), &after) != 0 || !S_ISFIFO(after.st_mode)) return "the FIFO is gone";
  return {};
}

TEST_F(OutputFaults, AScreenshotFifoNeverKeepsTheWindowFromClosing) {
  // One server per run: the close request finds the window by its title.
  const int delays_ms[] = {2000, 2150, 2300, 2450, 2600};
  std::vector<std::unique_ptr<XvfbServer>> servers;
  for (std::size_t i = 0; i < std::size(delays_ms); ++i) {
    servers.push_back(std::make_unique<XvfbServer>());
    HEATLOG_START_XVFB(*servers.back(), XvfbOptions{});
  }
  std::vector<std::string> problems(std::size(delays_ms));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(delays_ms); ++i) {
    threads.emplace_back(
        [&, i] { problems[i] = close_while_a_fifo_screenshot_is_due(delays_ms[i], *servers[i]); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < std::size(delays_ms); ++i) {
    EXPECT_EQ(problems[i], "") << "close request " << delays_ms[i] << " ms after the first sample";
  }
}

// A symbolic link at the path, to a file or to nothing, is refused: the
// target is neither written nor created, and the link stays as it was.
TEST_F(OutputFaults, LinksAtAnOutputAreNeverFollowed) {
  struct Case {
    Output output;
    bool dangling;
  };
  const Case cases[] = {{Output::Screenshot, false},
                        {Output::Screenshot, true},
                        {Output::Csv, false},
                        {Output::Csv, true}};
  std::vector<RefusedRun> runs;
  for (const Case& c : cases) {
    auto home = std::make_unique<TempDir>();
    if (!c.dangling) write_file(home->file("precious"), "precious contents\n");
    const std::string link = home->file("planted");
    ASSERT_EQ(symlink(home->file("precious").c_str(), link.c_str()), 0);
    runs.push_back({c.output, link, "is a symbolic link", std::move(home)});
  }
  const std::vector<std::string> problems = run_refused_together(runs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(name_of(c.output)) +
                 (c.dangling ? ", dangling link" : ", link to a file"));
    EXPECT_EQ(problems[i], "");
    const std::string target = runs[i].home->file("precious");
    EXPECT_EQ(link_target(runs[i].path), target);
    if (c.dangling) {
      EXPECT_FALSE(file_exists(target)) << "the link's target was created";
    } else {
      EXPECT_TRUE(read_file(target) == "precious contents\n") << "the link's target was written";
    }
    std::vector<std::string> files = regular_files_below(runs[i].home->path());
    std::erase(files, "events.csv");
    std::erase(files, "heatlog-mock.log");  // the example data of the start
    std::erase(files, "precious");
    EXPECT_EQ(files, std::vector<std::string>{});
  }
}

// A path longer than the system takes is refused as a whole, with the
// output's message; no file appears under a shortened name.
TEST_F(OutputFaults, PathsTooLongAreRefusedNeverShortened) {
  struct Case {
    Output output;
    const char* what;
    std::string relative;
  };
  std::string beyond_path_max = "deep";
  for (int i = 0; i < 20; ++i) beyond_path_max += "/" + std::string(210, 'd');
  const Case cases[] = {
      {Output::Screenshot, "longer than PATH_MAX", beyond_path_max},
      {Output::Screenshot, "a name beyond NAME_MAX", std::string(300, 'n') + ".png"},
      {Output::Csv, "longer than PATH_MAX", beyond_path_max},
      {Output::Csv, "a name beyond NAME_MAX", std::string(300, 'n') + ".csv"},
  };
  std::vector<RefusedRun> runs;
  for (const Case& c : cases) {
    auto home = std::make_unique<TempDir>();
    const std::string path = home->file(c.relative);
    // The screenshot run logs beside it, so it can tell when the capture is due.
    runs.push_back({c.output, path, "File name too long", std::move(home)});
  }
  const std::vector<std::string> problems = run_refused_together(runs);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(std::string(name_of(cases[i].output)) + " path " + cases[i].what);
    EXPECT_EQ(problems[i], "");
    std::vector<std::string> files = regular_files_below(runs[i].home->path());
    std::erase(files, "events.csv");
    std::erase(files, "heatlog-mock.log");  // the example data of the start
    EXPECT_EQ(files, std::vector<std::string>{});
  }
}

// Six runs start together on a new log, ten times over: each time the log
// gets its header once, first, and every run's rows whole.
TEST_F(OutputFaults, RunsStartingTogetherOnANewLogWriteOneHeader) {
  constexpr int kRounds = 10;
  constexpr int kRuns = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir home;
    const std::string csv = home.file("logs/events.csv");
    std::vector<std::unique_ptr<ChildProcess>> runs;
    // While the test holds the server grabbed, every run stops at its first
    // request; released together, they reach the log within moments of each
    // other.
    XGrabServer(driver->display());
    XSync(driver->display(), False);
    for (int i = 0; i < kRuns; ++i) {
      runs.push_back(std::make_unique<ChildProcess>());
      ASSERT_TRUE(runs.back()->start(heatlog_argv({"--logging", csv, "--interval", "3600"}),
                                     heatlog_env(server->display_name(), home)));
    }
    const bool all_connected = wait_until(
        [&] {
          for (auto& run : runs) {
            if (!has_socket(run->pid())) return false;
          }
          return true;
        },
        10000);
    XUngrabServer(driver->display());
    XSync(driver->display(), False);
    ASSERT_TRUE(all_connected);
    // Each run's first sample row: every one of them has opened the log.
    EXPECT_TRUE(wait_for_file(
        csv, [&](const std::string& t) { return sample_rows(t) >= kRuns; }, runs.front()->pid(),
        30000))
        << read_file(csv);
    for (auto& run : runs) run->signal(SIGTERM);
    for (auto& run : runs) {
      ASSERT_TRUE(run->wait(5000));
      EXPECT_TRUE(run->exited() && run->exit_code() == 0) << run->err();
      EXPECT_EQ(error_lines(run->err()), "") << run->err();
    }
    const std::string text = read_file(csv);
    EXPECT_EQ(check_whole_rows(text), "") << text;
    EXPECT_EQ(count_of(text, "timestamp,"), 1) << text;
    EXPECT_EQ(sample_rows(text), kRuns) << text;
    EXPECT_EQ(count_of(text, ",heatlog,shutdown,,\n"), kRuns) << text;
  }
}

// Standard output a pipe whose reader went away (at once, or after the first
// line as `| head -1` does): the run goes on, answers its window, and ends
// normally with its shutdown row.
TEST_F(OutputFaults, AClosedStandardOutputDoesNotEndTheRun) {
  enum class Reader { GoneAtOnce, FirstLineOnly };
  enum class End { CloseRequest, Terminate };
  struct Case {
    const char* name;
    Reader reader;
    bool selftest;  // click "Run selftest" once the reader is gone
    End end;
  };
  const Case cases[] = {
      {"reader gone at once, window closed", Reader::GoneAtOnce, false, End::CloseRequest},
      {"reader gone at once, SIGTERM", Reader::GoneAtOnce, false, End::Terminate},
      {"first line read, self-test, window closed", Reader::FirstLineOnly, true, End::CloseRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const std::string csv = home.file("events.csv");
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    if (c.reader == Reader::GoneAtOnce) close(pipe_fds[0]);
    ChildProcess child;
    child.set_stdout(pipe_fds[1]);
    ASSERT_TRUE(child.start(heatlog_argv({"--logging", csv, "--interval", "0.1"}),
                            heatlog_env(server->display_name(), home)));
    close(pipe_fds[1]);
    if (c.reader == Reader::FirstLineOnly) {
      std::string first_line;
      char byte = 0;
      while (byte != '\n') {
        pollfd readable{pipe_fds[0], POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 20000), 1) << "no first line";
        ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);
        first_line += byte;
      }
      EXPECT_EQ(first_line.rfind("heatlog: ", 0), 0u) << first_line;
      close(pipe_fds[0]);
    }
    const Window window = driver->wait_for_viewable(kTitle, 20000);
    ASSERT_NE(window, 0u) << "stderr: " << child.err();
    ASSERT_TRUE(wait_for_file(
        csv, [](const std::string& t) { return sample_rows(t) >= 2; }, child.pid(), 20000))
        << child.err();
    if (c.selftest) {
      // Its report cannot be written; it says so on standard error.
      ASSERT_TRUE(driver->click(window, kSelftestButtonX, kButtonY));
      EXPECT_TRUE(wait_until(
          [&] {
            return child.err().find("heatlog: cannot write the history report\n") !=
                   std::string::npos;
          },
          10000))
          << child.err();
    }
    if (c.end == End::CloseRequest) {
      driver->send_delete_window(window);
    } else {
      child.signal(SIGTERM);
    }
    ASSERT_TRUE(child.wait(2000)) << "no end within 2 s";
    ASSERT_TRUE(child.exited()) << "killed by signal " << child.term_signal();
    EXPECT_EQ(child.exit_code(), 0) << child.err();
    EXPECT_EQ(check_finished_log(read_file(csv)), "") << read_file(csv);
  }
}

// --- a disk that runs full under the event log ---

// Fills the file system of `directory` to the last byte with a file `name`.
bool fill_file_system(const std::string& directory, const std::string& name) {
  const int fd =
      open((directory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "f", 1) == 1) {
  }
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

// heatlog logs into a tiny tmpfs of its own mount namespace; the test reaches
// that tmpfs through /proc/<pid>/root of the shell that mounted it and waits
// for heatlog. Once the log holds a few rows the disk is filled: the rows
// fail, the first failure is said once, the run goes on. Then either space
// returns (the rows come back, and the shutdown row ends the log) or the run
// ends on the full disk (the shutdown row is tried; it fits or not). Either
// way every row in the log is whole.
TEST_F(OutputFaults, AFullDiskLeavesNoTornRowAndIsSaidOnce) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  for (const bool space_returns : {true, false}) {
    SCOPED_TRACE(space_returns ? "space returns" : "still full at the end");
    TempDir dir;
    const std::string tiny = dir.file("tiny");
    ASSERT_EQ(mkdir(tiny.c_str(), 0755), 0);
    const std::string csv = tiny + "/events.csv";
    const std::string pid_file = dir.file("heatlog.pid");
    const std::string copy = dir.file("copy.csv");
    const std::string script =
        "mount -t tmpfs -o size=64k heatlog-test-tiny \"$TINY\" || exit 90\n"
        "\"$HEATLOG\" --logging \"$CSV\" --interval 0.01 &\n"
        "echo $! > \"$PIDFILE.part\" && mv \"$PIDFILE.part\" \"$PIDFILE\"\n"
        "wait $!\n"
        "status=$?\n"
        "cp \"$CSV\" \"$COPY\" || exit 91\n"
        "exit $status\n";
    EnvChanges env = heatlog_env(server->display_name(), dir);
    env["TINY"] = tiny;
    env["CSV"] = csv;
    env["PIDFILE"] = pid_file;
    env["COPY"] = copy;
    ChildProcess shell;
    ASSERT_TRUE(shell.start(in_private_mounts(script), env));
    ASSERT_TRUE(wait_for_file(
        pid_file, [](const std::string& t) { return !t.empty(); }, shell.pid(), 10000))
        << shell.err();
    const pid_t heatlog = static_cast<pid_t>(std::stol(read_file(pid_file)));
    const std::string inside = "/proc/" + std::to_string(shell.pid()) + "/root" + tiny;

    ASSERT_TRUE(wait_for_file(
        inside + "/events.csv", [](const std::string& t) { return sample_rows(t) >= 3; },
        shell.pid(), 20000))
        << shell.err();
    ASSERT_TRUE(fill_file_system(inside, "filler"));
    const std::string message =
        "error: cannot write logging file " + csv + ": No space left on device\n";
    EXPECT_TRUE(wait_until([&] { return shell.err().find(message) != std::string::npos; }, 10000))
        << shell.err();
    // The sampler tries a row every 10 ms; the run must live on through many
    // more failed rows.
    EXPECT_FALSE(shell.wait(300)) << "the run ended on the full disk: " << shell.err();
    const int rows_when_full = sample_rows(read_file(inside + "/events.csv"));
    if (space_returns) {
      ASSERT_EQ(unlink((inside + "/filler").c_str()), 0);
      EXPECT_TRUE(wait_for_file(
          inside + "/events.csv",
          [&](const std::string& t) { return sample_rows(t) >= rows_when_full + 3; }, shell.pid(),
          10000))
          << "no rows after space returned";
    }
    ASSERT_EQ(kill(heatlog, SIGTERM), 0);
    ASSERT_TRUE(shell.wait(5000));
    ASSERT_TRUE(shell.exited());
    EXPECT_EQ(shell.exit_code(), 0) << shell.err();
    EXPECT_EQ(error_lines(shell.err()), message) << "the failure is said exactly once";
    const std::string text = read_file(copy);
    EXPECT_EQ(check_whole_rows(text), "") << text;
    if (space_returns) {
      EXPECT_EQ(check_finished_log(text), "") << text;
    } else {
      const int shutdowns = count_of(text, ",heatlog,shutdown,,\n");
      EXPECT_LE(shutdowns, 1) << text;
      if (shutdowns == 1) {
        EXPECT_TRUE(text.ends_with(",heatlog,shutdown,,\n")) << text;
      }
    }
  }
}

// A screenshot on a tiny tmpfs filled to the last byte (directories and an
// empty file still fit, the picture does not): the run fails naming the
// reason, and leaves no temporary file and none of the directories it made.
TEST_F(OutputFaults, AScreenshotOnAFullDiskLeavesNothingItMade) {
  HEATLOG_REQUIRE_PRIVATE_MOUNTS();
  for (const char* name : {"shot.png", "shots/today/shot.png", "kept/new/shot.png"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string tiny = dir.file("tiny");
    ASSERT_EQ(mkdir(tiny.c_str(), 0755), 0);
    const std::string shot = tiny + "/" + name;
    const std::string listing = dir.file("listing");
    const std::string script =
        "mount -t tmpfs -o size=64k heatlog-test-tiny \"$TINY\" || exit 90\n"
        "mkdir \"$TINY/kept\"\n"
        "dd if=/dev/zero of=\"$TINY/filler\" bs=4096 2>/dev/null\n"
        "dd if=/dev/zero of=\"$TINY/filler\" bs=1 oflag=append conv=notrunc 2>/dev/null\n"
        "\"$HEATLOG\" --screenshot \"$SHOT\" >/dev/null\n"
        "status=$?\n"
        "ls -A \"$TINY\" > \"$LISTING\"\n"
        "exit $status\n";
    EnvChanges env = heatlog_env(server->display_name(), dir);
    env["TINY"] = tiny;
    env["SHOT"] = shot;
    env["LISTING"] = listing;
    const RunResult run = run_command(in_private_mounts(script), env, 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(error_lines(run.err),
              "error: cannot write screenshot " + shot + ": No space left on device\n");
    EXPECT_EQ(read_file(listing), "filler\nkept\n");
  }
}

}  // namespace

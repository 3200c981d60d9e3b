#include "eventlog/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/test_util.h"

namespace {

// Counts headers by their first column name and its comma, which no row written here contains. It
// matches anywhere, not just at line starts, so a header glued to the end of another line is
// counted too.
int count_of_header(const std::string& text) {
  int count = 0;
  for (std::size_t at = text.find("timestamp,"); at != std::string::npos;
       at = text.find("timestamp,", at + 1)) {
    ++count;
  }
  return count;
}

// kHeader is the three fixed columns followed by these names, without a newline. The two must
// change together, and so must the expected rows, which carry exactly two values.
const std::vector<std::string> kFields = {"max_temp_millic", "battery_percent"};
const std::string kHeader = "timestamp,app,event,max_temp_millic,battery_percent";
constexpr std::time_t kSolstice = 1797822900;  // 2026-12-21T03:15:00Z

TEST(EventLogFormat, HeaderAndRows) {
  EXPECT_EQ(event_log_header(kFields), kHeader);
  // With no extra fields there is no trailing comma.
  EXPECT_EQ(event_log_header({}), "timestamp,app,event");
  EXPECT_EQ(format_event_row(kSolstice, "heatlog", "sample", 2, {"51000", "87"}),
            "2026-12-21T03:15:00Z,heatlog,sample,51000,87\n");
  // Missing values are empty; a row always has as many fields as the header.
  EXPECT_EQ(format_event_row(kSolstice, "heatlog", "sample", 2, {"51000"}),
            "2026-12-21T03:15:00Z,heatlog,sample,51000,\n");
  // Each missing value still gets its comma, so two absent values end the row in ",,". Time 0 is
  // formatted as the epoch, not treated as unset.
  EXPECT_EQ(format_event_row(0, "heatlog", "shutdown", 2, {}),
            "1970-01-01T00:00:00Z,heatlog,shutdown,,\n");
}

// A null existing means no file is created, while "" creates one of zero bytes. Refused cases need
// a non-null existing, because the test builds the expected error from it, and their
// contents_after is not looked at.
struct OpenCase {
  const char* name;
  const char* existing;  // nullptr: no file
  bool ok;
  const char* contents_after;  // after open + one sample row + shutdown (when ok)
};

// Instantiated tests run under the suite name Cases/EventLogOpen, so the plain TESTs below can use
// the name EventLogOpen without mixing two fixture classes in one suite.
class EventLogOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(EventLogOpen, HeaderIsWrittenKeptOrRefused) {
  const OpenCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("log.csv");
  if (c.existing != nullptr) write_file(path, c.existing);
  EventLog log;
  std::string error;
  const bool ok = log.open(path, "heatlog", kFields, error);
  ASSERT_EQ(ok, c.ok) << error;
  if (!ok) {
    std::string first_line = c.existing;
    first_line = first_line.substr(0, first_line.find_first_of("\r\n"));
    EXPECT_EQ(error, "logging file " + path + " exists with different header '" + first_line +
                         "', expected '" + kHeader + "'; refusing to append/truncate");
    EXPECT_EQ(read_file(path), c.existing) << "a refused file must stay as it was";
    EXPECT_EQ(log.fd, -1);
    EXPECT_TRUE(log.closed);
    return;
  }
  EXPECT_FALSE(log.closed);
  log.write_row({"45000", "77"}, "sample", kSolstice);
  log.shut_down(kSolstice + 1);
  log.shut_down(kSolstice + 2);                    // the second call writes nothing
  log.write_row({"1", "2"}, "sample", kSolstice);  // nor does a row after shutdown
  EXPECT_TRUE(log.closed);
  EXPECT_EQ(log.fd, -1);
  EXPECT_EQ(read_file(path), c.contents_after);
}

#define ROWS                                       \
  "2026-12-21T03:15:00Z,heatlog,sample,45000,77\n" \
  "2026-12-21T03:15:01Z,heatlog,shutdown,,\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, EventLogOpen,
    ::testing::Values(
        OpenCase{"NewFile", nullptr, true,
                 "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{"EmptyFile", "", true,
                 "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{"HeaderPresent", "timestamp,app,event,max_temp_millic,battery_percent\nold\n",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\nold\n" ROWS},
        OpenCase{"HeaderWithCrLf", "timestamp,app,event,max_temp_millic,battery_percent\r\n", true,
                 "timestamp,app,event,max_temp_millic,battery_percent\r\n" ROWS},
        // A last line without its newline would swallow the first new row.
        OpenCase{"HeaderWithoutNewline", "timestamp,app,event,max_temp_millic,battery_percent",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{
            "RowCutShort",
            "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,he", true,
            "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,he\n" ROWS},
        OpenCase{"ForeignHeader", "timestamp,app,event,cpu_percent\r\n1,2,3,4\n", false, ""},
        OpenCase{"HeaderPrefixOnly", "timestamp,app,event\n", false, ""},
        OpenCase{"HeaderWithTrailingBlank",
                 "timestamp,app,event,max_temp_millic,battery_percent \n", false, ""},
        OpenCase{"BinaryJunk", "\x89PNG\r\n\x1a\n", false, ""}),
    [](const ::testing::TestParamInfo<OpenCase>& tested) {
      return std::string(tested.param.name);
    });

TEST(EventLogOpen, MissingDirectoriesAreCreated) {
  TempDir dir;
  // Three directory levels are missing, so creating just the immediate parent would not be enough.
  const std::string path = dir.file("logs/2024/deep/heat.csv");
  EventLog log;
  std::string error;
  ASSERT_TRUE(log.open(path, "heatlog", kFields, error)) << error;
  log.shut_down(kSolstice);
  EXPECT_EQ(read_file(path), kHeader + "\n2026-12-21T03:15:00Z,heatlog,shutdown,,\n");
}

TEST(EventLogOpen, UnopenablePathsGiveTheSystemReason) {
  TempDir dir;
  // A plain file standing where a directory is needed fails the same way whether the log would sit
  // directly in it or one level deeper, where a parent would have to be created first.
  write_file(dir.file("plain"), "x");
  mkdir(dir.file("directory").c_str(), 0700);
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("plain/log.csv"), "Not a directory"},
      {dir.file("plain/sub/log.csv"), "Not a directory"},
      {dir.file("directory"), "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    EventLog log;
    std::string error;
    EXPECT_FALSE(log.open(path, "heatlog", kFields, error)) << path;
    EXPECT_EQ(error, "cannot open logging file " + path + ": " + reason);
    EXPECT_EQ(log.fd, -1);
  }
}

// The last byte is passed separately because the start may not reach the end of a long file. It
// decides newline_first for a kept header: 't' or 'e' means the last line is unfinished. An empty
// file is given '\n', so nothing precedes its header. The first line is reported only on refusal.
TEST(EventLogHeader, DecisionFromTheFilesStart) {
  struct Case {
    const char* name;
    std::string start;
    char last_byte;
    HeaderVerdict verdict;
    bool newline_first;
    std::string first_line;
  };
  const std::string long_line(5000, 'x');
  const Case cases[] = {
      {"empty file", "", '\n', HeaderVerdict::Write, false, ""},
      {"header", kHeader + "\n", '\n', HeaderVerdict::Keep, false, ""},
      {"header and rows", kHeader + "\n2026-01-01T00:00:00Z,heatlog,sample,1,2\n", '\n',
       HeaderVerdict::Keep, false, ""},
      {"CR LF", kHeader + "\r\n", '\n', HeaderVerdict::Keep, false, ""},
      {"header without its newline", kHeader, 't', HeaderVerdict::Keep, true, ""},
      {"last row cut short", kHeader + "\n2026-01-01T00:00:00Z,he", 'e', HeaderVerdict::Keep, true,
       ""},
      {"another utility's header", "timestamp,app,event,cpu_percent\r\n1,2,3,4\n", '\n',
       HeaderVerdict::Refuse, false, "timestamp,app,event,cpu_percent"},
      {"an empty first line", "\n" + kHeader + "\n", '\n', HeaderVerdict::Refuse, false, ""},
      {"the header as a prefix", kHeader + ",more\n", '\n', HeaderVerdict::Refuse, false,
       kHeader + ",more"},
      // A first line longer than the read is compared and quoted as its
      // first 4095 bytes.
      {"a very long first line", long_line + "\n", '\n', HeaderVerdict::Refuse, false,
       std::string(4095, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeaderDecision decision = decide_event_log_header(c.start, c.last_byte, kHeader);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.newline_first, c.newline_first);
    EXPECT_EQ(decision.first_line, c.first_line);
  }
}

// Only a regular file is a log: nothing at the path is followed, blocked on
// or written, and every refusal names the path and the reason.
TEST(EventLogOpen, OnlyARegularFileIsALog) {
  TempDir dir;
  write_file(dir.file("target.csv"), "precious\n");
  ASSERT_EQ(symlink(dir.file("target.csv").c_str(), dir.file("link.csv").c_str()), 0);
  // Following this link while creating a file would make nowhere.csv, which is checked for at the
  // end.
  ASSERT_EQ(symlink(dir.file("nowhere.csv").c_str(), dir.file("dangling.csv").c_str()), 0);
  // Nobody reads this FIFO, so a blocking open for writing would hang the test.
  ASSERT_EQ(mkfifo(dir.file("fifo.csv").c_str(), 0600), 0);
  // A FIFO that has a reader, which a blocking open for writing would reach.
  ASSERT_EQ(mkfifo(dir.file("read-fifo.csv").c_str(), 0600), 0);
  // Non-blocking, so that this open does not wait for a writer and the read at the end cannot
  // hang.
  const int reader = open(dir.file("read-fifo.csv").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(mkdir(dir.file("directory.csv").c_str(), 0700), 0);
  // These exceed two different limits, the first that of a whole path and the second that of a
  // single name, yet both give the same system reason.
  const std::string too_long = dir.file(std::string(5000, 'p'));
  const std::string long_name = dir.file(std::string(300, 'n') + ".csv");
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("link.csv"), "is a symbolic link"},
      {dir.file("dangling.csv"), "is a symbolic link"},
      {dir.file("fifo.csv"), "not a regular file"},
      {dir.file("read-fifo.csv"), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir.file("directory.csv"), "Is a directory"},
      {too_long, "File name too long"},
      {long_name, "File name too long"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path.substr(0, 200));
    EventLog log;
    std::string error;
    EXPECT_FALSE(log.open(path, "heatlog", kFields, error));
    EXPECT_EQ(error, "cannot open logging file " + path + ": " + reason);
    EXPECT_EQ(log.fd, -1);
  }
  EXPECT_EQ(read_file(dir.file("target.csv")), "precious\n");
  EXPECT_FALSE(file_exists(dir.file("nowhere.csv")));
  char byte;
  // End of file gives 0 and an empty pipe that still has a writer gives -1; just a byte that was
  // really written gives 1.
  EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the FIFO";
  close(reader);
  // Nothing was made anywhere under a cut-down name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // symlink_status does not follow links, so link.csv is not mistaken for a regular file and
    // target.csv is the one exception needed.
    EXPECT_FALSE(std::filesystem::is_regular_file(entry.symlink_status()) &&
                 entry.path().filename() != "target.csv")
        << entry.path();
  }
}

// The write() the log goes through, scripted per call: true writes the
// record, false writes half of it and then refuses the rest for want of
// space (the two calls of one failed record count as one step).
std::vector<bool> row_script;
// Index of the next script step; the refused second half of a record does not advance it.
std::size_t row_call = 0;
bool refusing_rest = false;

// A failing 40-byte record takes two calls: the first writes 20 bytes and returns 20, the second
// returns -1 with ENOSPC. This relies on the log retrying the remainder after a short write;
// otherwise the refusal would hit the next record. Calls past the end of the script write
// normally.
ssize_t scripted_row_write(int fd, const void* data, size_t size) {
  if (refusing_rest) {
    refusing_rest = false;
    errno = ENOSPC;
    return -1;
  }
  const bool whole = row_call < row_script.size() ? row_script[row_call] : true;
  ++row_call;
  if (whole) return write(fd, data, size);
  refusing_rest = true;
  return write(fd, data, size / 2);
}

TEST(EventLogRows, AFailedRowIsTakenBackCountedAndSaidOnce) {
  TempDir dir;
  const std::string path = dir.file("log.csv");
  CapturedStream errors;
  EventLog log;
  log.errors = errors.get();
  log.write_call = scripted_row_write;
  // The header, a row, two failed rows, a row, a failed shutdown row.
  row_script = {true, true, false, false, true, false};
  // The script state outlives a test, so it is put back to the start before open, whose header
  // write is already step one.
  row_call = 0;
  refusing_rest = false;
  std::string error;
  ASSERT_TRUE(log.open(path, "heatlog", kFields, error)) << error;
  EXPECT_TRUE(log.write_row({"1", "2"}, "sample", kSolstice));
  EXPECT_FALSE(log.write_row({"3", "4"}, "sample", kSolstice + 1));
  EXPECT_FALSE(log.write_row({"5", "6"}, "sample", kSolstice + 2));
  EXPECT_TRUE(log.write_row({"7", "8"}, "sample", kSolstice + 3));
  EXPECT_EQ(log.failed_rows, 2);
  log.shut_down(kSolstice + 4);  // tried, and it fails too
  EXPECT_EQ(log.failed_rows, 3);
  // All six steps were used, so the shutdown row did reach the write function.
  EXPECT_EQ(row_call, row_script.size()) << "the shutdown row was not tried";
  EXPECT_TRUE(log.closed);
  // The surviving rows are adjacent: the half written for each failed row was removed, or the row
  // at 03:15:03 would have been appended to a fragment.
  EXPECT_EQ(read_file(path), kHeader +
                                 "\n2026-12-21T03:15:00Z,heatlog,sample,1,2\n"
                                 "2026-12-21T03:15:03Z,heatlog,sample,7,8\n");
  // Three failures give one message, even with a successful row between the second and the third.
  EXPECT_EQ(errors.contents(),
            "error: cannot write logging file " + path + ": No space left on device\n");
}

// A header that does not fit (a full disk) refuses the log, leaves no half
// header, and takes back the new file and the directories made for it; a
// file that was there already stays.
TEST(EventLogOpen, AHeaderThatDoesNotFitRefusesTheLog) {
  struct Case {
    const char* name;
    bool existing;     // an empty file is there before
    const char* gone;  // what must not be there afterwards, or ""
  };
  const Case cases[] = {
      {"log.csv", false, "log.csv"},
      {"logs/today/log.csv", false, "logs"},
      {"log.csv", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file(c.name);
    if (c.existing) write_file(path, "");
    EventLog log;
    log.write_call = scripted_row_write;
    row_script = {false};
    row_call = 0;
    refusing_rest = false;
    std::string error;
    EXPECT_FALSE(log.open(path, "heatlog", kFields, error));
    EXPECT_EQ(error, "cannot write logging file " + path + ": No space left on device");
    EXPECT_EQ(log.fd, -1);
    EXPECT_EQ(file_exists(path), c.existing);
    EXPECT_EQ(read_file(path), "") << "half a header was left";
    if (*c.gone) {
      EXPECT_FALSE(file_exists(dir.file(c.gone)));
    }
  }
}

// Runs starting together on a new log: each open decides about the header
// under the lock, so exactly one of them writes it. Separate opens in one
// process are separate lock holders, as separate processes are.
TEST(EventLogOpen, OpensAtTheSameTimeWriteOneHeader) {
  constexpr int kOpeners = 6;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    // The directory is missing too, so the openers also race to create it.
    const std::string path = dir.file("new/log.csv");
    std::atomic<int> ready{0};
    std::vector<std::thread> openers;
    std::vector<std::string> errors(kOpeners);
    for (int i = 0; i < kOpeners; ++i) {
      openers.emplace_back([&, i] {
        EventLog log;
        ++ready;
        // Spins until all the threads have started, so that the opens overlap as closely as
        // possible.
        while (ready.load() < kOpeners) {
        }
        // Each thread writes its own element of a vector sized beforehand, so the errors need no
        // lock.
        if (!log.open(path, "heatlog", kFields, errors[i])) return;
        log.write_row({"1", "2"}, "sample", kSolstice);
        log.shut_down(kSolstice);
      });
    }
    for (auto& opener : openers) opener.join();
    for (const std::string& error : errors) EXPECT_EQ(error, "");
    const std::string text = read_file(path);
    ASSERT_EQ(text.rfind(kHeader + "\n", 0), 0u) << text;
    EXPECT_EQ(count_of_header(text), 1) << "round " << round << ":\n" << text;
    // With six openers that is 13 lines: one header, then a sample and a shutdown row from each.
    EXPECT_EQ(lines_of(text).size(), 1u + 2 * kOpeners) << text;
  }
}

TEST(EventLogShutdown, TheSharedLogGetsOneShutdownRowWhoeverCallsFirst) {
  TempDir dir;
  const std::string path = dir.file("log.csv");
  // Held by pointer so that the test can destroy it at a chosen point and read the file
  // afterwards.
  auto shared = std::make_unique<SharedEventLog>();
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    std::string error;
    ASSERT_TRUE(shared->log.open(path, "heatlog", kFields, error)) << error;
  }
  std::vector<std::thread> callers;
  // The callers do not hold the mutex when they call.
  for (int i = 0; i < 8; ++i) callers.emplace_back([&shared] { write_shutdown_row(*shared); });
  for (auto& caller : callers) caller.join();
  write_shutdown_row(*shared);
  EXPECT_TRUE(shared->log.closed);
  shared.reset();  // destroying the record is one more caller
  const std::string text = read_file(path);
  const std::string tail = ",heatlog,shutdown,,\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The first match is also the end of the text, so there is exactly one shutdown row.
  EXPECT_EQ(text.find(tail), text.size() - tail.size()) << text;
  // The shutdown time is not passed in, so the row is checked by length: the header and its
  // newline, 20 characters of timestamp such as 2026-12-21T03:15:00Z, and the tail.
  EXPECT_EQ(text.size(), kHeader.size() + 1 + 20 + tail.size());
}

// A record destroyed while still open (a run that ends without its exit hook)
// ends its file with the shutdown row.
TEST(EventLogShutdown, DestroyingAnOpenSharedLogWritesTheShutdownRow) {
  TempDir dir;
  const std::string path = dir.file("log.csv");
  {
    SharedEventLog shared;
    std::string error;
    ASSERT_TRUE(shared.log.open(path, "heatlog", kFields, error)) << error;
    shared.log.write_row({"45000", "77"}, "sample", kSolstice);
  }
  const std::string text = read_file(path);
  EXPECT_EQ(text.rfind(kHeader + "\n2026-12-21T03:15:00Z,heatlog,sample,45000,77\n", 0), 0u)
      << text;
  EXPECT_TRUE(text.ends_with(",heatlog,shutdown,,\n")) << text;
}

}  // namespace

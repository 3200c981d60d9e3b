#include "common/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <thread>

#include "tests/support/test_util.h"

namespace {

const std::vector<std::string> kFields = {"max_temp_millic", "battery_percent"};
const std::string kHeader = "timestamp,app,event,max_temp_millic,battery_percent";
constexpr std::time_t kSolstice = 1797822900;  // 2026-12-21T03:15:00Z

TEST(EventLogFormat, HeaderAndRows) {
  EXPECT_EQ(event_log_header(kFields), kHeader);
  EXPECT_EQ(event_log_header({}), "timestamp,app,event");
  EXPECT_EQ(format_event_row(kSolstice, "heatlog", "sample", 2, {"51000", "87"}),
            "2026-12-21T03:15:00Z,heatlog,sample,51000,87\n");
  // Missing values are empty; a row always has as many fields as the header.
  EXPECT_EQ(format_event_row(kSolstice, "heatlog", "sample", 2, {"51000"}),
            "2026-12-21T03:15:00Z,heatlog,sample,51000,\n");
  EXPECT_EQ(format_event_row(0, "heatlog", "shutdown", 2, {}),
            "1970-01-01T00:00:00Z,heatlog,shutdown,,\n");
}

struct OpenCase {
  const char* name;
  const char* existing;  // nullptr: no file
  bool ok;
  const char* contents_after;  // after open + one sample row + shutdown (when ok)
};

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
  log.shut_down(kSolstice + 2);               // the second call writes nothing
  log.write_row({"1", "2"}, "sample", kSolstice);  // nor does a row after shutdown
  EXPECT_TRUE(log.closed);
  EXPECT_EQ(log.fd, -1);
  EXPECT_EQ(read_file(path), c.contents_after);
}

#define ROWS                                                  \
  "2026-12-21T03:15:00Z,heatlog,sample,45000,77\n"            \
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
        OpenCase{"HeaderWithCrLf", "timestamp,app,event,max_temp_millic,battery_percent\r\n",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\r\n" ROWS},
        // A last line without its newline would swallow the first new row.
        OpenCase{"HeaderWithoutNewline", "timestamp,app,event,max_temp_millic,battery_percent",
                 true, "timestamp,app,event,max_temp_millic,battery_percent\n" ROWS},
        OpenCase{"RowCutShort",
                 "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,he",
                 true,
                 "timestamp,app,event,max_temp_millic,battery_percent\n2026-01-01T00:00:00Z,he\n" ROWS},
        OpenCase{"ForeignHeader", "timestamp,app,event,cpu_percent\r\n1,2,3,4\n", false, ""},
        OpenCase{"HeaderPrefixOnly", "timestamp,app,event\n", false, ""},
        OpenCase{"HeaderWithTrailingBlank",
                 "timestamp,app,event,max_temp_millic,battery_percent \n", false, ""},
        OpenCase{"BinaryJunk", "\x89PNG\r\n\x1a\n", false, ""}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(EventLogOpen, MissingDirectoriesAreCreated) {
  TempDir dir;
  const std::string path = dir.file("logs/2024/deep/heat.csv");
  EventLog log;
  std::string error;
  ASSERT_TRUE(log.open(path, "heatlog", kFields, error)) << error;
  log.shut_down(kSolstice);
  EXPECT_EQ(read_file(path), kHeader + "\n2026-12-21T03:15:00Z,heatlog,shutdown,,\n");
}

TEST(EventLogOpen, UnopenablePathsGiveTheSystemReason) {
  TempDir dir;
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

TEST(EventLogShutdown, TheSharedLogGetsOneShutdownRowWhoeverCallsFirst) {
  TempDir dir;
  const std::string path = dir.file("log.csv");
  auto shared = std::make_unique<SharedEventLog>();
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    std::string error;
    ASSERT_TRUE(shared->log.open(path, "heatlog", kFields, error)) << error;
  }
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) callers.emplace_back([&shared] { write_shutdown_row(*shared); });
  for (auto& caller : callers) caller.join();
  write_shutdown_row(*shared);
  EXPECT_TRUE(shared->log.closed);
  shared.reset();  // destroying the record is one more caller
  const std::string text = read_file(path);
  const std::string tail = ",heatlog,shutdown,,\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find(tail), text.size() - tail.size()) << text;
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
  EXPECT_EQ(text.rfind(kHeader + "\n2026-12-21T03:15:00Z,heatlog,sample,45000,77\n", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with(",heatlog,shutdown,,\n")) << text;
}

}  // namespace

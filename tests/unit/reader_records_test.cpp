// What a reader hands back through the memory it shares with its watcher:
// cut anywhere (a reader killed in the middle of an append), the records
// give exactly the complete answers before the cut, and the operation that
// began and did not end.
#include "sensors/reader_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

TEST(ReaderRecords, CutAnywhereTheyGiveTheCompleteAnswersAndTheOpenOperation) {
  SysfsFile value{SysfsStatus::Read, "41000\n", true, 0};
  SysfsListing listing{
      SysfsStatus::Read, {{"/d/temp1_input", 7, 42}, {"/d/temp2_input", 7, 43}}, 0};
  SysfsFile link{SysfsStatus::Read, "/sys/devices/platform/coretemp.0", true, 0};
  const std::string parts[] = {
      begin_record(SysfsOperation::Read, "/d/temp1_input"),
      file_record(SysfsOperation::Read, "/d/temp1_input", value),
      begin_record(SysfsOperation::List, "/d/temp*"),
      listing_record("/d/temp*", listing),
      begin_record(SysfsOperation::Resolve, "/d/device"),
      file_record(SysfsOperation::Resolve, "/d/device", link),
      begin_record(SysfsOperation::Read, "/d/stuck"),
  };
  std::string records;
  std::size_t ends[std::size(parts)];
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    records += parts[i];
    ends[i] = records.size();
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
  for (std::size_t cut = 0; cut <= records.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::size_t complete = 0;  // the records whole before the cut
    while (complete < std::size(parts) && ends[complete] <= cut) ++complete;
    SysfsAnswers answers;
    const std::optional<OpenOperation> open = take_answers(bytes, cut, answers);
    EXPECT_EQ(answers.files.size(), complete >= 2 ? 1u : 0u);
    EXPECT_EQ(answers.listings.size(), complete >= 4 ? 1u : 0u);
    EXPECT_EQ(answers.links.size(), complete >= 6 ? 1u : 0u);
    // A begin record is open until its answer is whole.
    const bool is_open = complete % 2 == 1;
    ASSERT_EQ(open.has_value(), is_open);
    if (is_open) {
      const SysfsOperation kinds[] = {SysfsOperation::Read, SysfsOperation::List,
                                      SysfsOperation::Resolve, SysfsOperation::Read};
      const char* paths[] = {"/d/temp1_input", "/d/temp*", "/d/device", "/d/stuck"};
      EXPECT_EQ(open->path, paths[complete / 2]);
      EXPECT_EQ(open->kind, kinds[complete / 2]);
    }
    if (complete >= 2) {
      EXPECT_EQ(answers.files["/d/temp1_input"].text, "41000\n");
    }
    if (complete >= 4) {
      ASSERT_EQ(answers.listings["/d/temp*"].entries.size(), 2u);
      EXPECT_EQ(answers.listings["/d/temp*"].entries[1].path, "/d/temp2_input");
      EXPECT_EQ(answers.listings["/d/temp*"].entries[1].inode, 43u);
    }
    if (complete >= 6) {
      EXPECT_EQ(answers.links["/d/device"].text, link.text);
    }
  }
}

TEST(ReaderRecords, WhatWasNotAnsweredReadsAsSlowAndAGivenUpReadSaysSinceWhen) {
  auto answers = std::make_shared<SysfsAnswers>();
  answers->files["/d/temp1_input"] = SysfsFile{SysfsStatus::Read, "41000\n", true, 0};
  record_as(*answers, {"/d/temp2_input", SysfsOperation::Read}, SysfsStatus::Slow, 1700000000);
  record_as(*answers, {"/d/temp*", SysfsOperation::List}, SysfsStatus::Slow, 1700000001);
  record_as(*answers, {"/d/device", SysfsOperation::Resolve}, SysfsStatus::Unreadable);
  const SysfsReader reader = answered_reader(answers);
  EXPECT_EQ(reader.read("/d/temp1_input").text, "41000\n");
  EXPECT_EQ(reader.read("/d/temp2_input").status, SysfsStatus::Slow);
  EXPECT_EQ(reader.read("/d/temp2_input").stuck_since, 1700000000);
  EXPECT_EQ(reader.list("/d/temp*", false).status, SysfsStatus::Slow);
  EXPECT_EQ(reader.list("/d/temp*", false).stuck_since, 1700000001);
  EXPECT_EQ(reader.resolve("/d/device").status, SysfsStatus::Unreadable);
  // A link is not a file of the same path, nor a file a link.
  EXPECT_EQ(reader.read("/d/device").status, SysfsStatus::Slow);
  EXPECT_EQ(reader.resolve("/d/temp1_input").status, SysfsStatus::Slow);
  EXPECT_EQ(reader.read("/d/never").status, SysfsStatus::Slow);
  EXPECT_EQ(reader.read("/d/never").stuck_since, 0);
}

}  // namespace

#include "tests/support/shared_source_copy.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/installed_build.h"

namespace {

// $HEATLOG_SHARED_TREE, when set to an absolute path; else empty.
std::string hand_over_place() {
  const char* place = std::getenv("HEATLOG_SHARED_TREE");
  return place != nullptr && place[0] == '/' ? place : "";
}

// Written once the tree is built and handed over, removed when taken.
std::string ready_mark(const std::string& place) { return place + "/handed-over"; }

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The copy holds the sources of the tree the tests were built from, byte for
// byte (build directories aside): none changed since it was made.
bool same_sources(const std::string& copy) {
  const RunResult diff = run_command({"diff", "-rq", "-x", ".git", "-x", "build", "-x", "build-*",
                                      "-x", "Testing", HEATLOG_SOURCE_DIR, copy});
  return diff.finished && diff.status == 0;
}

}  // namespace

SourceCopy::SourceCopy(SourceCopyWay way) {
  const std::string place = hand_over_place();
  if (way == SourceCopyWay::TakenOver && !place.empty() && file_exists(ready_mark(place)) &&
      same_sources(place + "/tree")) {
    std::error_code ignored;
    std::filesystem::remove(ready_mark(place), ignored);
    path_ = place + "/tree";
    shared_ = taken_ = true;
    copied_.finished = true;
    copied_.status = 0;
    return;
  }
  if (way == SourceCopyWay::Fresh && !place.empty()) {
    remove_tree(place);
    std::error_code failed;
    std::filesystem::create_directories(place + "/tree", failed);
    if (!failed) {
      path_ = place + "/tree";
      shared_ = true;
    }
  }
  if (path_.empty()) {
    own_ = std::make_unique<TempDir>();
    path_ = own_->path();
  }
  copied_ = copy_source_tree(path_);
}

SourceCopy::~SourceCopy() {
  // A shared tree that is not for a next test is not kept either.
  if (shared_ && !handed_) remove_tree(hand_over_place());
}

void SourceCopy::hand_over() {
  if (!shared_ || taken_) return;
  write_file(ready_mark(hand_over_place()), "");
  handed_ = true;
}

// One copy of the source tree built once for the two tests that build heatlog
// themselves. ctest runs the run script's test first and points both at the
// same place ($HEATLOG_SHARED_TREE): that test copies the tree there, builds
// it through scripts/run.sh and hands it over; the install guide then goes on
// with the tree already built (its commands find nothing left to compile).
// Run on its own, or after a source changed, each test makes a copy of its
// own as before.
#pragma once

#include <memory>
#include <string>

#include "tests/support/test_util.h"

// How a SourceCopy comes about.
enum class SourceCopyWay {
  // A fresh copy at the hand-over place ($HEATLOG_SHARED_TREE/tree, what was
  // there removed first) when there is one, else in a temporary directory.
  Fresh,
  // The tree handed over by hand_over(), when it is there and holds the same
  // sources as the tree the tests were built from; else a fresh temporary
  // copy. A tree taken over is removed with the object, so it serves once.
  TakenOver,
  // A fresh copy in a temporary directory, of its own.
  Own,
};

// A copy of the source tree for a test to build in.
class SourceCopy {
 public:
  explicit SourceCopy(SourceCopyWay way);
  ~SourceCopy();
  SourceCopy(const SourceCopy&) = delete;
  SourceCopy& operator=(const SourceCopy&) = delete;

  // Leaves the tree for the next test to take over, when it is at the
  // hand-over place.
  void hand_over();

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Taken over from the other test, already built.
  bool taken_over() const { return taken_; }
  // How the copy went; status 0 when it is complete (always for a tree
  // taken over).
  const RunResult& copied() const { return copied_; }

 private:
  std::unique_ptr<TempDir> own_;  // a copy of its own, removed with it
  std::string path_;
  bool shared_ = false;  // at the hand-over place
  bool taken_ = false;   // taken over: removed when done with
  bool handed_ = false;  // handed over: kept for the next test
  RunResult copied_;
};

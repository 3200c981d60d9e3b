// heatlog's operand among the arguments the option parser hands on.
#include "app/log_operand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogOperand, OneBareWordAtMost) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    // Empty in every refused row, even when a good word came first, as with a.log before -v. Empty
    // with ok true means no log was named; an empty argument is an error, so the two stay
    // distinct.
    const char* path;
    const char* error;
  } cases[] = {
      {{}, true, "", ""},
      {{"h.log"}, true, "h.log", ""},
      {{"/var/tmp/a b.log"}, true, "/var/tmp/a b.log", ""},
      {{"a.log", "b.log"}, false, "", "one history log at most: 'a.log', then 'b.log'"},
      {{"-x"}, false, "", "unknown option -x"},
      {{"a.log", "-v"}, false, "", "unknown option -v"},
      {{"-"}, false, "", "unknown option -"},
      // --logic and what follows it are handed on, and heatlog ignores them.
      {{"--logic", "a.log", "-x"}, true, "", ""},
      {{"a.log", "--logic", "b.log"}, true, "a.log", ""},
      {{"-x", "--logic"}, false, "", "unknown option -x"},
      {{""}, false, "", "the history log's path is empty"},
  };
  for (const auto& c : cases) {
    const LogOperand found = find_log_operand(c.args);
    // The guard keeps args[0] from being read on the empty row. Three rows start with a.log and so
    // share a label; the values printed on failure tell them apart.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(found.ok, c.ok) << shown;
    EXPECT_EQ(found.path, c.path) << shown;
    EXPECT_EQ(found.error, c.error) << shown;
  }
}

}  // namespace

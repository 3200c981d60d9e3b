// The real heatlog's fields and the X selections, against a small client of
// the test's (SelectionPeer) on the same server: heatlog pastes what the
// peer owns (CLIPBOARD at the caret on Ctrl+V and Shift+Insert, PRIMARY at
// the pointer on a middle click; UTF8_STRING, else STRING; a 300 KB text in
// INCR parts), and what heatlog selects (Ctrl+A, a drag, a double or triple
// click) or copies (Ctrl+C) the peer can read.
//
// What a field holds is read the way another program would: the peer owns
// PRIMARY, Ctrl+A in the field takes it over (the peer sees it go), and the
// peer reads what heatlog now serves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/window_building.h"
#include "tests/support/driver_fixtures.h"
#include "tests/support/selection_peer.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

// The log-file field spans x 110..610 at y 495..529; its text starts at 118.
constexpr int kFieldY = 512;
constexpr int kLogFieldX = 360;
constexpr int kFieldLeftX = 113;  // inside the box, before the first byte
constexpr int kFieldEndX = 600;   // past the end of any path these tests type
constexpr int kSamplesFieldX = 740;

class SelectionWindow : public HeatlogRunTest {
 protected:
  void SetUp() override {
    HeatlogRunTest::SetUp();
    if (!set_up()) return;
    peer = std::make_unique<SelectionPeer>(server->display_name());
    ASSERT_TRUE(peer->connected());
    ASSERT_TRUE(run->start(start_args)) << run->failure();
  }

  // What heatlog is started with.
  std::vector<std::string> start_args;

  // Text for the peer to serve, whole and as both text targets.
  static SelectionPeer::Offer text(const std::string& bytes) { return {bytes, true, true, 0}; }

  // What the field that holds the keys holds, read through PRIMARY.
  std::optional<std::string> field_text() {
    if (!peer->own("PRIMARY", text("peer"))) return std::nullopt;
    if (!driver->keys({"ctrl+a"})) return std::nullopt;
    if (!peer->serve_until([&] { return peer->lost("PRIMARY"); })) return std::nullopt;
    return peer->read("PRIMARY", "UTF8_STRING");
  }

  // The peer serves `offer` as `selection`; `act` makes heatlog paste it,
  // and the peer serves until heatlog took all of it.
  void paste(const std::string& selection, const SelectionPeer::Offer& offer,
             const std::function<bool()>& act) {
    ASSERT_TRUE(peer->own(selection, offer));
    const int served = peer->texts_served();
    ASSERT_TRUE(act());
    ASSERT_TRUE(peer->serve_until([&] { return peer->texts_served() > served; }, 10000))
        << "heatlog asked for: " << testing::PrintToString(peer->targets_asked());
  }

  std::unique_ptr<SelectionPeer> peer;
};

// Ctrl+A makes the whole field the primary selection, served as UTF8_STRING
// and STRING, with the targets it offers; other targets are refused.
TEST_F(SelectionWindow, SelectAllOwnsPrimaryWithItsTargets) {
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  EXPECT_EQ(field_text(), home.file("history.log"));
  EXPECT_EQ(peer->read("PRIMARY", "STRING"), home.file("history.log"));
  EXPECT_EQ(peer->read("PRIMARY", "TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
  EXPECT_EQ(peer->read("PRIMARY", "image/png"), std::nullopt);
  ASSERT_TRUE(run->close());
}

// The clipboard keys paste at the caret over the selection, as typed bytes
// go in: what the field does not take is dropped.
TEST_F(SelectionWindow, CtrlVAndShiftInsertPasteTheClipboard) {
  const struct {
    const char* name;
    const char* key;
    SelectionPeer::Offer offer;
    const char* field;
    std::vector<std::string> asked;
  } cases[] = {
      {"Ctrl+V", "ctrl+v", text("/tmp/pasted.log"), "/tmp/pasted.log", {"UTF8_STRING"}},
      {"Shift+Insert",
       "shift+Insert",
       text("/tmp/inserted.log"),
       "/tmp/inserted.log",
       {"UTF8_STRING"}},
      {"tabs, newlines and bytes past ASCII dropped",
       "ctrl+v",
       text("/tmp/caf\xc3\xa9\t\n.log"),
       "/tmp/caf.log",
       {"UTF8_STRING"}},
      {"an owner of STRING alone",
       "ctrl+v",
       {"/tmp/latin.log", false, true, 0},
       "/tmp/latin.log",
       {"UTF8_STRING", "STRING"}},
  };
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  for (const auto& c : cases) {
    ASSERT_TRUE(driver->keys({"ctrl+a"}));
    const std::size_t asked_before = peer->targets_asked().size();
    paste("CLIPBOARD", c.offer, [&] { return driver->keys({c.key}); });
    const std::vector<std::string> asked(peer->targets_asked().begin() + asked_before,
                                         peer->targets_asked().end());
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(field_text(), c.field) << c.name;
  }
  // At the caret: End, then a paste after the text.
  ASSERT_TRUE(driver->keys({"End"}));
  paste("CLIPBOARD", text(".1"), [&] { return driver->keys({"ctrl+v"}); });
  EXPECT_EQ(field_text(), "/tmp/latin.log.1");
  ASSERT_TRUE(run->close());
}

// A middle click puts the caret at the pointer and pastes PRIMARY there, in
// a field that did not hold the keys too.
TEST_F(SelectionWindow, AMiddleClickPastesPrimaryAtThePointer) {
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  ASSERT_TRUE(driver->keys({"ctrl+a"}));
  ASSERT_TRUE(driver->type("mid"));
  paste("PRIMARY", text("XY"),
        [&] { return driver->click(run->window(), kFieldEndX, kFieldY, 2); });
  paste("PRIMARY", text("/a"),
        [&] { return driver->click(run->window(), kFieldLeftX, kFieldY, 2); });
  EXPECT_EQ(field_text(), "/amidXY");

  // The samples field takes the keys with the click, and its digits only.
  ASSERT_TRUE(driver->keys({"ctrl+a", "BackSpace"}));  // the log field kept
  paste("PRIMARY", text("x9y8"),
        [&] { return driver->click(run->window(), kSamplesFieldX, kFieldY, 2); });
  EXPECT_EQ(field_text(), "2498");
  ASSERT_TRUE(run->close());
}

// A selection made by a drag, a double click (a word) or a triple click (all
// of it) becomes PRIMARY; Ctrl+C puts it on CLIPBOARD.
TEST_F(SelectionWindow, SelectionsBecomePrimaryAndCtrlCCopies) {
  const std::string path = home.file("history.log");
  const struct {
    const char* name;
    std::function<bool()> act;
    std::string primary;
  } cases[] = {
      {"a drag over all of it",
       [&] { return driver->drag(run->window(), kFieldLeftX, kFieldY, kFieldEndX, kFieldY); },
       path},
      {"a double click past the end: the last word",
       [&] { return driver->click(run->window(), kFieldEndX, kFieldY, 1, 2); }, "log"},
      // Away from the double click, so its presses count anew.
      {"a triple click",
       [&] { return driver->click(run->window(), kFieldEndX - 10, kFieldY, 1, 3); }, path},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(peer->own("PRIMARY", text("peer")));
    ASSERT_TRUE(c.act()) << c.name;
    ASSERT_TRUE(peer->serve_until([&] { return peer->lost("PRIMARY"); })) << c.name;
    EXPECT_EQ(peer->read("PRIMARY", "UTF8_STRING"), c.primary) << c.name;
  }
  ASSERT_TRUE(peer->own("CLIPBOARD", text("peer")));
  ASSERT_TRUE(driver->keys({"ctrl+c"}));
  ASSERT_TRUE(peer->serve_until([&] { return peer->lost("CLIPBOARD"); }));
  EXPECT_EQ(peer->read("CLIPBOARD", "UTF8_STRING"), path);
  EXPECT_EQ(peer->read("CLIPBOARD", "TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
  ASSERT_TRUE(run->close());
}

// 300 KB through INCR in 64 KB parts: the field keeps what it takes up to
// its bound, and the window goes on answering. An ordinary paste comes
// first: the parts arrive as property changes, which must be watched for a
// transfer that is not the window's first paste as well.
TEST_F(SelectionWindow, ALargePasteComesInPartsAndTheBoundHolds) {
  std::string big = "/";
  for (int i = 0; big.size() < 300 * 1000; ++i) {
    big += "dir" + std::to_string(i) + (i % 50 == 49 ? "\n" : "/");
  }
  std::string taken;
  for (const char c : big) {
    if (c != '\n') taken += c;
  }
  taken.resize(kLogEntryMaxBytes);
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  ASSERT_TRUE(driver->keys({"ctrl+a"}));
  paste("CLIPBOARD", text("/tmp/first.log"), [&] { return driver->keys({"ctrl+v"}); });
  EXPECT_EQ(field_text(), "/tmp/first.log");
  ASSERT_TRUE(driver->keys({"ctrl+a"}));
  paste("CLIPBOARD", {big, true, true, 64 * 1024}, [&] { return driver->keys({"ctrl+v"}); });
  EXPECT_EQ(field_text(), taken);
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

// `heatlog FILE` puts the path into the log-file field.
class OperandWindow : public SelectionWindow {
 protected:
  OperandWindow() {
    write_file(log, "1700000000 40.0\n");
    start_args = {log};
  }
  const std::string log = home.file("given.log");
};

TEST_F(OperandWindow, TheFieldHoldsTheOperand) {
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  EXPECT_EQ(field_text(), log);
  ASSERT_TRUE(run->close());
}

}  // namespace

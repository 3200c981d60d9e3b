// Input on the real window under a private X server: keys go to what was
// clicked last, the table pages, and the graph keeps to its box however it
// is zoomed and dragged.
//
// xdotool hands its events to the server in order and heatlog handles them
// in order, so a pointer move whose effect shows (the graph's crosshair at a
// given column) marks the moment when everything sent before it was handled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kLogFieldX = 360, kFieldY = 512;
// Where the pointer rests on the graph, and the rows the crosshair is
// looked for in (below the read-out box, above its horizontal line).
constexpr int kGraphY = 190;
constexpr int kCrosshairTop = 130, kCrosshairRows = 50;
const Rgb kAxes{150, 150, 150};
// The graph's box, edges included, and the table's.
constexpr int kGraphLeft = 20, kGraphTop = 100, kGraphRight = 940, kGraphBottom = 275;
constexpr int kTableX = 20, kTableY = 285, kTableW = 920, kTableH = 195;

class Input : public HeatlogRunTest {
 protected:
  int axes_pixels_in_column(int x) {
    const PixelGrab column = driver->grab(run->window(), x, kCrosshairTop, 1, kCrosshairRows);
    int n = 0;
    for (unsigned long p : column.pixels) n += driver->rgb(p) == kAxes;
    return n;
  }

  // Moves the pointer onto the graph at column x (480 or 481) and waits
  // for the crosshair there: everything sent before has been handled.
  bool settle_at(int x) {
    if (!driver->move(run->window(), x, kGraphY)) return false;
    const int other = x == 480 ? 481 : 480;
    return wait_until(
        [&] { return axes_pixels_in_column(x) >= 15 && axes_pixels_in_column(other) < 5; }, 5000);
  }
  // Both columns in turn, so that the pointer ends at 480 whatever came before.
  bool settle() { return settle_at(481) && settle_at(480); }

  PixelGrab table() { return driver->grab(run->window(), kTableX, kTableY, kTableW, kTableH); }
};

// After a click on the graph "r" resets the zoomed graph; the log field
// typed into before keeps its text and, no longer holding the keys, its
// focus ring goes.
TEST_F(Input, AClickOnTheGraphTakesTheKeysFromTheField) {
  ASSERT_TRUE(run->start()) << run->failure();
  ASSERT_TRUE(driver->click(run->window(), kLogFieldX, kFieldY));
  ASSERT_TRUE(driver->keys({"End"}));
  ASSERT_TRUE(driver->type("xyz"));
  ASSERT_TRUE(settle());
  const PixelGrab graph_all = driver->grab(run->window(), 20, 100, 920, 175);
  const PixelGrab field_focused = driver->grab(run->window(), 110, 495, 500, 34);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver->click(run->window(), 480, kGraphY, 4));
  ASSERT_TRUE(settle());
  const PixelGrab graph_zoomed = driver->grab(run->window(), 20, 100, 920, 175);
  const PixelGrab field = driver->grab(run->window(), 110, 495, 500, 34);
  EXPECT_FALSE(graph_zoomed == graph_all) << "the wheel did not zoom";
  EXPECT_FALSE(field == field_focused) << "the field still shows the focus";

  ASSERT_TRUE(driver->keys({"r"}));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(driver->grab(run->window(), 20, 100, 920, 175) == graph_all) << "not reset";
  EXPECT_TRUE(driver->grab(run->window(), 110, 495, 500, 34) == field) << "typed into the field";
  ASSERT_TRUE(run->close());
  EXPECT_EQ(run->child().exit_code(), 0);
}

// The focus mark follows the keys: a clicked button shows its focus
// rectangle only until another button is clicked.
TEST_F(Input, OnlyTheButtonHoldingTheKeysShowsTheFocus) {
  ASSERT_TRUE(run->start()) << run->failure();
  constexpr int kGraphButtonX = 210, kButtonsY = 545, kGraphButtonW = 140, kButtonH = 34;
  const PixelGrab unfocused =
      driver->grab(run->window(), kGraphButtonX, kButtonsY, kGraphButtonW + 1, kButtonH + 1);
  ASSERT_TRUE(driver->click(run->window(), 280, 562));  // "Graph only"
  ASSERT_TRUE(
      run->wait_for_change(unfocused, kGraphButtonX, kButtonsY, kGraphButtonW + 1, kButtonH + 1))
      << "no focus rectangle";
  ASSERT_TRUE(driver->click(run->window(), 470, 562));  // "Show example data"
  EXPECT_TRUE(
      run->wait_for_equal(unfocused, kGraphButtonX, kButtonsY, kGraphButtonW + 1, kButtonH + 1))
      << "\"Graph only\" still shows the focus";
  ASSERT_TRUE(run->close());
}

// The table's 24 example rows, 9 in view: End, Home, Page Down and Page Up
// give the same picture (selection and scrolling) as the arrow keys that
// reach the same row.
TEST_F(Input, TablePagesAndJumpsToItsEnds) {
  ASSERT_TRUE(run->start()) << run->failure();
  ASSERT_TRUE(driver->click(run->window(), 100, kTableFirstRowY + 27));  // the second row
  ASSERT_TRUE(settle());
  ASSERT_TRUE(driver->keys({"Home"}));
  ASSERT_TRUE(settle());
  const PixelGrab first = table();

  struct Case {
    std::vector<std::string> keys;    // from the first row
    std::vector<std::string> arrows;  // the same row and scrolling by arrows
  };
  auto downs = [](int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "Down"); };
  std::vector<std::string> down_18_up_9 = downs(18);
  down_18_up_9.insert(down_18_up_9.end(), 9, "Up");
  const Case cases[] = {
      {{"End"}, downs(23)},                                   // row 24 at the bottom
      {{"Page_Down"}, downs(9)},                              // row 10 at the bottom
      {{"Page_Down", "Page_Down", "Page_Up"}, down_18_up_9},  // row 10 at the top
      {{"End", "Home"}, {}},
  };
  for (const Case& c : cases) {
    const std::string what = c.keys.back();
    ASSERT_TRUE(driver->keys(c.keys));
    ASSERT_TRUE(settle());
    const PixelGrab by_keys = table();
    ASSERT_TRUE(driver->keys({"Home"}));
    if (!c.arrows.empty()) {
      ASSERT_TRUE(driver->keys(c.arrows));
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(table() == by_keys) << what;
    if (!c.arrows.empty()) {
      EXPECT_FALSE(by_keys == first) << what << " changed nothing";
    }
    ASSERT_TRUE(driver->keys({"Home"}));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(table() == first) << what;
  }
  ASSERT_TRUE(run->close());
}

// Forty turns of the wheel and drags across the zoomed graph, in the plain
// and in the rounded look: once the pointer has left the graph, every pixel
// outside the graph's box is as it was at the start.
TEST_F(Input, ZoomedAndDraggedTheGraphStaysInItsBox) {
  for (const char* theme : {"", "github-dark"}) {
    HeatlogRun one(*driver, home);
    std::vector<std::string> args;
    if (*theme != '\0') args = {"--theme", theme};
    ASSERT_TRUE(one.start(args)) << theme << ": " << one.failure();
    ASSERT_TRUE(driver->move(one.window(), 700, 655));
    const PixelGrab start = one.grab_all();
    const PixelGrab graph_at_start = driver->grab(one.window(), 20, 100, 920, 175);

    for (int i = 0; i < 40; ++i) {
      const int x = 100 + (i * 97) % 800;
      if (i % 2 == 0) {
        ASSERT_TRUE(driver->click(one.window(), x, 150 + i % 60, 4));
      } else {
        ASSERT_TRUE(driver->drag(one.window(), x, 200, x + (i % 4 == 1 ? 250 : -250), 180));
      }
    }
    ASSERT_TRUE(driver->move(one.window(), 700, 655));
    // The graph itself shows the zoom; everything around it is unchanged.
    EXPECT_TRUE(one.wait_for_change(graph_at_start, 20, 100, 920, 175)) << theme;
    const struct {
      int x, y, w, h;
    } outside[] = {
        {0, 0, 960, kGraphTop},                                                             // above
        {0, kGraphBottom + 1, 960, 680 - kGraphBottom - 1},                                 // below
        {0, kGraphTop, kGraphLeft, kGraphBottom - kGraphTop + 1},                           // left
        {kGraphRight + 1, kGraphTop, 960 - kGraphRight - 1, kGraphBottom - kGraphTop + 1},  // right
    };
    for (const auto& area : outside) {
      PixelGrab expected;
      expected.width = area.w;
      expected.height = area.h;
      for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) expected.pixels.push_back(start.at(x, y));
      EXPECT_TRUE(one.wait_for_equal(expected, area.x, area.y, area.w, area.h))
          << (*theme != '\0' ? theme : "plain") << ": pixels changed in " << area.x << "," << area.y
          << " " << area.w << "x" << area.h;
    }
    ASSERT_TRUE(one.close());
  }
}

}  // namespace

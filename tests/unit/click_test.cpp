// The rounded hit test every clickable widget uses, with rounding on and off.
#include <gtest/gtest.h>

#include <optional>

#include "cli/themes.h"
#include "tests/support/test_util.h"
#include "toolkit/click.h"

namespace {

class HitRoundedRectTest : public ::testing::Test {
 protected:
  void SetUp() override { rounded_look() = RoundedLook{}; }
  void TearDown() override { rounded_look() = RoundedLook{}; }
  ScopedEnv rounded_{"SLATEKIT_ROUNDED", std::nullopt};
};

TEST_F(HitRoundedRectTest, Table) {
  // A 220 x 34 box at (100, 50) with radius 8: right = 320, bottom = 84.
  struct Case {
    int x, y, radius;
    bool rounded, plain;
  };
  const Case cases[] = {
      {100, 50, 8, false, true},  // the top-left corner pixel is cut off
      {320, 84, 8, false, true},  // so is the bottom-right one
      {320, 50, 8, false, true},   {100, 84, 8, false, true},
      {102, 52, 8, false, true},   // still outside the arc: 6^2 + 6^2 > 64
      {103, 53, 8, true, true},    // 5^2 + 5^2 <= 64
      {108, 50, 8, true, true},    // top edge beside the corner
      {100, 58, 8, true, true},    // left edge below the corner
      {320, 70, 8, true, true},    // the right edge itself is inside
      {200, 84, 8, true, true},    // and the bottom edge
      {321, 70, 8, false, false},  // one past the right edge
      {200, 85, 8, false, false},  {99, 70, 8, false, false},
      {200, 49, 8, false, false},  {100, 50, 0, true, true},  // no radius: a plain rectangle
      {100, 50, 100, false, true},  // radius limited to half the height (17)
      {104, 52, 100, false, true},  // 13^2 + 15^2 > 17^2
      {117, 50, 100, true, true},
  };
  for (bool active : {true, false}) {
    rounded_look().enabled = active;
    ASSERT_EQ(rounding_active(), active);
    for (const Case& c : cases) {
      EXPECT_EQ(hit_rounded_rect(c.x, c.y, 100, 50, 320, 84, c.radius),
                active ? c.rounded : c.plain)
          << "(" << c.x << ", " << c.y << ") radius " << c.radius << " rounding " << active;
    }
  }
}

TEST_F(HitRoundedRectTest, SwitchedOffByEnvironment) {
  rounded_look().enabled = true;
  ScopedEnv off("SLATEKIT_ROUNDED", "off");
  EXPECT_TRUE(hit_rounded_rect(100, 50, 100, 50, 320, 84, 8));
}

}  // namespace

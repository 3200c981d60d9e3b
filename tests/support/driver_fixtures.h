// The fixtures of the tests that drive real heatlog windows on the test
// binary's shared private X server (skipped without one outside CI, failed
// in CI). A fixture with more to set up calls the SetUp it builds on first
// and goes on only when set_up() says that one went through.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

// The server and a driver connected to it.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HEATLOG_REQUIRE_XVFB(server);
    driver = std::make_unique<XDriver>(server->display_name());
    ASSERT_TRUE(driver->connected());
  }
  bool set_up() const { return !IsSkipped() && !HasFatalFailure(); }

  XvfbServer* server = nullptr;
  std::unique_ptr<XDriver> driver;
};

// The same with one heatlog run, not started yet, whose HOME, HEATLOG_LOG
// (home/history.log) and scratch logs are in a private directory.
class HeatlogRunTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (set_up()) run = std::make_unique<HeatlogRun>(*driver, home);
  }

  TempDir home;
  std::unique_ptr<HeatlogRun> run;
};

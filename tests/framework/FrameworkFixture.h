// Shared fixture of the framework tests: a clean host before each test, and no counted
// object left alive after it.
#pragma once

#include <gtest/gtest.h>

#include "ZelBaseUnknown.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZelResetPlatform();
    _LiveAtStart = ZelBaseUnknown::LiveObjects();
  }
  void TearDown() override {
    ZelResetPlatform();
    EXPECT_EQ(ZelBaseUnknown::LiveObjects(), _LiveAtStart);
  }
  // Runs `body` as one task of the host's loop, then lets the loop go idle.
  template <class F>
  void RunAsTask(F body) {
    ZelEventLoop::Get().Post(body);
    ZelEventLoop::Get().RunUntilIdle();
  }

 private:
  long _LiveAtStart = 0;
};

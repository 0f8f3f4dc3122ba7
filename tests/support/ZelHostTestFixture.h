// The base fixture of every test that runs the host: the test program's installation (where
// the host finds its pages and resources), a host put back to its start before and after each
// test, the traces as the test chooses, and no counted object left alive after it.
//
// Derived fixtures release what they hold (controllers, components) in their own TearDown
// before calling ZelHostTest::TearDown, which makes the leak check.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelPlatformReset.h"

// The installation the test programs run with (folders given by the build).
inline ZelHostInstallation ZelTestInstallation() {
  return ZelHostInstallation{ZEL_TEST_WEB_ROOT, ZEL_TEST_RESOURCE_FOLDER};
}

// What happens to the traces written during a test.
enum class ZelTestTraces {
  Echo,     // written to standard output, as the host does
  Silent,   // not written (the journal still has them)
  Collect,  // not written, collected in _Traces
};

class ZelHostTest : public ::testing::Test {
 protected:
  explicit ZelHostTest(ZelTestTraces traces = ZelTestTraces::Echo) : _TraceMode(traces) {}

  void SetUp() override {
    ZelSetHostInstallation(ZelTestInstallation());
    ZelResetPlatform();
    _LiveAtStart = ZelBaseUnknown::LiveObjects();
    if (_TraceMode != ZelTestTraces::Echo) ZelSetTraceEcho(false);
    if (_TraceMode == ZelTestTraces::Collect)
      ZelSetTraceObserver([this](const std::string& text) { _Traces.push_back(text); });
  }
  void TearDown() override {
    ZelResetPlatform();
    ZelEventLoop::Get().RunUntilIdle();
    ZelSetTraceObserver(nullptr);
    ZelSetTraceEcho(true);
    EXPECT_EQ(ZelBaseUnknown::LiveObjects(), _LiveAtStart);
  }

  static void RunUntilIdle() { ZelEventLoop::Get().RunUntilIdle(); }
  // Runs `body` as one task of the host's loop, then lets the loop go idle.
  template <class F>
  static void RunAsTask(F body) {
    ZelEventLoop::Get().Post(body);
    ZelEventLoop::Get().RunUntilIdle();
  }

  // Whether a collected trace is exactly `text`.
  bool Traced(std::string_view text) const {
    for (const std::string& t : _Traces)
      if (t == text) return true;
    return false;
  }

  std::vector<std::string> _Traces;

 private:
  ZelTestTraces _TraceMode;
  long _LiveAtStart = 0;
};

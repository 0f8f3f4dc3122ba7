// Each form of the host boundary (a status, a value to answer instead, nothing) keeps every kind
// of exception from the host: the standard ones, a thrown int and a class of its own that does
// not derive from std::exception. The body's answer passes through untouched when it does not throw.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "ZelHostTestFixture.h"
#include "ZelPLMBaseHostBoundary.h"

namespace {

// Thrown by code that owns no std::exception (a library of its own, a status object).
struct ZelTestFault {
  int code;
};

struct ThrowCase {
  const char* label;
  void (*raise)();
  HRESULT status;
  const char* what;  // as the boundary's trace names it
};

const ThrowCase kThrows[] = {
    {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, "std::bad_alloc"},
    {"runtime_error", [] { throw std::runtime_error("no answer"); }, E_FAIL, "no answer"},
    {"int", [] { throw 7; }, E_FAIL, "unknown exception"},
    {"own_class", [] { throw ZelTestFault{3}; }, E_FAIL, "unknown exception"},
};

class HostBoundaryFormsTest : public ZelHostTest, public ::testing::WithParamInterface<ThrowCase> {
 protected:
  HostBoundaryFormsTest() : ZelHostTest(ZelTestTraces::Collect) {}

  std::string Expected(const char* where) const {
    char status[16];
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(GetParam().status));
    return std::string(where) + ": exception caught at the host boundary (" + GetParam().what + "), status " +
           status + "\n";
  }
};

TEST_P(HostBoundaryFormsTest, AStatusBodyAnswersTheExceptionsStatus) {
  EXPECT_EQ(ZelPLMBaseHostCall("Status", []() -> HRESULT {
              GetParam().raise();
              return S_OK;
            }),
            GetParam().status);
  EXPECT_TRUE(Traced(Expected("Status")));
}

TEST_P(HostBoundaryFormsTest, AValueBodyAnswersTheValueGivenForExceptions) {
  EXPECT_EQ(ZelPLMBaseHostCallOr("Value", -1, [] {
              GetParam().raise();
              return 5;
            }),
            -1);
  EXPECT_TRUE(Traced(Expected("Value")));
}

TEST_P(HostBoundaryFormsTest, ABodyThatAnswersNothingReturns) {
  bool reached = false;
  ZelPLMBaseHostCallVoid("Nothing", [&reached] {
    reached = true;
    GetParam().raise();
  });
  EXPECT_TRUE(reached);
  EXPECT_TRUE(Traced(Expected("Nothing")));
}

INSTANTIATE_TEST_SUITE_P(Exceptions, HostBoundaryFormsTest, ::testing::ValuesIn(kThrows),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(HostBoundaryFormsPassThrough, WhatABodyAnswersReachesTheHost) {
  EXPECT_EQ(ZelPLMBaseHostCall("Status", [] { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(ZelPLMBaseHostCallOr("Value", -1, [] { return 5; }), 5);
}

}  // namespace

// A failed expectation says what may have caused it: the page errors, protocol findings,
// messages no session updater took and error traces seen since its anchor are listed under
// the failure, each with its event number; what came before the anchor is not.
#include <gtest/gtest.h>

#include <string>

#include "ZelHostControls.h"
#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"

namespace {

const std::string kDir = std::string(ZEL_TEST_DATA) + "/scenarios";

// A command named otherwise than the two the panel makes a session updater for.
const char* const kHeader = R"("headers": [{ "id": "MyHdr", "class": "derived", "widget": "LCM_MATURITY", "operation": 1,
                                             "name": "MyMaturityCmd", "panel": "Maturity", "lifecycle": 1 }])";

struct CauseCase {
  const char* name;
  const char* top;    // members before the steps
  const char* steps;  // after the start of MyHdr on Bolt
  const char* cause;  // under the failure; null: no cause listed
};

const CauseCase kCauses[] = {
    {"MessageWithoutUpdater", "",
     R"({ "do": "page", "call": "userChangeMaturity", "args": [null, "RELEASED", { "cestamp": "CE.B2" }] },
        { "expect": "session.update", "call": "Apply" })",
     " NO SESSION UPDATE onMaturityModification of MaturityCmd (command MyMaturityCmd)"},
    {"ProtocolFinding", R"("protocolCheck": true,)",
     R"({ "do": "page", "post": "pageLoaded=" }, { "expect": "panel.delete" })",
     " PROTOCOL          pageLoaded: expected \"pageLoaded\" alone: post the text \"pageLoaded\", without \"=\""},
    {"BeforeTheAnchor", R"("protocolCheck": true,)",
     R"({ "do": "page", "post": "pageLoaded=" }, { "do": "note", "text": "later" },
        { "expect": "panel.delete", "after": { "note": "later" } })",
     nullptr},
    {"NothingWentWrong", "", R"({ "expect": "panel.delete" })", nullptr},
};

class Cause : public ::testing::TestWithParam<CauseCase> {
 protected:
  void SetUp() override {
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

TEST_P(Cause, IsListedUnderTheFailure) {
  const CauseCase& c = GetParam();
  const std::string text = std::string("{") + c.top + R"( "world": "worlds/parts.json", )" + kHeader +
                           R"(, "steps": [{ "do": "cso", "objects": ["Bolt"] }, { "do": "start", "header": "MyHdr" },
                              { "expect": "page.script", "script": { "contains": "addItem" } }, )" +
                           c.steps + "]}";
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  ASSERT_TRUE(ZelHostReadScenario(text, "cause.json", kDir, scenario, error)) << error.Text();
  ZelHostTranscript transcript;
  const ZelHostRunResult result = ZelHostRunScenario(scenario, transcript);
  ASSERT_EQ(result.status, ZelHostExitFailed) << result.message;
  const std::string heading = "\n  seen since then, which may be the cause:\n    #";
  if (!c.cause) {
    EXPECT_EQ(result.message.find(heading), std::string::npos) << result.message;
    return;
  }
  const std::size_t at = result.message.find(heading);
  ASSERT_NE(at, std::string::npos) << result.message;
  EXPECT_NE(result.message.find(c.cause, at), std::string::npos) << result.message;
}

INSTANTIATE_TEST_SUITE_P(Failures, Cause, ::testing::ValuesIn(kCauses),
                         [](const ::testing::TestParamInfo<CauseCase>& row) { return std::string(row.param.name); });

}  // namespace

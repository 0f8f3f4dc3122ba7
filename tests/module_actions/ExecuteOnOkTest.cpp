// The OK-button action on its own: a panel component showing the test page, whose events go
// to a stand-in controller that records them.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ActionsFixture.h"
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelEnvironment.h"
#include "ZelPLMWorld.h"

namespace actions_test {
namespace {

// Traces are compared as whole strings, so the trailing newline is part of each text.
constexpr const char* kFirstTrace = "ZelPLMBaseWebInWinLifecycleExecuteOnOk::ExecuteAction\n";
constexpr const char* kFailed = "ZelPLMBaseWebInWinLifecycleExecuteOnOk failed\n";
// Also expected when the field is present but null or not a string, as the NullOperation and
// OperationNotText rows show.
constexpr const char* kMissingOperation = "error in parsing data: missing ExecuteSync field\n";
constexpr const char* kMissingTimeout = "error in parsing data: missing timeout field\n";
constexpr const char* kPostTreatmentTrace = "ZelPLMBaseWebInWinLifecyclePostTreatments::ExecuteAction\n";

class ExecuteOnOk : public ActionsTest {
 protected:
  // Selects PartA, the object whose name the results window is later expected to list as its
  // source. The component is looked up in the PLM world, so that world has to be loaded before
  // this is called.
  ZelPLMBaseWebInWinLifecyclePostTreatments_var MakePostTreatment() {
    ZelListPtrZelIPLMComponent selected;
    selected.Append(ZelPLMWorld::GetComponent("PartA"));
    return ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
        ZelUnicodeString("WebToWinAction_PostTreatment"), selected, ZelUnicodeString("Results"), 0,
        static_cast<unsigned char>(0), ZelString("NewEvolution"), ZelString(), ZelString(),
        static_cast<unsigned char>(1));
  }
  // The post-treatment is held here by a temporary that dies at the end of the return statement.
  // From then on the action's own reference is what keeps it alive, and the tests that reach the
  // post-treatment depend on that.
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var MakeAction() {
    return ZelNew<ZelPLMBaseWebInWinLifecycleExecuteOnOk>(ZelUnicodeString("WebToWinAction_OnOKButton"),
                                                          MakePostTreatment().Get());
  }
  // Asks the page for its own record as JSON text: the operation names it received, its
  // completions, and whether injected script ran. Tests compare the whole text, so an extra call
  // in the page fails them too.
  std::string PageReport() { return RunInPage("testReport()"); }
};

TEST_F(ExecuteOnOk, AnswersItsNameAndItsClass) {
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  ZelUnicodeString name;
  EXPECT_EQ(action->GetActionName(name), S_OK);
  EXPECT_EQ(name, "WebToWinAction_OnOKButton");
  EXPECT_STREQ(action->IsA(), "ZelPLMBaseWebInWinLifecycleExecuteOnOk");
  EXPECT_TRUE(action->IsAKindOf("ZelIImmWebToWinAction"));
  const ZelMetaClass* meta = action->GetMetaObject();
  // Meta objects are compared by address, so the base must be the very object the interface
  // returns, not one with equal contents.
  EXPECT_EQ(meta->GetBase(), ZelIImmWebToWinAction::MetaObject());
  EXPECT_STREQ(meta->GetLateType(), "Zelnull");
  EXPECT_STREQ(meta->GetFramework(), "ZelImmQDMBaseUI");
  EXPECT_EQ(meta->GetKind(), 1);
  ZelVar<ZelIImmWebToWinAction> asAction = ZelQueryInterface<ZelIImmWebToWinAction>(action);
  // The cast moves the action's pointer to its interface base first, so both sides are addresses
  // of the same subobject.
  EXPECT_EQ(asAction.Get(), static_cast<ZelIImmWebToWinAction*>(action.Get()));
}

struct DataCase {
  const char* name;
  const char* data;
  // The complete expected list in order; an additional or swapped trace fails the case.
  std::vector<std::string> traces;
};
// GoogleTest finds this overload through the argument's namespace and shows the case name instead
// of the raw bytes of the struct.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from the test base class, so the parameter is mixed in through
// WithParamInterface rather than TestWithParam, which would bring in a second base.
class ExecuteOnOkData : public ExecuteOnOk, public testing::WithParamInterface<DataCase> {};

// Incomplete data runs nothing in the page and fails with its traces.
TEST_P(ExecuteOnOkData, IncompleteDataFails) {
  OpenPanel();
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  JSON::JIStream data = Json(GetParam().data);
  EXPECT_EQ(action->ExecuteAction(_Component, data), E_FAIL);
  EXPECT_EQ(_Traces, GetParam().traces);
  EXPECT_EQ(PageReport(), R"({"received":[],"completions":[],"injected":false})");
  EXPECT_TRUE(_Controller->events.empty());
}

// The two fields are checked independently, operation first: an empty object yields both
// missing-field traces, then the failure trace. A timeout that is not a whole number counts as
// missing, so 2.5 is not rounded. A whole number must lie in 0 to 2147483647; 2147483648 is one
// too many, and 4294967296 is 2^32, which would turn into a valid-looking 0 if it were cut to 32
// bits. GoogleTest needs the generated names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Module, ExecuteOnOkData,
    testing::Values(
        DataCase{"NoTimeout", R"({"ExecuteSync":"op"})", {kFirstTrace, kMissingTimeout, kFailed}},
        DataCase{"NoOperation", R"({"timeout":100})", {kFirstTrace, kMissingOperation, kFailed}},
        DataCase{"NullOperation", R"({"ExecuteSync":null,"timeout":100})",
                 {kFirstTrace, kMissingOperation, kFailed}},
        DataCase{"NullTimeout", R"({"ExecuteSync":"op","timeout":null})",
                 {kFirstTrace, kMissingTimeout, kFailed}},
        DataCase{"Nothing", R"({})", {kFirstTrace, kMissingOperation, kMissingTimeout, kFailed}},
        DataCase{"OperationNotText", R"({"ExecuteSync":7,"timeout":100})",
                 {kFirstTrace, kMissingOperation, kFailed}},
        DataCase{"TimeoutNotInteger", R"({"ExecuteSync":"op","timeout":"soon"})",
                 {kFirstTrace, kMissingTimeout, kFailed}},
        DataCase{"NotJson", "not json", {kFirstTrace, kMissingOperation, kMissingTimeout, kFailed}},
        DataCase{"TimeoutFraction", R"({"ExecuteSync":"op","timeout":2.5})", {kFirstTrace, kMissingTimeout, kFailed}},
        DataCase{"TimeoutBelowZero", R"({"ExecuteSync":"op","timeout":-1})",
                 {kFirstTrace, "error in parsing data: timeout out of range: -1\n", kFailed}},
        DataCase{"TimeoutAboveInt", R"({"ExecuteSync":"op","timeout":2147483648})",
                 {kFirstTrace, "error in parsing data: timeout out of range: 2147483648\n", kFailed}},
        DataCase{"TimeoutOf32Bits", R"({"ExecuteSync":"op","timeout":4294967296})",
                 {kFirstTrace, "error in parsing data: timeout out of range: 4294967296\n", kFailed}},
        DataCase{"TimeoutBeyond64Bits", R"({"ExecuteSync":"op","timeout":1e30})",
                 {kFirstTrace, "error in parsing data: timeout out of range: 1e+30\n", kFailed}},
        DataCase{"NoOperationTimeoutOutOfRange", R"({"timeout":-5})",
                 {kFirstTrace, kMissingOperation, "error in parsing data: timeout out of range: -5\n", kFailed}}),
    [](const auto& row) { return std::string(row.param.name); });

// The data is complete, so the failure can come from the null component alone. This path ends
// after the first trace, without the failure trace that bad data produces.
TEST_F(ExecuteOnOk, NullComponentFails) {
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  JSON::JIStream data = Json(R"({"ExecuteSync":"op","timeout":100})");
  EXPECT_EQ(action->ExecuteAction(nullptr, data), E_FAIL);
  EXPECT_EQ(_Traces, std::vector<std::string>{kFirstTrace});
}

// Unlike a null component, a panel with no viewer counts as success: the action returns S_OK after
// its first trace, without starting the operation or closing the panel.
TEST_F(ExecuteOnOk, PanelWithoutViewerRunsNothing) {
  OpenPanel("ActionsTestNoViewer.xml");
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  JSON::JIStream data = Json(R"({"ExecuteSync":"op","timeout":100})");
  EXPECT_EQ(action->ExecuteAction(_Component, data), S_OK);
  EXPECT_EQ(_Traces, std::vector<std::string>{kFirstTrace});
  EXPECT_TRUE(_Controller->events.empty());
}

struct OutcomeCase {
  const char* name;
  const char* pageSetup;  // what the page's operation will do
  const char* outcomeTrace;
  bool postTreated;       // the answer went to the post-treatment, and the panel closed
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class ExecuteOnOkOutcome : public ExecuteOnOk, public testing::WithParamInterface<OutcomeCase> {};

// The page answers, throws, answers in time, answers too late or never.
TEST_P(ExecuteOnOkOutcome, TracesTheOutcome) {
  const OutcomeCase& c = GetParam();
  OpenPanel();
  RunInPage(c.pageSetup);
  // Drops what the setup traced, so that index 0 below is the action's own first trace.
  _Traces.clear();
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  JSON::JIStream data = Json(R"({"ExecuteSync":"makeEvolution","timeout":3000})");
  // S_OK is expected in each outcome, even when the page throws or stays silent. The result code
  // therefore doesn't tell a caller whether the operation succeeded; the third trace does.
  EXPECT_EQ(action->ExecuteAction(_Component, data), S_OK);

  // A fatal check, because the lines below index up to 2. It asks for at least three since a
  // post-treatment adds traces of its own after the outcome.
  ASSERT_GE(_Traces.size(), 3u);
  EXPECT_EQ(_Traces[0], kFirstTrace);
  EXPECT_EQ(_Traces[1],
            "ZelPLMBaseWebInWinLifecycleExecuteOnOk starting synchronized execution of javascript "
            "\"makeEvolution\" with timeout: 3000\n");
  EXPECT_EQ(_Traces[2], c.outcomeTrace);
  EXPECT_EQ(Traced(kPostTreatmentTrace), c.postTreated);
  // None of the answers used here asks for a close, so the single PanelClosed comes from the
  // action's own close after a successful answer.
  EXPECT_EQ(_Controller->events, c.postTreated ? std::vector<std::string>{"PanelClosed"}
                                               : std::vector<std::string>{});
  // The page has received the operation in each case, including those where it throws or answers
  // late. The action itself makes no completion call.
  EXPECT_EQ(PageReport(), R"({"received":["makeEvolution"],"completions":[],"injected":false})");
}

// Gives {"created":[{"physicalid":"<kPartA1>","sourceObjectId":"<kPartA>"}]}. The leading
// std::string makes each + a string concatenation.
const std::string kCreatedA = std::string(R"({"created":[{"physicalid":")") + kPartA1 +
                              R"(","sourceObjectId":")" + kPartA + R"("}]})";

// The delays 2999 and 3001 sit one millisecond either side of the 3000 timeout in the data. A late
// answer and a missing one give the same trace, and in neither case does the post-treatment run.
INSTANTIATE_TEST_SUITE_P(
    Module, ExecuteOnOkOutcome,
    testing::Values(
        OutcomeCase{"Answers", "testAnswerWith('{\"created\":[]}')", "\"makeEvolution\" succeeded\n", true},
        OutcomeCase{"Throws", "testThrow('no rights')", "\"makeEvolution\" failed: Error: no rights\n", false},
        OutcomeCase{"AnswersInTime", "testAnswerLater('{\"created\":[]}', 2999)",
                    "\"makeEvolution\" succeeded\n", true},
        OutcomeCase{"AnswersTooLate", "testAnswerLater('{\"created\":[]}', 3001)",
                    "\"makeEvolution\" returned no result\n", false},
        OutcomeCase{"NeverAnswers", "testNeverAnswer()", "\"makeEvolution\" returned no result\n", false}),
    [](const auto& row) { return std::string(row.param.name); });

struct WaitCase {
  const char* name;
  int pageTimeout;
  const char* hostMaximum;  // WebInWin_MaxSyncTimeoutMs, or null for the default
  // Also the effective timeout that the traces are expected to name.
  std::int64_t waited;      // how long the user interface waited for a page that never answers
  // Whether the capping trace is expected.
  bool capped;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ExecuteOnOkWait : public ExecuteOnOk, public testing::WithParamInterface<WaitCase> {};

// The page's time-out holds below the host's maximum; above it, the wait is cut to the
// maximum with a trace. The wait is measured on the host's virtual clock.
TEST_P(ExecuteOnOkWait, WaitsAtMostTheHostMaximum) {
  const WaitCase& c = GetParam();
  if (c.hostMaximum) ZelSetEnv("WebInWin_MaxSyncTimeoutMs", c.hostMaximum);
  OpenPanel();
  RunInPage("testNeverAnswer()");
  _Traces.clear();
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  JSON::JIStream data = Json(R"({"ExecuteSync":"makeEvolution","timeout":)" + std::to_string(c.pageTimeout) + "}");
  // Read after the panel and page are set up, so that the difference covers the action alone. The
  // virtual clock allows an exact comparison instead of a tolerance.
  const std::int64_t start = ZelEventLoop::Get().Now();
  EXPECT_EQ(action->ExecuteAction(_Component, data), S_OK);
  EXPECT_EQ(ZelEventLoop::Get().Now() - start, c.waited);
  const std::string effective = std::to_string(c.waited);
  // Builds the full trace list. For a page timeout of 3000 and a host maximum of 1000 it holds the
  // first trace, "timeout 3000 capped to the host maximum 1000", the start with "timeout: 1000",
  // and the missing result. Without capping the second one is absent.
  std::vector<std::string> expected = {kFirstTrace};
  if (c.capped)
    expected.push_back("ZelPLMBaseWebInWinLifecycleExecuteOnOk timeout " + std::to_string(c.pageTimeout) +
                       " capped to the host maximum " + effective + "\n");
  expected.push_back("ZelPLMBaseWebInWinLifecycleExecuteOnOk starting synchronized execution of javascript "
                     "\"makeEvolution\" with timeout: " + effective + "\n");
  expected.push_back("\"makeEvolution\" returned no result\n");
  EXPECT_EQ(_Traces, expected);
  // Keeps the setting from reaching later tests. The checks above are non-fatal, so a failed one
  // still gets here.
  ZelUnsetEnv("WebInWin_MaxSyncTimeoutMs");
}

// Capping applies strictly above the maximum: 5000 against 5000 holds with no trace. 2147483647
// passes the range check and is then cut to the default of 600000, which also replaces a maximum
// that can't be read as a number. A timeout of 0 is valid: the operation is still started, and the
// wait ends at once with no result.
INSTANTIATE_TEST_SUITE_P(
    Module, ExecuteOnOkWait,
    testing::Values(WaitCase{"LongestPageTimeoutDefaultMaximum", 2147483647, nullptr, 600000, true},
                    WaitCase{"ZeroPageTimeout", 0, nullptr, 0, false},
                    WaitCase{"PageTimeoutBelowMaximumHolds", 3000, "5000", 3000, false},
                    WaitCase{"PageTimeoutAtMaximumHolds", 5000, "5000", 5000, false},
                    WaitCase{"PageTimeoutAboveMaximum", 3000, "1000", 1000, true},
                    WaitCase{"UnreadableMaximumGivesDefault", 900000, "ten minutes", 600000, true}),
    [](const auto& row) { return std::string(row.param.name); });

// The post-treatment gets the page's answer: the results window shows the created object.
TEST_F(ExecuteOnOk, HandsTheAnswerToThePostTreatment) {
  OpenPanel();
  // The JSON holds double quotes but no single ones, so it can stand in a single-quoted script
  // string without escaping.
  RunInPage("testAnswerWith(" + std::string("'") + kCreatedA + "')");
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
  JSON::JIStream data = Json(R"({"ExecuteSync":"makeEvolution","timeout":100})");
  EXPECT_EQ(action->ExecuteAction(_Component, data), S_OK);
  const auto windows = ZelPLMWorld::GetResultsWindows();
  ASSERT_EQ(windows.size(), 1u);
  // The source is reported by name and comes from the selection in MakePostTreatment; the created
  // object is reported by its physical id.
  EXPECT_EQ(windows[0].sources, std::vector<std::string>{"PartA"});
  EXPECT_EQ(windows[0].created, std::vector<std::string>{kPartA1});
}

// The operation's name is the page's own text: it arrives in the page unchanged, as a
// string, and never runs as code.
TEST_F(ExecuteOnOk, OperationNameArrivesAsText) {
  // The first two names would close a double-quoted or single-quoted script string and set the
  // injected flag. The others hold quotes and backslashes, line breaks, the separators U+2028 and
  // U+2029 as UTF-8, and printf conversions, which would be altered if the name were used as a
  // format string. The literal is split before "arator" because its "a" is a hex digit and would
  // be read as part of the \xA8 escape.
  const std::vector<std::string> names = {
      "x\");testState.injected=true;//", "x');testState.injected=true;//", "back\\slash \"dq\" 'sq'",
      "line\nfeed\r", "sep\xE2\x80\xA8" "arator\xE2\x80\xA9", "percent %s %d"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    OpenPanel();
    // A throwing operation skips the post-treatment and its close, so the panel is still there for
    // the report, and the failure trace quotes the name.
    RunInPage("testThrow('stop')");
    _Traces.clear();
    ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action = MakeAction();
    JSON::JIStream stream;
    // The data as the page would send it: the name as a JSON string.
    std::string escaped;
    // Escapes just what these names need for JSON: a quote or backslash gets a backslash in front
    // and is then appended itself, while a line break is replaced by its two-character escape,
    // hence the continue. So x"); becomes x\");. The UTF-8 separator bytes pass through as they
    // are, which JSON allows inside strings.
    for (char ch : name) {
      if (ch == '"' || ch == '\\') escaped += '\\';
      if (ch == '\n') { escaped += "\\n"; continue; }
      if (ch == '\r') { escaped += "\\r"; continue; }
      escaped += ch;
    }
    stream.Parse("{\"ExecuteSync\":\"" + escaped + "\",\"timeout\":100}", true);
    EXPECT_EQ(action->ExecuteAction(_Component, stream), S_OK);
    ASSERT_GE(_Traces.size(), 3u);
    EXPECT_EQ(_Traces[2], "\"" + name + "\" failed: Error: stop\n");
    JSON::JIStream report = Json(PageReport());
    ZelListValZelUnicodeString received;
    report.ReadStrings("received", received);
    ASSERT_EQ(received.Size(), 1);
    // The list is indexed from 1, so this is its first and sole element.
    EXPECT_EQ(received[1].Str(), name);
    // Starts as true so that a report without the field fails the check instead of passing by
    // default.
    bool injected = true;
    report.ReadBoolean("injected", injected);
    EXPECT_FALSE(injected);
    // Each round opens its own panel, so the fixture's reference and the registered component are
    // let go before the next name.
    _Component = nullptr;
    ZelCAfrComponentServices::ZelCAfrDeleteComponent(kPanelKey);
  }
}

// The action that runs may lose every other holder while its post-treatment runs (the panel
// closes, its component and its action list go); it keeps itself and what it uses alive until
// it returns.
struct ReleasingController : RecordingController {
  HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) override {
    // Records the event before anything is released, so the test can count the closes that reached
    // this controller.
    RecordingController::ComponentAction(event);
    // Runs inside the action's own ExecuteAction, by way of the post-treatment's close. After this
    // line and the deletion below, the action and the component live on solely through references
    // taken by the calls still in progress.
    action = nullptr;
    ZelCAfrComponentServices::ZelCAfrDeleteComponent(kPanelKey);
    return S_OK;
  }
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var action;
};

TEST_F(ExecuteOnOk, SurvivesTheReleaseOfItsHolders) {
  OpenPanel();
  RunInPage("testAnswerWith('{\"created\":[],\"andClose\":true}')");
  // This local reference keeps the controller alive after the component that uses it is deleted,
  // so its events can still be read at the end.
  ZelVar<ReleasingController> controller = ZelNew<ReleasingController>();
  controller->action = MakeAction();
  _Component->SetController(controller);
  // Raw pointers on purpose: a smart pointer in the test would be one more holder and would hide
  // an action or component that fails to keep itself alive. They are valid when the call starts,
  // since the controller holds the action and the registry holds the component; neither may be
  // used after it.
  ZelPLMBaseWebInWinLifecycleExecuteOnOk* action = controller->action.Get();
  ZelICAfrComponent* component = _Component.Get();
  _Component = nullptr;  // the component registry is its only holder now
  JSON::JIStream data = Json(R"({"ExecuteSync":"op","timeout":100})");
  EXPECT_EQ(action->ExecuteAction(component, data), S_OK);
  // The post-treatment closed the panel; the component was deleted, so the second close
  // found no controller.
  EXPECT_EQ(controller->events, std::vector<std::string>{"PanelClosed"});
  EXPECT_TRUE(Traced("\"op\" succeeded\n"));
  // Confirms that the release really took place during the call; without it the test would prove
  // nothing about survival.
  EXPECT_FALSE(controller->action);
}

}  // namespace
}  // namespace actions_test

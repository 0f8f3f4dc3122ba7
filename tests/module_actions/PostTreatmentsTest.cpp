// The post-treatment action on its own, with the result objects a page sends: the boxes the
// user sees, the results window, the follow-up command with its arguments, the panel's
// close event and the traces.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ActionsFixture.h"
#include "ZelApplicationFrame.h"
#include "ZelCheck.h"
#include "ZelEnvironment.h"
#include "ZelHostControls.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelPLMWorld.h"

namespace actions_test {
namespace {

constexpr int kSticky = 0x8100000;
constexpr int kPlain = 0x8004000;
constexpr const char* kFailedToOpen = "ShowResultsInWindow failed to open results\n";

// One element of the "created" array: the new object's id first, then the id of the object it was
// made from. The ids go in unescaped, so they must hold no quotes or backslashes.
std::string Entry(const char* created, const char* source) {
  return std::string(R"({"physicalid":")") + created + R"(","sourceObjectId":")" + source + R"("})";
}
// These strings are built at start-up in order of declaration, so each one has to stay above the
// strings and tables made from it.
const std::string kBothCreated = "[" + Entry(kPartA1, kPartA) + "," + Entry(kPartB1, kPartB) + "]";
const std::string kCreatedBoth = R"("created":)" + kBothCreated;

// The '|' separates two arguments for the test to split again, while the ids inside each are
// separated by commas. Two empty lists still give two arguments, "SourceObjects=" and
// "CreatedObjects=".
std::string SuccessArgs(const std::string& sources, const std::string& created) {
  return "SourceObjects=" + sources + "|CreatedObjects=" + created;
}
const std::string kBothIds = std::string(kPartA) + "," + kPartB;
const std::string kBothCreatedIds = std::string(kPartA1) + "," + kPartB1;
const std::string kSuccessBoth = SuccessArgs(kBothIds, kBothCreatedIds);
// The argument a failure follow-up gets when the run fails without any error text, for instance
// when "created" is missing or "errors" is a string instead of an array.
const std::string kDefaultError = "ErrorMessage=Error happened during Duplicate";

// One run of the action: what it is given and what it must leave behind. The defaults stand for
// two selected objects and a successful run without any box, window or follow-up, so a row names
// only what differs. Designated initialisers must follow the order of the fields, so the place of
// a new field matters to the rows.
struct PostCase {
  const char* name = "";
  std::string result = {};
  std::vector<std::string> selected = {"PartA", "PartB"};
  HRESULT rc = S_OK;
  std::vector<Box> boxes = {};
  // The results window's sources and created ids, when it opens.
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> window = {};
  // The follow-up header started and its arguments joined by "|", when one starts.
  std::optional<std::pair<std::string, std::string>> start = {};
  // Depends on "andClose" being there and not null rather than on its value: false closes the
  // panel just as true does. A failing run closes it too, as CreatedMissing shows.
  bool closed = false;
  std::vector<std::string> traces = {};  // lines that must be among the traces
  bool resolved = true;                 // the created ids were sent to the server
  const char* operation = "NewEvolution";
  // Defines an environment variable for the run. It suppresses the results window only together
  // with the operation "NewBranch"; OtherOperationIgnoresSwitch sets it for "NewEvolution" and
  // still expects the window.
  bool newBranchSwitch = false;
  bool showResults = true;
  const char* failingService = nullptr;
  const char* failureCommand = "FailureCmdHdr";
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in PostCase's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

// The last box of a succeeding run. It comes after the results window because its text ends with
// that window's answer: "done<br>well" gives "done<br>well\n2 objects created". A warning without
// a message to display leaves an empty first line, "\ncheck\nit\n2 objects created". With nothing
// to say, as in NoResultsWindow, no box appears.
Box Closing(const std::string& text) { return {kPlain, "Information", text}; }
// Error texts joined by line breaks, with "<br>" turned into one. The box appears even when no
// message is usable: an empty array or {"code":1} gives an empty text and the run still succeeds,
// whereas a value that is not an array makes it fail.
Box Errors(const std::string& text) { return {kSticky, "Information", text}; }
// The last "sticky" given decides for the whole box: true followed by a notice without it stays
// sticky, true followed by false ends plain.
Box Notices(const std::string& text, bool sticky) { return {sticky ? kSticky : kPlain, "Information", text}; }
// Sources are compared by component name and created objects by physical id, matched by position.
// A selected object without an entry in "created" is left out with a warning trace, and the run
// still succeeds.
const auto kWindowBoth = std::make_pair(std::vector<std::string>{"PartA", "PartB"},
                                        std::vector<std::string>{kPartA1, kPartB1});
// These arguments come from the whole "created" array, not from the selection.
// CreatedFromUnselectedObject selects only PartA and shows only PartA's pair in the window, yet
// the follow-up receives both pairs.
const auto kSuccessStart = std::make_pair(std::string("SuccessCmdHdr"), kSuccessBoth);
const auto kDefaultFailureStart = std::make_pair(std::string("FailureCmdHdr"), kDefaultError);
// Expected even when the window lists one object or none, so the text does not count what a row
// creates.
const std::string kResultsText = "2 objects created";  // the results window's answer

// How a row reads, taking ErrorWithLineBreak: the message "first<br>second" is shown as two lines
// in an error box and passed on as ErrorMessage. Having error text makes the run fail although
// "created" is complete, so the ids are not sent, no window opens, and the failure follow-up
// starts instead of the success one. E_FAIL is 0x80004005, which the rc trace prints as the signed
// number -2147467259.
const PostCase kPostCases[] = {
    {.name = "Success", .result = "{" + kCreatedBoth + "}", .boxes = {Closing(kResultsText)},
     .window = kWindowBoth, .start = kSuccessStart,
     .traces = {"ZelPLMBaseWebInWinLifecyclePostTreatments ExecutionResultMessage = \n",
                "ZelPLMBaseWebInWinLifecyclePostTreatments MsgShowResults = 2 objects created\n",
                "ZelPLMBaseWebInWinLifecyclePostTreatments rc = 0\n",
                "Starting success callback command SuccessCmdHdr\n"}},
    {.name = "ErrorWithLineBreak",
     .result = R"({"errors":[{"message":"first<br>second"}],)" + kCreatedBoth + "}", .rc = E_FAIL,
     .boxes = {Errors("first\nsecond")},
     .start = std::make_pair(std::string("FailureCmdHdr"), std::string("ErrorMessage=first\nsecond")),
     .traces = {"parsing errors:\n", "err: first\nsecond\n",
                "PostTreatment : Starting failure callback command FailureCmdHdr\n",
                "ZelPLMBaseWebInWinLifecyclePostTreatments rc = -2147467259\n", kFailedToOpen},
     .resolved = false},
    // An empty message keeps its line: the messages after it stay on lines of their own.
    {.name = "EmptyFirstError",
     .result = R"({"errors":[{"message":""},{"message":"second"}],)" + kCreatedBoth + "}",
     .rc = E_FAIL, .boxes = {Errors("\nsecond")},
     .start = std::make_pair(std::string("FailureCmdHdr"), std::string("ErrorMessage=\nsecond")),
     .resolved = false},
    {.name = "EmptyFirstNotice",
     .result = R"({"notifs":[{"message":""},{"message":"two"}],)" + kCreatedBoth + "}",
     .boxes = {Notices("\ntwo", false), Closing(kResultsText)}, .window = kWindowBoth,
     .start = kSuccessStart},
    {.name = "EmptyErrors", .result = R"({"errors":[],)" + kCreatedBoth + "}",
     .boxes = {Errors(""), Closing(kResultsText)}, .window = kWindowBoth, .start = kSuccessStart},
    {.name = "ErrorsWithoutMessage",
     .result = R"({"errors":[{"code":1},{"message":null}],)" + kCreatedBoth + "}",
     .boxes = {Errors(""), Closing(kResultsText)}, .window = kWindowBoth, .start = kSuccessStart},
    {.name = "ErrorsNotAnArray", .result = R"({"errors":"it broke",)" + kCreatedBoth + "}",
     .rc = E_FAIL, .boxes = {Errors("")}, .start = kDefaultFailureStart, .resolved = false},
    {.name = "NoticesLastStickyDecides",
     .result = R"({"notifs":[{"message":"one","sticky":true},{"message":"two"}],)" + kCreatedBoth + "}",
     .boxes = {Notices("one\ntwo", true), Closing(kResultsText)}, .window = kWindowBoth,
     .start = kSuccessStart, .traces = {"parsing notifs:\n", "err: one\n", "err: two\n"}},
    {.name = "NoticesStickyTurnedOff",
     .result = R"({"notifs":[{"message":"one","sticky":true},{"message":"two","sticky":false}],)" +
               kCreatedBoth + "}",
     .boxes = {Notices("one\ntwo", false), Closing(kResultsText)}, .window = kWindowBoth,
     .start = kSuccessStart},
    {.name = "ErrorsThenNotices",
     .result = R"({"notifs":[{"message":"note"}],"errors":[{"message":"bad"}],)" + kCreatedBoth + "}",
     .rc = E_FAIL, .boxes = {Errors("bad"), Notices("note", false)},
     .start = std::make_pair(std::string("FailureCmdHdr"), std::string("ErrorMessage=bad")),
     .resolved = false},
    {.name = "WarningWithoutMessageToDisplay",
     .result = R"({"warnings":[{"message":"check<br>it"},{"nothing":1}],)" + kCreatedBoth + "}",
     .boxes = {Closing("\ncheck\nit\n" + kResultsText)}, .window = kWindowBoth, .start = kSuccessStart,
     .traces = {"parsing warnings:\n", "warning: check\nit\n"}},
    {.name = "MessageToDisplayKeepsItsBreaks",
     .result = R"({"messageToDisplay":"done<br>well",)" + kCreatedBoth + "}",
     .boxes = {Closing("done<br>well\n" + kResultsText)}, .window = kWindowBoth, .start = kSuccessStart},
    {.name = "AndCloseFalseCloses", .result = R"({"andClose":false,)" + kCreatedBoth + "}",
     .boxes = {Closing(kResultsText)}, .window = kWindowBoth, .start = kSuccessStart, .closed = true},
    {.name = "AndCloseNullStaysOpen", .result = R"({"andClose":null,)" + kCreatedBoth + "}",
     .boxes = {Closing(kResultsText)}, .window = kWindowBoth, .start = kSuccessStart},
    {.name = "CreatedMissing", .result = R"({"notifs":[{"message":"note"}],"andClose":true})",
     .rc = E_FAIL, .boxes = {Notices("note", false)}, .start = kDefaultFailureStart, .closed = true,
     .traces = {"error in resulting data: missing created field\n", kFailedToOpen}, .resolved = false},
    {.name = "CreatedNull", .result = R"({"created":null})", .rc = E_FAIL,
     .start = kDefaultFailureStart, .traces = {"error in resulting data: missing created field\n"},
     .resolved = false},
    {.name = "CreatedNotAnArray", .result = R"({"created":{"physicalid":"x"}})", .rc = E_FAIL,
     .start = kDefaultFailureStart, .traces = {"error in resulting data: missing created field\n"},
     .resolved = false},
    {.name = "ResultNotJson", .result = "no answer", .rc = E_FAIL, .start = kDefaultFailureStart,
     .traces = {"error in resulting data: missing created field\n"}, .resolved = false},
    {.name = "EntryWithoutPhysicalId",
     .result = std::string(R"({"created":[{"sourceObjectId":")") + kPartA + R"("}]})", .rc = E_FAIL,
     .start = kDefaultFailureStart, .traces = {"error in resulting data: missing physicalid field\n"},
     .resolved = false},
    {.name = "EntryWithoutSource",
     .result = "{\"created\":[" + Entry(kPartA1, kPartA) + R"(,{"physicalid":")" + kPartB1 + "\"}]}",
     .rc = E_FAIL, .start = kDefaultFailureStart,
     .traces = {"error in resulting data: missing sourceObjectId field\n"}, .resolved = false},
    {.name = "UnresolvedCreatedObject", .result = "{\"created\":[" + Entry(kGhost, kPartA) + "]}",
     .selected = {"PartA"}, .rc = E_FAIL, .start = kDefaultFailureStart,
     .traces = {std::string("error in resulting data: no plmid for ") + kGhost + "\n"}},
    {.name = "SelectedObjectNotCreated", .result = "{\"created\":[" + Entry(kPartA1, kPartA) + "]}",
     .boxes = {Closing(kResultsText)},
     .window = std::make_pair(std::vector<std::string>{"PartA"}, std::vector<std::string>{kPartA1}),
     .start = std::make_pair(std::string("SuccessCmdHdr"), SuccessArgs(kPartA, kPartA1)),
     .traces = {std::string("warning in resulting data: no mapping for ") + kPartB + "\n"}},
    {.name = "CreatedFromUnselectedObject", .result = "{" + kCreatedBoth + "}", .selected = {"PartA"},
     .boxes = {Closing(kResultsText)},
     .window = std::make_pair(std::vector<std::string>{"PartA"}, std::vector<std::string>{kPartA1}),
     .start = kSuccessStart},
    {.name = "EmptyCreated", .result = R"({"created":[]})", .boxes = {Closing(kResultsText)},
     .window = std::make_pair(std::vector<std::string>{}, std::vector<std::string>{}),
     .start = std::make_pair(std::string("SuccessCmdHdr"), SuccessArgs("", ""))},
    {.name = "NewBranchWithSwitch", .result = "{" + kCreatedBoth + "}", .start = kSuccessStart,
     .traces = {"ZelPLMBaseWebInWinLifecyclePostTreatments MsgShowResults = \n"},
     .operation = "NewBranch", .newBranchSwitch = true},
    {.name = "NewBranchWithoutSwitch", .result = "{" + kCreatedBoth + "}", .boxes = {Closing(kResultsText)},
     .window = kWindowBoth, .start = kSuccessStart, .operation = "NewBranch"},
    {.name = "OtherOperationIgnoresSwitch", .result = "{" + kCreatedBoth + "}",
     .boxes = {Closing(kResultsText)}, .window = kWindowBoth, .start = kSuccessStart,
     .newBranchSwitch = true},
    {.name = "NoResultsWindow", .result = "{" + kCreatedBoth + "}", .start = kSuccessStart,
     .showResults = false},
    {.name = "NothingSelected", .result = "{" + kCreatedBoth + "}", .selected = {}, .rc = E_FAIL,
     .start = kDefaultFailureStart,
     .traces = {"error in resulting data: _ListSelectedObjects is empty\n", kFailedToOpen},
     .resolved = false},
    {.name = "UnidentifiableSelectedObject", .result = "{" + kCreatedBoth + "}",
     .selected = {"PartA", "PartC"}, .rc = E_FAIL, .start = kDefaultFailureStart,
     .traces = {"error in resulting data: NULL value in _ListSelectedObjects\n"}},
    {.name = "ResolutionFails", .result = "{" + kCreatedBoth + "}", .rc = E_FAIL,
     .start = kDefaultFailureStart,
     .traces = {"error in resulting data: GetPLMIDFromPhysicalID failed\n"},
     .failingService = "GetPLMIDFromPhysicalID"},
    {.name = "ResultsWindowFails", .result = "{" + kCreatedBoth + "}", .rc = E_FAIL,
     .start = kDefaultFailureStart, .traces = {kFailedToOpen}, .failingService = "ShowResultsInWindow"},
    {.name = "FailureWithoutFollowUp", .result = R"({"errors":[{"message":"bad"}]})", .rc = E_FAIL,
     .boxes = {Errors("bad")}, .traces = {kFailedToOpen}, .resolved = false, .failureCommand = ""},
};

class PostTreatments : public ActionsTest, public testing::WithParamInterface<PostCase> {
 protected:
  // Turns a row into an action. The title "New evolutions", the 4 and the 1 are the same for all
  // rows, and the test reads them back from the results window as title, windowStatus and
  // fromBrowser, so a change here needs one there.
  ZelPLMBaseWebInWinLifecyclePostTreatments_var Make(const PostCase& c) {
    ZelListPtrZelIPLMComponent selected;
    for (const std::string& name : c.selected) selected.Append(ZelPLMWorld::GetComponent(name));
    return ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
        ZelUnicodeString("WebToWinAction_PostTreatment"), selected, ZelUnicodeString("New evolutions"),
        4, static_cast<unsigned char>(1), ZelString(c.operation), ZelString("SuccessCmdHdr"),
        ZelString(c.failureCommand), static_cast<unsigned char>(c.showResults ? 1 : 0));
  }
};

TEST_P(PostTreatments, ShowsAndStartsWhatTheResultSays) {
  const PostCase& c = GetParam();
  OpenPanel();
  if (c.newBranchSwitch) ZelSetEnv("NewBranch_DoNotShowResultsInWindow", "");
  if (c.failingService) ZelPLMWorld::SetFailure(c.failingService, E_FAIL);
  ZelPLMBaseWebInWinLifecyclePostTreatments_var action = Make(c);
  JSON::JIStream result = Json(c.result);
  EXPECT_EQ(action->ExecuteAction(_Component, result), c.rc);

  EXPECT_EQ(Boxes(), c.boxes);
  const auto windows = ZelPLMWorld::GetResultsWindows();
  if (c.window) {
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].sources, c.window->first);
    EXPECT_EQ(windows[0].created, c.window->second);
    EXPECT_EQ(windows[0].title, "New evolutions");
    EXPECT_EQ(windows[0].windowStatus, 4);
    EXPECT_TRUE(windows[0].fromBrowser);
    EXPECT_EQ(windows[0].flag, 0);
  } else {
    EXPECT_TRUE(windows.empty());
  }
  std::vector<Start> expectedStarts;
  if (c.start) {
    Start start{c.start->first, {}};
    std::string arguments = c.start->second;
    // Cuts the row's text at each '|': "SourceObjects=a,b|CreatedObjects=c,d" adds
    // "SourceObjects=a,b" here, erases it together with the '|', and leaves "CreatedObjects=c,d"
    // for the line after the loop. Text without a '|', such as an error message, skips the loop
    // and becomes one argument, so an expected message must not contain that character.
    for (std::size_t at; (at = arguments.find('|')) != std::string::npos; arguments.erase(0, at + 1))
      start.arguments.push_back(arguments.substr(0, at));
    start.arguments.push_back(arguments);
    expectedStarts.push_back(start);
  }
  EXPECT_EQ(Starts(), expectedStarts);
  // The arguments stay set on the header after the start.
  if (c.start) {
    ZelCommandHeader* header = ZelCommandHeader::GetHeaderFromList(ZelString(c.start->first));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetArgs()->Describe(), expectedStarts[0].arguments);
  }
  // Comparing the whole list also catches a panel that is closed twice.
  EXPECT_EQ(_Controller->events, c.closed ? std::vector<std::string>{"PanelClosed"} : std::vector<std::string>{});
  // One request carries all the ids, so two created objects still count as 1. ResolutionFails also
  // counts 1, since the request was made, and so does UnidentifiableSelectedObject: the ids are
  // sent before an unusable selected object is reported. An empty selection or an incomplete
  // "created" entry stops the run earlier, with 0.
  EXPECT_EQ(ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID"), c.resolved ? 1 : 0);

  ASSERT_FALSE(_Traces.empty());
  EXPECT_EQ(_Traces.front(), "ZelPLMBaseWebInWinLifecyclePostTreatments::ExecuteAction\n");
  for (const std::string& trace : c.traces) EXPECT_TRUE(Traced(trace)) << trace;
  EXPECT_EQ(Traced(kFailedToOpen), FAILED(c.rc));
  // The final line tells how the run ended. A success ends on the rc trace, so the follow-up has
  // been started by then; a failure adds its own line after everything else.
  EXPECT_EQ(_Traces.back(), FAILED(c.rc) ? kFailedToOpen : "ZelPLMBaseWebInWinLifecyclePostTreatments rc = 0\n");
}

INSTANTIATE_TEST_SUITE_P(Module, PostTreatments, testing::ValuesIn(kPostCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A null component ends the call right after its entry trace. Unlike the failures in the table,
// this one starts no failure follow-up and leaves out their usual last trace.
TEST_F(ActionsTest, PostTreatmentWithoutComponentShowsNothing) {
  ZelListPtrZelIPLMComponent selected;
  selected.Append(ZelPLMWorld::GetComponent("PartA"));
  ZelPLMBaseWebInWinLifecyclePostTreatments_var action = ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), selected, ZelUnicodeString(), 0,
      static_cast<unsigned char>(0), ZelString(), ZelString("SuccessCmdHdr"), ZelString("FailureCmdHdr"),
      static_cast<unsigned char>(1));
  // Holds an error so that handling the result before checking the component would show up as a
  // box or a FailureCmdHdr start.
  JSON::JIStream result = Json(R"({"errors":[{"message":"bad"}],"andClose":true})");
  EXPECT_EQ(action->ExecuteAction(nullptr, result), E_FAIL);
  EXPECT_EQ(_Traces, std::vector<std::string>{"ZelPLMBaseWebInWinLifecyclePostTreatments::ExecuteAction\n"});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Starts().empty());
}

// Without an application frame no box is shown; the rest goes on as usual.
TEST_F(ActionsTest, PostTreatmentWithoutFrameSkipsTheBoxes) {
  OpenPanel();
  ZelSetFramePresent(false);
  ZelListPtrZelIPLMComponent selected;
  selected.Append(ZelPLMWorld::GetComponent("PartA"));
  ZelPLMBaseWebInWinLifecyclePostTreatments_var action = ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), selected, ZelUnicodeString(), 0,
      static_cast<unsigned char>(0), ZelString(), ZelString(), ZelString("FailureCmdHdr"),
      static_cast<unsigned char>(1));
  JSON::JIStream result = Json(R"({"errors":[{"message":"bad"}],"messageToDisplay":"m","andClose":true})");
  EXPECT_EQ(action->ExecuteAction(_Component, result), E_FAIL);
  EXPECT_TRUE(Boxes().empty());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(Starts(), (std::vector<Start>{{"FailureCmdHdr", {"ErrorMessage=bad"}}}));
  EXPECT_EQ(_Controller->events, std::vector<std::string>{"PanelClosed"});
}

// A follow-up header that does not exist is reported as an assertion; nothing starts.
TEST_F(ActionsTest, PostTreatmentReportsAnUnknownFollowUp) {
  OpenPanel();
  ZelListPtrZelIPLMComponent selected;
  selected.Append(ZelPLMWorld::GetComponent("PartA"));
  selected.Append(nullptr);  // dropped by the constructor
  ZelPLMBaseWebInWinLifecyclePostTreatments_var action = ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), selected, ZelUnicodeString(), 0,
      static_cast<unsigned char>(0), ZelString(), ZelString("NoSuchHeader"), ZelString(),
      static_cast<unsigned char>(1));
  EXPECT_EQ(action->GetSelectedObjects().Size(), 1);
  JSON::JIStream result = Json(std::string("{\"created\":[") + Entry(kPartA1, kPartA) + "]}");
  // A follow-up that cannot be started leaves the return value at S_OK, so the caller learns of it
  // only through the assertion report.
  EXPECT_EQ(action->ExecuteAction(_Component, result), S_OK);
  EXPECT_TRUE(Starts().empty());
  const auto reports = ZelCheckReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, "assertion");
  EXPECT_EQ(reports[0].file, "ZelPLMBaseWebInWinLifecyclePostTreatments");
}

}  // namespace
}  // namespace actions_test

// The web-in-win command's validation of the user's selection: every refusal with the box
// the user sees, the unsaved-changes question, the UPS summary, and what is accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebInWinFixture.h"
#include "ZelApplicationFrame.h"
#include "ZelCSO.h"
#include "ZelDlgNotify.h"
#include "ZelHostControls.h"
#include "ZelMsgCatalog.h"

namespace {

// Box styles are compared exactly. In the expected boxes kNotice goes with the first field
// "notif", while kWarning and kQuestion go with "Notif"; the difference in case is part of the
// comparison.
constexpr int kNotice = 0x8004000;
constexpr int kWarning = 0x10000200;
constexpr int kQuestion = 0x12200200;
// Stands between the messages of two objects when one box reports several, as in the
// UpsObjectsWholly case.
const char* const kSeparator = "\n======================================\n";

// Distinct texts for keys whose default texts are the same.
void SetCatalogTexts() {
  // Must run before the selection is validated, since the boxes take their texts from the catalog
  // at that point. With the defaults, a box for the wrong key could look just like the right one.
  const char* const manager = "ZelPLMBaseLifeCycleCmdManager";
  ZelSetCatalogText(manager, "NoSelection", "[none]");
  ZelSetCatalogText(manager, "InvalidSelection", "[invalid]");
  ZelSetCatalogText(manager, "InvalidSelectionSupportsOperationMonosel", "[mono]");
  ZelSetCatalogText(manager, "InvalidSelectionSupportsOperationMultisel", "[multi]");
  ZelSetCatalogText("ZelPLMEvolution", "WarningMsgTitle_NotSaved", "[not saved]");
  ZelSetCatalogText("ZelPLMEvolution", "WarningMsgTitle_ModifiedNotSaved", "[modified]");
  ZelSetCatalogText("ZelPLMEvolution", "MsgTitle", "[title]");
  // The object's alias is put in front of this text, hence the leading space, and both parameters
  // are replaced: Bolt gives "Bolt carries user properties (user properties)".
  ZelSetCatalogText("ZelPLMCommandBehaviourError", "NotValidUPSObj", " carries /p1 (/p2)");
}

ShownBox Notice(const std::string& text) { return {"notif", kNotice, "Information", text}; }

// One row of input and expected outcome. An empty accepted list also means that E_FAIL is expected
// and that no panel may open. Objects are picked by their world name but expected by alias: R1
// comes back as "Bracket" and R2 as "Plate".
struct ValidationCase {
  const char* name;
  std::vector<const char*> picked;
  bool frame = true;
  std::vector<int> answers = {};  // the user's answers to the boxes, in order
  std::vector<ShownBox> boxes = {};
  std::vector<std::string> accepted = {};  // aliases; empty: refused
  // Each listed trace must appear; further traces do not fail the test.
  std::vector<std::string> traces = {};
};

class Validation : public WebInWinTest, public ::testing::WithParamInterface<ValidationCase> {};

// Catalog texts, frame and answers are all prepared before Start, because Pick runs the validation
// and its boxes straight away, taking the queued answers.
TEST_P(Validation, RefusesOrAcceptsWithWhatTheUserSees) {
  const ValidationCase& c = GetParam();
  SetCatalogTexts();
  ZelSetFramePresent(c.frame);
  for (int answer : c.answers) ZelQueueBoxAnswer(answer);
  Start();
  ASSERT_NE(Running(), nullptr);
  Pick(c.picked);

  EXPECT_EQ(Boxes(), c.boxes);
  // Exactly one validation per pick; the ASSERT also protects the access to the first element.
  ASSERT_EQ(_Validations.size(), 1u);
  const TestValidation& validation = _Validations[0];
  EXPECT_EQ(validation.status, c.accepted.empty() ? E_FAIL : S_OK);
  EXPECT_EQ(validation.handedBack, c.accepted);
  EXPECT_EQ(validation.kept, c.accepted) << "the command keeps exactly what it accepted";
  EXPECT_EQ(Panel() != nullptr, !c.accepted.empty());
  for (const std::string& trace : c.traces) EXPECT_TRUE(Traced(trace)) << trace;
  // The command stops running whether it accepted or refused; after an acceptance only the panel
  // stays.
  EXPECT_EQ(Running(), nullptr);
  EXPECT_EQ(ZelPLMWorld::GetExtendedNavigationDepth(), 0) << "the unlock ends with the validation";
}

// The rows show some rules only side by side. NoOp gives the [multi] text both last of three and
// first of two, so the number of picked objects decides, not the position. One bad object refuses
// the whole pick, except for UPS objects, which are left out with a notice while the rest is
// accepted. Of the answers to the unsaved-changes question only 2 refuses; 1 and 3 go on. Without
// a frame no question is shown and the objects are accepted. The traced -2147467259 is E_FAIL in
// decimal.
const ValidationCase kValidationCases[] = {
    {.name = "NothingSelected", .picked = {"Occ"}, .boxes = {Notice("[none]")}},
    {.name = "UnsupportedWithOneObject", .picked = {"NoOp"}, .boxes = {Notice("[mono]")}},
    {.name = "UnsupportedCountsTheObjectsNotThePosition", .picked = {"R1", "R2", "NoOp"},
     .boxes = {Notice("[multi]")}},
    {.name = "UnsupportedFirstOfSeveral", .picked = {"NoOp", "R1"}, .boxes = {Notice("[multi]")}},
    {.name = "NoReferenceObject", .picked = {"Lone"}, .boxes = {Notice("[invalid]")}},
    {.name = "EmbeddedReference", .picked = {"Emb"}, .boxes = {Notice("[invalid]")}},
    {.name = "ARefusalDropsTheObjectsCheckedBefore", .picked = {"R1", "Emb", "R2"}, .boxes = {Notice("[invalid]")}},
    {.name = "UnidentifiableWithFrame", .picked = {"NotSaved"},
     .boxes = {{"Notif", kWarning, "[title]", "[not saved]"}},
     .traces = {"LoadObjectsInSession FAILED -2147467259\n"}},
    {.name = "UnidentifiableWithoutFrameIsAccepted", .picked = {"NotSaved"}, .frame = false,
     .accepted = {"Draft"}, .traces = {"LoadObjectsInSession FAILED -2147467259\n"}},
    {.name = "UnsavedChangesAnsweredNo", .picked = {"Mod"}, .answers = {2},
     .boxes = {{"Notif", kQuestion, "[title]", "[modified]"}}, .traces = {"HasBeenModified => Washer\n"}},
    {.name = "UnsavedChangesAnsweredYes", .picked = {"Mod", "R2"}, .answers = {1},
     .boxes = {{"Notif", kQuestion, "[title]", "[modified]"}}, .accepted = {"Washer", "Plate"},
     .traces = {"HasBeenModified => Washer\n"}},
    {.name = "UnsavedChangesAnsweredCancelGoesOn", .picked = {"Mod"}, .answers = {3},
     .boxes = {{"Notif", kQuestion, "[title]", "[modified]"}}, .accepted = {"Washer"}},
    {.name = "UnsavedChangesWithoutFrameAreAccepted", .picked = {"Mod"}, .frame = false,
     .accepted = {"Washer"}, .traces = {"HasBeenModified => Washer\n"}},
    {.name = "UpsObjectsPartly", .picked = {"R1", "Ups1", "R2"},
     .boxes = {Notice("Bolt carries user properties (user properties)")}, .accepted = {"Bracket", "Plate"}},
    {.name = "UpsObjectsWholly", .picked = {"Ups1", "Ups2"},
     .boxes = {Notice(std::string("Bolt carries user properties (user properties)") + kSeparator +
                      "Screw carries user properties (user properties)")}},
    {.name = "AnInstanceStandsForItsReference", .picked = {"I1", "R3"}, .accepted = {"Bracket", "Shaft"}},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(WebInWin, Validation, ::testing::ValuesIn(kValidationCases),
                         [](const ::testing::TestParamInfo<ValidationCase>& row) { return row.param.name; });

// Leaves the catalog unset on purpose. NoOp and Lone are refused for different reasons, yet both
// show "Invalid Selection", which is why the table above needs distinct texts.
TEST_F(WebInWinTest, RefusalsShowTheDefaultTextsWithoutCatalog) {
  Start();
  Pick({"NoOp"});
  // The refused objects became the current selection, which a new command's agent would
  // take at once: the user clears it first.
  RunAsTask([] { ZelFrmEditor::GetCurrentEditor()->GetCSO()->Empty(1); });
  Start();
  Pick({"Lone"});
  EXPECT_EQ(Boxes(), (std::vector<ShownBox>{Notice("Invalid Selection"), Notice("Invalid Selection")}));
}

TEST_F(WebInWinTest, AcceptedObjectsBecomeTheSelectionOfThePanel) {
  Start();
  Pick({"I1", "R2"});
  ZelPLMBaseLifeCycleCmdMngr* panel = Panel();
  ASSERT_NE(panel, nullptr);
  // This list is indexed from 1, so the two picked objects are at 1 and 2.
  const ZelListValZelBaseUnknown_var& selection = panel->GetController()->GetSelection();
  ASSERT_EQ(selection.Size(), 2);
  EXPECT_TRUE(selection[1]->IsEqual(ZelPLMWorld::GetComponent("R1").Get())) << "the instance's reference";
  EXPECT_TRUE(selection[2]->IsEqual(ZelPLMWorld::GetComponent("R2").Get()));
  // The current selection is replaced by the acquired objects, the whole list.
  EXPECT_EQ(ZelFrmEditor::GetCurrentEditor()->GetCSO()->GetSize(), 2);
  TestEvolutionCmd* command = DisplayedCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetObjectWindowStatus(), 3) << "the window status of the first accepted object";
}

struct BrowserCase {
  const char* name;
  const char* browser;  // the world's "browser" member, or "" for none
  bool fromBrowser;
};

class BrowserSelection : public WebInWinTest, public ::testing::WithParamInterface<BrowserCase> {};

// The answer depends on the results held by the browser, not only on the picked object: R1 is
// picked in each row and only the world's browser member changes.
TEST_P(BrowserSelection, TellsWhetherTheObjectsComeFromTheResultsBrowser) {
  const BrowserCase& c = GetParam();
  LoadWorld(EvolutionWorld(c.browser));
  Start();
  Pick({"R1"});
  ASSERT_NE(DisplayedCommand(), nullptr);
  EXPECT_EQ(DisplayedCommand()->IsSelectionFromBrowser(), c.fromBrowser);
}

// In the third row R1 is a query object, but R2 beside it is not, and that single result makes the
// answer false. In the last row R1 is listed, but under another browser's name, which counts as no
// results.
const BrowserCase kBrowserCases[] = {
    {"NoResults", "", false},
    {"QueryObjects", R"("browser": {"NotDefined_Browser": ["R1", "R2"]})", true},
    {"OneResultIsNoQueryObject",
     R"("browser": {"NotDefined_Browser": ["R1", {"object": "R2", "queryObject": false}]})", false},
    {"AnotherBrowserDoesNotCount", R"("browser": {"Other_Browser": ["R1"]})", false},
};

INSTANTIATE_TEST_SUITE_P(WebInWin, BrowserSelection, ::testing::ValuesIn(kBrowserCases),
                         [](const ::testing::TestParamInfo<BrowserCase>& row) { return row.param.name; });

// The first validation sets the answer to true, and the second finds the browser failing. The
// command then keeps the earlier answer instead of falling back to false, and the validation still
// succeeds.
TEST_F(WebInWinTest, WithoutBrowserResultsTheLastAnswerStands) {
  LoadWorld(EvolutionWorld(R"("browser": {"NotDefined_Browser": ["R1"]})"));
  Start();
  Pick({"R1"});
  TestEvolutionCmd* command = DisplayedCommand();
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->IsSelectionFromBrowser());
  ZelPLMWorld::SetFailure("GetSelectedResults", E_FAIL);  // the browser gives nothing now
  RunAsTask([&] { EXPECT_EQ(command->ValidateAgain(), S_OK); });
  EXPECT_TRUE(command->IsSelectionFromBrowser());
}

// The validated components do not survive a refusal: two are kept after the pick and none after
// the second validation. The answer about the browser, by contrast, outlives a validation that
// learns nothing new.
TEST_F(WebInWinTest, ARefusedRevalidationLeavesNothingValidated) {
  Start();
  Pick({"R1", "R2"});
  TestEvolutionCmd* command = DisplayedCommand();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->GetValidatedComponents().Size(), 2);
  // Distinguishes the missing selection from other refusals, whose default text is the same.
  ZelSetCatalogText("ZelPLMBaseLifeCycleCmdManager", "NoSelection", "[none]");
  // The agent forgets its values: nothing is selected any more.
  command->GetSelectionAgent()->InitializeAcquisition();
  RunAsTask([&] { EXPECT_EQ(command->ValidateAgain(), E_FAIL); });
  EXPECT_EQ(command->GetValidatedComponents().Size(), 0);
  EXPECT_EQ(Boxes().back(), Notice("[none]"));
}

// Five calls all return S_OK but leave three boxes: without a main window or a frame the text is
// dropped silently. Only the value 1 gives the other style; 0 and 7 both give the plain notice.
TEST_F(WebInWinTest, ErrorBoxStylesAndTheMissingFrame) {
  // The null pointer means that no validation is recorded; the command is never started here.
  TestEvolutionCmd_var command = ZelNew<TestEvolutionCmd>(TestEvolutionSettings{}, nullptr);
  RunAsTask([&] {
    EXPECT_EQ(command->_sendErrorSel(ZelUnicodeString("sticky"), 1), S_OK);
    EXPECT_EQ(command->_sendErrorSel(ZelUnicodeString("plain"), 0), S_OK);
    EXPECT_EQ(command->_sendErrorSel(ZelUnicodeString("other"), 7), S_OK);
    // The main window goes first while the frame is still present, so the fourth call tests that
    // absence alone.
    ZelSetMainWindowPresent(false);
    EXPECT_EQ(command->_sendErrorSel(ZelUnicodeString("no main window"), 0), S_OK);
    ZelSetFramePresent(false);
    EXPECT_EQ(command->_sendErrorSel(ZelUnicodeString("no frame"), 0), S_OK);
  });
  EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{"notif", 0x8100000, "Information", "sticky"},
                                            Notice("plain"), Notice("other")}));
}

}  // namespace

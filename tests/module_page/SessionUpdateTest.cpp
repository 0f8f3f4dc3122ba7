// Session-update messages: each changed object is recorded with its own attributes, the
// session is updated when something was recorded, and the page can ask for a refresh.
#include <gtest/gtest.h>

#include "ZelCommandHeader.h"
#include "ZelPanelTestFixture.h"

namespace {

class SessionUpdateTest : public ZelPanelTest {
 protected:
  // The order matters: the world must hold Bolt and Nut before the panel opens on Bolt, and
  // operation 5 must be set before pageLoaded, because the updater is requested while the page
  // loads. A failed ASSERT here keeps the test body from running with a null updater.
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference","alias":"Bolt","operations":[5]},
                            {"name":"Nut","kind":"reference","alias":"Nut","operations":[5]}])",
                        R"(["Bolt"])"));
    OpenManagedPanel();
    (void)_Controller->SetOperation(5);  // the operation that asks for a session updater on load
    Post("pageLoaded");
    ASSERT_NE(_Controller->GetSessionUpdater(), nullptr);
    // Drops what opening and loading wrote to the journal, so the exact lists in the tests hold
    // only the calls of their own messages.
    ClearJournal();
  }
  std::string Id(const char* name) { return ZelPLMWorld::GetPhysicalIdText(name).Str(); }
  std::string Attributes(const char* physicalId, const char* current, const char* stamp, const char* modified) {
    std::string text;
    auto add = [&text](const char* name, const char* value) {
      if (value) text += (text.empty() ? "" : ",") + std::string(name) + "=" + value;
    };
    add("current", current);
    add("cestamp", stamp);
    add("modified", modified);
    return std::string(physicalId) + ":" + text;
  }
  // Turns each event into one comparable string: RecordWithAttributes becomes "id:attributes",
  // Record becomes "Record id", and another call such as Start or Apply is its bare name.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> calls;
    for (const ZelJournalEvent& event : Events("session.update")) {
      const std::string call = event.Text("call");
      if (call == "RecordWithAttributes") calls.push_back(event.Text("plmid") + ":" + event.Text("attributes"));
      else if (call == "Record") calls.push_back("Record " + event.Text("plmid"));
      else calls.push_back(call);
    }
    return calls;
  }
  // The value goes into the JSON text without escaping, so callers must pass text that holds no
  // quote or backslash.
  static std::string Attribute(const char* name, const char* value) {
    return R"({"name":")" + std::string(name) + R"(","value":")" + value + R"("})";
  }
  // The physicalid attribute comes first in each entry, which is why every further attribute can
  // simply be preceded by a comma. Entry("Nut", {{"owner", "O"}}) gives an attributes array of two
  // elements, the id of Nut and then owner=O.
  std::string Entry(const char* object, std::initializer_list<std::pair<const char*, const char*>> attributes) {
    std::string text = R"({"attributes":[)" + Attribute("physicalid", Id(object).c_str());
    for (const auto& [name, value] : attributes) text.append(",").append(Attribute(name, value));
    return text + "]}";
  }
};

// Covers what is filtered as well as what is kept: "other" is not recorded, the empty cestamp of
// Nut is left out, and none of Bolt's values carry over to Nut. Both objects share one Start and
// one Apply.
TEST_F(SessionUpdateTest, EachObjectIsRecordedWithItsOwnAttributes) {
  Post("onMaturityModification={\"objectId\":[" +
       Entry("Bolt", {{"current", "RELEASED"}, {"cestamp", "s1"}, {"modified", "2500"}, {"other", "x"}}) + "," +
       Entry("Nut", {{"current", "FROZEN"}, {"cestamp", ""}}) + "]}");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{
                            "Start",
                            Id("Bolt") + ":current=RELEASED,cestamp=s1,modified=2",
                            Id("Nut") + ":current=FROZEN",
                            "Apply",
                        }));
  // The journal shows only that calls were made; reading the world shows that the values arrived.
  // An absent attribute becomes an empty string and fails the comparison.
  EXPECT_EQ(ZelPLMWorld::GetAttribute("Bolt", "current").value_or(ZelUnicodeString()).Str(), "RELEASED");
  EXPECT_EQ(ZelPLMWorld::GetAttribute("Nut", "current").value_or(ZelUnicodeString()).Str(), "FROZEN");
}

struct ModifiedCase {
  const char* text;
  const char* seconds;
};

class ModifiedTest : public SessionUpdateTest, public ::testing::WithParamInterface<ModifiedCase> {};

// The expected seconds are compared as text inside the recorded attribute, so a value that cannot
// be read must still be recorded, as modified=0.
TEST_P(ModifiedTest, MillisecondsBecomeWholeSeconds) {
  Post("onMaturityModification={\"objectId\":[" + Entry("Bolt", {{"modified", GetParam().text}}) + "]}");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Start", Id("Bolt") + ":modified=" + GetParam().seconds, "Apply"}));
}

// Division drops the fraction towards zero: -1500 gives -1, not -2, and 999 gives 0. The prefix
// selects the base: 0x1000 and octal 010000 are both 4096 and give 4, where a decimal reading of
// 010000 would give 10.
INSTANTIATE_TEST_SUITE_P(Values, ModifiedTest,
                         ::testing::Values(ModifiedCase{"2500", "2"}, ModifiedCase{"-1500", "-1"},
                                           ModifiedCase{"0x10", "0"}, ModifiedCase{"0x1000", "4"},
                                           ModifiedCase{"010000", "4"}, ModifiedCase{"abc", "0"},
                                           ModifiedCase{"999", "0"}));

// The server refuses the last object of the list: the others are still applied.
TEST_F(SessionUpdateTest, OneRefusedRecordDoesNotCancelTheOthers) {
  // The event for Bolt is journaled with its successful status before the observer sets the
  // failure, so Nut's call is the first to be refused.
  const int observer = ZelHostJournal::AddObserver([](const ZelJournalEvent& event) {
    if (event.kind == "session.update" && event.Text("call") == "RecordWithAttributes")
      ZelPLMWorld::SetFailure("session.RecordWithAttributes", E_FAIL);  // every later record fails
  });
  Post("onMaturityModification={\"objectId\":[" + Entry("Bolt", {{"current", "RELEASED"}}) + "," +
       Entry("Nut", {{"current", "FROZEN"}}) + "]}");
  // Left registered, the observer would set the failure again at each later RecordWithAttributes
  // event.
  ZelHostJournal::RemoveObserver(observer);
  std::vector<std::string> statuses;
  // A failing HRESULT is negative when read as a signed number, so the sign alone tells failed
  // from ok.
  for (const ZelJournalEvent& event : Events("session.update"))
    statuses.push_back(event.Text("call") + ":" + (std::stoll(event.Text("status")) < 0 ? "failed" : "ok"));
  EXPECT_EQ(statuses, (std::vector<std::string>{"Start:ok", "RecordWithAttributes:ok", "RecordWithAttributes:failed",
                                                "Apply:ok"}));
  EXPECT_EQ(ZelPLMWorld::GetAttribute("Bolt", "current").value_or(ZelUnicodeString()).Str(), "RELEASED");
}

// Five messages leave four Start calls and no record or Apply. The failure of Start is set last
// because it would otherwise affect the messages before it; with it, even a valid entry for Bolt
// is not recorded.
TEST_F(SessionUpdateTest, NothingRecordedIsNotApplied) {
  Post(R"(onMaturityModification={"objectId":[]})");
  Post("refreshsession=[]");
  Post(R"(onDisplayMessageQTV={"ID":[]})");
  Post("onMaturityModification=not json");
  ZelPLMWorld::SetFailure("session.Start", E_FAIL);
  Post("onMaturityModification={\"objectId\":[" + Entry("Bolt", {{"current", "X"}}) + "]}");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Start", "Start", "Start", "Start"}));
  EXPECT_TRUE(Events("box").empty());
}

// This message takes another set of attributes than onMaturityModification: current is sent but
// not recorded. Its shape differs too, an array whose elements each hold a single objectId entry.
TEST_F(SessionUpdateTest, RefreshSessionRecordsProjectOwnerAndOrganization) {
  Post("refreshsession=[{\"objectId\":" +
       Entry("Nut", {{"project", "P"}, {"owner", "O"}, {"organization", "G"}, {"current", "ignored"}}) + "}]");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Start", Id("Nut") + ":project=P,owner=O,organization=G", "Apply"}));
}

// The failed identifier request is noticed before the updater is touched, so not even a Start is
// journaled.
TEST_F(SessionUpdateTest, RefreshSessionWithAFailedRequestShowsTheMessageAndRecordsNothing) {
  ZelPLMWorld::SetFailure("GetPLMIDFromPhysicalID", E_FAIL);
  Post("refreshsession=[{\"objectId\":" + Entry("Nut", {{"owner", "O"}}) + "}]");
  EXPECT_TRUE(Recorded().empty());
  const auto boxes = Events("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text("text"), "Objects are no longer Accessible");
  EXPECT_EQ(std::stoll(boxes[0].Text("style")), 0x10100000);
}

// Listed objects carry no attributes and go through plain Record. Nut is listed before Bolt, the
// reverse of the world's order, to show that the message's order is followed.
TEST_F(SessionUpdateTest, DisplayMessageRecordsTheListedObjects) {
  Post("onDisplayMessageQTV={\"ID\":[\"" + Id("Nut") + "\",\"" + Id("Bolt") + "\"],\"message\":\"m\"}");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"Start", "Record " + Id("Nut"), "Record " + Id("Bolt"), "Apply"}));
}

TEST_F(SessionUpdateTest, SecondPageLoadKeepsTheUpdater) {
  // Kept only to compare identity: a second load that replaced the updater would return another
  // pointer.
  ZelIPLMUpdateSessionAfterShortTransaction* updater = _Controller->GetSessionUpdater();
  Post("pageLoaded");
  EXPECT_EQ(_Controller->GetSessionUpdater(), updater);
  // The updater was given its space and ended once; later checks only record.
  std::vector<std::string> calls;
  for (const ZelJournalEvent& event : Events("session.update")) calls.push_back(event.Text("call"));
  EXPECT_EQ(calls, std::vector<std::string>{"RecordWithCEStamp"});
}

TEST_F(SessionUpdateTest, PageAsksForASessionRefresh) {
  ZelCommandHeader* maturity = CreateCmdHdrArgs("ZelPLMChangeMaturityWidgetCmdHdr", "M", "C", nullptr, ZelString(),
                                                "ZelImmQDMBaseUI", 1);
  ASSERT_NE(maturity, nullptr);
  // Gives the maturity header one argument, so that the size of 0 checked after the refresh proves
  // it was cleared.
  maturity->GetArgs()->Set("SelectedObject1", nullptr, 0);
  Post("onWebRequestSessionRefresh=");
  Post("onWebRequestSessionRefresh=");
  EXPECT_EQ(maturity->GetArgs()->GetSize(), 0);
  const auto starts = Events("command.start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].Text("header"), "PLMRefresh");
  EXPECT_EQ(starts[0].Text("arguments"), "ToRefresh=,Silent=1");
  ZelCommandHeader* refresh = ZelCommandHeader::GetHeaderFromList("PLMRefresh");
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->GetModuleName().Str(), "ZelAuthoringBaseUI");
  EXPECT_EQ(refresh->GetClassName().Str(), "ZelAuthCmdRefresh");
  // The start event carried ToRefresh and Silent, yet the header is empty afterwards: the
  // arguments serve one start and do not remain for the next.
  EXPECT_EQ(refresh->GetArgs()->GetSize(), 0);
}

}  // namespace

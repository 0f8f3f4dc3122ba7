// Selection and request messages: context menus as the page receives them, the host's
// selection changed by the page, and host commands started on the page's request.
#include <gtest/gtest.h>

#include <cstdio>

#include "ZelCSO.h"
#include "ZelCheck.h"
#include "ZelCommandHeader.h"
#include "ZelHostControls.h"
#include "ZelPLMBasePageMessageLimits.h"
#include "ZelPanelTestFixture.h"

namespace {

// Counts the current selection's change notifications.
class ChangeCounter : public ZelEventSubscriber {
 public:
  // Counts notifications, not objects: two objects added as one batch count as one.
  void OnChange(ZelCallbackEvent, void*, ZelNotification*, ZelSubscriberData, ZelCallback) { ++_Count; }
  int _Count = 0;
};

const char* const kObjects = R"([
  {"name":"Bolt","kind":"reference","alias":"Bolt","menu":[
     {"starter":"S1","header":"H1"},
     {"separator":true},
     {"container":"C","header":"HC","items":[
        {"starter":"S2","header":"H2"},
        {"separator":true},
        {"starter":"S3"},
        {"container":"D","items":[{"starter":"S5","header":"H5"}]}]},
     {"starter":"S4 \u2028 'quoted' \"x\"","header":"H4"}]},
  {"name":"Nut","kind":"reference","alias":"Nut"},
  {"name":"Washer","kind":"reference","alias":"Washer"}])";

class SelectionTest : public ZelPanelTest {
 protected:
  // World and headers are in place before the panel opens, and the journal is cleared after it, so
  // the tests see the effects of their own messages.
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(kObjects));
    ZelCommandHeader* h1 = ZelCommandHeader::Register("H1", "M", "C");
    h1->SetAccelerator(ZelUnicodeString("Ctrl+1"));
    h1->SetIconName("I1");
    // These two modes are switched off so that the availability text has both YES and NO in it.
    h1->SetAvailability(ZelCmdCommandSet, 0);
    h1->SetAvailability(ZelCmdLargeScale, 0);
    // An unavailable header, the counterpart to H1: its entry must carry "disabled".
    ZelCommandHeader::Register("H2", "M", "C")->SetAvailable(false);
    ZelCommandHeader::Register("H4", "M", "C");
    ZelCommandHeader::Register("H5", "M", "C");
    ZelCommandHeader::Register("HC", "M", "C")->SetIconName("IC");
    OpenPanel();
    ClearJournal();
  }
  std::string Id(const char* name) { return ZelPLMWorld::GetPhysicalIdText(name).Str(); }
  // {"objects_name":[{"id":...}, ...]}; names starting with '*' are session objects.
  std::string Objects(std::initializer_list<const char*> names) {
    std::string text = R"({"objects_name":[)";
    bool first = true;
    for (const char* name : names) {
      // The star is a mark of the tests and is cut off before the id is looked up.
      const bool session = name[0] == '*';
      text += std::string(first ? "" : ",") + R"({"id":")" + Id(session ? name + 1 : name) + "\"" +
              (session ? R"(,"session_object":true)" : "") + "}";
      first = false;
    }
    return text + "]}";
  }
  // A missing key gives "<absent>" and an empty text gives "", so a test can tell the two apart.
  // Booleans come out as words.
  static std::string Text(const ZelOmxAny& map, const char* key) {
    const ZelOmxAny* value = map.Find(ZelUnicodeString(key));
    if (!value) return "<absent>";
    if (value->IsBoolean()) return value->GetBoolean() ? "true" : "false";
    return value->GetString().Str();
  }
  // Returns a reference so that calls can be nested. A missing key gives the static empty value,
  // which outlives the call; otherwise the result points into the given value, which must stay
  // alive as long as the result is used.
  static const ZelOmxAny& At(const ZelOmxAny& value, const char* key) {
    static const ZelOmxAny none;
    const ZelOmxAny* found = value.Find(ZelUnicodeString(key));
    return found ? *found : none;
  }
  static std::vector<std::string> Titles(const ZelOmxAny& list) {
    std::vector<std::string> titles;
    for (int i = 1; i <= list.Size(); ++i) titles.push_back(Text(list.GetValueAt(i), "title"));
    return titles;
  }
  int CSOSize() { return ZelFrmEditor::GetCurrentEditor()->GetCSO()->GetSize(); }
};

TEST_F(SelectionTest, ContextMenusArriveAsTwoDocuments) {
  Post("onActionClickDottedNoCSO=" + Objects({"Bolt", "Nut", "*Washer"}));
  const auto calls = CallsOf(Received(), "SetCtxMenu");
  ASSERT_EQ(calls.size(), 1u);
  // Argument 1 is the flat document and argument 2 the tree. Both have the same outer form: a
  // status and one entry per object.
  const ZelOmxAny& flat = calls[0].GetValueAt(1);
  const ZelOmxAny& tree = calls[0].GetValueAt(2);
  for (const ZelOmxAny* document : {&flat, &tree}) {
    EXPECT_EQ(Text(*document, "status"), "success");
    const ZelOmxAny& actions = At(*document, "actions");
    ASSERT_EQ(actions.Size(), 2);                    // the session object is set aside
    EXPECT_EQ(actions.GetValueAt(2).Size(), 0);      // Nut has no menu: an empty map
    EXPECT_EQ(Text(actions.GetValueAt(1), "id"), Id("Bolt"));
  }
  // "actions" occurs at two levels: outside it lists the objects, inside an object it lists the
  // menu entries.
  const ZelOmxAny& flatMenu = At(At(flat, "actions").GetValueAt(1), "actions");
  const std::string s4 = "S4 \xE2\x80\xA8 'quoted' \"x\"";
  // The flat menu puts the starters of C in the place of C and leaves out separators. It goes one
  // level down, so S5 inside D does not appear.
  EXPECT_EQ(Titles(flatMenu), (std::vector<std::string>{"S1", "S2", "S3", s4}));
  const ZelOmxAny& s1 = flatMenu.GetValueAt(1);
  EXPECT_EQ(Text(s1, "id"), "H1");
  EXPECT_EQ(Text(s1, "accelerator"), "Ctrl+1");
  EXPECT_EQ(Text(s1, "image"), "I1");
  EXPECT_EQ(Text(s1, "multisel"), "true");
  EXPECT_EQ(Text(s1, "sourcejs"), "KVX/ResultWebInWin/ResultWebInWinAction");
  // The text ends in a blank, which belongs to the expected value. The two NO modes are those
  // switched off in SetUp.
  EXPECT_EQ(Text(s1, "availabilityMode"), "Normal=YES CommandSet=NO Editability=YES SmallScale=YES LargeScale=NO ");
  // An available command has no "disabled" key at all, rather than one set to false.
  EXPECT_EQ(Text(s1, "disabled"), "<absent>");
  EXPECT_EQ(Text(flatMenu.GetValueAt(2), "disabled"), "true");
  EXPECT_EQ(flatMenu.GetValueAt(3).Size(), 3);  // a starter without header: three keys
  const ZelOmxAny& treeMenu = At(At(tree, "actions").GetValueAt(1), "actions");
  // The tree keeps C as an entry of its own. The separator between S1 and C has no entry here,
  // while the one inside C does.
  EXPECT_EQ(Titles(treeMenu), (std::vector<std::string>{"S1", "C", s4}));
  const ZelOmxAny& c = treeMenu.GetValueAt(2);
  EXPECT_EQ(Text(c, "id"), "HC");
  EXPECT_EQ(Text(c, "image"), "IC");
  // The key is there with an empty text, since HC has no accelerator; "<absent>" would fail.
  EXPECT_EQ(Text(c, "accelerator"), "");
  const ZelOmxAny& items = At(c, "items");
  // S2, the separator, S3 and D: the separator takes up a place, which is why D is entry 4 below.
  ASSERT_EQ(items.Size(), 4);
  EXPECT_EQ(Text(items.GetValueAt(1), "title"), "S2");
  EXPECT_EQ(items.GetValueAt(2).Size(), 0);  // the separator: an empty map
  const ZelOmxAny& d = items.GetValueAt(4);
  EXPECT_EQ(Text(d, "id"), "");  // a container without header
  EXPECT_EQ(Titles(At(d, "items")), std::vector<std::string>{"S5"});
  // The call text carries no raw line separator; the page still got the title intact.
  for (const std::string& script : Texts("page.script", "script"))
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(Pwned(), 0);
  EXPECT_EQ(CSOSize(), 0);  // NoCSO: the selection is not touched
}

// Each object's menu is sent once, in the order in which the message first names it; the
// identifiers are resolved once each.
TEST_F(SelectionTest, ObjectNamedTwiceGetsOneMenu) {
  // Five identifiers name two objects. Nut comes first because it is named first, and the repeats
  // neither add an entry nor move one.
  Post("onActionClickDottedNoCSO=" + Objects({"Nut", "Bolt", "Nut", "Bolt", "Bolt"}));
  const auto calls = CallsOf(Received(), "SetCtxMenu");
  ASSERT_EQ(calls.size(), 1u);
  for (int document = 1; document <= 2; ++document) {
    const ZelOmxAny& actions = At(calls[0].GetValueAt(document), "actions");
    ASSERT_EQ(actions.Size(), 2);
    EXPECT_EQ(actions.GetValueAt(1).Size(), 0);  // Nut, without menu
    EXPECT_EQ(Text(actions.GetValueAt(2), "id"), Id("Bolt"));
  }
}

// A menu document is built for each distinct object: a message that asks for the menus of
// more objects than the most is refused whole (nothing resolved, no menu, no selection); an
// object named again does not count.
TEST_F(SelectionTest, MenusOfTooManyObjectsAreRefused) {
  // {"objects_name":[...]} of the identifiers first..last, each `times` times.
  auto objects = [](int first, int last, int times) {
    // Builds the message text by hand; a comma goes before each entry unless the text still ends
    // in the opening bracket.
    std::string text = R"({"objects_name":[)";
    for (int i = first; i <= last; ++i)
      for (int n = 0; n < times; ++n) {
        char id[40];
        // Pads to the 32 digits of a physical id; with the closing null that is 33 characters,
        // which fit in 40.
        std::snprintf(id, sizeof id, "%032X", i);
        text += std::string(text.back() == '[' ? "" : ",") + R"({"id":")" + id + R"("})";
      }
    return text + "]}";
  };
  const int most = ZelPLMBasePageMessageLimits::MostMenuObjects;
  for (const char* message : {"onActionClickDotted", "onActionClickDottedNoCSO"}) {
    // Needed on each round, or the second message would be judged by what the first one left in
    // the journal.
    ClearJournal();
    // 0 to most, both included, is one object too many: 1001 for a limit of 1000.
    Post(std::string(message) + "=" + objects(0, most, 1));
    EXPECT_TRUE(CallsOf(Received(), "SetCtxMenu").empty()) << message;
    // No request at all shows that the refusal comes before any identifier is resolved.
    EXPECT_TRUE(Events("server.request").empty()) << message;
    // The numbers are written out here, so a change of MostMenuObjects needs a change of this text
    // too.
    EXPECT_TRUE(Traced(std::string("Page message refused: ") + message +
                       ": objects_name (distinct objects) holds 1001 entries, more than 1000\n"))
        << message;
    EXPECT_EQ(CSOSize(), 0);
  }
  // 2000 entries but 1000 distinct objects, exactly the limit, so the message is accepted.
  Post("onActionClickDottedNoCSO=" + objects(1, most, 2));
  EXPECT_EQ(CallsOf(Received(), "SetCtxMenu").size(), 1u);
}

// Once the session objects are set aside nothing is left to ask for, so not even an empty menu is
// sent. An unknown object, in the next test, does get a call.
TEST_F(SelectionTest, OnlySessionObjectsDoNothing) {
  Post("onActionClickDotted=" + Objects({"*Bolt", "*Nut"}));
  EXPECT_TRUE(CallsOf(Received(), "SetCtxMenu").empty());
  EXPECT_TRUE(Events("server.request").empty());
  EXPECT_EQ(CSOSize(), 0);
}

TEST_F(SelectionTest, UnknownObjectsStillGetAnEmptyMenuAndLeaveTheSelection) {
  Post(R"(onActionClickDotted={"objects_name":[{"id":"0123456789ABCDEF0123456789ABCDEF"}]})");
  const auto calls = CallsOf(Received(), "SetCtxMenu");
  ASSERT_EQ(calls.size(), 1u);
  // An identifier that cannot be resolved has no entry, unlike a known object without a menu,
  // which has an empty one.
  EXPECT_EQ(At(calls[0].GetValueAt(1), "actions").Size(), 0);
  EXPECT_EQ(CSOSize(), 0);
}

// A failed identifier request gives no PLMID for the identifiers: the mismatch is reported,
// no query object is made, the dotted message still sends its (empty) menus and the
// selection is left alone.
TEST_F(SelectionTest, FailedIdentifierRequestIsReportedAndLeavesNoObject) {
  // The failure stays in force for both messages below: the first asks for menus and selection,
  // the second for the selection alone.
  ZelPLMWorld::SetFailure("GetPLMIDFromPhysicalID", E_FAIL);
  Post("onActionClickDotted=" + Objects({"Bolt", "Nut"}));
  Post("onAddToCSO=" + Objects({"Bolt"}));
  // One call for two messages: onAddToCSO does not send menus.
  const auto calls = CallsOf(Received(), "SetCtxMenu");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(At(calls[0].GetValueAt(1), "actions").Size(), 0);
  EXPECT_EQ(At(calls[0].GetValueAt(2), "actions").Size(), 0);
  const auto reports = ZelCheckReports();
  ASSERT_EQ(reports.size(), 2u);
  // Compared with the checked condition as text, so renaming a variable in that check breaks this
  // test.
  for (const auto& report : reports) EXPECT_EQ(report.expression, "iListOfObjectIDs.Size() == iListOfPLMID.Size()");
  // Each message asked for its identifiers (a failed request is not cached); no attributes
  // were loaded for no object.
  EXPECT_EQ(Texts("server.request", "service"),
            (std::vector<std::string>{"GetPLMIDFromPhysicalID", "GetPLMIDFromPhysicalID"}));
  EXPECT_EQ(CSOSize(), 0);
  EXPECT_TRUE(_Controller->GetCSOObjects().IsEmpty());
}

struct CSOCase {
  const char* message;
  std::vector<const char*> objects;
  int size;  // the objects of the selection, each once
};

class SelectionMessageTest : public SelectionTest, public ::testing::WithParamInterface<CSOCase> {};

// The host's selection and the controller's own list of objects are kept side by side and must
// agree in number.
TEST_P(SelectionMessageTest, HostSelectionHoldsTheObjects) {
  std::string text = std::string(GetParam().message) + "=" + R"({"objects_name":[)";
  for (std::size_t i = 0; i < GetParam().objects.size(); ++i)
    text += std::string(i ? "," : "") + R"({"id":")" + Id(GetParam().objects[i]) + "\"}";
  Post(text + "]}");
  EXPECT_EQ(CSOSize(), GetParam().size);
  EXPECT_EQ(_Controller->GetCSOObjects().Size(), GetParam().size);
}

// All three messages drop repeats: Nut, Bolt, Nut, Washer, Bolt leaves three objects. No name
// function is given, so gtest numbers the cases.
INSTANTIATE_TEST_SUITE_P(Messages, SelectionMessageTest,
                         ::testing::Values(CSOCase{"onAddToCSO", {"Bolt"}, 1},
                                           CSOCase{"onAddToCSO", {"Bolt", "Nut", "Washer"}, 3},
                                           CSOCase{"onActionClickDotted", {"Nut"}, 1},
                                           CSOCase{"onAddToCSODirect", {"Bolt", "Nut", "Washer"}, 3},
                                           CSOCase{"onAddToCSODirect", {"Nut"}, 1},
                                           // An object named twice is selected once.
                                           CSOCase{"onAddToCSO", {"Bolt", "Bolt"}, 1},
                                           CSOCase{"onAddToCSO", {"Nut", "Bolt", "Nut", "Washer", "Bolt"}, 3},
                                           CSOCase{"onActionClickDotted", {"Nut", "Nut", "Nut"}, 1},
                                           CSOCase{"onAddToCSODirect", {"Bolt", "Nut", "Bolt"}, 2}));

TEST_F(SelectionTest, DirectAddSkipsNullsAndEndsTheBatchOnTheLastAdded) {
  ChangeCounter counter;
  ZelCSO* cso = ZelFrmEditor::GetCurrentEditor()->GetCSO();
  counter.AddCallback(cso, ZelCSOChangeNotification::ClassName(), &ChangeCounter::OnChange);
  ZelListValZelBaseUnknown_var objects;
  objects.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Bolt")));
  objects.Append(ZelBaseUnknown_var());
  objects.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Nut")));
  // A null at the end makes the last entry of the list differ from the last object added. If the
  // batch were ended on the last entry, the notification would not come with Nut.
  objects.Append(ZelBaseUnknown_var());
  EXPECT_EQ(_Controller->AddToCurrentSelection(objects), S_OK);
  EXPECT_EQ(cso->GetSize(), 2);
  // Read without running the event loop first, so the notification has to come during the call
  // itself.
  EXPECT_EQ(counter._Count, 1);  // notified at once: the batch ended on Nut
  // The counter is local while the selection belongs to the editor, so the callback has to go
  // before the counter does.
  counter.RemoveSubscriberCallbacks(cso);
}

// The three failures build on each other: an empty list, then no selection object, then no editor
// either. The empty list fails without a report, which leaves two.
TEST_F(SelectionTest, DirectAddFailures) {
  ZelListValZelBaseUnknown_var objects;
  EXPECT_EQ(_Controller->AddToCurrentSelection(objects), E_FAIL);
  objects.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Bolt")));
  ZelSetCSOPresent(false);
  EXPECT_EQ(_Controller->AddToCurrentSelection(objects), E_FAIL);
  ZelSetEditorPresent(false);
  EXPECT_EQ(_Controller->AddToCurrentSelection(objects), E_FAIL);
  const auto reports = ZelCheckReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].expression, "pCSO");
  // The selection object is still absent at this point, so a report about pEditor shows that the
  // editor is looked at first.
  EXPECT_EQ(reports[1].expression, "pEditor");
  // Bolt is in the controller's list although the host's selection could not take it, and it is
  // there once after two attempts.
  EXPECT_EQ(_Controller->GetCSOObjects().Size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Commands the page asks for.
// ---------------------------------------------------------------------------------------------
struct ClickCase {
  const char* label;
  // Marks are needed because this table is built before the world is loaded, when the ids are not
  // yet known.
  std::string payload;  // with $1, $2, $3 for the physical ids of Bolt, Nut, Washer
  std::vector<std::string> starts;  // header: arguments
};

class CtxMenuClickTest : public SelectionTest, public ::testing::WithParamInterface<ClickCase> {};

// Replaces the marks in the payload and in the expected starts alike, then compares the recorded
// starts in order.
TEST_P(CtxMenuClickTest, CommandStartsWithItsArguments) {
  // The headers of SetUp name the same "M" and "C", so starting any of them is recorded instead of
  // running a real command.
  ZelCommandClassRegistry::RegisterRecording("M", "C");
  // Quotes, brackets and slashes are allowed in a header name; the click must find it as plain
  // text.
  ZelCommandHeader::Register("Evil');alert(1);//", "M", "C");
  std::string payload = GetParam().payload;
  const std::pair<const char*, const char*> ids[] = {{"$1", "Bolt"}, {"$2", "Nut"}, {"$3", "Washer"}};
  // Each search starts again from the beginning. It ends because an id consists of hexadecimal
  // digits and so brings in no new mark.
  for (const auto& [mark, name] : ids)
    for (std::size_t at = payload.find(mark); at != std::string::npos; at = payload.find(mark))
      payload.replace(at, 2, Id(name));
  Post("onCtxMenuClick=" + payload);
  std::vector<std::string> starts;
  for (const ZelJournalEvent& event : Events("command.start"))
    starts.push_back(event.Text("header") + ": " + event.Text("arguments"));
  std::vector<std::string> expected;
  for (std::string start : GetParam().starts) {
    for (const auto& [mark, name] : ids)
      for (std::size_t at = start.find(mark); at != std::string::npos; at = start.find(mark))
        start.replace(at, 2, Id(name));
    expected.push_back(start);
  }
  EXPECT_EQ(starts, expected);
  // The arguments go with the one start and are not left on the header, where the next start would
  // find them.
  EXPECT_EQ(ZelCommandHeader::GetHeaderFromList("H1")->GetArgs()->GetSize(), 0);
  EXPECT_EQ(Pwned(), 0);
}

// A single object passes no id argument, while several are numbered from 1: physicalId1,
// physicalId2. Entries of Args follow the ids, and one without Value gives an empty value,
// "Level=". Header names are matched by case, so "h1" starts nothing, and neither does an unknown
// header or a payload that is not JSON.
const ClickCase kClicks[] = {
    {"one_object", R"({"action":"H1","objectIds":["$1"]})", {"H1: "}},
    {"three_objects", R"({"action":"H1","objectIds":["$1","$2","$3"]})",
     {"H1: physicalId1=$1,physicalId2=$2,physicalId3=$3"}},
    {"args_after_ids", R"({"action":"H1","objectIds":["$1","$2"],"Args":[{"Name":"Mode","Value":"m"},{"Name":"Level"}]})",
     {"H1: physicalId1=$1,physicalId2=$2,Mode=m,Level="}},
    {"unknown_header", R"({"action":"NoSuchHdr","objectIds":["$1","$2"]})", {}},
    {"case_differs", R"({"action":"h1"})", {}},
    {"whichever_header", R"({"action":"Evil');alert(1);//"})", {"Evil');alert(1);//: "}},
    {"not_json", "{", {}},
};

INSTANTIATE_TEST_SUITE_P(Clicks, CtxMenuClickTest, ::testing::ValuesIn(kClicks),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace

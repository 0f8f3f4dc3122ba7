// The selection check: which objects of the host's selection (or of the command's own
// selection) the page receives, with the refusals the user is shown, and the panel title.
#include <gtest/gtest.h>

#include "ZelCSO.h"
#include "ZelHostControls.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPanelTestFixture.h"

namespace {

// Operation 1 is what tells these objects apart: Bolt, Nut, Inst and Orphan list it, while Washer
// lists no operation and is refused for it. Old and Gone list it too, so deletion is the sole
// reason to leave them out. Occ shows Inst and Inst refers to Bolt, which gives a chain of two
// steps; Orphan has no reference to follow.
const char* const kWorld = R"([
  {"name":"Bolt","kind":"reference","operations":[1]},
  {"name":"Nut","kind":"reference","operations":[1]},
  {"name":"Washer","kind":"reference"},
  {"name":"Old","kind":"reference","deleted":true,"operations":[1]},
  {"name":"Gone","kind":"reference","deleted":true,"operations":[1]},
  {"name":"Inst","kind":"instance","reference":"Bolt","operations":[1]},
  {"name":"Occ","kind":"occurrence","shows":"Inst"},
  {"name":"Orphan","kind":"instance","operations":[1]},
  {"name":"Thing","kind":"other","component":false}])";

class SelectionCheckTest : public ZelPanelTest {
 protected:
  // Brings the panel to the point just before the page loads; the test posts pageLoaded itself,
  // and that is when the objects go out. The world has to be there before the panel opens, and the
  // journal is cleared last so that nothing recorded during opening counts as a result.
  void Open(const std::string& selection, int operation, bool multi) {
    LoadWorld(TestWorld(kWorld, selection));
    // Each message text is its own key, so an expected box names the message that was chosen,
    // whatever its wording.
    for (const char* key : {"NoSelection", "MultiSelection", "InvalidSelection",
                            "InvalidSelectionSupportsOperationMonosel", "InvalidSelectionSupportsOperationMultisel"})
      ZelSetCatalogText("ZelPLMBaseLifeCycleCmdManager", key, ZelUnicodeString(key));
    // The leading blank matters: the text is joined directly to the object's name, as in "Old is
    // deleted".
    ZelSetCatalogText("ZelPLMCommandBehaviourError", "DeletedObject", ZelUnicodeString(" is deleted"));
    OpenManagedPanel();
    (void)_Controller->SetOperation(operation);
    // With 0 a selection of several objects is accepted; with the other value two objects give the
    // MultiSelection box.
    _Controller->SetAgentBehavior(multi ? 0 : 0x20000);
    ClearJournal();
  }
  // The names the page received, in order ("" when nothing at all was sent).
  std::vector<std::string> Sent() {
    // The tests read this repeatedly and expect an empty list after an earlier read gave Bolt, so
    // a call covers what arrived since the read before it.
    const ZelOmxAny received = Received();
    std::vector<std::string> names;
    // Here argument 1 is the physical id itself. These names come before those of addItems, so the
    // order holds within each kind of call.
    for (const ZelOmxAny& args : CallsOf(received, "addItem")) names.push_back(NameOf(args.GetValueAt(1).GetString()));
    // Here argument 1 is a list of maps, counted from 1, and each map must have a physicalId key.
    for (const ZelOmxAny& args : CallsOf(received, "addItems")) {
      const ZelOmxAny& list = args.GetValueAt(1);
      for (int i = 1; i <= list.Size(); ++i)
        names.push_back(NameOf(list.GetValueAt(i).Find(ZelUnicodeString("physicalId"))->GetString()));
    }
    return names;
  }
  // Turns an id back into the world's name so that a failed comparison can be read. An object
  // added to kWorld must be added to this list as well, or it comes out as "?" and its id.
  static std::string NameOf(const ZelUnicodeString& physicalId) {
    for (const char* name : {"Bolt", "Nut", "Washer", "Old", "Gone", "Inst", "Occ", "Orphan", "Thing"})
      if (ZelPLMWorld::GetPhysicalIdText(name) == physicalId) return name;
    return "?" + physicalId.Str();
  }
  std::vector<std::string> Boxes() const { return Texts("box", "text"); }
};

// Both lists are compared whole and in order, so empty boxes means that no message may be shown.
struct CheckCase {
  const char* label;
  const char* selection;
  int operation;
  bool multi;
  std::vector<std::string> boxes;
  std::vector<std::string> sent;
};

// The fixture is already a gtest Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CurrentSelectionTest : public SelectionCheckTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CurrentSelectionTest, ObjectsSentAndRefusals) {
  const CheckCase& c = GetParam();
  Open(c.selection, c.operation, c.multi);
  Post("pageLoaded");
  EXPECT_EQ(Boxes(), c.boxes);
  EXPECT_EQ(Sent(), c.sent);
}

// Stands between the lines of one box: all deleted objects are reported together, not in a box
// each.
const std::string kSeparator = "\n======================================\n";

// An unsupported object ends the check but keeps those before it: of Bolt, Washer, Nut the page
// gets Bolt. A deleted object is just skipped, so Nut still follows Old and Gone. The Monosel text
// is for a selection of one object, the Multisel text for several. Operation 12 lets Washer
// through. An occurrence or instance is replaced by one step along its chain: Occ gives Inst, not
// Bolt, and Orphan stays itself. Thing is dropped without a box.
const CheckCase kChecks[] = {
    {"empty", "[]", 1, true, {"NoSelection"}, {}},
    {"too_many", R"(["Bolt","Nut"])", 1, false, {"MultiSelection"}, {}},
    {"several_allowed", R"(["Bolt","Nut"])", 1, true, {}, {"Bolt", "Nut"}},
    {"one_allowed", R"(["Nut"])", 1, false, {}, {"Nut"}},
    {"second_unsupported", R"(["Bolt","Washer","Nut"])", 1, true, {"InvalidSelectionSupportsOperationMultisel"}, {"Bolt"}},
    {"only_unsupported", R"(["Washer"])", 1, true, {"InvalidSelectionSupportsOperationMonosel"}, {}},
    {"no_support_test", R"(["Washer","Bolt"])", 12, true, {}, {"Washer", "Bolt"}},
    {"deleted", R"(["Bolt","Old","Gone","Nut"])", 1, true, {"Old is deleted" + kSeparator + "Gone is deleted"}, {"Bolt", "Nut"}},
    {"occurrence", R"(["Occ"])", 1, true, {}, {"Inst"}},
    {"instance", R"(["Inst"])", 1, true, {}, {"Bolt"}},
    {"instance_without_reference", R"(["Orphan"])", 1, true, {}, {"Orphan"}},
    {"not_components", R"(["Thing"])", 1, true, {}, {}},
};

// The labels become part of the test names, so they may hold letters, digits and underscores and
// must differ from each other.
INSTANTIATE_TEST_SUITE_P(Cases, CurrentSelectionTest, ::testing::ValuesIn(kChecks),
                         [](const auto& row) { return std::string(row.param.label); });

// A selection set on the controller takes the place of the host's: Nut is selected in the host
// throughout the first load, yet Bolt is what the page gets.
TEST_F(SelectionCheckTest, CommandSelectionIsSentOncePerPageLoad) {
  Open(R"(["Nut"])", 1, true);
  ZelListValZelBaseUnknown_var selection;
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Bolt")));
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetObject("Thing")));  // not a component: left out
  (void)_Controller->SetSelection(selection, {});
  _Controller->CheckAndSendSelection();  // before the page is loaded: nothing
  EXPECT_EQ(Sent(), std::vector<std::string>{});
  Post("pageLoaded");
  EXPECT_EQ(Sent(), std::vector<std::string>{"Bolt"});
  ZelFrmEditor::GetCurrentEditor()->GetCSO()->Empty();  // the host's selection changes
  // Lets a pending change notification be handled. Without this the empty result below could
  // merely mean that the change had not arrived yet.
  ZelEventLoop::Get().RunUntilIdle();
  _Controller->CheckAndSendSelection();
  EXPECT_EQ(Sent(), std::vector<std::string>{});
  // A new load sends the same selection again, although the host's selection is empty by now; that
  // emptiness gives no NoSelection box either.
  Post("pageLoaded");
  EXPECT_EQ(Sent(), std::vector<std::string>{"Bolt"});
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SelectionCheckTest, HostSelectionChangesAreFollowed) {
  Open(R"(["Nut"])", 1, true);
  Post("pageLoaded");
  EXPECT_EQ(Sent(), std::vector<std::string>{"Nut"});
  ZelFrmEditor::GetCurrentEditor()->GetCSO()->AddElement(ZelNew<ZelPathElement>(ZelPLMWorld::GetObject("Bolt").Get()), 1);
  ZelEventLoop::Get().RunUntilIdle();
  // A change sends the whole selection again, not just the added Bolt.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"Nut", "Bolt"}));
}

// One object: its own data, else the lone entry; the title follows what is sent.
struct OneObjectCase {
  const char* label;
  std::vector<std::pair<const char*, const char*>> data;  // object name -> "rev" value
  std::string rev;                                          // what the page got ("" for addItem)
};

class OneObjectDataTest : public SelectionCheckTest, public ::testing::WithParamInterface<OneObjectCase> {};

// Bolt is the one object selected. Its own entry wins over Nut's, wherever it stands in the list.
// A single entry is used even when it belongs to another object, so Bolt gets "N". With two
// entries of other objects there is no telling which to take, and Bolt goes out without data.
TEST_P(OneObjectDataTest, DataOfTheObject) {
  Open("[]", 1, true);
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data;
  for (const auto& [name, rev] : GetParam().data) {
    ZelOmxAny entry = ZelOmxAny::CreateMap();
    entry.SetKey("rev", ZelOmxAny(ZelUnicodeString(rev)));
    data.Insert(ZelPLMWorld::GetPLMID(name), entry);
  }
  ZelListValZelBaseUnknown_var selection;
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Bolt")));
  (void)_Controller->SetSelection(selection, data);
  Post("pageLoaded");
  const ZelOmxAny received = Received();
  const auto items = CallsOf(received, "addItem");
  const auto lists = CallsOf(received, "addItems");
  // An object without data goes through addItem, one with data through addItems, so the kind of
  // call is part of the result.
  if (GetParam().rev.empty()) {
    EXPECT_EQ(items.size(), 1u);
    EXPECT_TRUE(lists.empty());
  } else {
    ASSERT_EQ(lists.size(), 1u);
    // The first index picks the list argument of the call, the second the first entry in that
    // list.
    const ZelOmxAny& entry = lists[0].GetValueAt(1).GetValueAt(1);
    EXPECT_EQ(entry.Find(ZelUnicodeString("rev"))->GetString().Str(), GetParam().rev);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OneObjectDataTest,
                         ::testing::Values(OneObjectCase{"own_of_two", {{"Nut", "N"}, {"Bolt", "B"}}, "B"},
                                           OneObjectCase{"lone_entry_of_another", {{"Nut", "N"}}, "N"},
                                           OneObjectCase{"two_others", {{"Nut", "N"}, {"Washer", "W"}}, ""},
                                           OneObjectCase{"none", {}, ""}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(SelectionCheckTest, TitleFollowsWhatIsSent) {
  Open(R"(["Bolt"])", 1, true);
  // A word unlike the key shows that the title takes it from the catalog.
  ZelSetCatalogText("ZelPLMBaseLifeCycleCmdManager", "Objects", ZelUnicodeString("objets"));
  auto title = [this] {
    ZelUnicodeString text;
    (void)Component()->GetTitle(text);
    return text.Str();
  };
  Post("pageLoaded");
  EXPECT_EQ(title(), "Test - Bolt");
  ZelCSO* cso = ZelFrmEditor::GetCurrentEditor()->GetCSO();
  cso->AddElement(ZelNew<ZelPathElement>(ZelPLMWorld::GetObject("Nut").Get()), 0);
  cso->AddElement(ZelNew<ZelPathElement>(ZelPLMWorld::GetObject("Inst").Get()), 1);
  ZelEventLoop::Get().RunUntilIdle();
  // Bolt from the start plus Nut and Inst make three; from two objects on a count replaces the
  // name.
  EXPECT_EQ(title(), "Test - 3 objets");
  cso->Empty();
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(title(), "Test");
  // An empty title stays empty through a page load; nothing is put in its place.
  Component()->SetTitle(ZelUnicodeString(""));
  Post("pageLoaded");
  EXPECT_EQ(title(), "");
}

}  // namespace

namespace {

// A command of another module that chooses the targets itself.
class TargetingCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  TargetingCmd(HRESULT answer, const std::vector<const char*>& targets)
      : ZelPLMBaseLifeCycleCmdWidgetCmd("W", static_cast<PLMOperation>(1), "TargetingCmd", "Test",
                                        ZelWidgetApplicationLC, 0, 0),
        _Answer(answer),
        _Targets(targets) {}
  // A null name gives a null target: an object for which the command found nothing.
  HRESULT ManageSelectionOnCSO(ZelListPtrZelIPLMComponent&, ZelListPtrZelIPLMComponent& targets) override {
    // The targets are appended whatever the answer is, so the cases show that the answer decides
    // whether they are used.
    for (const char* target : _Targets)
      targets.Append(target ? ZelPLMWorld::GetComponent(target) : ZelIPLMComponent_var());
    return _Answer;
  }

 private:
  HRESULT _Answer;
  std::vector<const char*> _Targets;
};

struct TargetCase {
  const char* label;
  HRESULT answer;
  std::vector<const char*> targets;
  std::vector<std::string> boxes;
  std::vector<std::string> sent;
};

class CommandTargetsTest : public SelectionCheckTest, public ::testing::WithParamInterface<TargetCase> {};

// The host has Bolt selected, so Bolt as a result means that the controller fell back to the
// host's selection.
TEST_P(CommandTargetsTest, CommandChoosesTheTargets) {
  Open(R"(["Bolt"])", 1, true);
  ZelVar<TargetingCmd> command = ZelNew<TargetingCmd>(GetParam().answer, GetParam().targets);
  (void)_Controller->SetCommand(command);
  Post("pageLoaded");
  EXPECT_EQ(Sent(), GetParam().sent);
  EXPECT_EQ(Boxes(), GetParam().boxes);
  (void)_Controller->SetCommand(nullptr);
}

// E_FAIL sends nothing and shows no box, while E_NOTIMPL means the command leaves the choice to
// the host's selection. In no_target the null in second place ends the check: Nut has passed, and
// Bolt behind it is not reached.
INSTANTIATE_TEST_SUITE_P(Cases, CommandTargetsTest,
                         ::testing::Values(TargetCase{"chosen", S_OK, {"Nut"}, {}, {"Nut"}},
                                           TargetCase{"refused", E_FAIL, {"Nut"}, {}, {}},
                                           TargetCase{"not_handled", E_NOTIMPL, {"Nut"}, {}, {"Bolt"}},
                                           // Validation stops at the object without a target; the
                                           // ones accepted before it are still sent.
                                           TargetCase{"no_target", S_OK, {"Nut", nullptr, "Bolt"},
                                                      {"InvalidSelection"}, {"Nut"}}),
                         [](const auto& row) { return std::string(row.param.label); });

// Without an answer about the objects, none is taken for deleted.
struct NoCheckCase {
  const char* label;
  const char* failure;
};

class NoDeletionCheckTest : public SelectionCheckTest, public ::testing::WithParamInterface<NoCheckCase> {};

TEST_P(NoDeletionCheckTest, ObjectsAreKept) {
  Open(R"(["Bolt","Old"])", 1, true);
  // Set after the panel is open and before the load, so that it strikes during the selection
  // check. With a working query Old would be left out and reported.
  ZelPLMWorld::SetFailure(GetParam().failure, E_FAIL);
  Post("pageLoaded");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"Bolt", "Old"}));
  EXPECT_TRUE(Boxes().empty());
}

// The answer can be missing at two points: the monitor cannot be made, or the query itself fails.
INSTANTIATE_TEST_SUITE_P(Failures, NoDeletionCheckTest,
                         ::testing::Values(NoCheckCase{"no_monitor", "CreateErrorMonitor"},
                                           NoCheckCase{"failed_query", "GetMaskValuesFromList"}),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace

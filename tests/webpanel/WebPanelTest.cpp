// Web panels as the module uses them: a component from its description file, a page loaded
// from the viewer's "Url" on the next loop turn, the page's messages, scripts run in the page.
#include <algorithm>

#include "WebPanelFixture.h"
#include "ZelHostControls.h"

namespace {

// The tests drive panels through their whole life: instantiated from a description, given an
// address, loaded by the event loop, exchanging scripts and messages with the page, and closed by
// the host or the user. Most of them check the same run from two sides, by the events the
// controller recorded and by the journal. This helper keeps only the journal kinds that begin with
// "panel." or "page.", in the order written, so that a test can compare an exact sequence without
// other entries getting in. Because the loop runs only when a test says so, the state before and
// after a turn can both be checked.
std::vector<std::string> KindsOf(const ZelJournalRecorder& journal) {
  std::vector<std::string> kinds;
  for (const ZelJournalEvent& e : journal.Events())
    if (e.kind.rfind("panel.", 0) == 0 || e.kind.rfind("page.", 0) == 0) kinds.push_back(e.kind);
  return kinds;
}

}  // namespace

TEST_F(WebPanelTest, DescriptionGivesAWindowPanelWhosePageLoadsOnTheNextLoopTurn) {
  // Made before the panel, because the sequence checked below begins with the panel's creation.
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  ASSERT_TRUE(component);
  EXPECT_EQ(component->GetName(), "MaturityCmd");
  ZelUnicodeString title;
  component->GetTitle(title);
  EXPECT_EQ(title, "Maturity");
  EXPECT_TRUE(ZelQueryInterface<ZelICAfrWindow>(component.Get()));

  ZelICAfrComponentElement_var element;
  // The element's name is the panel's name with "Viewer" behind it, the same rule by which SetUrl
  // finds it.
  ASSERT_EQ(component->GetElement("MaturityViewer", element.Put()), S_OK);
  ZelICAfrComponentProperty_var flag;
  ASSERT_EQ(element->GetProperty("UseContextMenuFlag", flag.Put()), S_OK);
  ZelBaseUnknown_var value;
  flag->GetValue(value);
  // Starts at -1 so that the 0 expected below can only have come from the property.
  int flagValue = -1;
  EXPECT_EQ(ZelBoxingOfint::Unbox(value, flagValue), S_OK);
  EXPECT_EQ(flagValue, 0);

  ASSERT_EQ(SetUrl(component, PageUrl("state.html?x=1")), S_OK);
  ZelICAfrUrlViewer_var viewer = ViewerOf(component);
  ASSERT_TRUE(viewer);
  EXPECT_FALSE(viewer->IsPageLoaded()) << "the navigation must wait for the loop";
  EXPECT_EQ(_Controller->Count("NavigationCompleteNotification"), 0);

  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_TRUE(viewer->IsPageLoaded());
  EXPECT_EQ(_Controller->Count("NavigationCompleteNotification"), 1);
  // The address is journaled when it is set, the navigation only when the loop gets to it.
  EXPECT_EQ(KindsOf(journal), (std::vector<std::string>{"panel.create", "panel.url", "page.navigate", "page.loaded"}));
  EXPECT_EQ(Evaluate(viewer, "where().search + ' ' + where().title"), "?x=1 State");
}

// The component's name decides: a name that is already registered gives back the same object and
// loads its page again, without a second panel.create entry.
TEST_F(WebPanelTest, InstantiatingARegisteredNameReloadsTheSameComponent) {
  ZelICAfrComponent_var first = OpenPanel("Maturity");
  ASSERT_EQ(SetUrl(first, PageUrl("state.html")), S_OK);
  ZelEventLoop::Get().RunUntilIdle();
  ZelICAfrUrlViewer_var viewer = ViewerOf(first);
  // Leaves a mark in the page. After the reload bump(1) must give 1; a page that had been kept
  // would give 6.
  EXPECT_EQ(Evaluate(viewer, "bump(5)"), "5");

  ZelJournalRecorder journal;
  ZelICAfrComponent_var again = OpenPanel("Maturity");
  EXPECT_EQ(again.Get(), first.Get());
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(KindsOf(journal), (std::vector<std::string>{"page.navigate", "page.loaded"}));
  EXPECT_EQ(Evaluate(viewer, "bump(1)"), "1") << "a reload starts a fresh page";

  // Setting the URL right after the instantiation gives exactly one navigation, to it.
  journal.Clear();
  OpenPanel("Maturity");
  // The second instantiation has left a reload waiting. The new address takes its place, so the
  // old page is not loaded first.
  SetUrl(first, PageUrl("deferred.html"));
  ZelEventLoop::Get().RunUntilIdle();
  ASSERT_EQ(journal.OfKind("page.navigate").size(), 1u);
  EXPECT_EQ(journal.OfKind("page.navigate")[0].Text("url"), PageUrl("deferred.html"));
}

// Deleting by name hands over the waiting texts inside the call itself, with no turn of the loop.
// The viewer held here outlives its panel, so it can still be asked afterwards and must then
// refuse scripts.
TEST_F(WebPanelTest, DeletedPanelDeliversWhatWaitsThenStopsItsPage) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  // Leaves one text in the queue and one timer in the page, so that both kinds of unfinished work
  // are there when the panel is deleted.
  viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('queued'); setTimeout(function () { bump(1); }, 10);"));
  ZelJournalRecorder journal;
  ASSERT_EQ(ZelCAfrComponentServices::ZelCAfrDeleteComponent("MaturityCmd"), S_OK);
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"queued"}));
  EXPECT_EQ(ZelCAfrComponentServices::ZelCAfrDeleteComponent("MaturityCmd"), E_FAIL);
  ZelICAfrComponent_var gone;
  EXPECT_EQ(ZelCAfrComponentServices::ZelCAfrGetComponent("MaturityCmd", gone.Put()), E_FAIL);
  EXPECT_FALSE(gone);
  // Goes well past the 10 ms of the page's timer, giving anything left over the chance to run.
  ZelEventLoop::Get().AdvanceClock(100);
  EXPECT_EQ(_Controller->Messages().size(), 1u);
  EXPECT_FALSE(viewer->IsPageLoaded());
  // The refused script is journaled all the same and is the last entry of the sequence below.
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString("bump(1)")), E_FAIL);
  // The waiting text reaches the controller before the component goes; each deletion by name
  // is journaled as it is asked (the second finds nothing), the deletion itself once.
  EXPECT_EQ(KindsOf(journal),
            (std::vector<std::string>{"page.message", "panel.remove", "panel.delete", "panel.remove", "page.script"}));
  const auto removals = journal.OfKind("panel.remove");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[0].Text("found"), "true");
  EXPECT_EQ(removals[1].Text("found"), "false");
}

// The user's close button: the controller hears what the page posted before "PanelClosed".
TEST_F(WebPanelTest, UserClosingThePanelDeliversWhatWaitsFirst) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('last=1');"));
  ASSERT_EQ(ZelUserClosesPanel("MaturityCmd"), S_OK);
  std::vector<std::string> ids;
  for (const auto& event : _Controller->events) ids.push_back(event.id + ":" + event.itemText);
  // Guards the end() - 2 below, which needs at least two events. Only the last two are compared,
  // since loading the page has already added events of its own.
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(ids.end() - 2, ids.end()),
            (std::vector<std::string>{"JavaScriptNotification:last=1", "PanelClosed:"}));
  // A further turn of the loop must not bring the text a second time.
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"last=1"}));
}

// The controller deletes the panel while it handles a text: what the page posted after it is
// delivered first, in order; a text the page posts while the panel closes cannot be, and is
// journaled with its message name.
TEST_F(WebPanelTest, TextsAfterTheOneThatClosesThePanelAreDeliveredFirst) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  // A plain pointer is enough for the callback, because the viewer variable holds the object until
  // the test ends.
  ZelICAfrUrlViewer* page = viewer.Get();
  _Controller->onEvent = [page](ZelCAfrComponentControllerArg& event) {
    ZelICAfrComponent_var source = ZelQueryInterface<ZelICAfrComponent>(event.GetComponent());
    ZelBinary bytes;
    ZelBoxingOfZelBinary::Unbox(event.GetItems()[1], bytes);
    // Deleting here happens inside the delivery of "ClosePanel=". The deletion first hands over
    // the "b=" still waiting, so the callback is entered again before this call returns.
    if (source && bytes.View() == "ClosePanel=") ZelCAfrComponentServices::ZelCAfrDeleteComponent(source->GetName());
    // Runs while the panel is already closing, so the text it posts finds no later delivery and
    // ends up as the page.dropped entry.
    if (bytes.View() == "b=") page->ExecuteScript(ZelUnicodeString("zelHost.postMessage('late=1');"));
  };
  // All three texts are queued by one script and stay there until the loop runs, so the journal
  // made next sees their whole delivery.
  viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('a='); zelHost.postMessage('ClosePanel=');"
                                         "zelHost.postMessage('b=');"));
  ZelJournalRecorder journal;
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"a=", "ClosePanel=", "b="}));
  EXPECT_TRUE(ZelGetComponentNames().IsEmpty());
  const auto dropped = journal.OfKind("page.dropped");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].Text("panel"), "MaturityCmd");
  // The message name is the part before the equals sign: "late" out of "late=1".
  EXPECT_EQ(dropped[0].Text("message"), "late");
  EXPECT_EQ(dropped[0].Text("text"), "late=1");
  const std::vector<std::string> kinds = KindsOf(journal);
  EXPECT_LT(std::find(kinds.begin(), kinds.end(), "page.dropped"), std::find(kinds.begin(), kinds.end(), "panel.delete"));
}

// A description and what must come of it. The last two members are read only when the description
// can be instantiated.
struct DescriptionCase {
  const char* label;
  const char* text;
  bool instantiates;
  bool hasViewer;
  bool isWindow;
};

class WebPanelDescriptionTest : public WebPanelTest, public ::testing::WithParamInterface<DescriptionCase> {};

// A description that cannot be used must leave nothing behind: no component, no registered name,
// and one panel.error entry.
TEST_P(WebPanelDescriptionTest, DescriptionDecidesElementsAndWindow) {
  const DescriptionCase& c = GetParam();
  // Makes the text known under a name, which the call below then looks up, so the registration has
  // to come first.
  ZelRegisterComponentDescription("Test.xml", c.text);
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component;
  // The panel name holds characters that mean something in XML. Put in place of $(PanelName), they
  // must stay plain text, which the lookup of "P<&>Viewer" below proves.
  const HRESULT rc = ZelCAfrComponentServices::ZelCAfrInstantiateComponent("Test.xml", ZelUnicodeString("P<&>"),
                                                                          "PCmd", component.Put());
  ASSERT_EQ(SUCCEEDED(rc), c.instantiates);
  if (!c.instantiates) {
    EXPECT_FALSE(component);
    EXPECT_EQ(journal.OfKind("panel.error").size(), 1u);
    EXPECT_TRUE(ZelGetComponentNames().IsEmpty());
    return;
  }
  ZelICAfrComponentElement_var element;
  EXPECT_EQ(SUCCEEDED(component->GetElement("P<&>Viewer", element.Put())), c.hasViewer);
  // Looks for the viewer by its interface instead of its name, so both ways of finding it must
  // agree.
  EXPECT_EQ(static_cast<bool>(ViewerOf(component)), c.hasViewer);
  EXPECT_EQ(static_cast<bool>(ZelQueryInterface<ZelICAfrWindow>(component.Get())), c.isWindow);
}

// The second row also has an XML declaration and a comment in front of the root, which must be
// passed over. In the last row the value begins with a digit but is no whole number, and that is
// enough to refuse the complete description, not just the property.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, WebPanelDescriptionTest,
    ::testing::Values(
        DescriptionCase{"ViewerWindow",
                        "<Component window='true'><Element name='$(PanelName)Viewer' type='UrlViewer'>"
                        "<Property name='Url' type='text'/></Element></Component>",
                        true, true, true},
        DescriptionCase{"NoViewerElement",
                        "<?xml version='1.0'?><!-- none --><Component window='true'>"
                        "<Element name='Other' type='Element'/></Component>",
                        true, false, true},
        DescriptionCase{"NotAWindow",
                        "<Component><Element name='$(PanelName)Viewer' type='UrlViewer'/></Component>", true, true,
                        false},
        DescriptionCase{"Unterminated", "<Component><Element name='x'>", false, false, false},
        DescriptionCase{"UnknownElementType", "<Component><Element name='x' type='Button'/></Component>", false,
                        false, false},
        DescriptionCase{"IntWithoutNumber",
                        "<Component><Element name='x'><Property name='n' type='int' value='1x'/></Element></Component>",
                        false, false, false}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(WebPanelTest, UnknownDescriptionFileFailsWithoutComponent) {
  ZelICAfrComponent_var component;
  EXPECT_EQ(ZelCAfrComponentServices::ZelCAfrInstantiateComponent("Nope.xml", ZelUnicodeString("P"), "PCmd",
                                                                  component.Put()),
            E_FAIL);
  // The last part is the very name OpenPanel uses with success, so it is the folders in front of
  // it that must make this fail.
  EXPECT_EQ(ZelCAfrComponentServices::ZelCAfrInstantiateComponent("../resources/CAfrBaseLifeCycleCmdViewer.xml",
                                                                  ZelUnicodeString("P"), "PCmd", component.Put()),
            E_FAIL)
      << "a description name is never a path";
  EXPECT_FALSE(component);
}

TEST_F(WebPanelTest, TitleAndControllerAndUserClose) {
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  // Made after the panel, so that the one title entry counted below is the change and not the
  // creation.
  ZelJournalRecorder journal;
  component->SetTitle(ZelUnicodeString("Maturity - Bolt"));
  ZelUnicodeString title;
  component->GetTitle(title);
  EXPECT_EQ(title, "Maturity - Bolt");
  ASSERT_EQ(journal.OfKind("panel.title").size(), 1u);
  EXPECT_EQ(journal.OfKind("panel.title")[0].Text("title"), "Maturity - Bolt");

  ZelICAfrComponentController_var controller;
  EXPECT_EQ(component->GetController(controller.Put()), S_OK);
  EXPECT_EQ(controller.Get(), _Controller.Get());

  // The controller deletes the panel while it handles "PanelClosed", as a panel manager does.
  _Controller->onEvent = [](ZelCAfrComponentControllerArg& event) {
    ZelICAfrComponent_var source = ZelQueryInterface<ZelICAfrComponent>(event.GetComponent());
    // The event is checked first, so other events leave the panel alone. The name is taken from
    // the event's own component, which lets one callback serve panels of any name.
    if (event.GetEventID() == "PanelClosed" && source) ZelCAfrComponentServices::ZelCAfrDeleteComponent(source->GetName());
  };
  EXPECT_EQ(ZelUserClosesPanel("MaturityCmd"), S_OK);
  // The deletion inside the callback must not raise the event again.
  EXPECT_EQ(_Controller->Count("PanelClosed"), 1);
  // The variable still holds the component, so the object can be asked even though its name is no
  // longer registered. A deleted component has let go of its controller, hence the S_FALSE that
  // follows.
  EXPECT_TRUE(component->IsDeleted());
  EXPECT_EQ(component->GetController(controller.Put()), S_FALSE);
  EXPECT_EQ(ZelUserClosesPanel("MaturityCmd"), E_FAIL);
}

// A setting for ZelSetA2X with the event name and the kind of item that page messages must then
// have.
struct MessageCase {
  int a2x;
  const char* event;
  const char* itemKind;
};

class WebPanelMessageTest : public WebPanelTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(WebPanelMessageTest, PostedTextsArriveInOrderAsTheRuntimesEvent) {
  const MessageCase& c = GetParam();
  // Set before the panel is opened, because the page posts its first texts while it loads.
  ZelSetA2X(c.a2x);
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  SetUrl(component, PageUrl("messages.html?widget=W&a=%3A"));
  ZelEventLoop::Get().RunUntilIdle();
  // The last text is sent later by the page, so the clock has to move before all four are there.
  ZelEventLoop::Get().AdvanceClock(50);

  // The second text has characters of two, three and four bytes in UTF-8. The fourth repeats the
  // page's query, where %3A must stay as written and not turn into a colon.
  const std::vector<std::string> expected = {"first=loading", "second=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "pageLoaded",
                                             "later=?widget=W&a=%3A"};
  EXPECT_EQ(_Controller->Messages(), expected);
  for (const RecordingController::Event& e : _Controller->events) {
    // Navigation events keep their own names under both settings, so only the page's messages are
    // compared.
    if (e.id.rfind("Navigation", 0) == 0) continue;
    EXPECT_EQ(e.id, c.event);
    EXPECT_EQ(e.itemKind, c.itemKind);
  }
  const auto messages = journal.OfKind("page.message");
  ASSERT_EQ(messages.size(), expected.size());
  EXPECT_EQ(messages[0].Text("event"), c.event);
  EXPECT_EQ(messages[0].Text("panel"), "MaturityCmd");
}

// With 0 the text comes boxed as a binary, with 1 as a Unicode string. The rows have no labels, so
// the test names end in their index.
INSTANTIATE_TEST_SUITE_P(Runtimes, WebPanelMessageTest,
                         ::testing::Values(MessageCase{0, "JavaScriptNotification", "binary"},
                                           MessageCase{1, "JSMessage", "text"}));

TEST_F(WebPanelTest, PostedTextIsQueuedNotDeliveredInsideTheScript) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  const std::size_t before = _Controller->Messages().size();
  // Posting turns a value into text as JavaScript's own string conversion does, so an object
  // arrives as "[object Object]". A script's result is treated differently and comes back as JSON.
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('a'); zelHost.postMessage({b: 1});")), S_OK);
  EXPECT_EQ(_Controller->Messages().size(), before);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"a", "[object Object]"}));
}

TEST_F(WebPanelTest, ScriptsChangePageStateThatLaterScriptsReadBack) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  ZelJournalRecorder journal;
  // The variable is declared at the top level of the script, which makes it a global of the page
  // that later scripts can read.
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString("bump(2); var note = 'O\\'Brien \u00e9';")), S_OK);
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString()), S_FALSE) << "the empty text runs nothing";
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString("bump(3)")), S_OK);
  EXPECT_EQ(Evaluate(viewer, "counter"), "5");
  EXPECT_EQ(Evaluate(viewer, "note"), "O'Brien \xC3\xA9");
  // The outer brackets make the braces an object; without them they would be read as a block of
  // statements.
  EXPECT_EQ(Evaluate(viewer, "({list: [1, 'two'], none: null})"), "{\"list\":[1,\"two\"],\"none\":null}");
  // A script without a useful value still counts as answered and gives this word as its text.
  EXPECT_EQ(Evaluate(viewer, "undefined"), "undefined");
  const auto scripts = journal.OfKind("page.script");
  ASSERT_GE(scripts.size(), 2u);
  // The empty script between the two calls left no entry, so the second entry is already bump(3),
  // and its result is 2 + 3 = 5.
  EXPECT_EQ(scripts[1].Text("script"), "bump(3)");
  EXPECT_EQ(scripts[1].Text("result"), "5");
}

TEST_F(WebPanelTest, ProjectsLifecyclePageLoadsCleanlyFromThePathOnlyUrl) {
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  // No local root is set in this test, so the path is looked up in the one the common set-up
  // leaves in place.
  SetUrl(component, "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=W&widgetoption_a=1");
  ZelEventLoop::Get().RunUntilIdle();
  // The text behind the check is built only when the check fails, that is when there is a first
  // error to read.
  EXPECT_TRUE(journal.OfKind("page.error").empty()) << journal.OfKind("page.error")[0].Text("error");
  EXPECT_EQ(_Controller->Count("NavigationCompleteNotification"), 1);
  const std::vector<std::string> messages = _Controller->Messages();
  ASSERT_FALSE(messages.empty());
  // Looks for the word anywhere in the last message, so the page may put more text around it.
  EXPECT_NE(messages.back().find("pageLoaded"), std::string::npos);
}

// What the action tests share: a clean host with a small PLM world, the test page served
// from tests/module_actions/pages, a panel component showing it, and what a user or the page
// sees (traces, boxes, the results window, commands started, close events).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "JSON.h"
#include "ZelBaseUnknown.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCommandHeader.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelPLMWorld.h"
#include "ZelWebServer.h"

namespace actions_test {

// Physical ids of the world's objects, as the page writes them.
inline constexpr const char* kPartA = "A0000000000000000000000000000001";
inline constexpr const char* kPartB = "B0000000000000000000000000000002";
// PartA.1 and PartB.1 are marked as not loaded in kWorld, unlike PartA and PartB, so they stand
// for objects known to the server but not yet in the session.
inline constexpr const char* kPartA1 = "A1000000000000000000000000000011";
inline constexpr const char* kPartB1 = "B1000000000000000000000000000012";
// Known to nobody: the server cannot resolve it.
inline constexpr const char* kGhost = "0F000000000000000000000000000099";

// The ids are written out again here and must stay equal to the constants above. PartC has no
// constant; its GetAdpID is set to fail with E_FAIL.
inline constexpr const char* kWorld = R"({
  "objects": [
    {"name": "PartA", "id": "A0000000000000000000000000000001", "kind": "reference"},
    {"name": "PartB", "id": "B0000000000000000000000000000002", "kind": "reference"},
    {"name": "PartA.1", "id": "A1000000000000000000000000000011", "kind": "reference", "loaded": false},
    {"name": "PartB.1", "id": "B1000000000000000000000000000012", "kind": "reference", "loaded": false},
    {"name": "PartC", "id": "C0000000000000000000000000000003", "kind": "reference",
     "failures": {"GetAdpID": "E_FAIL"}}
  ],
  "results": {"message": "2 objects created"}
})";

inline constexpr const char* kServer = "https://actions.test:443/plm";
// Has to begin with kServer, the address SetUp registers for the pages folder, or the panel would
// not reach the test page.
inline constexpr const char* kPageUrl = "https://actions.test:443/plm/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html";
inline constexpr const char* kPanelKey = "ActionsPanelCmd";

// Records the events a component reports to its controller.
class RecordingController : public ZelICAfrComponentController {
 public:
  // Keeps only the text of the event's id, so nothing of the argument is held after the call. A
  // null event is refused and leaves no record.
  HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) override {
    if (!event) return E_FAIL;
    events.push_back(event->GetEventID().Str());
    return S_OK;
  }
  std::vector<std::string> events;
};

// The defaulted comparison lets a test compare the whole list from Boxes() with the expected one,
// order included.
struct Box {
  int style;
  std::string title;
  std::string text;
  friend bool operator==(const Box&, const Box&) = default;
};

struct Start {
  std::string header;
  std::vector<std::string> arguments;
  friend bool operator==(const Start&, const Start&) = default;
};

// Gives the list only if the field of that name really holds one. A missing field, or one holding
// plain text, gives an empty list, just as an empty list does.
inline std::vector<std::string> ListField(const ZelJournalEvent& event, const char* name) {
  for (const auto& [key, value] : event.fields)
    if (key == name && std::holds_alternative<std::vector<std::string>>(value))
      return std::get<std::vector<std::string>>(value);
  return {};
}

// SetUp prepares the world, server, descriptions and commands; a test then calls OpenPanel, acts
// through RunInPage or the component, and reads Boxes(), Starts(), _Traces and the controller's
// events. The journal is a member, so it is already recording when SetUp runs.
class ActionsTest : public ZelHostTest {
 protected:
  ActionsTest() : ZelHostTest(ZelTestTraces::Collect) {}
  void SetUp() override {
    ZelHostTest::SetUp();
    std::string error;
    // A failed ASSERT here ends SetUp at once, and the test body is then skipped, while TearDown
    // still runs.
    ASSERT_EQ(ZelPLMWorld::LoadText(kWorld, error), S_OK) << error;
    ASSERT_EQ(ZelWebServer::RegisterServer(kServer, std::string(ZEL_TEST_DATA) + "/module_actions/pages"), S_OK);
    ZelRegisterComponentDescription(
        "ActionsTestViewer.xml",
        R"X(<Component title="$(PanelName)"><Element name="$(PanelName)Viewer" type="UrlViewer">)X"
        R"X(<Property name="Url" type="text"/></Element></Component>)X");
    // Has no UrlViewer element, so with this description Viewer() finds nothing and OpenPanel
    // opens the panel without navigating.
    ZelRegisterComponentDescription(
        "ActionsTestNoViewer.xml",
        R"X(<Component title="$(PanelName)"><Element name="Button" type="Element"/></Component>)X");
    // The class name is the header's name plus "Class", as in "SuccessCmdHdrClass", and must be
    // the same in both calls for the header to lead to its class. Both commands are set up alike;
    // nothing here makes the second one fail.
    for (const char* header : {"SuccessCmdHdr", "FailureCmdHdr"}) {
      ZelCommandHeader::Register(header, "ActionsTestModule", ZelString(header) + "Class");
      ZelCommandClassRegistry::RegisterRecording("ActionsTestModule", ZelString(header) + "Class");
    }
  }

  // The handles are released before the base class tears the host down, so that the panel and
  // controller do not outlive it.
  void TearDown() override {
    _Component = nullptr;
    _Controller = nullptr;
    ZelHostTest::TearDown();
  }

  // A panel showing the test page, its events recorded by a stand-in controller.
  void OpenPanel(const char* description = "ActionsTestViewer.xml") {
    // A failed ASSERT leaves only OpenPanel, not the calling test.
    ASSERT_EQ(ZelCAfrComponentServices::ZelCAfrInstantiateComponent(
                  description, ZelUnicodeString("ActionsPanel"), kPanelKey, _Component.Put()),
              S_OK);
    _Controller = ZelNew<RecordingController>();
    _Component->SetController(_Controller);
    if (ZelICAfrUrlViewer_var viewer = Viewer()) viewer->Navigate(ZelUnicodeString(kPageUrl));
    // Lets the page finish loading before the records are cleared, so that a test sees only the
    // events and traces it causes itself. The journal is not cleared, so Boxes() and Starts() also
    // count what happened while opening.
    ZelEventLoop::Get().RunUntilIdle();
    _Controller->events.clear();
    _Traces.clear();
  }

  // Answers the first element that offers the viewer interface, or an empty handle when there is
  // no component or no such element.
  ZelICAfrUrlViewer_var Viewer() const {
    ZelListPtrZelICAfrComponentElement elements;
    if (_Component) _Component->GetElements(elements);
    for (ZelICAfrComponentElement* element : elements.Items())
      if (ZelICAfrUrlViewer_var viewer = ZelQueryInterface<ZelICAfrUrlViewer>(element)) return viewer;
    return {};
  }

  // Runs a script in the page now and answers its value's text.
  std::string RunInPage(const std::string& script) {
    ZelICAfrUrlViewer_var viewer = Viewer();
    if (!viewer) return {};
    ZelSYPDeferredJSResult_var result = viewer->ExecuteScriptWithResult(ZelUnicodeString(script));
    // The wait is bounded; a result without a value is answered as "error: " and the error's text,
    // and a panel without a viewer as an empty text.
    result->WaitForResult(1000);
    return result->HasValue() ? result->GetValue().GetText().Str()
                              : "error: " + result->GetError().GetText().Str();
  }

  static JSON::JIStream Json(const std::string& text) {
    JSON::JIStream stream;
    stream.Parse(text, true);
    return stream;
  }

  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    // The journal holds the style as decimal text, so it is turned back into a number; std::stoi
    // throws if the field is not one.
    for (const ZelJournalEvent& e : _Journal.OfKind("box"))
      boxes.push_back({std::stoi(e.Text("style")), e.Text("title"), e.Text("text")});
    return boxes;
  }

  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    for (const ZelJournalEvent& e : _Journal.OfKind("command.start"))
      starts.push_back({e.Text("header"), ListField(e, "arguments")});
    return starts;
  }

  ZelJournalRecorder _Journal;
  // Empty until OpenPanel fills it, and Viewer() allows for that.
  ZelICAfrComponent_var _Component;
  ZelVar<RecordingController> _Controller;
};

}  // namespace actions_test

// Shared fixture of the panel controller's tests: a clean host, a PLM world, a panel started
// by a real controller in the host's web panel (Duktape), and the recording test page of
// tests/module_page/pages, which records every page-function call it receives.
//
// The page sends what the tests make it post (Post), the host delivers it to the controller
// through the component's controller interface, and the tests look at what the page got
// (Received), what the host did (the journal) and what the user saw (boxes).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "JSON.h"
#include "ZelBaseUnknown.h"
#include "ZelCAfrComponentServices.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelOmxAny.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMWorld.h"
#include "ZelWebServer.h"

// The PLM server of the test worlds; its web root is the recording page's folder.
inline constexpr const char* kTestServerBase = "https://plm.test:443/plm";

// A world whose connection names the test server, with `objects` (a JSON array text) and an
// optional current selection (a JSON array of names).
inline std::string TestWorld(const std::string& objects, const std::string& selection = "[]") {
  return R"({"connections":[{"repository":"","state":0,"parameters":{"ENV_SERVERPROTOCOL":"https",)"
         R"("ENV_SERVERNAME":"plm.test","ENV_SERVERPORT":"443","ENV_URI":"plm"}}],"objects":)" +
         objects + R"(,"selection":)" + selection + "}";
}

// A JavaScript string literal holding `text` exactly (JSON text is valid ES5 here: the writer
// escapes U+2028 and U+2029).
inline std::string JsLiteral(const std::string& text) {
  return ZelOmxAny(ZelUnicodeString(std::string_view(text))).ToJSON();
}

class ZelPanelTest : public ZelHostTest {
 protected:
  ZelPanelTest() : ZelHostTest(ZelTestTraces::Silent) {}
  void SetUp() override {
    ZelHostTest::SetUp();
    ZelWebServer::SetLocalWebRoot(PagesRoot());
    _Journal = std::make_unique<ZelJournalRecorder>();
  }
  void TearDown() override {
    _Controller = nullptr;
    ZelHostTest::TearDown();
    _Journal.reset();
  }

  static std::string PagesRoot() { return std::string(ZEL_TEST_DATA) + "/module_page/pages"; }

  void LoadWorld(const std::string& json) {
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(json, error), S_OK) << error;
    ASSERT_EQ(ZelWebServer::RegisterServer(kTestServerBase, PagesRoot()), S_OK);
  }

  // A new controller starts the panel "Test" (component "TestCmd"), as the panel manager does,
  // and the page loads.
  void OpenPanel(const char* widgetName = "W",
                 const ZelOmxOHMap<ZelString, ZelString>& options = ZelOmxOHMap<ZelString, ZelString>()) {
    _Controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
    _Controller->StartPanel("Test", widgetName, options, _Controller, 0);
    ZelEventLoop::Get().RunUntilIdle();
  }

  // The panel manager opens the panel "Test" with its own controller, as a command's display
  // request does; closing it then deletes the panel for real.
  void OpenManagedPanel(const char* widgetName = "W") {
    ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::CreateBaseLifeCycleCmdDlg(
        "Test", widgetName, ZelOmxOHMap<ZelString, ZelString>(), ZelWidgetApplicationLC, 0);
    ASSERT_NE(manager, nullptr);
    _Controller = manager->GetController();
    ZelEventLoop::Get().RunUntilIdle();
  }

  ZelICAfrComponent_var Component() const {
    ZelICAfrComponent_var component;
    (void)ZelCAfrComponentServices::ZelCAfrGetComponent("TestCmd", component.Put());
    return component;
  }
  ZelICAfrUrlViewer_var Viewer() const {
    ZelICAfrComponent_var component = Component();
    if (!component) return {};
    ZelICAfrComponentElement_var element;
    (void)component->GetElement("TestViewer", element.Put());
    return ZelQueryInterface<ZelICAfrUrlViewer>(element);
  }

  // The value of a script run in the page, as text ("" without a page).
  std::string Eval(const std::string& script) {
    ZelICAfrUrlViewer_var viewer = Viewer();
    if (!viewer) return {};
    ZelSYPDeferredJSResult_var result = viewer->ExecuteScriptWithResult(ZelUnicodeString(std::string_view(script)));
    if (!result || result->WaitForResult(10000) != S_OK || !result->HasValue()) return {};
    return result->GetValue().GetText().Str();
  }

  // The page posts `text` to the host, which delivers it to the controller.
  void Post(const std::string& text) {
    Eval("post(" + JsLiteral(text) + ")");
    ZelEventLoop::Get().RunUntilIdle();
  }

  // Every page-function call received since the last look: a sequence of {fn, args}.
  ZelOmxAny Received() {
    ZelOmxAny calls;
    (void)JSON::ParseToAny(Eval("takeReceived()"), calls);
    return calls;
  }
  // The calls of one page function, each its argument list.
  std::vector<ZelOmxAny> CallsOf(const ZelOmxAny& received, const char* function) {
    std::vector<ZelOmxAny> calls;
    for (int i = 1; i <= received.Size(); ++i) {
      const ZelOmxAny& call = received.GetValueAt(i);
      const ZelOmxAny* fn = call.Find(ZelUnicodeString("fn"));
      if (fn && fn->GetString() == function) calls.push_back(*call.Find(ZelUnicodeString("args")));
    }
    return calls;
  }
  int Pwned() { return std::atoi(Eval("String(pwned)").c_str()); }

  std::vector<ZelJournalEvent> Events(const char* kind) const { return _Journal->OfKind(kind); }
  std::vector<std::string> Texts(const char* kind, const char* field) const {
    std::vector<std::string> texts;
    for (const ZelJournalEvent& event : _Journal->OfKind(kind)) texts.push_back(event.Text(field));
    return texts;
  }
  std::vector<std::string> Traces() const { return Texts("trace", "text"); }
  bool Traced(const std::string& text) const {
    for (const std::string& trace : Traces())
      if (trace == text) return true;
    return false;
  }
  void ClearJournal() { _Journal->Clear(); }

  ZelPLMBaseLifeCycleCmdController_var _Controller;
  std::unique_ptr<ZelJournalRecorder> _Journal;
};

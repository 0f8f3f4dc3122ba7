// Shared set-up of the web panel tests: a clean host, a test server serving
// tests/webpanel/pages, and a controller that records what its component reports.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelWebEngine.h"
#include "ZelWebServer.h"

inline const char* kTestServer = "http://test.local:8080/plm";
inline std::string PageUrl(const std::string& page) { return std::string(kTestServer) + "/webapps/App/" + page; }

// Records each event as the controller of a panel sees it.
class RecordingController : public ZelICAfrComponentController {
 public:
  struct Event {
    std::string id;
    std::string itemKind;  // "binary", "text" or ""
    std::string itemText;
  };

  HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) override {
    if (!event) return E_FAIL;
    Event seen{event->GetEventID().Str(), "", ""};
    const ZelListValZelBaseUnknown_var& items = event->GetItems();
    ZelBinary bytes;
    ZelUnicodeString text;
    if (items.Size() >= 1 && SUCCEEDED(ZelBoxingOfZelBinary::Unbox(items[1], bytes))) {
      seen.itemKind = "binary";
      seen.itemText = std::string(bytes.View());
    } else if (items.Size() >= 1 && SUCCEEDED(ZelBoxingOfZelUnicodeString::Unbox(items[1], text))) {
      seen.itemKind = "text";
      seen.itemText = text.Str();
    }
    events.push_back(seen);
    if (onEvent) onEvent(*event);
    return S_OK;
  }

  // The texts of the page messages received, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const Event& e : events)
      if (e.id == "JSMessage" || e.id == "JavaScriptNotification") out.push_back(e.itemText);
    return out;
  }
  int Count(const std::string& id) const {
    int n = 0;
    for (const Event& e : events) n += e.id == id;
    return n;
  }

  std::vector<Event> events;
  std::function<void(ZelCAfrComponentControllerArg&)> onEvent;
};

class WebPanelTest : public ZelHostTest {
 protected:
  void SetUp() override {
    ZelHostTest::SetUp();
    // The pages run in the engine ZEL_ENGINE names (the embedded one when unset): .ci/run
    // runs this program on Chromium too.
    std::string problem;
    ZelWebSetEngine(ZelWebEngine::Embedded);
    ASSERT_EQ(ZelWebSetEngineFromEnvironment(problem), S_OK) << problem;
    if (OnChromium() && FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    _Bounds = ZelWebGetBrowserBounds();
    ASSERT_EQ(ZelWebServer::RegisterServer(kTestServer, std::string(ZEL_TEST_DATA) + "/webpanel/pages"), S_OK);
    _Controller = ZelNew<RecordingController>();
  }
  void TearDown() override {
    ZelWebSetBrowserBounds(_Bounds);
    _Controller = nullptr;
    ZelHostTest::TearDown();
  }

  static bool OnChromium() { return ZelWebGetEngine() == ZelWebEngine::Chromium; }

  // Runs of page code end sooner: after `instructions` in the embedded engine, after a second
  // of wall time in Chromium (restored after the test).
  static void LimitPageRuns(std::size_t instructions) {
    ZelWebServer::SetScriptBudget(instructions);
    ZelWebBrowserBounds bounds = ZelWebGetBrowserBounds();
    bounds.scriptMs = 1000;
    ZelWebSetBrowserBounds(bounds);
  }

  // A panel from the project's description, wired to the recording controller.
  ZelICAfrComponent_var OpenPanel(const char* panel) {
    ZelICAfrComponent_var component;
    const ZelString name = ZelString(panel) + "Cmd";
    EXPECT_EQ(ZelCAfrComponentServices::ZelCAfrInstantiateComponent("CAfrBaseLifeCycleCmdViewer.xml",
                                                                     ZelUnicodeString(panel), name, component.Put()),
              S_OK);
    if (component) component->SetController(_Controller.Get());
    return component;
  }

  static ZelICAfrUrlViewer_var ViewerOf(ZelICAfrComponent* component) {
    ZelListPtrZelICAfrComponentElement elements;
    if (component) component->GetElements(elements);
    for (ZelICAfrComponentElement* element : elements.Items())
      if (ZelICAfrUrlViewer_var viewer = ZelQueryInterface<ZelICAfrUrlViewer>(element)) return viewer;
    return {};
  }

  static HRESULT SetUrl(ZelICAfrComponent* component, const std::string& url) {
    ZelICAfrComponentElement_var element;
    if (FAILED(component->GetElement(component->GetPanelName().ToZelString() + "Viewer", element.Put())))
      return E_FAIL;
    ZelICAfrComponentProperty_var property;
    if (FAILED(element->GetProperty("Url", property.Put()))) return E_FAIL;
    return property->SetValue(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(url)), false);
  }

  // A panel showing `page` of the test server, loaded.
  ZelICAfrUrlViewer_var OpenPage(const char* panel, const std::string& page) {
    ZelICAfrComponent_var component = OpenPanel(panel);
    EXPECT_EQ(SetUrl(component, PageUrl(page)), S_OK);
    ZelEventLoop::Get().RunUntilIdle();
    ZelICAfrUrlViewer_var viewer = ViewerOf(component);
    EXPECT_TRUE(viewer && viewer->IsPageLoaded());
    return viewer;
  }

  // The value text of a script run with a result, waited for at most `timeoutMs`.
  static std::string Evaluate(ZelICAfrUrlViewer* viewer, const char* script, std::int64_t timeoutMs = 0) {
    ZelSYPDeferredJSResult_var result = viewer->ExecuteScriptWithResult(ZelUnicodeString(script));
    result->WaitForResult(timeoutMs);
    if (result->HasError()) return "error: " + result->GetError().GetText().Str();
    if (result->HasValue()) return result->GetValue().GetText().Str();
    return "no answer";
  }

  ZelVar<RecordingController> _Controller;
  ZelWebBrowserBounds _Bounds;
};

// Tests of what only Chromium has: skipped where its package is missing, run on it whatever
// ZEL_ENGINE names, the process's engine put back after.
class ChromiumOnlyTest : public WebPanelTest {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    if (IsSkipped()) return;
    std::string problem;
    if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    ZelWebSetEngine(ZelWebEngine::Chromium);
  }
  void TearDown() override {
    ZelWebSetEngine(ZelWebEngine::Embedded);
    WebPanelTest::TearDown();
  }
};

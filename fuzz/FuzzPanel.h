// A live panel for the fuzzers: a clean host, a small PLM world (objects with context menus,
// a current selection, a change action), a panel opened by the panel manager with its own
// controller, and the two web-to-win actions of a web-in-win panel. The panel's page is
// never loaded: every script the module sends is handed to the URL viewer and dropped there,
// so that each input runs the module's code only and runs the same way every time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZelBaseUnknown.h"
#include "ZelCAfrComponentServices.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelICAfrComponent.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"
#include "ZelWebServer.h"

namespace zelfuzz {

inline constexpr const char* kWorld = R"({
  "objects": [
    {"name": "Bolt", "id": "0A000000000000000000000000000001", "kind": "reference", "alias": "Bolt",
     "attributes": {"current": "IN_WORK", "cestamp": "CE.1"}, "operations": [1, 2, 5, 6, 7, 10, 12],
     "menu": [{"starter": "Properties", "header": "PropertiesHdr"},
              {"container": "Lifecycle", "header": "LifecycleHdr",
               "items": [{"starter": "Change Maturity", "header": "ZelPLMChangeMaturityWidgetCmdHdr"},
                         {"separator": true},
                         {"container": "More", "items": [{"starter": "Nested"}]}]}]},
    {"name": "Bolt.1", "kind": "instance", "reference": "Bolt"},
    {"name": "Nut", "id": "0A000000000000000000000000000002", "kind": "reference", "operations": [1, 5]},
    {"name": "Gone", "id": "0A000000000000000000000000000003", "kind": "reference", "deleted": true},
    {"name": "CA-1", "attributes": {"current": "In Work"}}
  ],
  "selection": ["Bolt", "Nut"],
  "securityContext": "Designer.Company.Standard",
  "changeActions": {"multiChange": false, "current": "CA-1", "unique": null},
  "results": {"message": "1 object created"}
})";

// The installation the fuzzers run with: the reference pages and the module's resources
// (folders given by the build).
inline void UseFuzzInstallation() {
  ZelSetHostInstallation(ZelHostInstallation{ZEL_FUZZ_WEB_ROOT, ZEL_FUZZ_RESOURCE_FOLDER});
}

// The physical id text of generated object i of the large world: "0B" and 30 hex digits.
inline std::string LargeWorldId(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "0B%030X", i);
  return text;
}

// The small world and, after its objects, Part1..Part`count` (references supporting the
// operations the module asks about, every tenth with a context menu, every hundredth deleted
// on the server), so that page messages can name thousands of objects the server knows.
inline std::string LargeWorld(int count) {
  std::string world = kWorld;
  const std::size_t end = world.find("\n  ],\n  \"selection\"");
  std::string parts;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    parts += R"(,{"name":"Part)" + n + R"(","id":")" + LargeWorldId(i) + R"(","kind":"reference","alias":"Part )" + n +
             R"(","operations":[1,2,5,6,7,10,12])";
    if (i % 10 == 0) parts += R"(,"menu":[{"starter":"Open","header":"PropertiesHdr"},{"separator":true}])";
    if (i % 100 == 0) parts += R"(,"deleted":true)";
    parts += "}";
  }
  world.insert(end, parts);
  return world;
}

// Sets the host up for one input, in `world`, and answers the controller of the new panel.
inline ZelPLMBaseLifeCycleCmdController_var OpenLivePanel(const std::string& world = kWorld) {
  UseFuzzInstallation();
  ZelResetPlatform();
  ZelSetTraceEcho(false);
  std::string error;
  if (FAILED(ZelPLMWorld::LoadText(world, error, "fuzz world"))) {
    std::fprintf(stderr, "fuzz world refused: %s\n", error.c_str());
    std::abort();
  }
  ZelWebServer::SetLocalWebRoot("/nonexistent/zelfuzz-no-pages");
  ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::CreateBaseLifeCycleCmdDlg(
      "Fuzz", "W", ZelOmxOHMap<ZelString, ZelString>(), ZelWidgetApplicationLC, 0);
  if (!manager) std::abort();
  ZelPLMBaseLifeCycleCmdController_var controller(manager->GetController());
  ZelEventLoop::Get().RunUntilIdle();

  // The actions of a web-in-win panel over the selected objects.
  ZelListPtrZelIPLMComponent components;
  components.Append(ZelPLMWorld::GetComponent("Bolt"));
  components.Append(ZelPLMWorld::GetComponent("Nut"));
  ZelPLMBaseWebInWinLifecyclePostTreatments_var post = ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), components, ZelUnicodeString("Results"), 0,
      static_cast<unsigned char>(0), ZelString("NewBranch"), ZelString("SuccessHdr"), ZelString("FailureHdr"),
      static_cast<unsigned char>(1));
  ZelVar<ZelPLMBaseWebInWinLifecycleExecuteOnOk> onOk = ZelNew<ZelPLMBaseWebInWinLifecycleExecuteOnOk>(
      ZelUnicodeString("WebToWinAction_ExecuteOnOk"), post.Get());
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelBaseUnknown_var(post.Get()));
  actions.Append(ZelBaseUnknown_var(onOk.Get()));
  (void)controller->SetActions(actions);
  (void)controller->SetOperation(5);
  return controller;
}

inline ZelBaseUnknown_var PanelComponent() {
  ZelICAfrComponent_var component;
  (void)ZelCAfrComponentServices::ZelCAfrGetComponent("FuzzCmd", component.Put());
  return ZelBaseUnknown_var(component.Get());
}

// Ends the input: the panel and everything the host made for it go away.
inline void CloseAll(ZelPLMBaseLifeCycleCmdController_var& controller) {
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
  ZelResetPlatform();
  ZelEventLoop::Get().RunUntilIdle();
}

}  // namespace zelfuzz

// The post-treatment's handling of an operation's result over arbitrary JSON: messages,
// created objects matched to the selected ones, results window, follow-up commands and the
// closing of the panel, on a live panel.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzPanel.h"
#include "JSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ZelPLMBaseLifeCycleCmdController_var controller = zelfuzz::OpenLivePanel();
  ZelICAfrComponent_var component = ZelQueryInterface<ZelICAfrComponent>(zelfuzz::PanelComponent());
  // The page's result as the OK-button action hands it over: whatever parses (an object or
  // not), or the empty stream of a text that does not.
  JSON::JIStream result;
  (void)result.Parse(text, true);
  for (const ZelBaseUnknown_var& entry : controller->GetActions()) {
    ZelIImmWebToWinAction_var action = ZelQueryInterface<ZelIImmWebToWinAction>(entry);
    ZelUnicodeString name;
    if (action && SUCCEEDED(action->GetActionName(name)) && name == "WebToWinAction_PostTreatment") {
      (void)action->ExecuteAction(component, result);
      ZelEventLoop::Get().RunUntilIdle();
    }
  }
  component = nullptr;
  zelfuzz::CloseAll(controller);
  return 0;
}

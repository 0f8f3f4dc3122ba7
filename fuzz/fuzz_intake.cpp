// Page messages into a live panel: arbitrary event identifiers and item bytes through
// ComponentAction, both message events, so that every handler of the dispatch table sees
// arbitrary payloads.
//
// Input: one selector byte, then the item's bytes.
//   selector & 3 == 0  "JavaScriptNotification" (a byte block) while isA2X answers 0
//   selector & 3 == 1  "JSMessage" (a Unicode text) while isA2X answers 1
//   selector & 3 == 2  the event identifier is the bytes up to the first line feed, the item
//                      the bytes after it (a byte block); isA2X answers selector bit 2
//   selector & 3 == 3  "pageLoaded" first, then the item as a byte-block message
//   selector & 8       the same event is delivered a second time (caches, closed panels)
//   selector & 16      the panel lives in the large world (below) instead of the small one
//
// The large world has 2,000 objects more (FuzzPanel.h, LargeWorld), or as many as
// ZEL_FUZZ_WORLD_PARTS says (the short run of CI takes 200, so that it sees many more
// inputs; an input found there is replayed with the same setting); it is loaded afresh for
// each input that asks for it, which costs most of such an input's time, so only the inputs
// of that bit pay it. Inputs go up to 3.2 MB (fuzz/intake.options; 64 KB in CI's short run):
// messages that name thousands of objects, one object thousands of times, and lists just
// below, at and past the page messages' limit of 1,048,576 entries. A structure-aware
// mutator (ZelMessageMutator.h) keeps most payloads valid JSON of their message's shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzPanel.h"
#include "ZelMessageMutator.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelEnvironment.h"
#include "ZelHostControls.h"

namespace {

int WorldParts() {
  static const int parts = [] {
    const char* text = std::getenv("ZEL_FUZZ_WORLD_PARTS");
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value >= 1 && value <= 100000 ? static_cast<int>(value) : 2000;
  }();
  return parts;
}

const std::string& World() {
  static const std::string world = zelfuzz::LargeWorld(WorldParts());
  return world;
}

zelfuzz::MessageMutator& Mutator() {
  static zelfuzz::MessageMutator mutator = [] {
    std::vector<std::string> ids = {"0A000000000000000000000000000001", "0A000000000000000000000000000002",
                                    "0A000000000000000000000000000003", "00000000000000000000000000000000"};
    for (int i = 1; i <= WorldParts(); ++i) ids.push_back(zelfuzz::LargeWorldId(i));
    return zelfuzz::MessageMutator(
        std::move(ids),
        {"onActionClickDotted", "onActionClickDottedNoCSO", "onAddToCSO", "onAddToCSODirect", "onCtxMenuClick",
         "dispatchWinAction", "onMaturityModification", "refreshsession", "onDisplayMessageQTV",
         "invalidSelection", "onDisplayErrorMessage", "setNewDialogTitle", "onLogLineToTRAMOXOUTPUT"},
        {"objects_name", "id", "session_object", "action", "objectIds", "Args", "Name", "Value", "data", "onDone",
         "objectId", "attributes", "name", "value", "ID", "message", "severity", "newTitle", "ExecuteSync",
         "timeout", "created", "physicalid", "sourceObjectId", "errors", "notifs", "warnings", "andClose"},
        {"WebToWinAction_PostTreatment", "WebToWinAction_ExecuteOnOk", "PropertiesHdr", "LifecycleHdr",
         "ZelPLMChangeMaturityWidgetCmdHdr", "physicalid", "cestamp", "current", "modified", "project", "owner",
         "organization", "error", "1700000000000"});
  }();
  return mutator;
}

ZelCAfrComponentControllerArg_var Event(std::string_view id, std::string_view bytes, bool text) {
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>();
  event->SetEventID(ZelString(id));
  event->SetComponent(zelfuzz::PanelComponent());
  if (text)
    event->AddItem(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(bytes)));
  else
    event->AddItem(ZelBoxingOfZelBinary::Box(ZelBinary(bytes.data(), bytes.size())));
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  ZelPLMBaseLifeCycleCmdController_var controller =
      (selector & 16) ? zelfuzz::OpenLivePanel(World()) : zelfuzz::OpenLivePanel();

  ZelCAfrComponentControllerArg_var event;
  switch (selector & 3) {
    case 0:
      ZelSetA2X(0);
      event = Event("JavaScriptNotification", rest, false);
      break;
    case 1:
      ZelSetA2X(1);
      event = Event("JSMessage", rest, true);
      break;
    case 2: {
      ZelSetA2X((selector & 4) ? 1 : 0);
      const std::size_t end = rest.find('\n');
      const std::string_view id = rest.substr(0, end);
      const std::string_view item = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      event = Event(id, item, false);
      break;
    }
    default:
      ZelSetA2X(0);
      (void)controller->ComponentAction(Event("JavaScriptNotification", "pageLoaded", false).Get());
      ZelEventLoop::Get().RunUntilIdle();
      event = Event("JavaScriptNotification", rest, false);
      break;
  }
  (void)controller->ComponentAction(event);
  ZelEventLoop::Get().RunUntilIdle();
  if (selector & 8) {
    (void)controller->ComponentAction(event);
    ZelEventLoop::Get().RunUntilIdle();
  }
  event = nullptr;
  zelfuzz::CloseAll(controller);
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  return Mutator().Mutate(data, size, maxSize, seed);
}

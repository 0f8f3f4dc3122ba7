// Shared pieces of the benchmarks: the allocation counter, generated PLM worlds, a panel
// whose page is never loaded, and the figures that the final report turns into ratios.
//
// The panel. A controller starts its panel as the panel manager does, in a world without a
// PLM connection: the panel URL then names no server and its page never loads, so every
// script the controller hands to the URL viewer is taken and dropped there ("no page is
// loaded") without being evaluated. What is measured is the module's work and the hand-over,
// never the JavaScript engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelUnicodeString.h"

#include "ZelICAfrComponent.h"
#include "ZelPLMBaseLifeCycleCmdController.h"

namespace zelbench {

// Bytes held through operator new (the whole process: platform, module, libraries' C++
// allocations), counted by the replacement operators of BenchMain.cpp.
std::int64_t AllocatedBytes();
std::int64_t PeakAllocatedBytes();
void ResetPeak();  // the peak starts again from what is held now

// A figure for the final report (ns per item, bytes, ...), kept by name; a later run of the
// same name replaces it.
void Keep(const std::string& name, double value);
const std::map<std::string, double>& Kept();

// The canonical physical id text of generated object i (1-based): 32 upper-case hex digits.
std::string PartId(int i);

// Describes objects Part1..PartN for a world. Each object is a reference with an alias, a few
// attributes and the operations 5 and 12; with `menuStarters`, a context menu of that many
// starters (one level of submenus, see the menu benchmark); objects whose index is a multiple
// of `deletedEvery` (when not 0) are deleted on the server; `selectAll` puts every object in
// the current selection.
struct WorldShape {
  int count = 0;
  bool menu = false;
  int deletedEvery = 0;
  bool selectAll = false;
};
std::string WorldJson(const WorldShape& shape);
// Empties the host and loads the world (aborts with a message when it is refused).
void LoadWorld(const WorldShape& shape);

// A controller with its panel "Bench" (component "BenchCmd") started and its panel key
// known; the page is never loaded.
ZelPLMBaseLifeCycleCmdController_var OpenPanel();
// The panel's web component (null when gone).
ZelBaseUnknown_var PanelComponent();
// Delivers one page message as the host does: a "JavaScriptNotification" with the text's
// bytes (isA2X 0) or a "JSMessage" with the text (isA2X non-zero).
enum class MessageKind { ByteBlock, Text };
ZelCAfrComponentControllerArg_var MessageEvent(MessageKind kind, const std::string& text);

// Percent-escapes the eight characters the page escapes in a message payload.
std::string PageEscape(const std::string& json);

}  // namespace zelbench

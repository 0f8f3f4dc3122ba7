// Shared pieces of the benchmarks: the allocation counter, generated PLM worlds, a panel
// whose page is never loaded (or one showing the reference page), events built as the URL
// viewer builds them, and the figures that the final report turns into ratios.
//
// The panel. A controller starts its panel as the panel manager does, in a world without a
// PLM connection: the panel URL then names no server and its page never loads, so every
// script the controller hands to the URL viewer is taken and dropped there ("no page is
// loaded") without being evaluated. What is measured is the module's work and the hand-over,
// never the JavaScript engine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelUnicodeString.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZELBENCH_TOGGLE_COLLECT CALLGRIND_TOGGLE_COLLECT
#else
#define ZELBENCH_TOGGLE_COLLECT
#endif

#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelPLMBaseLifeCycleCmdController.h"

namespace zelbench {

// The allocation functions of BenchMain.cpp count, while counting is on, the bytes allocated
// less those freed in the whole process (module, platform, page engine, libraries), their
// peak, and the number of blocks allocated.
std::int64_t AllocatedBytes();
std::int64_t PeakAllocatedBytes();
std::int64_t AllocationCount();
void ResetPeak();  // the peak starts again from what is held now
void SetCounting(bool on);

// What one call costs in memory: the most it held at once above what was held before it, and
// how many blocks it allocated (freed or not).
struct MemoryUse {
  double peakExtraBytes = 0;
  double allocations = 0;
};
template <class Call>
MemoryUse MeasureMemory(Call&& call) {
  SetCounting(true);
  ResetPeak();
  const std::int64_t before = AllocatedBytes();
  const std::int64_t count = AllocationCount();
  call();
  const MemoryUse use{static_cast<double>(PeakAllocatedBytes() - before),
                      static_cast<double>(AllocationCount() - count)};
  SetCounting(false);
  return use;
}

// Seconds that one call takes, by the steady clock.
template <class Call>
double SecondsOf(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
double Median(std::vector<double> values);

// Runs the call with callgrind collecting (does nothing more outside valgrind): profiles run
// with --collect-atstart=no then hold only the measured calls, not the set-up or the limits.
template <class Call>
decltype(auto) Profiled(Call&& call) {
  struct Collecting {
    Collecting() { ZELBENCH_TOGGLE_COLLECT; }
    ~Collecting() { ZELBENCH_TOGGLE_COLLECT; }
  } collecting;
  return call();
}

// 0..count-1 in an order fixed by `seed` (the same in every run).
std::vector<int> ShuffledOrder(int count, unsigned seed = 20240917u);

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
// the current selection, in the objects' order or, with `shuffleSelection`, in an order fixed
// by a seed (so that a walk of the selection does not follow the objects' memory).
struct WorldShape {
  int count = 0;
  bool menu = false;
  int deletedEvery = 0;
  bool selectAll = false;
  bool shuffleSelection = false;
};
std::string WorldJson(const WorldShape& shape);
// Empties the host and loads the world (aborts with a message when it is refused). With
// `pages`, panel URLs are served from the source tree's webapps/ folder, so that a panel shows
// the reference page; without, no page is ever loaded.
enum class Pages { None, Reference };
void LoadWorld(const WorldShape& shape, Pages pages = Pages::None);

// A controller with its panel "Bench" (component "BenchCmd") started and its panel key
// known; the page is never loaded.
ZelPLMBaseLifeCycleCmdController_var OpenPanel();
// The panel's web component (null when gone).
ZelBaseUnknown_var PanelComponent();
// The event of one page message, built as the URL viewer builds it when it delivers a posted
// text: a "JavaScriptNotification" with a new block of the text's bytes (isA2X set to 0) or a
// "JSMessage" with a new text (isA2X set to 1), on the panel's component.
enum class MessageKind { ByteBlock, Text };
ZelCAfrComponentControllerArg_var MessageEvent(MessageKind kind, const std::string& text);
// The panel's URL viewer (null when the panel has none).
ZelICAfrUrlViewer_var PanelViewer();

// `text` as a single-quoted JavaScript string literal.
std::string ScriptLiteral(const std::string& text);

}  // namespace zelbench

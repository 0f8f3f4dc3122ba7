// The module's switches and process-wide memory, read from the environment.
//
// DisplaymessagesFromWeb and DisplaymessagesInWin (diagnostic switches: dump the page's
// messages to a file, show record-mode boxes) are read when the module is loaded; later
// changes of the variables have no effect. A platform reset (the host simulator's new
// scenario, a test's new host) starts afresh: the switches are read again at their next use,
// from the environment the new host has. The tenant RQX_ONLINE_INSTANCE is read once per
// process in the same way.
#pragma once

#include <cstddef>
#include <optional>

#include "ZelString.h"

class ZelPLMBaseModuleSwitches {
 public:
  ZelPLMBaseModuleSwitches() = delete;

  static bool DisplayMessagesFromWeb();
  static bool DisplayMessagesInWin();
  // The most entries of an identifier cache (PLMIDCacheMostEntries, a decimal count; 1,048,576
  // when it is not defined or does not read as a positive count), read with the switches.
  static std::size_t PLMIDCacheMostEntries();
  static constexpr std::size_t DefaultPLMIDCacheMostEntries = std::size_t{1} << 20;
  // The tenant, read at the first call after load or reset; none when it is not defined.
  static const std::optional<ZelString>& Tenant();
};

// Inside of the PLM world: turns the context menu that the session file gives an object into
// the host's menu tree (ZelCmdContainer with ZelCmdStarter children).
#pragma once

#include <vector>

#include "ZelPLMWorldState.h"

class ZelCmdContainer;

namespace zelplm {

// A new menu titled `title` holding the items, with one reference for the caller; null when
// the host's menus are not available.
ZelCmdContainer* BuildMenu(const ZelUnicodeString& title, const std::vector<MenuItem>& items);

}  // namespace zelplm

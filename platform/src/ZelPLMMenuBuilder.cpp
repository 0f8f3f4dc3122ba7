/*
 * BuildMenu ignores both arguments and returns null; it creates no container.
 */
#include "ZelPLMMenuBuilder.h"

namespace zelplm {

ZelCmdContainer* BuildMenu(const ZelUnicodeString&, const std::vector<MenuItem>&) { return nullptr; }

}  // namespace zelplm

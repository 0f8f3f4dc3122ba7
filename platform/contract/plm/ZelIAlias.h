// The alias of a PLM object: the name the user knows it by (what lists, titles and messages
// show). An object without a name answers the empty text.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelIAlias : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIAlias)
 public:
  virtual ZelUnicodeString GetAlias() = 0;
};
ZEL_DECLARE_VAR(ZelIAlias)

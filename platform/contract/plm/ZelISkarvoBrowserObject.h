// An object as the results browser knows it: its identifier text (the physical id text of
// the PLM object it stands for).
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelISkarvoBrowserObject : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelISkarvoBrowserObject)
 public:
  virtual HRESULT GetIdentifier(ZelUnicodeString& identifier) = 0;
};
ZEL_DECLARE_VAR(ZelISkarvoBrowserObject)

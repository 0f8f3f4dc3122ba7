// The results browser: what the user selected in it.
#pragma once

#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZEL_PLATFORM_API ZelSkarvoBrowserServices {
 public:
  // Appends the objects selected in the browser named `browserName` (query objects, or
  // session components when the world says so). S_OK, possibly none; `flag` is not used.
  static HRESULT GetSelectedResults(ZelListValZelBaseUnknown_var& results, const ZelString& browserName,
                                    int flag = 0);
};

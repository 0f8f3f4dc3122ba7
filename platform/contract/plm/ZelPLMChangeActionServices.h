// Change actions: the change under which the user works.
// - ZelPLMChangeActionServices::IsMultiChangeActivated: whether several change actions may
//   be active at once (then the change action depends on the objects).
// - ZelPLMServicesForECA::GetUniqueChangeAction: the one change action that covers a list
//   of objects (a server request, journaled with the number of objects).
// - ZelAdpChangeLogGetter::GetPLMIDOfTheCurrentAction: the current change action.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"

class ZEL_PLATFORM_API ZelPLMChangeActionServices {
 public:
  // 1 (TRUE) or 0.
  static int IsMultiChangeActivated();
};

class ZEL_PLATFORM_API ZelPLMServicesForECA {
 public:
  // The PLMID of the unique change action; E_FAIL and the null PLMID when there is none.
  static HRESULT GetUniqueChangeAction(const ZelListPtr<ZelBaseUnknown>& objects, ZelPLMID& changeAction);
};

class ZEL_PLATFORM_API ZelAdpChangeLogGetter {
 public:
  // The object whose change log is read; none reads the session's.
  explicit ZelAdpChangeLogGetter(ZelBaseUnknown* object = nullptr) : _Object(object) {}

  // The PLMID of the current change action; E_FAIL and the null PLMID when there is none.
  HRESULT GetPLMIDOfTheCurrentAction(ZelPLMID& changeAction) const;

 private:
  ZelBaseUnknown_var _Object;
};

// Search services: fetching the attributes that query objects miss.
#pragma once

#include "ZelIQDMNavObjAttrRead.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZEL_PLATFORM_API ZelQDMNavSearchServices {
 public:
  // Fetches the attributes of the query objects (all of them when `names` is empty), in
  // one server request journaled with the number of objects; an empty list makes no
  // request. `mode` is not used; `output`, when given, receives the objects that were
  // updated. Objects deleted on the server stay without attributes.
  static HRESULT UpdateMissingAttributesForFTS(const ZelListPtrZelIQDMNavObjAttrRead& objects,
                                               const ZelListValZelString& names, int mode,
                                               ZelListPtrZelIQDMNavObjAttrRead* output);
};

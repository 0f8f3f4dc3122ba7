// Query objects: stand-ins of PLM objects known by their PLMID.
#pragma once

#include "ZelIQDMNavObjAttrRead.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"

class ZEL_PLATFORM_API ZelQDMNavQueryServices {
 public:
  // Writes a counted reference on a new, empty query object for the object of `plmid`
  // (fill through ZelVar::Put()). E_FAIL and null for the null PLMID or an object the
  // world does not know.
  static HRESULT CreateEmptyQueryObj(const ZelPLMID& plmid, ZelIQDMNavObjAttrRead** object);
};

// A query object: stands for a PLM object by its PLMID and reads its attributes
// (ZelQDMNavQueryServices::CreateEmptyQueryObj makes one). An empty query object knows no
// attribute until ZelQDMNavSearchServices::UpdateMissingAttributesForFTS has fetched them.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelIQDMNavObjAttrRead : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIQDMNavObjAttrRead)
 public:
  virtual HRESULT GetPLMID(ZelPLMID& plmid) = 0;
  // The attribute's text; E_FAIL when the attribute is not known (yet) to the query object.
  virtual HRESULT GetAttributeValue(const ZelString& name, ZelUnicodeString& value) = 0;
  // True once the attributes have been fetched.
  virtual bool HasAttributes() = 0;
};
ZEL_DECLARE_VAR(ZelIQDMNavObjAttrRead)
using ZelListPtrZelIQDMNavObjAttrRead = ZelListPtr<ZelIQDMNavObjAttrRead>;

// Identity services of the PLM session: a component's PLMID and adaptor identificator, and
// the batch resolution of physical ids into PLMIDs by the PLM server.
//
// GetPLMIDFromPhysicalID is one server request per call, whatever the number of entries
// (reported to the journal as "server.request" {service: "GetPLMIDFromPhysicalID", count}).
// It fills the value of every entry whose physical id the server knows; an entry it does
// not know (an unknown id, the empty id, an object deleted on the server) keeps the value
// it had, normally ZelPLMID_Null. No entry is added or removed. When the server fails the
// request, the map is left as it was and the failure status is answered.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelOmxMaps.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"

class ZEL_PLATFORM_API ZelQDMNavPLMServices {
 public:
  // The PLMID of a component in the session. `mode` 1 asks for the identifier as the
  // server knows it; an object that was never saved to the server has none and answers
  // E_FAIL. `flag` is accepted and not used. `plmid` is null on failure.
  static HRESULT GetPLMID(ZelBaseUnknown* component, ZelPLMID& plmid, int mode = 1, int flag = 0);
  // Writes a counted reference on the component's adaptor identificator (fill through
  // ZelVar::Put()). E_INVALIDARG for a null component, E_FAIL when the object is not a
  // component of the session.
  static HRESULT GetAdpID(ZelBaseUnknown* component, ZelIAdpPLMIdentificator** identificator);
  // Resolves every key of `ids` (see the header comment). `mode` 3 resolves through the
  // session and the server; every mode behaves the same here.
  static HRESULT GetPLMIDFromPhysicalID(int mode, ZelOmxOHMap<ZelPLMID_Any, ZelPLMID>& ids);
};

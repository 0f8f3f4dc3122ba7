// General services of the PLM session: loading objects into the session, and two facts
// about components (embedded in another object, carrying UPS data).
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelIPLMComponent.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelPLMGenericServices {
 public:
  // Loads the objects of `plmids` into the session (one server request, journaled with the
  // number of identifiers) and appends their components to `components`, in order. Fails
  // (E_FAIL, nothing loaded, nothing appended) when an identifier is null or unknown to the
  // server, or the object was deleted on the server.
  static HRESULT LoadObjectsInSession(const ZelListValZelPLMID& plmids,
                                      ZelListPtrZelIPLMComponent& components);
  // True when the component is embedded in another object (it cannot be worked on alone).
  static bool IsEmbeddedComponent(ZelBaseUnknown* component);
  // Appends to `upsComponents` the components of `components` (the same objects, with a
  // reference) that carry UPS data, and sets `text` to the world's UPS description (empty
  // when none carries any). `mode` is accepted and not used. S_OK when at least one
  // carries UPS data, S_FALSE otherwise.
  static HRESULT ContainsUPSData(const ZelListPtrZelIPLMComponent& components, int mode,
                                 ZelUnicodeString& text, ZelListPtrZelIPLMComponent& upsComponents);
};

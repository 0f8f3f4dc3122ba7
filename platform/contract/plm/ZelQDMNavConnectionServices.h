// The user's context on the PLM connection.
#pragma once

#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelQDMNavConnectionServices {
 public:
  // The current security context (role.organization.project, as the world gives it).
  // E_FAIL and the empty text when there is none.
  static HRESULT GetCurrentSecurityContext(ZelString& context);
  static HRESULT GetCurrentSecurityContext(ZelUnicodeString& context);
};

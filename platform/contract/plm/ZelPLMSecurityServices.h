// Access rights of the user on commands.
#pragma once

#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelPLMSecurityServices {
 public:
  // Sets `granted` to whether the user may run the command `commandName` and answers S_OK;
  // a command the world says nothing about is granted. A check that the world leaves
  // unanswered answers E_FAIL and leaves `granted` untouched. `flag` is accepted and not
  // used; `message`, when given, receives the reason of a refusal.
  static HRESULT CheckAccess(const ZelString& commandName, bool& granted, int flag = 1,
                             ZelUnicodeString* message = nullptr);
};

// Save state of the session's objects.
#pragma once

#include <memory>

#include "ZelIPLMComponent.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelPLMMngtSaveServices {
 public:
  // E_FAIL when one of the components has changes that were not saved to the server, S_OK
  // otherwise. On E_FAIL `text` receives a new text naming the modified objects (their
  // aliases, one per line), which the caller owns; otherwise `text` is left empty.
  // `commandName` names the command that asks.
  static HRESULT HasBeenModified(const ZelListPtrZelIPLMComponent& components,
                                 std::unique_ptr<ZelUnicodeString>& text,
                                 const ZelString& commandName);
};

// Lifecycle command controls: implementations registered by other modules that may veto a
// lifecycle command on its objects. The world describes them ("lifecycleControls").
//
// GetAllLifeCycleCommandControlImplementations builds the set of implementations at its
// first call (and the first call after a clean-up) and then says so with `justBuilt` = 1;
// later calls answer 0. It hands the caller a new list of the implementations (the list
// holds one reference on each), or null when none is registered.
// CleanAllLifeCycleCommandControlImplementations drops the set; the world counts the calls.
#pragma once

#include <memory>

#include "ZelBaseUnknown.h"
#include "ZelIPLMComponent.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"

class ZEL_PLATFORM_API ZelIPLMLifeCycleCommandControl : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMLifeCycleCommandControl)
 public:
  // First operation: whether this control looks at the command `commandId`; `answer` is
  // the control's integer answer.
  virtual HRESULT IsCommandControlled(int commandId, int& answer) = 0;
  // Second operation: the control's verdict on the command's components; 1 refuses the
  // command. The three lists receive the control's details.
  virtual HRESULT ControlCommand(int commandId, const ZelListPtrZelIPLMComponent& components,
                                 ZelListValZelPLMID& plmids, ZelRawCollint& values,
                                 ZelListValZelUnicodeString& texts) = 0;
};
ZEL_DECLARE_VAR(ZelIPLMLifeCycleCommandControl)
using ZelListPtrZelIPLMLifeCycleCommandControl = ZelListPtr<ZelIPLMLifeCycleCommandControl>;

class ZEL_PLATFORM_API ZelIPLMLifeCycleCommandControlServices {
 public:
  static std::unique_ptr<ZelListPtrZelIPLMLifeCycleCommandControl>
  GetAllLifeCycleCommandControlImplementations(int& justBuilt);
  static void CleanAllLifeCycleCommandControlImplementations(int mode);
};

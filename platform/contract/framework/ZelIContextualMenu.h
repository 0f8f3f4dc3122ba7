// The host's context menu of an object: a tree of host menus (ZelCmdContainer) whose
// children are submenus, command starters and separators.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"

class ZelCmdContainer;

class ZEL_PLATFORM_API ZelIContextualMenu : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIContextualMenu)
 public:
  // Writes a counted reference on the object's menu (fill through ZelVar::Put()); S_OK and
  // null when the object has no menu.
  virtual HRESULT GetContextualMenu(ZelCmdContainer** menu) = 0;
};
ZEL_DECLARE_VAR(ZelIContextualMenu)

// The notification by which the panel's page-message handler asks its own controller to run a
// host command on objects: the command header to start, the physical identifier texts of the
// objects, and the page's command arguments (names and values at the same positions).
// The handler creates and fills it and sends it to the controller; the controller's
// AnalyseNotification reads it and changes nothing in it.
#pragma once

#include "ZelCommand.h"
#include "ZelListVal.h"
#include "ZelUnicodeString.h"

class ZelPLMBaseLifeCycleCmdNotif : public ZelNotification {
 public:
  ZelPLMBaseLifeCycleCmdNotif();
  ~ZelPLMBaseLifeCycleCmdNotif() override;

  // The class's own meta class, created on first use.
  static const ZelMetaClass* ClassMetaObject();
  const ZelMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  bool IsAKindOf(const char* className) const override;

  ZelUnicodeString _Action;               // identifier of the command header to start
  ZelListValZelUnicodeString _ObjectIds;  // physical identifier texts, in the page's order
  ZelListValZelUnicodeString _ArgNames;   // the page's argument names
  ZelListValZelUnicodeString _ArgValues;  // their values, at the same positions
};

ZEL_DECLARE_VAR(ZelPLMBaseLifeCycleCmdNotif)

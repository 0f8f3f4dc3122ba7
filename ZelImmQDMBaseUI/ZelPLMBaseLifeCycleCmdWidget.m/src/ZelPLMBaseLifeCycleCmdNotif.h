// The notification by which the panel's page-message handler asks its own controller to run a
// host command on objects: the command header to start, the physical identifier texts of the
// objects, and the page's command arguments (names and values at the same positions).
// The handler creates and fills it and sends it to the controller; the controller's
// AnalyseNotification reads it and changes nothing in it.
#pragma once

#include "ZelCommand.h"
#include "ZelPLMBaseClassMeta.h"
#include "ZelListVal.h"
#include "ZelUnicodeString.h"

class ZelPLMBaseLifeCycleCmdNotif
    : public ZelPLMBaseClassMeta<ZelPLMBaseLifeCycleCmdNotif, ZelNotification, &ZelNotification::ClassMetaObject> {
 public:
  static constexpr char kClassName[] = "ZelPLMBaseLifeCycleCmdNotif";
  static constexpr char kLateType[] = "ZelNull";

  ZelPLMBaseLifeCycleCmdNotif();
  ~ZelPLMBaseLifeCycleCmdNotif() override;

  ZelUnicodeString _Action;               // identifier of the command header to start
  ZelListValZelUnicodeString _ObjectIds;  // physical identifier texts, in the page's order
  ZelListValZelUnicodeString _ArgNames;   // the page's argument names
  ZelListValZelUnicodeString _ArgValues;  // their values, at the same positions
};

ZEL_DECLARE_VAR(ZelPLMBaseLifeCycleCmdNotif)

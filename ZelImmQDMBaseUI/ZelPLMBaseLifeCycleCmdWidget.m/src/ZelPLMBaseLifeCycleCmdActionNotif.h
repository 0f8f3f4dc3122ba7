// The notification by which the panel's page-message handler asks its own controller to run
// one of the panel's web-to-win actions: the name of the panel's web component and the page's
// request, a JSON text kept exactly as the page sent it. The handler creates and fills it and
// sends it to the controller; the controller's AnalyseNotification reads it and changes
// nothing in it.
#pragma once

#include "ZelCommand.h"
#include "ZelPLMBaseClassMeta.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelPLMBaseLifeCycleCmdActionNotif
    : public ZelPLMBaseClassMeta<ZelPLMBaseLifeCycleCmdActionNotif, ZelNotification, &ZelNotification::ClassMetaObject> {
 public:
  static constexpr char kClassName[] = "ZelPLMBaseLifeCycleCmdActionNotif";
  static constexpr char kLateType[] = "ZelNull";

  ZelPLMBaseLifeCycleCmdActionNotif();
  ~ZelPLMBaseLifeCycleCmdActionNotif() override;

  ZelString _ComponentName;    // the panel key: name of the panel's web component
  ZelUnicodeString _Request;   // the request's JSON text, as the page sent it
};

ZEL_DECLARE_VAR(ZelPLMBaseLifeCycleCmdActionNotif)

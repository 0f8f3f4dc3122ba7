/*
 * Gives the notification its runtime type: the class name, the meta class and the kind-of test are
 * answered from one record, derived from ZelNotification's, which the slot makes at the first
 * request. The payload fields are default-constructed here and left for the sender to fill.
 */
#include "ZelPLMBaseLifeCycleCmdNotif.h"

namespace {
// Made on first use, under the object modeler's guard.
ZelMetaObjectSlot g_MetaClass;
}  // namespace

ZelPLMBaseLifeCycleCmdNotif::ZelPLMBaseLifeCycleCmdNotif() : ZelNotification(-1) {}

ZelPLMBaseLifeCycleCmdNotif::~ZelPLMBaseLifeCycleCmdNotif() = default;

const ZelMetaClass* ZelPLMBaseLifeCycleCmdNotif::ClassMetaObject() {
  return g_MetaClass.GetOrCreate([] {
    return fct_RetrieveMetaObject("ZelPLMBaseLifeCycleCmdNotif", 1, ZelNotification::ClassMetaObject(),
                                  "ZelNull", "ZelImmQDMBaseUI", sizeof(ZelPLMBaseLifeCycleCmdNotif));
  });
}

const ZelMetaClass* ZelPLMBaseLifeCycleCmdNotif::GetMetaObject() const { return ClassMetaObject(); }

const char* ZelPLMBaseLifeCycleCmdNotif::IsA() const { return ClassMetaObject()->GetName(); }

bool ZelPLMBaseLifeCycleCmdNotif::IsAKindOf(const char* className) const {
  return ClassMetaObject()->IsAKindOf(className);
}

/*
 * Gives the notification its runtime type: the virtual type queries all go through
 * ClassMetaObject, which keeps one meta class in a file-wide slot.
 */
#include "ZelPLMBaseLifeCycleCmdActionNotif.h"

namespace {
// Made on first use, under the object modeler's guard.
ZelMetaObjectSlot g_MetaClass;
}  // namespace

ZelPLMBaseLifeCycleCmdActionNotif::ZelPLMBaseLifeCycleCmdActionNotif() : ZelNotification(-1) {}

ZelPLMBaseLifeCycleCmdActionNotif::~ZelPLMBaseLifeCycleCmdActionNotif() = default;

const ZelMetaClass* ZelPLMBaseLifeCycleCmdActionNotif::ClassMetaObject() {
  // The lambda runs only while the slot is empty; it asks for ZelNotification's meta class first,
  // so the parent exists before the child.
  return g_MetaClass.GetOrCreate([] {
    return fct_RetrieveMetaObject("ZelPLMBaseLifeCycleCmdActionNotif", 1, ZelNotification::ClassMetaObject(),
                                  "ZelNull", "ZelImmQDMBaseUI", sizeof(ZelPLMBaseLifeCycleCmdActionNotif));
  });
}

const ZelMetaClass* ZelPLMBaseLifeCycleCmdActionNotif::GetMetaObject() const { return ClassMetaObject(); }

const char* ZelPLMBaseLifeCycleCmdActionNotif::IsA() const { return ClassMetaObject()->GetName(); }

bool ZelPLMBaseLifeCycleCmdActionNotif::IsAKindOf(const char* className) const {
  return ClassMetaObject()->IsAKindOf(className);
}

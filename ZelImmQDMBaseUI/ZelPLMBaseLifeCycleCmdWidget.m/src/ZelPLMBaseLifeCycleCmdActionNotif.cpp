#include "ZelPLMBaseLifeCycleCmdActionNotif.h"

#include <atomic>

namespace {
// Set once, under the object modeler's guard; read without a lock afterwards.
std::atomic<const ZelMetaClass*> g_MetaClass{nullptr};
}  // namespace

ZelPLMBaseLifeCycleCmdActionNotif::ZelPLMBaseLifeCycleCmdActionNotif() : ZelNotification(-1) {}

ZelPLMBaseLifeCycleCmdActionNotif::~ZelPLMBaseLifeCycleCmdActionNotif() = default;

const ZelMetaClass* ZelPLMBaseLifeCycleCmdActionNotif::ClassMetaObject() {
  if (const ZelMetaClass* meta = g_MetaClass.load(std::memory_order_acquire)) return meta;
  ZelMetaObjectGuard guard;
  const ZelMetaClass* meta = g_MetaClass.load(std::memory_order_relaxed);
  if (!meta) {
    meta = fct_RetrieveMetaObject("ZelPLMBaseLifeCycleCmdActionNotif", 1, ZelNotification::ClassMetaObject(),
                                  "ZelNull", "ZelImmQDMBaseUI", sizeof(ZelPLMBaseLifeCycleCmdActionNotif));
    g_MetaClass.store(meta, std::memory_order_release);
  }
  return meta;
}

const ZelMetaClass* ZelPLMBaseLifeCycleCmdActionNotif::GetMetaObject() const { return ClassMetaObject(); }

const char* ZelPLMBaseLifeCycleCmdActionNotif::IsA() const { return ClassMetaObject()->GetName(); }

bool ZelPLMBaseLifeCycleCmdActionNotif::IsAKindOf(const char* className) const {
  return ClassMetaObject()->IsAKindOf(className);
}

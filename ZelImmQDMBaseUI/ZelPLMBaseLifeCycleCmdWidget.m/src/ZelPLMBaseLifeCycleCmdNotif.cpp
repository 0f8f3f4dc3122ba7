#include "ZelPLMBaseLifeCycleCmdNotif.h"

#include <atomic>

namespace {
// Set once, under the object modeler's guard; read without a lock afterwards.
std::atomic<const ZelMetaClass*> g_MetaClass{nullptr};
}  // namespace

ZelPLMBaseLifeCycleCmdNotif::ZelPLMBaseLifeCycleCmdNotif() : ZelNotification(-1) {}

ZelPLMBaseLifeCycleCmdNotif::~ZelPLMBaseLifeCycleCmdNotif() = default;

const ZelMetaClass* ZelPLMBaseLifeCycleCmdNotif::ClassMetaObject() {
  if (const ZelMetaClass* meta = g_MetaClass.load(std::memory_order_acquire)) return meta;
  ZelMetaObjectGuard guard;
  const ZelMetaClass* meta = g_MetaClass.load(std::memory_order_relaxed);
  if (!meta) {
    meta = fct_RetrieveMetaObject("ZelPLMBaseLifeCycleCmdNotif", 1, ZelNotification::ClassMetaObject(),
                                  "ZelNull", "ZelImmQDMBaseUI", sizeof(ZelPLMBaseLifeCycleCmdNotif));
    g_MetaClass.store(meta, std::memory_order_release);
  }
  return meta;
}

const ZelMetaClass* ZelPLMBaseLifeCycleCmdNotif::GetMetaObject() const { return ClassMetaObject(); }

const char* ZelPLMBaseLifeCycleCmdNotif::IsA() const { return ClassMetaObject()->GetName(); }

bool ZelPLMBaseLifeCycleCmdNotif::IsAKindOf(const char* className) const {
  return ClassMetaObject()->IsAKindOf(className);
}

// A class's own meta class and the three answers every counted class of the module gives from it
// (GetMetaObject, IsA, IsAKindOf), written once. A class derives from
// ZelPLMBaseClassMeta<Class, Base, BaseMeta> in place of Base (whose constructors it keeps) and
// names itself and its late type in `static constexpr char kClassName[]` and `kLateType[]`; its
// meta class is made on first use, under the object modeler's guard, with BaseMeta() as base.
#pragma once

#include "ZelBaseUnknown.h"

template <class Class, class Base, const ZelMetaClass* (*BaseMeta)()>
class ZelPLMBaseClassMeta : public Base {
 public:
  using Base::Base;

  static const ZelMetaClass* ClassMetaObject() {
    static ZelMetaObjectSlot slot;
    return slot.GetOrCreate([] {
      return fct_RetrieveMetaObject(Class::kClassName, 1, BaseMeta(), Class::kLateType, "ZelImmQDMBaseUI",
                                    sizeof(Class));
    });
  }
  const ZelMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
  const char* IsA() const override { return ClassMetaObject()->GetName(); }
  bool IsAKindOf(const char* className) const override { return ClassMetaObject()->IsAKindOf(className); }
};

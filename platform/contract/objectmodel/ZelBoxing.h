// Boxing: a value carried as a counted object (ZelBaseUnknown_var), as the host's command
// arguments and component properties carry their values.
//   ZelBaseUnknown_var box = ZelBoxingOfint::Box(1);
//   int value; HRESULT rc = ZelBoxingOfint::Unbox(box, value);
// Box answers a new object holding a copy of the value (one reference, held by the handle).
// Unbox answers S_OK and the value when the object holds a value of that type (reached
// through a tie or adapter too); for a null object or one of another type it answers E_FAIL
// and sets the value to the empty value (empty text, 0, empty block, empty list).
// Boxed objects are immutable: every holder sees the value it was boxed with.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelBinary.h"
#include "ZelListVal.h"
#include "ZelUnicodeString.h"

// The boxed object of a T; its meta class is named "ZelBoxed" + the type's name.
template <class T>
class ZEL_PLATFORM_API ZelBoxedValue : public ZelBaseUnknown {
 public:
  explicit ZelBoxedValue(T value) : _Value(std::move(value)) {}
  const T& GetValue() const { return _Value; }
  const ZelMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
  static const ZelMetaClass* ClassMetaObject();

 private:
  const T _Value;
};

template <class T>
class ZelBoxingOf {
 public:
  static ZelBaseUnknown_var Box(T value) {
    return ZelNew<ZelBoxedValue<T>>(std::move(value));
  }
  static HRESULT Unbox(ZelBaseUnknown* object, T& value) {
    const ZelBoxedValue<T>* boxed =
        object ? dynamic_cast<const ZelBoxedValue<T>*>(object->GetImpl()) : nullptr;
    if (!boxed) {
      value = T();
      return E_FAIL;
    }
    value = boxed->GetValue();
    return S_OK;
  }
  // The boxed value itself, without a copy (valid while the object lives), or null when
  // the object holds no T.
  static const T* Peek(ZelBaseUnknown* object) {
    const ZelBoxedValue<T>* boxed =
        object ? dynamic_cast<const ZelBoxedValue<T>*>(object->GetImpl()) : nullptr;
    return boxed ? &boxed->GetValue() : nullptr;
  }
  // True when the object holds a T.
  static bool IsBoxed(ZelBaseUnknown* object) {
    return object && dynamic_cast<const ZelBoxedValue<T>*>(object->GetImpl());
  }
};

// The meta classes are defined once, in the platform library.
template <> ZEL_PLATFORM_API const ZelMetaClass* ZelBoxedValue<ZelUnicodeString>::ClassMetaObject();
template <> ZEL_PLATFORM_API const ZelMetaClass* ZelBoxedValue<int>::ClassMetaObject();
template <> ZEL_PLATFORM_API const ZelMetaClass* ZelBoxedValue<ZelBinary>::ClassMetaObject();
template <> ZEL_PLATFORM_API const ZelMetaClass* ZelBoxedValue<ZelListValZelUnicodeString>::ClassMetaObject();

using ZelBoxingOfZelUnicodeString = ZelBoxingOf<ZelUnicodeString>;
using ZelBoxingOfint = ZelBoxingOf<int>;
using ZelBoxingOfZelBinary = ZelBoxingOf<ZelBinary>;
using ZelBoxingOfZelListOfZelUnicodeString = ZelBoxingOf<ZelListValZelUnicodeString>;
using ZelBoxingOfZelListValZelUnicodeString = ZelBoxingOfZelListOfZelUnicodeString;

// The meta classes of the boxed values (ZelBoxing.h), one per boxed type.
#include "ZelBoxing.h"

// Each use of the macro specializes ClassMetaObject for one boxed type. The meta object is
// retrieved on the first call and kept in a function-local static, so later calls return the same
// pointer; its recorded size is that of the boxed value.
#define ZEL_DEFINE_BOXED(Type, Name)                                                      \
  template <>                                                                             \
  const ZelMetaClass* ZelBoxedValue<Type>::ClassMetaObject() {                            \
    static const ZelMetaClass* meta = fct_RetrieveMetaObject(                             \
        Name, 1, ZelBaseUnknown::MetaObject(), "Null", "System", sizeof(ZelBoxedValue<Type>)); \
    return meta;                                                                          \
  }

ZEL_DEFINE_BOXED(ZelUnicodeString, "ZelBoxedZelUnicodeString")
ZEL_DEFINE_BOXED(int, "ZelBoxedint")
ZEL_DEFINE_BOXED(ZelBinary, "ZelBoxedZelBinary")
ZEL_DEFINE_BOXED(ZelListValZelUnicodeString, "ZelBoxedZelListOfZelUnicodeString")

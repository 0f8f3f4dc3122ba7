// The class dictionary, ties, adapters and module records of the object modeler.
//
// A binding says that objects of an implementation class offer an interface through a
// factory: a tie factory makes a new forwarding object (its own count, holding a reference on
// the implementation), an adapter factory answers the object itself (ToCreateBOA).
// ZelBaseUnknown::QueryInterface consults the dictionary along the object's meta class and
// its bases. Bindings live for the life of the process.
//
// A module record (ZelOMModule) is a static object of a module: constructing it, when the
// module's library is loaded, runs the module's registration functions in table order.
#pragma once

#include <cstddef>

#include "ZelBaseUnknown.h"
#include "ZelModuleStamp.h"
#include "ZelPlatformApi.h"

// Makes the object that offers the interface for `implementation`; answers it with one
// reference, or null. `other` is the object the query was made on.
using ZelInterfaceFactory = IUnknown* (*)(ZelBaseUnknown* implementation, ZelBaseUnknown* other);
// Optional test run before the factory: the binding is skipped when it answers false.
using ZelInterfaceTest = bool (*)(ZelBaseUnknown* implementation);

class ZEL_PLATFORM_API ZelFillDictionary {
 public:
  // Registers (implementation class, interface) -> factory. Registering the same pair again
  // replaces the factory.
  static HRESULT Register(const ZelMetaClass* implementation, const ZelMetaClass* interfaceMeta,
                          ZelInterfaceFactory factory, ZelInterfaceTest test, int flag);
  // The factory bound to this exact class and interface, or null.
  static ZelInterfaceFactory Find(const ZelMetaClass* implementation, const ZelIID& iid,
                                  ZelInterfaceTest* test = nullptr);
};

// Ties. A tie class derives from its interface and embeds a ZelTieState; the Tie_ functions
// do its bookkeeping.
using ZelTieCreateFunction = ZelBaseUnknown* (*)();

struct ZEL_PLATFORM_API ZelTieState {
  ZelBaseUnknown* _Implementation = nullptr;  // counted: the tie holds one reference on it
  std::atomic<ULONG> _Count{1};
  int _Kind = 0;
  ZelBaseUnknown* _Tie = nullptr;  // the tie object, when wired with the tie form below
};

// Per-module count of the ties alive, for the module's own bookkeeping.
struct ZEL_PLATFORM_API ZelTieBookkeeping {
  std::atomic<long> _Alive{0};
};

// The meta class of a tie class: named "TIE" + interface name + implementation class name,
// based on the interface's meta class.
ZEL_PLATFORM_API const ZelMetaClass* Tie_InitMetaObject(const ZelIID& iid, const char* interfaceName,
                                       const ZelMetaClass* interfaceMeta,
                                       const ZelMetaClass* implementationMeta, int kind);
// Wires a new tie to its implementation: takes a reference on it.
ZEL_PLATFORM_API HRESULT Tie_Construct(ZelTieState& tie, const ZelMetaClass* tieMeta, ZelBaseUnknown* implementation,
                      const char* implementationClassName, int implementationKind,
                      ZelTieBookkeeping* bookkeeping, ZelTieCreateFunction create,
                      ZelBaseUnknown* other);
// The same, given the tie object too: the tie's GetImpl (and so IsEqual, Tie_Query for other
// interfaces and unboxing) then answers the implementation, with no override in the tie.
ZEL_PLATFORM_API HRESULT Tie_Construct(ZelBaseUnknown* tieObject, ZelTieState& tie, const ZelMetaClass* tieMeta,
                      ZelBaseUnknown* implementation, const char* implementationClassName,
                      int implementationKind, ZelTieBookkeeping* bookkeeping,
                      ZelTieCreateFunction create, ZelBaseUnknown* other);
// Answers the tie itself for its interface and ZelBaseUnknown, and asks the implementation
// for anything else.
ZEL_PLATFORM_API HRESULT Tie_Query(ZelBaseUnknown* tie, const ZelMetaClass* tieMeta, int flag, const ZelIID& iid,
                  ZelBaseUnknown** out);
ZEL_PLATFORM_API ULONG Tie_AddRef(ZelBaseUnknown* implementation, int kind, ZelTieState& tie);
// True when the tie's last reference went: the tie must then destroy itself.
ZEL_PLATFORM_API bool Tie_Release(ZelBaseUnknown* implementation, int kind, ZelTieState& tie);
// Releases the implementation.
ZEL_PLATFORM_API void Tie_Destruct(int kind, ZelTieState& tie, ZelTieBookkeeping* bookkeeping);

// Adapter: the object is its own interface. Answers `object` with an added reference.
ZEL_PLATFORM_API IUnknown* ToCreateBOA(ZelBaseUnknown* object, ZelBaseUnknown* other, const ZelMetaClass* classMeta,
                      const ZelIID& iid, ZelTieCreateFunction create);

// Module records.
class ZelOMModule;
using ZelOMRegistrationFunction = ZelOMModule* (*)();

struct ZEL_PLATFORM_API ZelOMModuleInfo {
  const char* _Name;
  const ZelOMRegistrationFunction* _First;
  const ZelOMRegistrationFunction* _Last;  // past the last entry
};

class ZEL_PLATFORM_API ZelOMModule {
 public:
  // Runs the registration functions of the table, in order, and records the module.
  explicit ZelOMModule(const ZelOMModuleInfo& info);
  const char* GetName() const { return _Info._Name; }
  // How many registration functions ran and answered this record.
  int GetRegisteredCount() const { return _Registered; }

  // The module records loaded in the process, null when none of that name.
  static const ZelOMModule* Find(const char* name);
  // How many module records were built in the process: a host compares it before and after
  // loading a library to know whether the library brought a module.
  static int Count();

 private:
  ZelOMModuleInfo _Info;
  int _Registered = 0;
};

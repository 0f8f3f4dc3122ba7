// The stand-in's object modeler (ZelObjectModeler.h): the class dictionary of factories, ties and
// their bookkeeping, adapters, and the module records.
#include "ZelObjectModeler.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Interface factories are kept in one process-wide dictionary, next to the list of modules, and a
// single mutex guards both. A tie takes a reference to its implementation in Tie_Construct and
// gives it back in Tie_Destruct, while its own count lives in ZelTieState. A query on a tie is
// answered by the tie for the interfaces of its own meta class chain and is otherwise forwarded to
// the implementation. A module first runs its registration functions and then enters the list.
struct Binding {
  ZelInterfaceFactory factory;
  ZelInterfaceTest test;
};

struct Dictionary {
  std::mutex lock;
  // The key pairs the implementation's meta class, compared by address, with the interface id as a
  // byte string, which gives the map an ordering.
  std::map<std::pair<const ZelMetaClass*, std::string>, Binding> bindings;
  std::vector<const ZelOMModule*> modules;
};

Dictionary& TheDictionary() {
  static Dictionary* dictionary = new Dictionary;  // lives for the whole process
  return *dictionary;
}

std::string Key(const ZelIID& iid) {
  // The length is given explicitly, so zero bytes inside the id stay part of the key.
  return std::string(reinterpret_cast<const char*>(iid.bytes), sizeof iid.bytes);
}

}  // namespace

HRESULT ZelFillDictionary::Register(const ZelMetaClass* implementation,
                                    const ZelMetaClass* interfaceMeta, ZelInterfaceFactory factory,
                                    ZelInterfaceTest test, int /*flag*/) {
  // A null `test` is accepted, so a caller of Find can get a factory together with a null test.
  if (!implementation || !interfaceMeta || !interfaceMeta->IsInterface() || !factory)
    return E_INVALIDARG;
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.lock);
  // Registering the same class and interface again replaces the earlier binding.
  d.bindings[{implementation, Key(interfaceMeta->GetIID())}] = Binding{factory, test};
  return S_OK;
}

// Looks for exactly this class and id; base classes of the implementation are not tried. `test` is
// written only when a binding is found.
ZelInterfaceFactory ZelFillDictionary::Find(const ZelMetaClass* implementation, const ZelIID& iid,
                                            ZelInterfaceTest* test) {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.lock);
  auto found = d.bindings.find({implementation, Key(iid)});
  if (found == d.bindings.end()) return nullptr;
  if (test) *test = found->second.test;
  return found->second.factory;
}

// The name is joined from "TIE", the interface and the implementation class: "ZelIAlias" and a
// class named "Part" give "TIEZelIAliasPart". A missing part counts as empty text.
const ZelMetaClass* Tie_InitMetaObject(const ZelIID& /*iid*/, const char* interfaceName,
                                       const ZelMetaClass* interfaceMeta,
                                       const ZelMetaClass* implementationMeta, int kind) {
  std::string name = "TIE";
  name += interfaceName ? interfaceName : "";
  name += implementationMeta ? implementationMeta->GetName() : "";
  return fct_RetrieveMetaObject(name.c_str(), kind, interfaceMeta, "Tie",
                                implementationMeta ? implementationMeta->GetFramework() : "",
                                0);
}

// The reference taken here keeps the implementation alive until Tie_Destruct releases it. `_Alive`
// goes up by one for each tie constructed with bookkeeping.
HRESULT Tie_Construct(ZelTieState& tie, const ZelMetaClass* /*tieMeta*/,
                      ZelBaseUnknown* implementation, const char* /*implementationClassName*/,
                      int implementationKind, ZelTieBookkeeping* bookkeeping,
                      ZelTieCreateFunction /*create*/, ZelBaseUnknown* /*other*/) {
  if (!implementation) return E_INVALIDARG;
  implementation->AddRef();
  tie._Implementation = implementation;
  tie._Kind = implementationKind;
  if (bookkeeping) bookkeeping->_Alive.fetch_add(1);
  return S_OK;
}

struct ZelTieAccess {
  static void SetImplementation(ZelBaseUnknown* tie, ZelBaseUnknown* implementation) {
    tie->_TieImplementation = implementation;
  }
};

// The form for a tie that is an object itself. It builds the state through the other overload and
// links the object to its implementation only after that succeeded, so a failure leaves the tie
// object unchanged.
HRESULT Tie_Construct(ZelBaseUnknown* tieObject, ZelTieState& tie, const ZelMetaClass* tieMeta,
                      ZelBaseUnknown* implementation, const char* implementationClassName,
                      int implementationKind, ZelTieBookkeeping* bookkeeping,
                      ZelTieCreateFunction create, ZelBaseUnknown* other) {
  if (!tieObject || tieObject == implementation) return E_INVALIDARG;
  const HRESULT status = Tie_Construct(tie, tieMeta, implementation, implementationClassName,
                                       implementationKind, bookkeeping, create, other);
  if (FAILED(status)) return status;
  tie._Tie = tieObject;
  ZelTieAccess::SetImplementation(tieObject, implementation);
  return S_OK;
}

HRESULT Tie_Query(ZelBaseUnknown* tie, const ZelMetaClass* tieMeta, int /*flag*/,
                  const ZelIID& iid, ZelBaseUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!tie) return E_NOINTERFACE;
  // Walks from the tie's own class up through its bases, so an interface inherited by the tied one
  // is also answered by the tie. The pointer handed out carries one reference.
  for (const ZelMetaClass* m = tieMeta; m; m = m->GetBase()) {
    if (m->IsInterface() && m->GetIID() == iid) {
      tie->AddRef();
      *out = tie;
      return S_OK;
    }
  }
  if (iid == ZelBaseUnknown::ClassId()) {
    tie->AddRef();
    *out = tie;
    return S_OK;
  }
  ZelBaseUnknown* implementation = tie->GetImpl();
  // With no implementation, or with the tie as its own, there is nobody further to ask.
  if (!implementation || implementation == tie) return E_NOINTERFACE;
  return implementation->QueryInterface(iid, out);
}

ULONG Tie_AddRef(ZelBaseUnknown* /*implementation*/, int /*kind*/, ZelTieState& tie) {
  // fetch_add returns the count before the addition, hence the extra 1 for the new count.
  return tie._Count.fetch_add(1) + 1;
}

bool Tie_Release(ZelBaseUnknown* /*implementation*/, int /*kind*/, ZelTieState& tie) {
  // True when the count was 1 before the call, so that it has just reached 0. Nothing is destroyed
  // here; that is left to the caller.
  return tie._Count.fetch_sub(1) == 1;
}

// Both pointers are exchanged for null, so a second call finds nothing to release and does not
// lower `_Alive` again.
void Tie_Destruct(int /*kind*/, ZelTieState& tie, ZelTieBookkeeping* bookkeeping) {
  // The tie object is unlinked before the release below, which may end the implementation's life.
  if (ZelBaseUnknown* tieObject = std::exchange(tie._Tie, nullptr))
    ZelTieAccess::SetImplementation(tieObject, nullptr);
  if (ZelBaseUnknown* implementation = std::exchange(tie._Implementation, nullptr)) {
    implementation->Release();
    if (bookkeeping) bookkeeping->_Alive.fetch_sub(1);
  }
}

IUnknown* ToCreateBOA(ZelBaseUnknown* object, ZelBaseUnknown* /*other*/,
                      const ZelMetaClass* /*classMeta*/, const ZelIID& /*iid*/,
                      ZelTieCreateFunction /*create*/) {
  if (!object) return nullptr;
  // The object itself serves as the adapter, with one more reference for the caller.
  object->AddRef();
  return object;
}

ZelOMModule::ZelOMModule(const ZelOMModuleInfo& info) : _Info(info) {
  // Counts the registration functions that return this very module. They run before the lock is
  // taken because the mutex is not recursive: a function that calls ZelFillDictionary::Register
  // needs it too.
  for (const ZelOMRegistrationFunction* f = info._First; f && f != info._Last; ++f)
    if (*f && (*f)() == this) ++_Registered;
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.lock);
  d.modules.push_back(this);
}

const ZelOMModule* ZelOMModule::Find(const char* name) {
  if (!name) return nullptr;
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.lock);
  // Among modules of the same name the one constructed first is found; modules without a name are
  // passed over.
  for (const ZelOMModule* m : d.modules)
    if (m->_Info._Name && std::strcmp(m->_Info._Name, name) == 0) return m;
  return nullptr;
}

int ZelOMModule::Count() {
  Dictionary& d = TheDictionary();
  std::lock_guard lock(d.lock);
  return static_cast<int>(d.modules.size());
}

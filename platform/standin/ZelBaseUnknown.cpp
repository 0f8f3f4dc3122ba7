/*
 * Keeps the process-wide registry of meta classes and implements the reference-counted base object
 * that is queried through it. Registration and lookup go through one recursive mutex; for a class
 * name or interface IID that is already registered, the earlier entry is handed back. An object's
 * QueryInterface asks for its own identity first, then the interface's caster, then the factories
 * that ZelFillDictionary holds for its meta class chain. Weak handles share an anchor whose
 * pointer is cleared before the object goes away.
 */
#include "ZelBaseUnknown.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "ZelObjectModeler.h"

namespace {

// Null becomes an empty string, so stored names can go to strcmp without a null test. The copy
// includes the terminator: "Abc" takes 4 bytes.
std::unique_ptr<char[]> CopyText(const char* text) {
  const char* source = text ? text : "";
  const std::size_t size = std::strlen(source) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), source, size);
  return copy;
}

// Recursive, so that a thread holding a ZelMetaObjectGuard can still call the lookup functions,
// which take the same lock themselves.
std::recursive_mutex& Guard() {
  static std::recursive_mutex guard;
  return guard;
}

// Plain byte order, enough to key a map; the order has no other meaning.
struct IIDLess {
  bool operator()(const ZelIID& a, const ZelIID& b) const {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
  }
};

// Meta classes live for the life of the process: the registries own them and are never
// destroyed, so that a meta class asked for during static destruction is still valid.
struct MetaRegistry {
  // The owner of every meta class, interfaces included; the two maps below only point into it.
  // std::less<> lets a const char* be looked up without building a std::string.
  std::map<std::string, std::unique_ptr<ZelMetaClass>, std::less<>> classes;
  std::map<ZelIID, const ZelMetaClass*, IIDLess> interfacesById;
  std::map<std::string, const ZelMetaClass*, std::less<>> interfacesByName;
};

MetaRegistry& Registry() {
  // Created on first use, so static initialisers in other source files can register classes
  // whatever order they run in.
  static MetaRegistry* registry = new MetaRegistry;
  return *registry;
}

std::atomic<long> g_LiveObjects{0};

}  // namespace

// The texts are copied and may be temporary, but base is kept as a plain pointer and must outlive
// this object.
ZelMetaClass::ZelMetaClass(const char* name, int kind, const ZelMetaClass* base,
                           const char* lateType, const char* framework, std::size_t size)
    : _Name(CopyText(name)),
      _Kind(kind),
      _Base(base),
      _LateType(CopyText(lateType)),
      _Framework(CopyText(framework)),
      _Size(size) {}

bool ZelMetaClass::IsAKindOf(const char* name) const {
  if (!name) return false;
  for (const ZelMetaClass* m = this; m; m = m->_Base)
    if (std::strcmp(m->GetName(), name) == 0) return true;
  return false;
}

// Compares identity, not names. A null `other` answers false, because the loop ends before m
// itself is null.
bool ZelMetaClass::IsAKindOf(const ZelMetaClass* other) const {
  for (const ZelMetaClass* m = this; m; m = m->_Base)
    if (m == other) return true;
  return false;
}

ZelMetaObjectGuard::ZelMetaObjectGuard() { Guard().lock(); }
ZelMetaObjectGuard::~ZelMetaObjectGuard() { Guard().unlock(); }

const ZelMetaClass* fct_RetrieveMetaObject(const char* className, int kind,
                                           const ZelMetaClass* base, const char* lateType,
                                           const char* framework, std::size_t size) {
  if (!className) return nullptr;
  ZelMetaObjectGuard guard;
  auto& classes = Registry().classes;
  auto found = classes.find(className);
  // For a known name the remaining arguments are ignored: kind, base and size stay as first
  // registered.
  if (found != classes.end()) return found->second.get();
  auto meta = std::make_unique<ZelMetaClass>(className, kind, base, lateType, framework, size);
  // Taken before the move; the object stays at the same heap address when its unique_ptr goes into
  // the map.
  const ZelMetaClass* result = meta.get();
  classes.emplace(className, std::move(meta));
  return result;
}

const ZelMetaClass* fct_RetrieveInterfaceMetaObject(const ZelIID& iid, const char* name,
                                                    const ZelMetaClass* base,
                                                    ZelInterfaceCaster caster) {
  if (!name) return nullptr;
  ZelMetaObjectGuard guard;
  auto& registry = Registry();
  // The IID decides whether an interface is known, not its name.
  auto found = registry.interfacesById.find(iid);
  if (found != registry.interfacesById.end()) return found->second;
  auto meta = std::make_unique<ZelMetaClass>(name, 0, base, "Interface", "System", 0);
  meta->_IsInterface = true;
  meta->_IID = iid;
  meta->_Caster = caster;
  const ZelMetaClass* result = meta.get();
  registry.classes.emplace(name, std::move(meta));
  registry.interfacesById.emplace(iid, result);
  registry.interfacesByName.emplace(name, result);
  return result;
}

const ZelMetaClass* ZelFindMetaObject(const char* className) {
  if (!className) return nullptr;
  ZelMetaObjectGuard guard;
  auto& classes = Registry().classes;
  auto found = classes.find(className);
  return found == classes.end() ? nullptr : found->second.get();
}

const ZelMetaClass* ZelFindInterfaceMetaObject(const ZelIID& iid) {
  ZelMetaObjectGuard guard;
  auto& byId = Registry().interfacesById;
  auto found = byId.find(iid);
  return found == byId.end() ? nullptr : found->second;
}

const ZelMetaClass* ZelFindInterfaceMetaObject(const char* interfaceName) {
  if (!interfaceName) return nullptr;
  ZelMetaObjectGuard guard;
  auto& byName = Registry().interfacesByName;
  auto found = byName.find(interfaceName);
  return found == byName.end() ? nullptr : found->second;
}

ZelBaseUnknown::ZelBaseUnknown() { g_LiveObjects.fetch_add(1, std::memory_order_relaxed); }

// Delegates to the default constructor, so a copy is counted as a new live object and takes over
// neither the reference count nor the anchor of its source.
ZelBaseUnknown::ZelBaseUnknown(const ZelBaseUnknown&) : ZelBaseUnknown() {}

ZelBaseUnknown::~ZelBaseUnknown() {
  // Covers objects destroyed without passing through Release, which clears the anchor itself.
  if (_Anchor) _Anchor->_Object = nullptr;
  g_LiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

long ZelBaseUnknown::LiveObjects() { return g_LiveObjects.load(std::memory_order_relaxed); }

const ZelIID& ZelBaseUnknown::ClassId() {
  static const ZelIID id = ZelIIDFromName("ZelBaseUnknown");
  return id;
}

const ZelMetaClass* ZelBaseUnknown::MetaObject() {
  static const ZelMetaClass* meta = fct_RetrieveInterfaceMetaObject(
      ClassId(), "ZelBaseUnknown", nullptr, [](ZelBaseUnknown* o) { return o; });
  return meta;
}

HRESULT ZelBaseUnknown::QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid == ClassId()) {
    AddRef();
    *out = this;
    return S_OK;
  }
  const ZelMetaClass* interfaceMeta = ZelFindInterfaceMetaObject(iid);
  // The caster serves only as a test here: the caller gets this object itself, with a reference
  // added.
  if (interfaceMeta && interfaceMeta->GetCaster() && interfaceMeta->GetCaster()(this)) {
    AddRef();
    *out = this;
    return S_OK;
  }
  ZelBaseUnknown* implementation = GetImpl();
  // Walks from the object's own class towards its bases. A level without a factory, or whose test
  // refuses, is passed over; the first factory that is called decides, and a null from it ends the
  // search.
  for (const ZelMetaClass* meta = GetMetaObject(); meta; meta = meta->GetBase()) {
    ZelInterfaceTest test = nullptr;
    ZelInterfaceFactory factory = ZelFillDictionary::Find(meta, iid, &test);
    if (!factory) continue;
    if (test && !test(implementation)) continue;
    // Handed on without an AddRef, unlike the two branches above.
    if (IUnknown* made = factory(implementation, this)) {
      *out = made;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

HRESULT ZelBaseUnknown::QueryInterface(const char* interfaceName, ZelBaseUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const ZelMetaClass* interfaceMeta = ZelFindInterfaceMetaObject(interfaceName);
  if (!interfaceMeta) return E_NOINTERFACE;
  return QueryInterface(interfaceMeta->GetIID(), out);
}

ULONG ZelBaseUnknown::AddRef() { return _RefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ZelBaseUnknown::Release() {
  // fetch_sub gives the old count, so an old count of 1 leaves 0. The acquire-release order makes
  // other threads' earlier writes visible to the thread that deletes.
  const ULONG left = _RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Cleared before any destructor runs, so a weak handle cannot reach an object that is half
    // destroyed.
    if (_Anchor) _Anchor->_Object = nullptr;
    // A destructor that hands `this` to a handle (a callback, a list) counts up and down
    // again; the count must not reach 0 a second time and delete the object twice.
    _RefCount.store(1u << 30, std::memory_order_relaxed);
    delete this;
  }
  return left;
}

const ZelMetaClass* ZelBaseUnknown::GetMetaObject() const { return MetaObject(); }

const char* ZelBaseUnknown::IsA() const { return GetMetaObject()->GetName(); }

bool ZelBaseUnknown::IsAKindOf(const char* className) const {
  return GetMetaObject()->IsAKindOf(className);
}

ZelBaseUnknown* ZelBaseUnknown::GetImpl() { return _TieImplementation ? _TieImplementation : this; }

bool ZelBaseUnknown::IsEqual(ZelBaseUnknown* other) {
  // Compares implementations, so two ties over one implementation are equal.
  return other && other->GetImpl() == GetImpl();
}

std::shared_ptr<ZelWeakAnchor> ZelBaseUnknown::GetWeakAnchor() {
  // Made on first request. Shared ownership lets the anchor outlive the object, and weak handles
  // then find a null pointer in it.
  if (!_Anchor) {
    _Anchor = std::make_shared<ZelWeakAnchor>();
    _Anchor->_Object = this;
  }
  return _Anchor;
}

// The stand-in's object model (ZelBaseUnknown.h): reference counting, the poisoning of destroyed
// objects, QueryInterface and the registry of meta classes.
#include "ZelBaseUnknown.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "ZelObjectModeler.h"

namespace {

std::unique_ptr<char[]> CopyText(const char* text) {
  const char* source = text ? text : "";
  const std::size_t size = std::strlen(source) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), source, size);
  return copy;
}

std::recursive_mutex& Guard() {
  static std::recursive_mutex guard;
  return guard;
}

struct IIDLess {
  bool operator()(const ZelIID& a, const ZelIID& b) const {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
  }
};

// Meta classes live for the life of the process: the registries own them and are never
// destroyed, so that a meta class asked for during static destruction is still valid.
struct MetaRegistry {
  std::map<std::string, std::unique_ptr<ZelMetaClass>, std::less<>> classes;
  std::map<ZelIID, const ZelMetaClass*, IIDLess> interfacesById;
  std::map<std::string, const ZelMetaClass*, std::less<>> interfacesByName;
};

MetaRegistry& Registry() {
  static MetaRegistry* registry = new MetaRegistry;
  return *registry;
}

// The count of live objects is a check for tests (that every object made was released): kept
// in every build but Release, where each object's making and destruction would pay a shared
// atomic update for nobody's reading.
#if defined(ZEL_POISON_DESTROYED)
constexpr bool kCountLive = true;
#else
constexpr bool kCountLive = false;
#endif
std::atomic<long> g_LiveObjects{0};

#include "ZelSanitizedAddresses.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define ZEL_HAS_VALGRIND 1
#endif
#endif
#ifndef ZEL_HAS_VALGRIND
#define ZEL_HAS_VALGRIND 0
#endif

#if defined(ZEL_POISON_DESTROYED)
constexpr bool kPoison = true;
#else
constexpr bool kPoison = false;
#endif
#if defined(ZEL_SANITIZED_ADDRESSES)
constexpr bool kQuarantine = false;  // the sanitizer keeps and poisons freed blocks itself
#else
constexpr bool kQuarantine = kPoison;
#endif

// Under valgrind the memory checker keeps and checks freed blocks itself.
bool UnderMemoryChecker() {
#if ZEL_HAS_VALGRIND
  static const bool running = RUNNING_ON_VALGRIND != 0;
  return running;
#else
  return false;
#endif
}

// Freed blocks kept back from reuse, oldest first out: at most kQuarantineBlocks blocks and
// kQuarantineBytes bytes. Never destroyed, so that objects deleted at exit still find it.
constexpr std::size_t kQuarantineBlocks = 1024;
constexpr std::size_t kQuarantineBytes = std::size_t{1} << 20;
struct QuarantinedBlock {
  void* _Block;
  std::size_t _Size;
};
// A spin lock: the quarantine is held for a few stores, nearly always by the one thread
// that destroys objects, so that a kernel lock would cost more than the work.
class QuarantineLock {
 public:
  void lock() noexcept {
    while (_Held.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() noexcept { _Held.clear(std::memory_order_release); }

 private:
  std::atomic_flag _Held = ATOMIC_FLAG_INIT;
};

struct Quarantine {
  QuarantineLock _Guard;
  QuarantinedBlock _Blocks[kQuarantineBlocks] = {};
  std::size_t _First = 0;
  std::size_t _Count = 0;
  std::size_t _Bytes = 0;
};
Quarantine& TheQuarantine() {
  static Quarantine* quarantine = new Quarantine;
  return *quarantine;
}

}  // namespace

void* ZelBaseUnknown::operator new(std::size_t size) { return ::operator new(size); }

void* ZelBaseUnknown::operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}

// Only when a constructor run by a nothrow new throws: the block was never an object.
void ZelBaseUnknown::operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

void ZelBaseUnknown::operator delete(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!kQuarantine || UnderMemoryChecker()) {
    ::operator delete(block);
  } else {
    // The block keeps the virtual table pointer and the dead mark of the object's
    // ZelBaseUnknown part, at its start; the rest is patterned. (In an object whose
    // ZelBaseUnknown part is not first, that part's mark is patterned too, which also reads
    // as dead.)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
    constexpr std::size_t kKeptHead = offsetof(ZelBaseUnknown, _Mark) + sizeof(std::uint32_t);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (size > kKeptHead) std::memset(static_cast<unsigned char*>(block) + kKeptHead, 0xDD, size - kKeptHead);
    Quarantine& quarantine = TheQuarantine();
    const std::lock_guard<QuarantineLock> lock(quarantine._Guard);
    while (quarantine._Count > 0 &&
           (quarantine._Count == kQuarantineBlocks || quarantine._Bytes + size > kQuarantineBytes)) {
      const QuarantinedBlock oldest = quarantine._Blocks[quarantine._First];
      quarantine._First = (quarantine._First + 1) % kQuarantineBlocks;
      --quarantine._Count;
      quarantine._Bytes -= oldest._Size;
      ::operator delete(oldest._Block);
    }
    quarantine._Blocks[(quarantine._First + quarantine._Count) % kQuarantineBlocks] = {block, size};
    ++quarantine._Count;
    quarantine._Bytes += size;
  }
}

void ZelBaseUnknown::CheckAlive(const char* operation) const noexcept {
  if constexpr (kPoison) {
    if (_Mark.load(std::memory_order_relaxed) == kAliveMark) return;
    std::fprintf(stderr, "ZelBaseUnknown: %s on a destroyed object %p\n", operation ? operation : "use",
                 static_cast<const void*>(this));
    std::fflush(stderr);
    std::abort();
  }
}

ZelMetaClass::ZelMetaClass(const char* name, int kind, const ZelMetaClass* base,
                           const char* lateType, const char* framework, std::size_t size)
    : _Name(CopyText(name)),
      _NameLength(std::strlen(_Name.get())),
      _Kind(kind),
      _Base(base),
      _LateType(CopyText(lateType)),
      _Framework(CopyText(framework)),
      _Size(size) {}

// Asked for every item of every menu walked: the names of a class's bases mostly differ in
// length from the one asked for, so the bytes are compared only when the lengths agree.
bool ZelMetaClass::IsAKindOf(const char* name) const {
  if (!name) return false;
  const std::size_t length = std::strlen(name);
  for (const ZelMetaClass* m = this; m; m = m->_Base)
    if (m->_NameLength == length && std::memcmp(m->GetName(), name, length) == 0) return true;
  return false;
}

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
  if (found != classes.end()) return found->second.get();
  auto meta = std::make_unique<ZelMetaClass>(className, kind, base, lateType, framework, size);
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

ZelBaseUnknown::ZelBaseUnknown() {
  if constexpr (kCountLive) g_LiveObjects.fetch_add(1, std::memory_order_relaxed);
}

ZelBaseUnknown::ZelBaseUnknown(const ZelBaseUnknown&) : ZelBaseUnknown() {}

ZelBaseUnknown::~ZelBaseUnknown() {
  if (_Anchor) _Anchor->_Object = nullptr;
  if constexpr (kCountLive) g_LiveObjects.fetch_sub(1, std::memory_order_relaxed);
  if constexpr (kPoison) _Mark.store(kDeadMark, std::memory_order_relaxed);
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
  CheckAlive("QueryInterface");
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid == ClassId()) {
    AddRef();
    *out = this;
    return S_OK;
  }
  const ZelMetaClass* interfaceMeta = ZelFindInterfaceMetaObject(iid);
  if (interfaceMeta && interfaceMeta->GetCaster() && interfaceMeta->GetCaster()(this)) {
    AddRef();
    *out = this;
    return S_OK;
  }
  ZelBaseUnknown* implementation = GetImpl();
  for (const ZelMetaClass* meta = GetMetaObject(); meta; meta = meta->GetBase()) {
    ZelInterfaceTest test = nullptr;
    ZelInterfaceFactory factory = ZelFillDictionary::Find(meta, iid, &test);
    if (!factory) continue;
    if (test && !test(implementation)) continue;
    if (IUnknown* made = factory(implementation, this)) {
      *out = made;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

HRESULT ZelBaseUnknown::QueryInterface(const char* interfaceName, ZelBaseUnknown** out) {
  CheckAlive("QueryInterface");
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const ZelMetaClass* interfaceMeta = ZelFindInterfaceMetaObject(interfaceName);
  if (!interfaceMeta) return E_NOINTERFACE;
  return QueryInterface(interfaceMeta->GetIID(), out);
}

ULONG ZelBaseUnknown::AddRef() {
  CheckAlive("AddRef");
  return _RefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG ZelBaseUnknown::Release() {
  CheckAlive("Release");
  const ULONG left = _RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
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
  return other && other->GetImpl() == GetImpl();
}

std::shared_ptr<ZelWeakAnchor> ZelBaseUnknown::GetWeakAnchor() {
  if (!_Anchor) {
    _Anchor = std::make_shared<ZelWeakAnchor>();
    _Anchor->_Object = this;
  }
  return _Anchor;
}

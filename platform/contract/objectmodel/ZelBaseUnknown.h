// The host's object model: reference-counted objects, interfaces reached by QueryInterface,
// meta classes, and the one counted handle type that does all the counting.
//
// Ownership rules, said once:
// - A counted object starts with one reference, which its factory hands to a ZelVar
//   (ZelNew<T>(...) or ZelVar<T>::Adopt). Nobody else writes AddRef/Release pairs.
// - A function that keeps a reference takes a handle (ZelVar<T>); one that only uses the
//   object during the call takes a plain pointer.
// - An out-parameter that returns a reference (QueryInterface, the services' T** outputs)
//   is filled through ZelVar<T>::Put(), which takes the reference over at once.
// - ZelBaseUnknown_WR is a weak handle: it never keeps the object alive and answers null
//   once the object is gone.
//
// Interfaces are abstract classes derived from ZelBaseUnknown. An object offers an interface
// either by deriving from it, or through the class dictionary (ZelObjectModeler.h), where a
// tie factory makes a forwarding object and an adapter factory answers the object itself.
// QueryInterface always writes the answer's ZelBaseUnknown pointer; ZelQueryInterface<T>
// turns it into a typed handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "ZelPlatformApi.h"
#include "ZelStatus.h"

// Interface identifier: 16 bytes, derived from the interface's name so that it is stable
// across builds and processes.
struct ZEL_PLATFORM_API ZelIID {
  std::uint8_t bytes[16] = {};
  friend bool operator==(const ZelIID&, const ZelIID&) = default;
};
using IID = ZelIID;

constexpr ZelIID ZelIIDFromName(const char* name) {
  std::uint64_t h1 = 0xcbf29ce484222325ull;
  std::uint64_t h2 = 0x84222325cbf29ce4ull;
  for (const char* p = name; *p; ++p) {
    h1 = (h1 ^ static_cast<std::uint8_t>(*p)) * 0x100000001b3ull;
    h2 = (h2 ^ static_cast<std::uint8_t>(*p)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
  ZelIID id{};
  for (int i = 0; i < 8; ++i) {
    id.bytes[i] = static_cast<std::uint8_t>(h1 >> (8 * i));
    id.bytes[8 + i] = static_cast<std::uint8_t>(h2 >> (8 * i));
  }
  return id;
}

class ZelBaseUnknown;
class ZelMetaClass;

// Answers the object when it implements the interface natively, null otherwise.
using ZelInterfaceCaster = ZelBaseUnknown* (*)(ZelBaseUnknown*);

// A class or interface description. Created once by fct_RetrieveMetaObject (classes) or
// fct_RetrieveInterfaceMetaObject (interfaces) and kept for the life of the process.
class ZEL_PLATFORM_API ZelMetaClass {
 public:
  ZelMetaClass(const char* name, int kind, const ZelMetaClass* base, const char* lateType,
               const char* framework, std::size_t size);

  const char* GetName() const { return _Name.get(); }
  int GetKind() const { return _Kind; }
  const ZelMetaClass* GetBase() const { return _Base; }
  const char* GetLateType() const { return _LateType.get(); }
  const char* GetFramework() const { return _Framework.get(); }
  std::size_t GetSize() const { return _Size; }

  // True when this class is `name` or derives from it, walking the bases.
  bool IsAKindOf(const char* name) const;
  bool IsAKindOf(const ZelMetaClass* other) const;

  // Interface meta classes only.
  bool IsInterface() const { return _IsInterface; }
  const ZelIID& GetIID() const { return _IID; }
  ZelInterfaceCaster GetCaster() const { return _Caster; }

 private:
  friend const ZelMetaClass* fct_RetrieveInterfaceMetaObject(const ZelIID&, const char*,
                                                             const ZelMetaClass*,
                                                             ZelInterfaceCaster);
  std::unique_ptr<char[]> _Name;
  std::size_t _NameLength;  // kind tests compare lengths before bytes
  int _Kind;
  const ZelMetaClass* _Base;
  std::unique_ptr<char[]> _LateType;
  std::unique_ptr<char[]> _Framework;
  std::size_t _Size;
  bool _IsInterface = false;
  ZelIID _IID{};
  ZelInterfaceCaster _Caster = nullptr;
};

// Lookup-or-create of a class's meta class by name, safe when several threads ask at once:
// the first call creates it under the object modeler's guard, later calls return the same
// object whatever arguments they give.
ZEL_PLATFORM_API const ZelMetaClass* fct_RetrieveMetaObject(const char* className, int kind,
                                           const ZelMetaClass* base, const char* lateType,
                                           const char* framework, std::size_t size);
// Lookup-or-create of an interface's meta class.
ZEL_PLATFORM_API const ZelMetaClass* fct_RetrieveInterfaceMetaObject(const ZelIID& iid, const char* name,
                                                    const ZelMetaClass* base,
                                                    ZelInterfaceCaster caster);
// Meta class lookups, null when unknown.
ZEL_PLATFORM_API const ZelMetaClass* ZelFindMetaObject(const char* className);
ZEL_PLATFORM_API const ZelMetaClass* ZelFindInterfaceMetaObject(const ZelIID& iid);
ZEL_PLATFORM_API const ZelMetaClass* ZelFindInterfaceMetaObject(const char* interfaceName);

// The object modeler's guard for meta classes (a recursive lock: creating a meta class may
// create its base first).
class ZEL_PLATFORM_API ZelMetaObjectGuard {
 public:
  ZelMetaObjectGuard();
  ~ZelMetaObjectGuard();
  ZelMetaObjectGuard(const ZelMetaObjectGuard&) = delete;
  ZelMetaObjectGuard& operator=(const ZelMetaObjectGuard&) = delete;
};

// A module-wide variable holding a meta class made on first use. Load() is an atomic
// acquire read, so an accessor that reads it without the guard sees either null or a fully
// built meta class; GetOrCreate does the double-checked creation under the guard.
class ZEL_PLATFORM_API ZelMetaObjectSlot {
 public:
  constexpr ZelMetaObjectSlot() noexcept = default;
  ZelMetaObjectSlot(const ZelMetaObjectSlot&) = delete;
  ZelMetaObjectSlot& operator=(const ZelMetaObjectSlot&) = delete;

  const ZelMetaClass* Load() const noexcept { return _Meta.load(std::memory_order_acquire); }
  void Store(const ZelMetaClass* meta) noexcept { _Meta.store(meta, std::memory_order_release); }
  template <class Create>
  const ZelMetaClass* GetOrCreate(Create&& create) {
    if (const ZelMetaClass* meta = Load()) return meta;
    ZelMetaObjectGuard guard;
    if (const ZelMetaClass* meta = Load()) return meta;
    const ZelMetaClass* meta = create();
    Store(meta);
    return meta;
  }

 private:
  std::atomic<const ZelMetaClass*> _Meta{nullptr};
};

// Shared by an object and its weak handles; cleared when the object goes.
struct ZEL_PLATFORM_API ZelWeakAnchor {
  ZelBaseUnknown* _Object = nullptr;
};

class ZEL_PLATFORM_API ZelBaseUnknown {
 public:
  ZelBaseUnknown();
  // A copy is a new object: it starts with its own single reference.
  ZelBaseUnknown(const ZelBaseUnknown&);
  ZelBaseUnknown& operator=(const ZelBaseUnknown&) { return *this; }
  virtual ~ZelBaseUnknown();

  // Writes an added reference to the answer into *out (null and E_NOINTERFACE when the
  // object offers no such interface). Order: ZelBaseUnknown itself, an interface the object
  // implements natively, then the class dictionary along the object's meta class and bases.
  virtual HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out);
  virtual HRESULT QueryInterface(const char* interfaceName, ZelBaseUnknown** out);
  virtual ULONG AddRef();
  virtual ULONG Release();

  virtual const ZelMetaClass* GetMetaObject() const;
  virtual const char* IsA() const;
  virtual bool IsAKindOf(const char* className) const;
  // The implementation behind a tie or adapter; the object itself otherwise. A tie wired by
  // Tie_Construct(tie, ...) answers its implementation without overriding this.
  virtual ZelBaseUnknown* GetImpl();
  virtual bool IsNull() const { return false; }
  // Same implementation.
  virtual bool IsEqual(ZelBaseUnknown* other);

  static const ZelIID& ClassId();
  static const ZelMetaClass* MetaObject();
  static const ZelMetaClass* ClassMetaObject() { return MetaObject(); }

  ULONG GetRefCount() const { return _RefCount.load(std::memory_order_relaxed); }
  std::shared_ptr<ZelWeakAnchor> GetWeakAnchor();

  // Counted objects alive in the process; tests end by checking it went back to its start.
  // Counted in every build but Release, where it stays 0.
  static long LiveObjects();

  // Destroyed objects are poisoned in every build but Release: the object is marked dead as
  // it is destroyed, and its freed block is kept a while in a bounded quarantine, filled with
  // a pattern (0xDD) but for the mark and the virtual table pointer. AddRef, Release and
  // QueryInterface on a dead object, and CheckAlive, report it on standard error and abort:
  // a call that lost the reference keeping its object alive fails at once instead of
  // reading freed memory. (The sanitizer build leaves freed blocks to the sanitizer.)
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;
  // Aborts, naming `operation`, when the object has been destroyed.
  void CheckAlive(const char* operation) const noexcept;

 private:
  friend struct ZelTieAccess;  // the object modeler's tie functions
  static constexpr std::uint32_t kAliveMark = 0x0A11CE55u;
  static constexpr std::uint32_t kDeadMark = 0xDEADDEADu;
  std::atomic<std::uint32_t> _Mark{kAliveMark};
  std::atomic<ULONG> _RefCount{1};
  std::shared_ptr<ZelWeakAnchor> _Anchor;
  ZelBaseUnknown* _TieImplementation = nullptr;  // not counted: the tie state holds the reference
};
using IUnknown = ZelBaseUnknown;

// The tag of the calls that take over the reference which comes with a plain pointer
// (ZelVar<T>(ZelAdopt, p), ZelCSO::AddElement(ZelAdopt, p)): the signature says so.
struct ZelAdoptTag {
  explicit constexpr ZelAdoptTag() = default;
};
inline constexpr ZelAdoptTag ZelAdopt{};

// The counted handle. Constructing from a plain pointer adds a reference, and is written
// out (ZelVar<T>(p)): a pointer never becomes a handle unseen. Adopt, or the ZelAdopt tag,
// takes over the reference the caller holds. The plain pointer of a handle is had from a
// handle that stays (a named one), never from a temporary, whose reference ends with the
// expression: `T* p = ZelQueryInterface<T>(o);` does not build.
template <class T>
class ZelVar {
 public:
  using element_type = T;

  ZelVar() noexcept = default;
  ZelVar(std::nullptr_t) noexcept {}
  explicit ZelVar(T* object) noexcept : _P(object) { Retain(); }
  ZelVar(ZelAdoptTag, T* object) noexcept : _P(object) {}
  ZelVar(const ZelVar& other) noexcept : _P(other._P) { Retain(); }
  ZelVar(ZelVar&& other) noexcept : _P(std::exchange(other._P, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ZelVar(const ZelVar<U>& other) noexcept : _P(other.Get()) { Retain(); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ZelVar(ZelVar<U>&& other) noexcept : _P(other.Detach()) {}
  ~ZelVar() { Reset(); }

  ZelVar& operator=(const ZelVar& other) noexcept {
    ZelVar(other).Swap(*this);
    return *this;
  }
  ZelVar& operator=(ZelVar&& other) noexcept {
    ZelVar(std::move(other)).Swap(*this);
    return *this;
  }
  // A handle on a derived class or interface assigns without going through a plain pointer.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ZelVar& operator=(const ZelVar<U>& other) noexcept {
    ZelVar(other).Swap(*this);
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ZelVar& operator=(ZelVar<U>&& other) noexcept {
    ZelVar(std::move(other)).Swap(*this);
    return *this;
  }
  // Shares the object: adds a reference, as the explicit constructor does.
  ZelVar& operator=(T* object) noexcept {
    ZelVar(object).Swap(*this);
    return *this;
  }
  ZelVar& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  static ZelVar Adopt(T* object) noexcept {
    ZelVar v;
    v._P = object;
    return v;
  }
  // Hands the reference to the caller.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(_P, nullptr); }
  // Releases what is held and gives the slot to an out-parameter that returns a reference.
  T** Put() noexcept {
    Reset();
    return &_P;
  }
  void Reset() noexcept {
    if (T* p = std::exchange(_P, nullptr)) p->Release();
  }
  void Swap(ZelVar& other) noexcept { std::swap(_P, other._P); }

  T* Get() const noexcept { return _P; }
  T* operator->() const noexcept { return _P; }
  T& operator*() const noexcept { return *_P; }
  explicit operator bool() const noexcept { return _P != nullptr; }
  operator T*() const& noexcept { return _P; }
  // The pointer of a temporary handle would outlive the reference that keeps it valid.
  operator T*() const&& = delete;

  // A typed handle on the interface U of the object, null when it has none.
  template <class U>
  ZelVar<U> QueryInterface() const;

 private:
  void Retain() noexcept {
    if (_P) _P->AddRef();
  }
  T* _P = nullptr;
};

using ZelBaseUnknown_var = ZelVar<ZelBaseUnknown>;

template <class T, class... Args>
ZelVar<T> ZelNew(Args&&... args) {
  return ZelVar<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Typed QueryInterface: a counted handle on interface T of the object, or null.
template <class T>
ZelVar<T> ZelQueryInterface(ZelBaseUnknown* object) {
  if (!object) return {};
  (void)T::MetaObject();  // makes sure the interface is known to the object modeler
  ZelBaseUnknown* raw = nullptr;
  if (FAILED(object->QueryInterface(T::ClassId(), &raw)) || !raw) return {};
  // The handle takes over the reference the query added (the same object, seen as T).
  if (T* typed = dynamic_cast<T*>(raw)) return ZelVar<T>(ZelAdopt, typed);
  raw->Release();
  return {};
}

// The same from a handle, a temporary one included: it keeps the object for the whole call.
template <class T, class U>
ZelVar<T> ZelQueryInterface(const ZelVar<U>& object) {
  return ZelQueryInterface<T>(static_cast<ZelBaseUnknown*>(object.Get()));
}

template <class T>
template <class U>
ZelVar<U> ZelVar<T>::QueryInterface() const {
  return ZelQueryInterface<U>(_P);
}

// Weak handle: does not keep the object alive.
template <class T>
class ZelWeak {
 public:
  ZelWeak() = default;
  ZelWeak(T* object) { *this = object; }
  ZelWeak& operator=(T* object) {
    _Anchor = object ? object->GetWeakAnchor() : nullptr;
    _Typed = object;
    return *this;
  }
  // A counted handle while the object lives, null afterwards.
  ZelVar<T> Get() const {
    if (!_Anchor || !_Anchor->_Object) return {};
    return ZelVar<T>(_Typed);
  }
  bool IsAlive() const { return _Anchor && _Anchor->_Object; }

 private:
  std::shared_ptr<ZelWeakAnchor> _Anchor;
  T* _Typed = nullptr;
};
using ZelBaseUnknown_WR = ZelWeak<ZelBaseUnknown>;

// Declares an interface's identity inside its class body:
//   class ZelIFoo : public ZelBaseUnknown { ZEL_DECLARE_INTERFACE(ZelIFoo) ... };
// and ZEL_DEFINE_INTERFACE(ZelIFoo, ZelBaseUnknown) in one source.
#define ZEL_DECLARE_INTERFACE(Name)          \
 public:                                     \
  static const ZelIID& ClassId();            \
  static const ZelMetaClass* MetaObject();   \
                                             \
 private:

#define ZEL_DEFINE_INTERFACE(Name, BaseInterface)                                         \
  const ZelIID& Name::ClassId() {                                                         \
    static const ZelIID id = ZelIIDFromName(#Name);                                       \
    return id;                                                                            \
  }                                                                                       \
  const ZelMetaClass* Name::MetaObject() {                                                \
    static const ZelMetaClass* meta = fct_RetrieveInterfaceMetaObject(                    \
        Name::ClassId(), #Name, BaseInterface::MetaObject(),                              \
        [](ZelBaseUnknown* o) -> ZelBaseUnknown* { return dynamic_cast<Name*>(o) ? o : nullptr; }); \
    return meta;                                                                          \
  }

// Declares a platform class's own meta class inside its class body:
//   class ZelFoo : public ZelBar { ZEL_DECLARE_CLASS(ZelFoo) ... };
// and ZEL_DEFINE_CLASS(ZelFoo, ZelBar, "Framework") in one source.
#define ZEL_DECLARE_CLASS(Name)                                      \
 public:                                                             \
  static const ZelMetaClass* ClassMetaObject();                      \
  const ZelMetaClass* GetMetaObject() const override {               \
    return Name::ClassMetaObject();                                  \
  }                                                                  \
                                                                     \
 private:

#define ZEL_DEFINE_CLASS(Name, Base, Framework)                                            \
  const ZelMetaClass* Name::ClassMetaObject() {                                           \
    static const ZelMetaClass* meta = fct_RetrieveMetaObject(                             \
        #Name, 1, Base::ClassMetaObject(), "Null", Framework, sizeof(Name));              \
    return meta;                                                                          \
  }

// Declares the counted handle of a type: ZEL_DECLARE_VAR(ZelIFoo) gives ZelIFoo_var.
#define ZEL_DECLARE_VAR(Name) using Name##_var = ZelVar<Name>;

// The PLM world's session objects (ZelPLMSessionObject.h): one object of the world by its
// physical id, and the forwarding objects through which it offers each PLM interface.
#include "ZelPLMSessionObject.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "ZelPLMMenuBuilder.h"
#include "ZelIAlias.h"
#include "ZelICkeObject.h"
#include "ZelIContextualMenu.h"
#include "ZelIImmOccurrenceNavigate.h"
#include "ZelIPLMNavInstance.h"
#include "ZelIPLMNavReference.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"

namespace {

using zelplm::Kind;
using zelplm::Object;

// One interface of a session object: answers itself for its interface and asks the object
// for anything else, as a tie does. A facet is made once, at the first query of its
// interface, and lives as long as its session object: it counts on the object's count (a
// reference on the facet is a reference on the object) and the object destroys it.
template <class I>
class ZelPLMFacet : public I {
 public:
  explicit ZelPLMFacet(ZelPLMSessionObject* owner) : _Owner(owner) {}

#if ZEL_PLM_SLOT_POOLS
  static void* operator new(std::size_t size) { return zelplm::SlotPools::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { zelplm::SlotPools::Free(block, size); }
#endif

  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (iid == I::ClassId() || iid == ZelBaseUnknown::ClassId()) {
      this->AddRef();
      *out = this;
      return S_OK;
    }
    return _Owner->QueryInterface(iid, out);
  }
  using ZelBaseUnknown::QueryInterface;
  // The owner's own plain count (its class is final, so the call is a direct one).
  ULONG AddRef() override { return _Owner->AddRef(); }
  ULONG Release() override { return _Owner->Release(); }
  ZelBaseUnknown* GetImpl() override { return _Owner; }
  bool IsEqual(ZelBaseUnknown* other) override { return _Owner->IsEqual(other); }
  ZelPLMSessionObject* Owner() const { return _Owner; }

 protected:
  // The world object, while the world holds it; call under the world's lock.
  Object* WorldObject() const { return _Owner->WorldObject(); }

  ZelPLMSessionObject* const _Owner;  // counted through this facet's own count
};

class ComponentFacet final : public ZelPLMFacet<ZelIPLMComponent> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  HRESULT GetAdpID(ZelIAdpPLMIdentificator** identificator) override {
    if (!identificator) return E_INVALIDARG;
    *identificator = nullptr;
    std::lock_guard lock(zelplm::Lock());
    Object* object = WorldObject();
    if (!object) return E_FAIL;
    if (HRESULT failure = object->Failure("GetAdpID"); FAILED(failure)) return failure;
    *identificator = _Owner->Identificator(*object).Detach();
    return S_OK;
  }
};

class AliasFacet : public ZelPLMFacet<ZelIAlias> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  ZelUnicodeString GetAlias() override {
    std::lock_guard lock(zelplm::Lock());
    Object* object = WorldObject();
    return object ? object->alias : ZelUnicodeString();
  }
};

class CkeFacet : public ZelPLMFacet<ZelICkeObject> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  ZelString GetTypeName() override {
    std::lock_guard lock(zelplm::Lock());
    Object* object = WorldObject();
    return object ? ZelString(std::string_view(object->typeName)) : ZelString();
  }
};

class MenuFacet : public ZelPLMFacet<ZelIContextualMenu> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  HRESULT GetContextualMenu(ZelCmdContainer** menu) override {
    if (!menu) return E_INVALIDARG;
    *menu = nullptr;
    std::lock_guard lock(zelplm::Lock());
    Object* object = WorldObject();
    if (!object) return E_FAIL;
    if (HRESULT failure = object->Failure("GetContextualMenu"); FAILED(failure)) return failure;
    // A query object knows the menu only once its attributes have been fetched: the
    // menu's commands depend on them.
    if (_Owner->GetView() == ZelPLMSessionObject::View::Query && !_Owner->AttributesFetched()) return S_OK;
    if (!object->hasMenu) return S_OK;
    *menu = zelplm::BuildMenu(object->alias, object->menu);
    return S_OK;
  }
};

class BrowserFacet : public ZelPLMFacet<ZelISkarvoBrowserObject> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  HRESULT GetIdentifier(ZelUnicodeString& identifier) override {
    identifier = _Owner->GetId().ToString();
    return S_OK;
  }
};

class ReferenceFacet : public ZelPLMFacet<ZelIPLMNavReference> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  int GetInstanceCount() override {
    std::lock_guard lock(zelplm::Lock());
    const int self = zelplm::IndexOf(_Owner->GetId());
    int count = 0;
    if (self < 0) return 0;
    for (const Object& o : zelplm::TheWorld().objects)
      if (o.kind == Kind::Instance && o.target == self) ++count;
    return count;
  }
};

class InstanceFacet : public ZelPLMFacet<ZelIPLMNavInstance> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  HRESULT GetReferenceInstanceOf(ZelIPLMNavReference** reference) override {
    if (!reference) return E_INVALIDARG;
    *reference = nullptr;
    std::lock_guard lock(zelplm::Lock());
    Object* object = WorldObject();
    if (!object) return E_FAIL;
    if (HRESULT failure = object->Failure("GetReferenceInstanceOf"); FAILED(failure)) return failure;
    if (object->target < 0) return E_INVALIDARG;
    const Object& target = zelplm::TheWorld().objects[static_cast<std::size_t>(object->target)];
    ZelBaseUnknown_var handle = zelplm::NewHandle(target, ZelPLMSessionObject::View::Session);
    ZelIPLMNavReference_var answer = ZelQueryInterface<ZelIPLMNavReference>(handle);
    if (!answer) return E_FAIL;
    *reference = answer.Detach();
    return S_OK;
  }
};

class OccurrenceFacet : public ZelPLMFacet<ZelIImmOccurrenceNavigate> {
 public:
  using ZelPLMFacet::ZelPLMFacet;
  HRESULT GetNavigatedObject(ZelBaseUnknown** navigated) override {
    if (!navigated) return E_INVALIDARG;
    *navigated = nullptr;
    std::lock_guard lock(zelplm::Lock());
    Object* object = WorldObject();
    if (!object) return E_FAIL;
    if (HRESULT failure = object->Failure("GetNavigatedObject"); FAILED(failure)) return failure;
    if (object->target < 0) return S_OK;
    const Object& target = zelplm::TheWorld().objects[static_cast<std::size_t>(object->target)];
    *navigated = zelplm::NewHandle(target, ZelPLMSessionObject::View::Session).Detach();
    return S_OK;
  }
};

}  // namespace

ZelPLMSessionObject::ZelPLMSessionObject(const zelplm::Object& object, View view)
    : _Id(object.id), _WorldIndex(zelplm::PositionOf(object)), _View(view), _Kind(object.kind), _Component(object.component),
      _BrowserObject(object.browserObject) {}

void ZelPLMSessionObject::CheckThread([[maybe_unused]] const char* operation) const noexcept {
#if defined(ZEL_POISON_DESTROYED)
  CheckAlive(operation);
  if (_Thread == std::this_thread::get_id()) return;
  std::fprintf(stderr, "ZelPLMSessionObject: %s on another thread than the one that made %p\n", operation,
               static_cast<const void*>(this));
  std::fflush(stderr);
  std::abort();
#endif
}

ULONG ZelPLMSessionObject::AddRef() {
  CheckThread("AddRef");
  return ++_Count;
}

ULONG ZelPLMSessionObject::Release() {
  CheckThread("Release");
  const ULONG left = --_Count;
  if (left == 0) {
    // A destructor that hands `this` to a handle counts up and down again; the count must not
    // reach 0 a second time.
    _Count = 1u << 30;
    delete this;
  }
  return left;
}

ZelPLMSessionObject::~ZelPLMSessionObject() {
  // The facets' own counts (one each, held here); their AddRef and Release are this object's.
  for (std::atomic<ZelBaseUnknown*>& facet : _Facets)
    if (ZelBaseUnknown* made = facet.load(std::memory_order_acquire)) made->ZelBaseUnknown::Release();
}

// The facet of kind `kind`, made at the first query (two threads may ask at once: one facet
// is kept), with a reference taken on this object.
template <class F>
ZelBaseUnknown* ZelPLMSessionObject::Facet(Facets kind) {
  std::atomic<ZelBaseUnknown*>& slot = _Facets[static_cast<std::size_t>(kind)];
  ZelBaseUnknown* facet = slot.load(std::memory_order_acquire);
  if (!facet) {
    ZelBaseUnknown* made = ZelNew<F>(this).Detach();
    if (slot.compare_exchange_strong(facet, made, std::memory_order_acq_rel))
      facet = made;
    else
      made->ZelBaseUnknown::Release();
  }
  facet->AddRef();
  return facet;
}

HRESULT ZelPLMSessionObject::QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  ZelBaseUnknown* facet = nullptr;
  const bool session = _View == View::Session;
  if (iid == ZelIPLMComponent::ClassId()) {
    if (_Component || !session) facet = Facet<ComponentFacet>(Facets::Component);
  } else if (iid == ZelIAlias::ClassId()) {
    facet = Facet<AliasFacet>(Facets::Alias);
  } else if (iid == ZelICkeObject::ClassId()) {
    facet = Facet<CkeFacet>(Facets::Cke);
  } else if (iid == ZelIContextualMenu::ClassId()) {
    facet = Facet<MenuFacet>(Facets::Menu);
  } else if (iid == ZelISkarvoBrowserObject::ClassId()) {
    if (_BrowserObject) facet = Facet<BrowserFacet>(Facets::Browser);
  } else if (iid == ZelIPLMNavReference::ClassId()) {
    if (session && _Kind == zelplm::Kind::Reference) facet = Facet<ReferenceFacet>(Facets::Reference);
  } else if (iid == ZelIPLMNavInstance::ClassId()) {
    if (session && _Kind == zelplm::Kind::Instance) facet = Facet<InstanceFacet>(Facets::Instance);
  } else if (iid == ZelIImmOccurrenceNavigate::ClassId()) {
    if (session && _Kind == zelplm::Kind::Occurrence) facet = Facet<OccurrenceFacet>(Facets::Occurrence);
  } else if (iid == ZelIQDMNavObjAttrRead::ClassId()) {
    if (!session) {
      AddRef();
      facet = this;
    }
  } else {
    return ZelBaseUnknown::QueryInterface(iid, out);
  }
  if (!facet) return E_NOINTERFACE;
  *out = facet;
  return S_OK;
}

HRESULT ZelPLMSessionObject::GetPLMID(ZelPLMID& plmid) {
  std::lock_guard lock(zelplm::Lock());
  zelplm::Object* object = WorldObject();
  plmid = object ? object->PLMID() : ZelPLMID_Null;
  return object ? S_OK : E_FAIL;
}

HRESULT ZelPLMSessionObject::GetAttributeValue(const ZelString& name, ZelUnicodeString& value) {
  if (!_Fetched) return E_FAIL;
  std::lock_guard lock(zelplm::Lock());
  zelplm::Object* object = WorldObject();
  const ZelUnicodeString* found = object ? object->Attribute(name.Str()) : nullptr;
  if (!found) return E_FAIL;
  value = *found;
  return S_OK;
}

ZelIAdpPLMIdentificator_var ZelPLMSessionObject::Identificator(const zelplm::Object& object) {
  // The kept one while it was made from the same id and form (an object's PLMID is made
  // from these two alone).
  const auto* kept = static_cast<const ZelPLMAdpIdentificator*>(_Identificator.Get());
  if (!kept || kept->MadeSimple() != object.simple || !zelplm::SameId(kept->MadeFrom(), object.id))
    _Identificator = ZelNew<ZelPLMAdpIdentificator>(object.PLMID(), zelplm::PositionOf(object), object.id, object.simple);
  return _Identificator;
}

bool ZelPLMSessionObject::IsEqual(ZelBaseUnknown* other) {
  const ZelPLMSessionObject* that = zelplm::SessionObjectOf(other);
  return that && that->_Id == _Id && that->_View == _View;
}

HRESULT ZelPLMAdpIdentificator::GetIdentity(ZelPLMID& plmid) const {
  plmid = _PLMID;
  return _PLMID.IsNull() ? E_FAIL : S_OK;
}

namespace zelplm {

ZelIPLMComponent* SessionComponentOf(ZelBaseUnknown* handle) {
  // The facet's exact type: one comparison of type descriptions (a class of this library's
  // own, compared by address), where a dynamic cast would walk the hierarchy.
  if (!handle || typeid(*handle) != typeid(ComponentFacet)) return nullptr;
  return static_cast<ComponentFacet*>(handle);
}

ZelPLMSessionObject* SessionObjectOf(ZelBaseUnknown* handle) {
  if (!handle) return nullptr;
  // The handles the session hands out most (query objects, components) are told by their
  // exact type, without a cast through the class hierarchy.
  const std::type_info& type = typeid(*handle);
  if (type == typeid(ZelPLMSessionObject)) return static_cast<ZelPLMSessionObject*>(handle);
  if (type == typeid(ComponentFacet)) return static_cast<ComponentFacet*>(handle)->Owner();
  return dynamic_cast<ZelPLMSessionObject*>(handle->GetImpl());
}

Object* WorldObjectOf(ZelBaseUnknown* handle) {
  ZelPLMSessionObject* session = SessionObjectOf(handle);
  return session ? session->WorldObject() : nullptr;
}

ZelBaseUnknown_var NewHandle(const Object& object, ZelPLMSessionObject::View view) {
  return ZelNew<ZelPLMSessionObject>(object, view);
}

ZelIPLMComponent_var NewComponent(const Object& object, ZelPLMSessionObject::View view) {
  return ZelQueryInterface<ZelIPLMComponent>(NewHandle(object, view));
}

ZelIQDMNavObjAttrRead_var NewQueryObject(const Object& object) {
  return ZelIQDMNavObjAttrRead_var::Adopt(new ZelPLMSessionObject(object, ZelPLMSessionObject::View::Query));
}

}  // namespace zelplm

// Inside of the PLM world: the objects the session hands out. A ZelPLMSessionObject stands
// for one object of the world by its physical id; it offers the PLM interfaces through
// small forwarding objects (one per interface, as ties do), chosen by the object's kind, but
// for the query interface, which a query object answers itself: a large selection makes one
// query object per object, and each is then one block.
// It reads the world at each call, so a handle shows what the world holds now and answers
// failures once its object is gone. It keeps where its object lay in the world (checked by
// id, searched again only when the object is no longer there) and the object's identificator.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>

#include "ZelBaseUnknown.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelIPLMComponent.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelPLMID.h"
#include "ZelPLMSlotPool.h"
#include "ZelPLMWorldState.h"

// Derived from the query interface, which only the query view answers (QueryInterface).
class ZelPLMSessionObject final : public ZelIQDMNavObjAttrRead {
 public:
  // Session: the object as the session shows it (with its navigation interfaces).
  // Query: a query object standing for the PLM object (ZelIQDMNavObjAttrRead).
  enum class View { Session, Query };

  ZelPLMSessionObject(const zelplm::Object& object, View view);
  ~ZelPLMSessionObject() override;

#if ZEL_PLM_SLOT_POOLS
  // Blocks from the session's pools (ZelPLMSlotPool.h): a large selection makes thousands.
  static void* operator new(std::size_t size) { return zelplm::SlotPools::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { zelplm::SlotPools::Free(block, size); }
#endif

  // A plain count, not an atomic one: the session's objects belong to the host's
  // user-interface thread, as everything the session hands out does (in every build but
  // Release, a count taken or given back on another thread stops the process with a report).
  // GetRefCount, which reads the object model's own count, answers 1 for them.
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override;
  using ZelBaseUnknown::QueryInterface;
  // Same world object, same view.
  bool IsEqual(ZelBaseUnknown* other) override;

  const ZelPLMID_Any& GetId() const { return _Id; }
  // The world object, while the world holds it (call under the world's lock): found at the
  // position it had when the handle was made, or by its id.
  zelplm::Object* WorldObject() const { return zelplm::Find(_Id, _WorldIndex); }
  // Where the object lay in the world's objects when the handle was made.
  int GetWorldIndex() const { return _WorldIndex; }
  View GetView() const { return _View; }
  zelplm::Kind GetKind() const { return _Kind; }
  bool AttributesFetched() const { return _Fetched; }
  void SetAttributesFetched() { _Fetched = true; }

  // The query interface (the query view's only).
  HRESULT GetPLMID(ZelPLMID& plmid) override;
  HRESULT GetAttributeValue(const ZelString& name, ZelUnicodeString& value) override;
  bool HasAttributes() override { return _Fetched; }

  // A counted reference on the identificator of `object` (this session object's world
  // object): one identificator per object and PLMID, shared by every call.
  ZelIAdpPLMIdentificator_var Identificator(const zelplm::Object& object);

 private:
  // The interfaces, each answered by a facet made once.
  enum class Facets { Component, Alias, Cke, Menu, Browser, Reference, Instance, Occurrence, Count };
  template <class F>
  ZelBaseUnknown* Facet(Facets kind);

  void CheckThread(const char* operation) const noexcept;

  ULONG _Count = 1;
#if defined(ZEL_POISON_DESTROYED)
  std::thread::id _Thread = std::this_thread::get_id();
#endif
  std::array<std::atomic<ZelBaseUnknown*>, static_cast<std::size_t>(Facets::Count)> _Facets{};
  ZelPLMID_Any _Id;
  int _WorldIndex;
  ZelIAdpPLMIdentificator_var _Identificator;
  View _View;
  zelplm::Kind _Kind;
  bool _Component;
  bool _BrowserObject;
  bool _Fetched = false;
};
ZEL_DECLARE_VAR(ZelPLMSessionObject)

// The identificator of an object: holds its PLMID.
class ZelPLMAdpIdentificator : public ZelIAdpPLMIdentificator {
 public:
  // `worldPosition`: where the object was in the world's objects (-1: not known), so that
  // the services find it again without a search.
  explicit ZelPLMAdpIdentificator(const ZelPLMID& plmid, int worldPosition = -1)
      : _PLMID(plmid), _WorldPosition(worldPosition) {}
  // Made from a world object's id and form (`madeFrom`, `simple`), which a session object
  // compares to find out whether the identificator it keeps still stands for its object.
  ZelPLMAdpIdentificator(const ZelPLMID& plmid, int worldPosition, const ZelPLMID_Any& madeFrom, bool simple)
      : _PLMID(plmid), _WorldPosition(worldPosition), _MadeFrom(madeFrom), _MadeSimple(simple) {}
  HRESULT GetIdentity(ZelPLMID& plmid) const override;
  const ZelPLMID& PLMID() const { return _PLMID; }
  int GetWorldPosition() const { return _WorldPosition; }
  const ZelPLMID_Any& MadeFrom() const { return _MadeFrom; }
  bool MadeSimple() const { return _MadeSimple; }

 private:
  ZelPLMID _PLMID;
  int _WorldPosition;
  ZelPLMID_Any _MadeFrom;
  bool _MadeSimple = false;
};

namespace zelplm {

// The session object behind any handle (a facet or the object itself); null otherwise.
ZelPLMSessionObject* SessionObjectOf(ZelBaseUnknown* handle);
// A handle that is a component handed out by the session (a session object's component
// facet), known without a query or a cast through the class hierarchy; null for any other.
ZelIPLMComponent* SessionComponentOf(ZelBaseUnknown* handle);
// The world object behind a handle, when the world still holds it.
Object* WorldObjectOf(ZelBaseUnknown* handle);
// A new handle on the object: the session object itself.
ZelBaseUnknown_var NewHandle(const Object& object, ZelPLMSessionObject::View view);
// The object's component (null when it is not one).
ZelIPLMComponent_var NewComponent(const Object& object, ZelPLMSessionObject::View view);
// A new query object on the object (ZelPLMSessionObject::View::Query): its query interface,
// which holds the new session object's one reference.
ZelIQDMNavObjAttrRead_var NewQueryObject(const Object& object);

}  // namespace zelplm

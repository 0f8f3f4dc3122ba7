// Inside of the PLM world: the objects the session hands out. A ZelPLMSessionObject stands
// for one object of the world by its physical id; it offers the PLM interfaces through
// small forwarding objects (one per interface, as ties do), chosen by the object's kind.
// It reads the world at each call, so a handle shows what the world holds now and answers
// failures once its object is gone. It keeps where its object lies in the world (found once
// per world, not searched at every call) and the object's identificator.
#pragma once

#include <cstdint>

#include "ZelBaseUnknown.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelIPLMComponent.h"
#include "ZelPLMID.h"
#include "ZelPLMWorldState.h"

class ZelPLMSessionObject : public ZelBaseUnknown {
 public:
  // Session: the object as the session shows it (with its navigation interfaces).
  // Query: a query object standing for the PLM object (ZelIQDMNavObjAttrRead).
  enum class View { Session, Query };

  ZelPLMSessionObject(const zelplm::Object& object, View view);

  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override;
  using ZelBaseUnknown::QueryInterface;
  // Same world object, same view.
  bool IsEqual(ZelBaseUnknown* other) override;

  const ZelPLMID_Any& GetId() const { return _Id; }
  View GetView() const { return _View; }
  zelplm::Kind GetKind() const { return _Kind; }
  bool HasAttributes() const { return _Fetched; }
  void SetAttributesFetched() { _Fetched = true; }

  // The world object, while the world holds it (null once it is gone); call under the
  // world's lock.
  zelplm::Object* WorldObject();
  // A counted reference on the identificator of `object` (this session object's world
  // object): one identificator per object and PLMID, shared by every call.
  ZelIAdpPLMIdentificator_var Identificator(const zelplm::Object& object);

 private:
  ZelPLMID_Any _Id;
  std::uint64_t _Generation = 0;  // the world `_Index` was found in; 0: not looked up yet
  int _Index = -1;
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
  explicit ZelPLMAdpIdentificator(const ZelPLMID& plmid) : _PLMID(plmid) {}
  HRESULT GetIdentity(ZelPLMID& plmid) const override;
  const ZelPLMID& PLMID() const { return _PLMID; }

 private:
  ZelPLMID _PLMID;
};

namespace zelplm {

// The session object behind any handle (a facet or the object itself); null otherwise.
ZelPLMSessionObject* SessionObjectOf(ZelBaseUnknown* handle);
// The world object behind a handle, when the world still holds it.
Object* WorldObjectOf(ZelBaseUnknown* handle);
// A new handle on the object: the session object itself.
ZelBaseUnknown_var NewHandle(const Object& object, ZelPLMSessionObject::View view);
// The object's component (null when it is not one).
ZelIPLMComponent_var NewComponent(const Object& object, ZelPLMSessionObject::View view);

}  // namespace zelplm

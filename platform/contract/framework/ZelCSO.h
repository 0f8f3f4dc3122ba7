// The current selection of the host (CSO), its editor and its path elements.
//
// A ZelPathElement is one selected object together with the path that leads to it: a list
// of objects from the root to the selected leaf, each held by a counted reference.
// A ZelSO is a set of path elements (what an agent acquired); the ZelCSO is the editor's
// current set, which notifies its changes.
//
// Adding an element: ZelCSO::AddElement(element_var, flag) shares the element (the caller
// keeps its own reference; pass a moved handle, as ZelNew<ZelPathElement>(object) gives, to
// hand it over). ZelCSO::AddElement(ZelAdopt, element, flag) takes over the reference that
// comes with a plain pointer, from an operation documented to give its caller a new path
// element (ZelCAfrAdapterCAfrComponentController::CreatePathElement, say).
//
// Change notification: each change raises, on the ZelCSO, the event
// ZelCSOChangeNotification::ClassName() with a ZelCSOChangeNotification. The flag of
// AddElement, AddSO and Empty says when: 1 at once (it ends a batch), 0 later — with the
// next change made with flag 1, or, at the latest, on the next turn of the event loop.
// A change is therefore never left unnotified; a batch raises the event once. An operation
// that changes nothing (emptying an empty selection, adding a path already held) raises
// nothing.
// Each operation that changes the selection is reported to the journal as "cso"
// {operation: add | addso | empty | remove, size}.
//
// The CSO is a set: adding a path element whose objects are the same, in the same order,
// as those of a held one changes nothing.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <utility>

#include "ZelBaseUnknown.h"
#include "ZelCommand.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelPathElement : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelPathElement)
 public:
  ZelPathElement() = default;
  // A path of one object (none for a null object).
  explicit ZelPathElement(ZelBaseUnknown* object);
  ~ZelPathElement() override;

  // Appends an object at the leaf end of the path (null is ignored).
  void AddChildElement(ZelBaseUnknown* object);
  int GetSize() const { return (_Root ? 1 : 0) + _Below.Size(); }
  // 1-based, from the root; null out of range.
  ZelBaseUnknown* operator[](int position) const;
  ZelBaseUnknown* GetElement(int position) const { return (*this)[position]; }
  // The selected object: the last of the path; null for an empty path.
  ZelBaseUnknown* GetLeaf() const;
  // Same objects (same implementations) in the same order.
  bool IsSamePath(const ZelPathElement& other) const;

 private:
  // The root held in place, the rest of the path below it in a list: most paths are of one
  // object, and cost no list storage.
  ZelBaseUnknown_var _Root;
  ZelListPtr<ZelBaseUnknown> _Below;
};
ZEL_DECLARE_VAR(ZelPathElement)

class ZEL_PLATFORM_API ZelSO : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelSO)
 public:
  ZelSO() = default;
  ~ZelSO() override;

  int GetSize() const { return _Elements.Size(); }
  // 1-based; null out of range. Valid while the set holds it.
  ZelPathElement* GetElement(int position) const;
  // Shares the element (null is ignored); a path already held is not added again.
  // Answers true when it was added.
  bool AddElement(ZelPathElement_var element);
  void RemoveAll() {
    _Elements.RemoveAll();
    _PathHashes.clear();
  }
  void RemovePosition(int position);
  // Moves every element into `out`, leaving the set empty.
  void TakeAll(ZelListPtr<ZelPathElement>& out) {
    out = std::move(_Elements);
    _Elements = ZelListPtr<ZelPathElement>();
    _PathHashes.clear();
  }
  // The position of the same element or of one with the same path; 0 when none.
  int Locate(const ZelPathElement* element) const;

 protected:
  ZelListPtr<ZelPathElement> _Elements;

 private:
  // Hashes of the held paths, taken when each was added: adding a path that no held path
  // can equal costs no walk of the set, so filling a large selection is not quadratic.
  // (A path changed after it was added is compared by the hash of its first form.) Each hash
  // with the number of held paths that have it, in one flat table: no node per path.
  boost::unordered_flat_map<std::size_t, int> _PathHashes;
};
ZEL_DECLARE_VAR(ZelSO)

class ZEL_PLATFORM_API ZelCSOChangeNotification : public ZelNotification {
  ZEL_DECLARE_CLASS(ZelCSOChangeNotification)
 public:
  ZelCSOChangeNotification() = default;
  ~ZelCSOChangeNotification() override;
  static const char* ClassName() { return "ZelCSOChangeNotification"; }
};

class ZEL_PLATFORM_API ZelCSO : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelCSO)
 public:
  ZelCSO() = default;
  ~ZelCSO() override;

  int GetSize() const { return _Set.GetSize(); }
  // 1-based; null out of range. Valid while the selection holds it.
  ZelPathElement* GetElement(int position) const { return _Set.GetElement(position); }

  // Takes over the reference that comes with `element`; null does nothing.
  void AddElement(ZelAdoptTag, ZelPathElement* element, int flag = 1);
  // Shares `element`: the caller keeps its reference.
  void AddElement(ZelPathElement_var element, int flag = 1);
  // Adds every element of the set (shared); null or empty does nothing.
  void AddSO(const ZelSO* set, int flag = 1);
  // Removes one element (the same path); answers S_FALSE when it was not held.
  HRESULT RemoveElement(const ZelPathElement* element, int flag = 1);
  // Removes every element.
  void Empty(int flag = 1);

 private:
  // `changed`: the elements the change added or removed (for the journal; null when unknown).
  void Changed(const char* operation, int flag, const ZelSO* changed);
  void RaiseChange();

  ZelSO _Set;
  bool _Pending = false;
};
ZEL_DECLARE_VAR(ZelCSO)

// The editor of the current document: owns the current selection.
class ZEL_PLATFORM_API ZelFrmEditor : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelFrmEditor)
 public:
  ZelFrmEditor();
  ~ZelFrmEditor() override;

  // The editor; null while the host controls have set it absent.
  static ZelFrmEditor* GetCurrentEditor();

  // The current selection; null while the host controls have set it absent.
  ZelCSO* GetCSO() const { return _CSOPresent ? _CSO.Get() : nullptr; }

 private:
  friend struct ZelHostControlsAccess;
  ZelCSO_var _CSO;
  bool _CSOPresent = true;
};

// The host's menu trees: containers (menus and submenus) holding starters (entries that
// start a command header), separators and other access items.
//
// A container owns its children (counted references); a child knows its container without
// holding it. Children are visited from GetFirstChild() through GetNext(); the kind of an
// item is told by its class name (IsAKindOf "ZelCmdContainer", "ZelCmdStarter",
// "ZelCmdSeparator").
//
// Starters and containers name their command header by identifier; GetHeader answers the
// header registered under it now (ZelCommandHeader::GetHeaderFromList), null when there is
// none.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelCommandHeader.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelCmdContainer;

class ZEL_PLATFORM_API ZelCmdAccess : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelCmdAccess)
 public:
  explicit ZelCmdAccess(const ZelString& name = ZelString(),
                        const ZelUnicodeString& title = ZelUnicodeString());
  ~ZelCmdAccess() override;

  const ZelString& GetName() const { return _Name; }
  ZelUnicodeString GetTitle() const { return _Title; }
  void SetTitle(const ZelUnicodeString& title) { _Title = title; }

  // The next item of the same container; null for the last one or an item in no container.
  ZelCmdAccess* GetNext() const;
  ZelCmdContainer* GetParent() const { return _Parent.Get().Get(); }

 private:
  friend class ZelCmdContainer;
  ZelString _Name;
  ZelUnicodeString _Title;
  ZelWeak<ZelCmdContainer> _Parent;
  // The item after this one in its container, which holds both: read only while the
  // container lives.
  ZelCmdAccess* _Next = nullptr;
};
ZEL_DECLARE_VAR(ZelCmdAccess)

class ZEL_PLATFORM_API ZelCmdContainer : public ZelCmdAccess {
  ZEL_DECLARE_CLASS(ZelCmdContainer)
 public:
  explicit ZelCmdContainer(const ZelString& name = ZelString(),
                           const ZelUnicodeString& title = ZelUnicodeString(),
                           const ZelString& headerId = ZelString());
  ~ZelCmdContainer() override;

  ZelCmdAccess* GetFirstChild() const;
  int GetChildCount() const { return _Children.Size(); }
  // Appends a child. E_INVALIDARG for null, for an item that already has a container, and
  // for this container or one of its own containers (a menu cannot hold itself).
  HRESULT AddChild(ZelCmdAccess_var child);

  ZelCommandHeader* GetHeader() const;
  const ZelString& GetHeaderId() const { return _HeaderId; }
  void SetHeaderId(const ZelString& headerId) { _HeaderId = headerId; }

 private:
  friend class ZelCmdAccess;
  ZelListPtr<ZelCmdAccess> _Children;
  ZelString _HeaderId;
};
ZEL_DECLARE_VAR(ZelCmdContainer)

class ZEL_PLATFORM_API ZelCmdStarter : public ZelCmdAccess {
  ZEL_DECLARE_CLASS(ZelCmdStarter)
 public:
  explicit ZelCmdStarter(const ZelString& name = ZelString(),
                         const ZelUnicodeString& title = ZelUnicodeString(),
                         const ZelString& headerId = ZelString());
  ~ZelCmdStarter() override;

  // The header of the starter. `resolve` is accepted for the callers' sake: the header is
  // always looked up by identifier.
  ZelCommandHeader* GetHeader(bool resolve = true) const;
  const ZelString& GetHeaderId() const { return _HeaderId; }
  void SetHeaderId(const ZelString& headerId) { _HeaderId = headerId; }

 private:
  ZelString _HeaderId;
};
ZEL_DECLARE_VAR(ZelCmdStarter)

class ZEL_PLATFORM_API ZelCmdSeparator : public ZelCmdAccess {
  ZEL_DECLARE_CLASS(ZelCmdSeparator)
 public:
  explicit ZelCmdSeparator(const ZelString& name = ZelString()) : ZelCmdAccess(name) {}
  ~ZelCmdSeparator() override;
};
ZEL_DECLARE_VAR(ZelCmdSeparator)

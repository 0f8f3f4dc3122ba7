// The stand-in's menu trees (ZelCmdContainer.h): the meta classes and the children of
// containers, starters and separators.
#include "ZelCmdContainer.h"

ZEL_DEFINE_CLASS(ZelCmdAccess, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelCmdContainer, ZelCmdAccess, "ZelFramework")
ZEL_DEFINE_CLASS(ZelCmdStarter, ZelCmdAccess, "ZelFramework")
ZEL_DEFINE_CLASS(ZelCmdSeparator, ZelCmdAccess, "ZelFramework")

ZelCmdAccess::ZelCmdAccess(const ZelString& name, const ZelUnicodeString& title)
    : _Name(name), _Title(title) {}

ZelCmdAccess::~ZelCmdAccess() = default;

// Each item keeps its successor (set when the next one is added), so that a walk over a
// container's children costs one step per child instead of a search in the container's list.
ZelCmdAccess* ZelCmdAccess::GetNext() const { return _Parent.IsAlive() ? _Next : nullptr; }

ZelCmdContainer::ZelCmdContainer(const ZelString& name, const ZelUnicodeString& title,
                                 const ZelString& headerId)
    : ZelCmdAccess(name, title), _HeaderId(headerId) {}

ZelCmdContainer::~ZelCmdContainer() = default;

ZelCmdAccess* ZelCmdContainer::GetFirstChild() const {
  return _Children.Size() > 0 ? _Children[1] : nullptr;
}

HRESULT ZelCmdContainer::AddChild(ZelCmdAccess_var child) {
  if (!child || child->GetParent()) return E_INVALIDARG;
  for (const ZelCmdAccess* above = this; above; above = above->GetParent())
    if (above == child.Get()) return E_INVALIDARG;
  child->_Parent = this;
  if (ZelCmdAccess* last = _Children[_Children.Size()]) last->_Next = child.Get();
  _Children.Append(std::move(child));
  return S_OK;
}

ZelCommandHeader* ZelCmdContainer::GetHeader() const {
  return _HeaderId.IsEmpty() ? nullptr : ZelCommandHeader::GetHeaderFromList(_HeaderId);
}

ZelCmdStarter::ZelCmdStarter(const ZelString& name, const ZelUnicodeString& title,
                             const ZelString& headerId)
    : ZelCmdAccess(name, title), _HeaderId(headerId) {}

ZelCmdStarter::~ZelCmdStarter() = default;

ZelCommandHeader* ZelCmdStarter::GetHeader(bool) const {
  return _HeaderId.IsEmpty() ? nullptr : ZelCommandHeader::GetHeaderFromList(_HeaderId);
}

ZelCmdSeparator::~ZelCmdSeparator() = default;

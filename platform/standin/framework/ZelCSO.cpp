// The stand-in's current selection (ZelCSO.h): path elements, selection sets, the editor's
// selection and its change notices to the journal; and the host controls over the editor.
#include "ZelCSO.h"

#include <string>

#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelHostControlsAccess.h"
#include "ZelHostJournal.h"
#include "ZelHostPresentObject.h"
#include "ZelIAlias.h"
#include "ZelPlatformReset.h"

ZEL_DEFINE_CLASS(ZelPathElement, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelSO, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelCSOChangeNotification, ZelNotification, "ZelFramework")
ZEL_DEFINE_CLASS(ZelCSO, ZelEventSubscriber, "ZelFramework")
ZEL_DEFINE_CLASS(ZelFrmEditor, ZelEventSubscriber, "ZelFramework")

namespace {

// The editor, its reset registered with the other resets of this source's load.
ZelHostPresentObject<ZelFrmEditor>& g_Editor = ZelHostPresentObject<ZelFrmEditor>::Get();

// What the journal names a selected object by: its alias, else its class.
std::string NameOf(ZelBaseUnknown* object) {
  if (!object) return {};
  if (ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(object)) return alias->GetAlias().Str();
  return object->IsA();
}

// Whether a selection change names its objects in the journal: only when someone looks at
// them (a transcript leaves them out unless the selection is observed), since a change of a
// hundred thousand objects would make a name for each.
bool NamesChanges() { return ZelHostJournal::IsObserved() && ZelHostJournal::Wants("cso", "objects"); }

ZelBaseUnknown* ImplOf(ZelBaseUnknown* object) {
  ZelBaseUnknown* impl = object ? object->GetImpl() : nullptr;
  return impl ? impl : object;
}

// The elements one addition to the current selection (or one removal) changed, for the
// journal's report: distinct already (the selection refused any path it held), so listed
// without the set's search for a held path.
class ChangedElements : public ZelSO {
 public:
  void Add(ZelPathElement* element) {
    if (element) _Elements.Append(element);
  }
};

}  // namespace

// Path elements

ZelPathElement::ZelPathElement(ZelBaseUnknown* object) { AddChildElement(object); }
ZelPathElement::~ZelPathElement() = default;

void ZelPathElement::AddChildElement(ZelBaseUnknown* object) {
  if (!object) return;
  if (!_Root) _Root = object;
  else _Below.Append(object);
}

ZelBaseUnknown* ZelPathElement::operator[](int position) const {
  if (position < 1) return nullptr;
  return position == 1 ? _Root.Get() : _Below[position - 1];
}

ZelBaseUnknown* ZelPathElement::GetLeaf() const {
  return _Below.Size() > 0 ? _Below[_Below.Size()] : _Root.Get();
}

bool ZelPathElement::IsSamePath(const ZelPathElement& other) const {
  if (other.GetSize() != GetSize()) return false;
  for (int i = 1; i <= GetSize(); ++i)
    if (ImplOf((*this)[i]) != ImplOf(other[i])) return false;
  return true;
}

// Sets of path elements

ZelSO::~ZelSO() = default;

ZelPathElement* ZelSO::GetElement(int position) const {
  if (position < 1 || position > _Elements.Size()) return nullptr;
  return _Elements[position];
}

namespace {
std::size_t PathHash(const ZelPathElement& element) {
  std::size_t hash = static_cast<std::size_t>(element.GetSize());
  for (int i = 1; i <= element.GetSize(); ++i)
    hash = hash * 1000003u ^ std::hash<const void*>()(ImplOf(element[i]));
  return hash;
}
}  // namespace

int ZelSO::Locate(const ZelPathElement* element) const {
  if (!element) return 0;
  for (int i = 1; i <= _Elements.Size(); ++i)
    if (_Elements[i] == element || _Elements[i]->IsSamePath(*element)) return i;
  return 0;
}

bool ZelSO::AddElement(ZelPathElement_var element) {
  if (!element) return false;
  const std::size_t hash = PathHash(*element);
  if (_PathHashes.contains(hash) && Locate(element) > 0) return false;
  _Elements.Append(std::move(element));
  ++_PathHashes[hash];
  return true;
}

void ZelSO::RemovePosition(int position) {
  ZelPathElement* element = GetElement(position);
  if (!element) return;
  auto held = _PathHashes.find(PathHash(*element));
  if (held != _PathHashes.end() && --held->second == 0) _PathHashes.erase(held);
  _Elements.RemovePosition(position);
}

// The current selection

ZelCSOChangeNotification::~ZelCSOChangeNotification() = default;

ZelCSO::~ZelCSO() = default;

void ZelCSO::AddElement(ZelAdoptTag, ZelPathElement* element, int flag) {
  AddElement(ZelPathElement_var(ZelAdopt, element), flag);
}

void ZelCSO::AddElement(ZelPathElement_var element, int flag) {
  // The element is handed to the set; a second reference, and the set of what changed, only
  // for the journal's report.
  if (!ZelHostJournal::IsObserved()) {
    if (_Set.AddElement(std::move(element))) Changed("add", flag, nullptr);
    else if (flag == 1 && _Pending) RaiseChange();
    return;
  }
  ZelPathElement_var kept = element;
  if (_Set.AddElement(std::move(element))) {
    ChangedElements changed;
    const bool named = NamesChanges();
    if (named) changed.Add(kept);
    Changed("add", flag, named ? &changed : nullptr);
  } else if (flag == 1 && _Pending) {
    RaiseChange();
  }
}

void ZelCSO::AddSO(const ZelSO* set, int flag) {
  bool added = false;
  ChangedElements changed;
  const bool named = NamesChanges();
  if (set)
    for (int i = 1; i <= set->GetSize(); ++i) {
      if (!_Set.AddElement(ZelPathElement_var(set->GetElement(i)))) continue;
      added = true;
      if (named) changed.Add(set->GetElement(i));
    }
  if (added) Changed("addso", flag, named ? &changed : nullptr);
  else if (flag == 1 && _Pending) RaiseChange();
}

HRESULT ZelCSO::RemoveElement(const ZelPathElement* element, int flag) {
  ZelSO& set = _Set;
  const int position = set.Locate(element);
  if (position <= 0) return S_FALSE;
  // Held past the removal: the caller's pointer may be to this very element.
  ZelPathElement_var keep(set.GetElement(position));
  set.RemovePosition(position);
  ChangedElements changed;
  const bool named = NamesChanges();
  if (named) changed.Add(keep);
  Changed("remove", flag, named ? &changed : nullptr);
  return S_OK;
}

void ZelCSO::Empty(int flag) {
  if (_Set.GetSize() == 0) {
    if (flag == 1 && _Pending) RaiseChange();
    return;
  }
  // Moved out first: releasing the elements may run destructors that look at the selection.
  ZelListPtr<ZelPathElement> old;
  _Set.TakeAll(old);
  ZelSO changed;
  const bool named = NamesChanges();
  if (named)
    for (int i = 1; i <= old.Size(); ++i) changed.AddElement(ZelPathElement_var(old[i]));
  Changed("empty", flag, named ? &changed : nullptr);
}

// `changed` is null when nobody looks at the objects' names: the event leaves them out.
void ZelCSO::Changed(const char* operation, int flag, const ZelSO* changed) {
  if (ZelHostJournal::IsObserved()) {
    ZelJournalEvent event{"cso", {}};
    event.fields.reserve(3);
    event.fields.emplace_back("operation", std::string(operation));
    event.fields.emplace_back("size", std::int64_t{GetSize()});
    if (changed) {
      std::vector<std::string> objects;
      objects.reserve(static_cast<std::size_t>(changed->GetSize()));
      for (int i = 1; i <= changed->GetSize(); ++i) objects.push_back(NameOf(changed->GetElement(i)->GetLeaf()));
      event.fields.emplace_back("objects", std::move(objects));
    }
    ZelHostJournal::Report(std::move(event));
  }
  if (flag == 1) {
    RaiseChange();
    return;
  }
  if (_Pending) return;
  _Pending = true;
  ZelCSO_var self(this);
  ZelEventLoop::Get().Post([self] {
    if (self->_Pending) self->RaiseChange();
  });
}

void ZelCSO::RaiseChange() {
  _Pending = false;
  ZelVar<ZelCSOChangeNotification> data = ZelNew<ZelCSOChangeNotification>();
  DispatchCallbacks(ZelCSOChangeNotification::ClassName(), data);
}

// The editor

ZelFrmEditor::ZelFrmEditor() : _CSO(ZelNew<ZelCSO>()) {}
ZelFrmEditor::~ZelFrmEditor() = default;

ZelFrmEditor* ZelFrmEditor::GetCurrentEditor() { return g_Editor.Object(); }

void ZelSetEditorPresent(bool present) { g_Editor.SetPresent(present); }

void ZelSetCSOPresent(bool present) {
  if (ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor()) ZelHostControlsAccess::SetCSOPresent(*editor, present);
}

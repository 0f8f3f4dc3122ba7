// The stand-in's base of web component controllers (ZelCAfrAdapterCAfrComponentController.h):
// its events and its part in the host's selection.
#include "ZelCAfrAdapterCAfrComponentController.h"

#include <vector>

#include "ZelApplicationFrame.h"
#include "ZelCSO.h"

// Keeps one current object and turns it, or a list of objects, into path elements in the editor's
// selection. The events OnContext, OnActivate and OnSelect only record the object; the selection
// changes when a Notif method or AddCSOMulti is called. Those all end in SelectObjects, which
// finds the editor, builds the elements and then adds them. Objects are compared through GetImpl,
// so two interfaces of one object count as the same.
ZEL_DEFINE_CLASS(ZelCAfrAdapterCAfrComponentController, ZelCommand, "ZelAfrFoundation")

ZelCAfrAdapterCAfrComponentController::ZelCAfrAdapterCAfrComponentController(ZelCommand* father, bool exclusive,
                                                                             ZelFrmEditor* editor,
                                                                             bool multiSelection, bool preselection)
    : ZelCommand(father),
      _Editor(editor),
      _Exclusive(exclusive),
      _MultiSelection(multiSelection),
      _Preselection(preselection) {}

ZelCAfrAdapterCAfrComponentController::~ZelCAfrAdapterCAfrComponentController() = default;

HRESULT ZelCAfrAdapterCAfrComponentController::SaveState() { return S_OK; }
HRESULT ZelCAfrAdapterCAfrComponentController::RestoreState() { return S_OK; }

HRESULT ZelCAfrAdapterCAfrComponentController::ComponentAction(ZelCAfrComponentControllerArg*) { return E_NOTIMPL; }

HRESULT ZelCAfrAdapterCAfrComponentController::ComponentActionOnDisplayMenu(ZelCAfrComponentControllerArg*) {
  return E_NOTIMPL;
}

ZelViewer* ZelCAfrAdapterCAfrComponentController::GetViewer() { return nullptr; }

ZelBaseUnknown* ZelCAfrAdapterCAfrComponentController::GetAppObject() { return _CurrentObject.Get().Get(); }

HRESULT ZelCAfrAdapterCAfrComponentController::OnContext(ZelBaseUnknown* object) {
  SetCurrentObject(object);
  return S_OK;
}

HRESULT ZelCAfrAdapterCAfrComponentController::OnActivate(ZelBaseUnknown* object) {
  SetCurrentObject(object);
  return S_OK;
}

HRESULT ZelCAfrAdapterCAfrComponentController::OnMoveOver(ZelBaseUnknown*) { return S_OK; }

HRESULT ZelCAfrAdapterCAfrComponentController::OnSelect(ZelBaseUnknown* object) {
  SetCurrentObject(object);
  return S_OK;
}

// Adds to what is already selected, whereas the Notif methods replace it. Objects that are
// selected already are not filtered out here.
HRESULT ZelCAfrAdapterCAfrComponentController::AddCSOMulti(const ZelListValZelBaseUnknown_var& objects) {
  return SelectObjects(objects, false);
}

ZelPathElement* ZelCAfrAdapterCAfrComponentController::CreatePathElement(ZelBaseUnknown_var object) {
  if (!object) return nullptr;
  // The caller receives the new element's reference; SelectObjects takes it over with Adopt.
  return ZelNew<ZelPathElement>(object->GetImpl()).Detach();
}

ZelBaseUnknown_var ZelCAfrAdapterCAfrComponentController::GetCurrentObject() { return _CurrentObject.Get(); }

HRESULT ZelCAfrAdapterCAfrComponentController::OnSO(ZelSO*) { return S_OK; }

bool ZelCAfrAdapterCAfrComponentController::IsSelected(ZelBaseUnknown* object) {
  if (!object) return false;
  ZelFrmEditor* editor = nullptr;
  if (ZelBaseUnknown_var held = _Editor.Get()) editor = dynamic_cast<ZelFrmEditor*>(held.Get());
  // Without an editor of its own, the controller asks the current one, as SelectObjects does.
  if (!editor) editor = ZelFrmEditor::GetCurrentEditor();
  ZelCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (!cso) return false;
  ZelBaseUnknown* wanted = object->GetImpl();
  // The selection counts its elements from 1, so the last index is GetSize() itself.
  for (int i = 1; i <= cso->GetSize(); ++i) {
    ZelPathElement* element = cso->GetElement(i);
    ZelBaseUnknown* leaf = element ? element->GetLeaf() : nullptr;
    if (leaf && leaf->GetImpl() == wanted) return true;
  }
  return false;
}

HRESULT ZelCAfrAdapterCAfrComponentController::NotifToSelector() {
  ZelListValZelBaseUnknown_var objects;
  // With no current object the list stays empty, and SelectObjects returns S_FALSE without
  // emptying the selection.
  if (ZelBaseUnknown_var current = _CurrentObject.Get()) objects.Append(current);
  return SelectObjects(objects, true);
}

HRESULT ZelCAfrAdapterCAfrComponentController::NotifRightClickToSelector() {
  const HRESULT rc = NotifToSelector();
  // S_FALSE is not a failure, so the menu is asked for even when nothing was selected. The menu's
  // own result is dropped and the caller gets that of the selection.
  if (FAILED(rc)) return rc;
  DisplayContextualMenu();
  return rc;
}

HRESULT ZelCAfrAdapterCAfrComponentController::DisplayContextualMenu() { return E_NOTIMPL; }

// Answers from the controller's own state, first the current object and then the list from
// GetSelectedObjects, so it needs no editor.
bool ZelCAfrAdapterCAfrComponentController::IsSelectedWithoutCSO(ZelBaseUnknown* object) {
  if (!object) return false;
  ZelBaseUnknown* wanted = object->GetImpl();
  if (ZelBaseUnknown_var current = _CurrentObject.Get(); current && current->GetImpl() == wanted) return true;
  ZelListValZelBaseUnknown_var selected;
  GetSelectedObjects(selected);
  for (const ZelBaseUnknown_var& candidate : selected)
    if (candidate && candidate->GetImpl() == wanted) return true;
  return false;
}

// This body adds nothing, and with it NotifMultiToSelector ends in S_FALSE and leaves the
// selection as it was.
void ZelCAfrAdapterCAfrComponentController::GetSelectedObjects(ZelListValZelBaseUnknown_var&) {}

HRESULT ZelCAfrAdapterCAfrComponentController::NotifMultiToSelector() {
  ZelListValZelBaseUnknown_var objects;
  GetSelectedObjects(objects);
  return SelectObjects(objects, true);
}

HRESULT ZelCAfrAdapterCAfrComponentController::SelectObjects(const ZelListValZelBaseUnknown_var& objects,
                                                              bool replace) {
  // The viewer the selection is shown in; the host has one editor for all its viewers.
  (void)GetViewer();
  ZelFrmEditor* editor = nullptr;
  ZelBaseUnknown_var heldEditor = _Editor.Get();
  if (heldEditor) editor = dynamic_cast<ZelFrmEditor*>(heldEditor.Get());
  if (!editor) editor = ZelFrmEditor::GetCurrentEditor();
  if (!editor) return E_FAIL;
  ZelCSO_var cso(editor->GetCSO());
  if (!cso) return E_FAIL;

  // Path elements first, so that a controller's CreatePathElement never sees a half-changed
  // selection.
  // Each element's reference is handed on to the selection.
  std::vector<ZelPathElement_var> elements;
  elements.reserve(objects.Items().size());
  for (const ZelBaseUnknown_var& object : objects) {
    // Null objects, and those for which CreatePathElement gives null, are skipped, so there may be
    // fewer elements than objects.
    if (!object) continue;
    if (ZelPathElement* element = CreatePathElement(object)) elements.push_back(ZelPathElement_var::Adopt(element));
  }
  // Checked before Empty, so that a request that yields no element keeps the old selection.
  if (elements.empty()) return S_FALSE;
  if (replace) cso->Empty(0);
  // Only the last element is added with 1: three elements pass 0, 0, 1.
  for (std::size_t i = 0; i < elements.size(); ++i) cso->AddElement(std::move(elements[i]), i + 1 == elements.size() ? 1 : 0);
  return S_OK;
}

// The panel controller's selection check and selection messages: what the page asks to
// select, checked against the session and the server before the host's selection changes.
#include "ZelPLMBaseLifeCycleCmdController.h"

#include <utility>

#include "ZelAdpComponentQuery.h"
#include "ZelCSO.h"
#include "ZelCkePLMObjectOperationsServices.h"
#include "ZelICkeObject.h"
#include "ZelIImmOccurrenceNavigate.h"
#include "ZelIPLMNavInstance.h"
#include "ZelIPLMNavReference.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMFrameServices.h"
#include "ZelPLMSpaceServices.h"

// The controller's selection check: which objects the page shows, from the command's
// selection or from the host's current selection, and the boxes that say why others are not.

// ---------------------------------------------------------------------------------------------
// Selection check
// ---------------------------------------------------------------------------------------------
namespace {

ZelUnicodeString CatalogText(const char* catalog, const char* key, const char* defaultText) {
  return ZelMsgCatalog::BuildMessage(catalog, key, ZelListValZelUnicodeString(), defaultText);
}

}  // namespace

HRESULT ZelPLMBaseLifeCycleCmdController::GetTargetComponent(ZelBaseUnknown* object,
                                                             ZelIPLMComponent_var& component) {
  component = nullptr;
  if (!object) return E_FAIL;
  HRESULT rc = E_FAIL;
  auto componentOf = [&rc](ZelBaseUnknown* of) {
    ZelIPLMComponent_var answer;
    ZelBaseUnknown* raw = nullptr;
    (void)ZelIPLMComponent::MetaObject();
    rc = of ? of->QueryInterface(ZelIPLMComponent::ClassId(), &raw) : E_FAIL;
    ZelBaseUnknown_var held = ZelBaseUnknown_var::Adopt(raw);
    return ZelIPLMComponent_var(dynamic_cast<ZelIPLMComponent*>(raw));
  };
  if (ZelIImmOccurrenceNavigate_var occurrence = ZelQueryInterface<ZelIImmOccurrenceNavigate>(object)) {
    ZelBaseUnknown_var navigated;
    if (SUCCEEDED(occurrence->GetNavigatedObject(navigated.Put())) && navigated)
      component = componentOf(navigated);
  }
  if (!component) {
    if (ZelIPLMNavReference_var reference = ZelQueryInterface<ZelIPLMNavReference>(object))
      component = componentOf(reference);
  }
  if (!component) {
    if (ZelIPLMNavInstance_var instance = ZelQueryInterface<ZelIPLMNavInstance>(object)) {
      ZelIPLMNavReference_var reference;
      const HRESULT referenceRc = instance->GetReferenceInstanceOf(reference.Put());
      if (SUCCEEDED(referenceRc) && reference)
        component = componentOf(reference);
      else if (referenceRc == E_INVALIDARG)
        component = componentOf(instance);
    }
  }
  if (!component) component = componentOf(object);
  return rc;
}

// The check runs in steps: the command's own selection is sent as it is; otherwise the
// current selection's objects are read, mapped to the components the operation acts on,
// checked against the operation and against the server, and what passes is sent. Every box
// below waits for the user; the session update that the page load began ends either way.
void ZelPLMBaseLifeCycleCmdController::CheckAndSendSelection() {
  // A box shown below waits for the user, meanwhile the panel may be deleted.
  const ZelPLMBaseLifeCycleCmdController_var self(this);
  const ZelVar<ZelIPLMUpdateSessionAfterShortTransaction> updater = _SessionUpdater;
  BeginSessionUpdate(updater);

  if (!_Selection.IsEmpty()) {
    SendCommandSelection();
    EndSessionUpdate(updater);
    return;
  }

  ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
  const ZelCSO_var cso(editor ? editor->GetCSO() : nullptr);
  if (!cso) {
    EndSessionUpdate(updater);
    return;
  }
  ZelListPtrZelIPLMComponent valid;
  const int size = cso->GetSize();
  if (AcceptsSelectionSize(size)) {
    const ZelListPtrZelIPLMComponent targets = FindTargets(ReadSelectedComponents(*cso));
    ZelListPtrZelIAdpPLMIdentificator identificators;
    valid = KeepOperationTargets(targets, size, identificators);
    DropDeletedObjects(valid, updater, std::move(identificators));
  }

  ZelOmxOHMap<ZelPLMID, ZelOmxAny> noData;
  (void)AddItems(valid, noData);
  EndSessionUpdate(updater);
  CheckAlive("ZelPLMBaseLifeCycleCmdController::CheckAndSendSelection");
}

void ZelPLMBaseLifeCycleCmdController::BeginSessionUpdate(ZelIPLMUpdateSessionAfterShortTransaction* updater) {
  if (!updater || _SessionUpdateDone) return;
  ZelIPLMResolutionSpace_var space;
  (void)ZelPLMSpaceServices::GetResolutionSpace(0, ZelString(ZelPLMSpaceServices::Space3D), space.Put());
  (void)updater->SetResolutionSpace(space);
}

void ZelPLMBaseLifeCycleCmdController::EndSessionUpdate(ZelIPLMUpdateSessionAfterShortTransaction* updater) {
  if (!updater || _SessionUpdateDone) return;
  (void)updater->End();
  _SessionUpdateDone = true;
}

void ZelPLMBaseLifeCycleCmdController::SendCommandSelection() {
  // Sent once, on the first check after the page's load.
  if (!_SendSelectionPending) return;
  _SendSelectionPending = false;
  ZelListPtrZelIPLMComponent components;
  for (const ZelBaseUnknown_var& object : _Selection)
    if (ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(object))
      components.Append(component);
  if (components.IsEmpty()) return;
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data = _SelectionData;
  (void)AddItems(components, data);
}

bool ZelPLMBaseLifeCycleCmdController::AcceptsSelectionSize(int size) {
  if (size == 0) {
    (void)_sendErrorSel(CatalogText("ZelPLMBaseLifeCycleCmdManager", "NoSelection", "No Selection"), 0);
    return false;
  }
  if (!_MultiSelection && size > 1) {
    (void)_sendErrorSel(CatalogText("ZelPLMBaseLifeCycleCmdManager", "MultiSelection", "Multiple Selection"), 0);
    return false;
  }
  return true;
}

ZelListPtrZelIPLMComponent ZelPLMBaseLifeCycleCmdController::ReadSelectedComponents(ZelCSO& cso) {
  ZelListPtrZelIPLMComponent selected;
  const int size = cso.GetSize();
  for (int i = 1; i <= size; ++i) {
    ZelPathElement_var element(cso.GetElement(i));
    if (!element) continue;
    ZelBaseUnknown_var shown;
    ZelBaseUnknown_var second;
    (void)ZelPLMFrameServices::GetObjectToDisplay(element, shown.Put(), second.Put());
    if (ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(shown))
      selected.Append(component);
  }
  return selected;
}

ZelListPtrZelIPLMComponent ZelPLMBaseLifeCycleCmdController::FindTargets(ZelListPtrZelIPLMComponent selected) {
  // The command decides first; without an answer of its own, each object's target component.
  ZelListPtrZelIPLMComponent targets;
  HRESULT rc = E_NOTIMPL;
  if (_Command) {
    rc = _Command->ManageSelectionOnCSO(selected, targets);
    if (FAILED(rc)) targets.RemoveAll();
  }
  if (rc == E_NOTIMPL) {
    for (ZelIPLMComponent* component : selected) {
      ZelIPLMComponent_var target;
      (void)GetTargetComponent(component, target);
      targets.Append(target);
    }
  }
  return targets;
}

ZelListPtrZelIPLMComponent ZelPLMBaseLifeCycleCmdController::KeepOperationTargets(
    const ZelListPtrZelIPLMComponent& targets, int selectionSize, ZelListPtrZelIAdpPLMIdentificator& identificators) {
  // The targets up to the first that is missing or does not support the operation, which
  // the user is told about (operation 12 is not checked).
  ZelListPtrZelIPLMComponent valid;
  for (ZelIPLMComponent* target : targets) {
    if (!target) {
      identificators.RemoveAll();
      (void)_sendErrorSel(CatalogText("ZelPLMBaseLifeCycleCmdManager", "InvalidSelection", "Invalid Selection"), 0);
      break;
    }
    if (_Operation != 12) {
      int supported = 0;
      const HRESULT supportRc = ZelCkePLMObjectOperationsServices::SupportsOperation(
          ZelQueryInterface<ZelICkeObject>(target), _Operation, supported);
      if (FAILED(supportRc) || supported != 1) {
        identificators.RemoveAll();
        (void)_sendErrorSel(selectionSize == 1 ? CatalogText("ZelPLMBaseLifeCycleCmdManager",
                                                             "InvalidSelectionSupportsOperationMonosel",
                                                             "Invalid Selection")
                                               : CatalogText("ZelPLMBaseLifeCycleCmdManager",
                                                             "InvalidSelectionSupportsOperationMultisel",
                                                             "Invalid Selection"),
                            0);
        break;
      }
    }
    valid.Append(target);
    ZelIAdpPLMIdentificator_var identificator;
    (void)target->GetAdpID(identificator.Put());
    identificators.Append(identificator);
  }
  return valid;
}

void ZelPLMBaseLifeCycleCmdController::DropDeletedObjects(ZelListPtrZelIPLMComponent& valid,
                                                          ZelIPLMUpdateSessionAfterShortTransaction* updater,
                                                          ZelListPtrZelIAdpPLMIdentificator identificators) {
  // Deleted objects: record each valid object, then ask the server which still exist.
  const bool taken = identificators.Size() == valid.Size();
  if (!taken) identificators.RemoveAll();
  for (int i = 1; i <= valid.Size(); ++i) {
    ZelIAdpPLMIdentificator_var identificator;
    if (taken)
      identificator = identificators[i];
    else
      (void)valid[i]->GetAdpID(identificator.Put());
    ZelPLMID plmid;
    (void)ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid);
    if (updater) (void)updater->RecordWithCEStamp(plmid, ZelPLMCEStamp());
    if (!taken) identificators.Append(identificator);
  }
  ZelListValZelUnicodeString deleted;
  ZelIAdpErrorMonitor_var monitor;
  if (ZelAdpErrorMonitorFactory::CreateErrorMonitor(ZelUuid(), monitor.Put()) == 0 && monitor) {
    ZelAdpComponentQuery query(monitor);
    ZelAdpComponentsInfos infos;
    // A query that failed answered nothing about any object: that is no proof that they
    // were deleted, so the objects are kept (as when no monitor can be had).
    const HRESULT queryRc = query.GetMaskValuesFromList(identificators, 2, infos);
    if (SUCCEEDED(queryRc) && infos.Size() < identificators.Size()) {
      const ZelUnicodeString deletedText = CatalogText("ZelPLMCommandBehaviourError", "DeletedObject", "");
      // One pass that keeps, in order, the components still on the server: removing each
      // deleted one from the list would move all the others every time.
      ZelListPtrZelIPLMComponent kept;
      kept.Reserve(valid.Size());
      for (int i = 1; i <= identificators.Size(); ++i) {
        int mask = 0;
        if (SUCCEEDED(infos.GetInfos(identificators[i], mask))) {
          kept.Append(valid[i]);
          continue;
        }
        const ZelUnicodeString alias = AliasOf(valid[i]);
        if (!alias.IsEmpty()) deleted.Append(alias + deletedText);
      }
      valid = std::move(kept);
    }
  }
  if (deleted.IsEmpty()) return;
  ZelUnicodeString text;
  for (int i = 1; i <= deleted.Size(); ++i) {
    if (i != 1) text += "\n======================================\n";
    text += deleted[i];
  }
  (void)_sendErrorSel(text, 0);
}

// The panel manager (ZelPLMBaseLifeCycleCmdMngr.h): the one open lifecycle panel of each key,
// its creation and display, and the module-wide registry of open panels.
#include "ZelPLMBaseLifeCycleCmdMngr.h"

#include <memory>

#include "ZelCAfrComponentServices.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelPLMBasePanelComponent.h"
#include "ZelSession.h"
#include "ZelTrace.h"

ZEL_DEFINE_CLASS(ZelPLMBaseLifeCycleCmdMngr, ZelCommand, "ZelImmQDMBaseUI")

namespace {
using ManagerList = ZelListPtr<ZelPLMBaseLifeCycleCmdMngr>;

// The open panels, in creation order; absent until the first request and again once emptied.
std::unique_ptr<ManagerList>& OpenPanels() {
  static std::unique_ptr<ManagerList> openPanels;
  return openPanels;
}

// Panel "Foo" has the key "FooCmd", which names both the manager in the registry and its
// component. Find and DeleteBaseLifeCycleCmdDlg expect this key, not the bare panel name.
ZelString KeyOf(const ZelString& panelName) { return panelName + "Cmd"; }

// Command mode of the manager.
constexpr int kManagerMode = 3;
}  // namespace

// The list is moved out first, so the registry is already null while the list is destroyed: a
// destructor that calls Find then gets null instead of reading a list that is being torn down.
void ZelPLMBaseLifeCycleCmdWidgetForgetPanels() {
  std::unique_ptr<ManagerList> dropped = std::move(OpenPanels());
  dropped.reset();
}

// --- Registry -----------------------------------------------------------------------------

ZelPLMBaseLifeCycleCmdMngr* ZelPLMBaseLifeCycleCmdMngr::CreateBaseLifeCycleCmdDlg(
    ZelString panelName, ZelString widgetName, const WidgetOptions& options,
    ZelWidgetLifeCycle lifeCycle, unsigned char clearCSOOnExit) {
  std::unique_ptr<ManagerList>& openPanels = OpenPanels();
  if (!openPanels) openPanels = std::make_unique<ManagerList>();

  // With an empty widget name, a request for a registered panel is a plain lookup and does not
  // show it again. A new panel is started by its constructor whatever the name.
  if (ZelPLMBaseLifeCycleCmdMngr* found = Find(KeyOf(panelName))) {
    // Started again with what it was created with: this request's values are not used.
    if (!widgetName.IsEmpty()) found->ShowPanel();
    return found;
  }
  // The manager is not registered while its constructor runs, so a Find or a delete made by host
  // code during the start-up does not see it. The handle holds it until it is in the list.
  ZelVar<ZelPLMBaseLifeCycleCmdMngr> manager =
      ZelNew<ZelPLMBaseLifeCycleCmdMngr>(panelName, widgetName, options, lifeCycle, clearCSOOnExit);
  // The constructor may have run host code that emptied the registry (a callback deleting
  // the last panel): register in whatever registry exists now.
  std::unique_ptr<ManagerList>& current = OpenPanels();
  if (!current) current = std::make_unique<ManagerList>();
  current->Append(manager);
  return manager.Get();
}

// Returns S_OK for an unknown key too, so deleting twice does no harm.
HRESULT ZelPLMBaseLifeCycleCmdMngr::DeleteBaseLifeCycleCmdDlg(ZelString key) {
  std::unique_ptr<ManagerList>& openPanels = OpenPanels();
  if (!openPanels) return S_OK;

  const int count = openPanels->Size();
  int position = 0;
  for (int i = 1; i <= count; ++i) {
    ZelPLMBaseLifeCycleCmdMngr* manager = (*openPanels)[i];
    if (manager && manager->_Key == key) {
      position = i;
      break;
    }
  }
  // List positions start at 1, which leaves 0 free to mean that no manager has this key.
  if (position == 0) {
    ZelTrace("DeleteBaseLifeCycleCmdDlg : %s not found\n", key.c_str());
  } else {
    ZelVar<ZelPLMBaseLifeCycleCmdMngr> manager((*openPanels)[position]);
    // Must come before RemoveCallbacks, which clears _CSO.
    if (manager->_ClearCSOOnExit == 1 && manager->_CSO) manager->_CSO->Empty(1);
    // Emptying the selection runs host callbacks, which may have changed the registry.
    std::unique_ptr<ManagerList>& current = OpenPanels();
    if (current) {
      // The position is looked up again because the earlier one may be stale: if the manager was
      // third and a callback removed the first, it is now second, and removing position 3 would
      // drop another panel. 0 means that a nested call has already taken it out.
      const int at = current->Locate(manager.Get());
      if (at != 0) current->RemovePosition(at);
    }
    // Callbacks go at once because the destruction comes later: until then, events would still
    // reach a manager that is no longer registered.
    manager->RemoveCallbacks();
    // A delete can come from the manager's own OnWindowDeleted, so the object has to outlive the
    // call that is running on it.
    manager->RequestDelayedDestruction();
  }

  std::unique_ptr<ManagerList>& current = OpenPanels();
  if (current && current->IsEmpty()) current.reset();
  return S_OK;
}

ZelPLMBaseLifeCycleCmdMngr* ZelPLMBaseLifeCycleCmdMngr::Find(const ZelString& key) {
  const std::unique_ptr<ManagerList>& openPanels = OpenPanels();
  if (!openPanels) return nullptr;
  const int count = openPanels->Size();
  for (int i = 1; i <= count; ++i) {
    ZelPLMBaseLifeCycleCmdMngr* manager = (*openPanels)[i];
    if (manager && manager->_Key == key) return manager;
  }
  return nullptr;
}

// Can be true while the panel count is 0: the list is created before the first manager's
// constructor runs, and the manager is added after it.
bool ZelPLMBaseLifeCycleCmdMngr::HasRegistry() { return OpenPanels() != nullptr; }

int ZelPLMBaseLifeCycleCmdMngr::GetOpenPanelCount() {
  const std::unique_ptr<ManagerList>& openPanels = OpenPanels();
  return openPanels ? openPanels->Size() : 0;
}

// --- Life of one manager -------------------------------------------------------------------

ZelPLMBaseLifeCycleCmdMngr::ZelPLMBaseLifeCycleCmdMngr(const ZelString& panelName,
                                                       const ZelString& widgetName,
                                                       const WidgetOptions& options,
                                                       ZelWidgetLifeCycle lifeCycle,
                                                       unsigned char clearCSOOnExit)
    : ZelCommand(ZelString("ZelPLMBaseLifeCycleCmdManager"), kManagerMode),
      _ClearCSOOnExit(clearCSOOnExit),
      _WidgetName(widgetName),
      _PanelName(panelName),
      _LifeCycle(lifeCycle),
      _WidgetOptions(options),
      _Key(KeyOf(panelName)) {
  if (ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout()) {
    // Remembered so that the callbacks are later removed from this layout, even if another one is
    // current by then.
    _Layout = layout;
    using Self = ZelPLMBaseLifeCycleCmdMngr;
    _WindowActivatedCallback =
        AddCallback<Self>(layout, ZelFrmWindow::WINDOW_ACTIVATED(), &Self::OnWindowActivated);
    _WindowDeletedCallback =
        AddCallback<Self>(layout, ZelFrmWindow::WINDOW_DELETED(), &Self::OnWindowDeleted);
  }
  ShowPanel();
}

ZelPLMBaseLifeCycleCmdMngr::~ZelPLMBaseLifeCycleCmdMngr() {
  // A newer manager of the same key that registered meanwhile has taken the component over
  // (starting a panel under a registered name reuses its component): leave it alone.
  if (Find(_Key) == nullptr) {
    ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_Key);
    if (component) (void)component->AttachToViewer(ZelBaseUnknown_var());
    // Released before the deletion by name, so that this handle does not keep the component alive.
    component = nullptr;
    (void)ZelCAfrComponentServices::ZelCAfrDeleteComponent(_Key);
  }
  _Controller = nullptr;
  RemoveCallbacks();
}

// Can be called repeatedly: each identifier and flag is cleared after use, so the destructor's
// call does nothing more after DeleteBaseLifeCycleCmdDlg has made one.
void ZelPLMBaseLifeCycleCmdMngr::RemoveCallbacks() {
  if (ZelVar<ZelFrmLayout> layout = _Layout.Get()) {
    if (_WindowActivatedCallback) RemoveCallback(layout, _WindowActivatedCallback);
    if (_WindowDeletedCallback) RemoveCallback(layout, _WindowDeletedCallback);
  }
  _WindowActivatedCallback = 0;
  _WindowDeletedCallback = 0;
  _Layout = nullptr;

  if (_CSOCallback && _CSO) RemoveCallback(_CSO, _CSOCallback);
  _CSOCallback = 0;
  _CSO = nullptr;

  if (_RefreshSubscribed == 1) {
    // No identifier is kept for the refresh callback, only the flag, so it is removed by its
    // publisher.
    if (ZelVar<ZelEventSubscriber> session = _RefreshPublisher.Get()) RemoveSubscriberCallbacks(session);
    _RefreshSubscribed = 0;
  }
  _RefreshPublisher = nullptr;
}

void ZelPLMBaseLifeCycleCmdMngr::ShowPanel() {
  // Later calls reuse the controller, and with it the command, operation and selection it was
  // given, but start the panel again.
  if (!_Controller) _Controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  // Host code run by the start-up may delete this panel: stay alive until the end.
  ZelVar<ZelPLMBaseLifeCycleCmdMngr> self(this);
  ZelVar<ZelPLMBaseLifeCycleCmdController> controller = _Controller;
  controller->StartPanel(_PanelName, _WidgetName, _WidgetOptions, controller, _LifeCycle);
  UpdateSubscriptions();
}

void ZelPLMBaseLifeCycleCmdMngr::UpdateSubscriptions() {
  ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
  if (!editor) return;
  ZelCSO* cso = editor->GetCSO();
  // With the same selection object nothing below runs, so the refresh subscription too is tried
  // only when that object changes.
  if (cso == _CSO.Get()) return;
  if (_CSOCallback) {
    RemoveCallback(_CSO, _CSOCallback);
    _CSOCallback = 0;
    _CSO = nullptr;
  }
  if (!_Controller) return;

  _CSO = cso;
  // A selection given by the command replaces the host's, so its changes are not followed. _CSO is
  // recorded all the same, since deleting the panel may have to empty it.
  if (_CSO && _Selection.IsEmpty()) {
    using Self = ZelPLMBaseLifeCycleCmdMngr;
    _CSOCallback = AddCallback<Self>(_CSO, ZelCSOChangeNotification::ClassName(),
                                     &Self::OnSelectionChanged);
  }

  // One refresh subscription for the manager's life: a later selection object does not
  // add another.
  if (_RefreshSubscribed == 1) return;
  ZelSession* session = ZelSession::GetPtrSession();
  if (!session) return;
  ZelVar<ZelIRefreshEvents> refreshEvents = ZelQueryInterface<ZelIRefreshEvents>(session);
  if (!refreshEvents) return;
  using Self = ZelPLMBaseLifeCycleCmdMngr;
  // The flag is set only if the subscription succeeded, which lets a later call try again.
  if (AddCallback<Self>(session, refreshEvents->GetRefreshEvent(), &Self::OnSelectionChanged)) {
    _RefreshPublisher = session;
    _RefreshSubscribed = 1;
  }
}

// --- Host callbacks --------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdMngr::OnSelectionChanged(ZelCallbackEvent, void*, ZelNotification*,
                                                    ZelSubscriberData, ZelCallback) {
  // The event's arguments are not needed, because the controller reads the selection afresh. That
  // is why selection changes and refreshes can share this handler.
  ZelPLMBaseHostCallVoid("ZelPLMBaseLifeCycleCmdMngr::OnSelectionChanged", [this] {
    if (ZelVar<ZelPLMBaseLifeCycleCmdController> controller = _Controller)
      controller->CheckAndSendSelection();
  });
}

void ZelPLMBaseLifeCycleCmdMngr::OnWindowActivated(ZelCallbackEvent, void*, ZelNotification*,
                                                   ZelSubscriberData, ZelCallback) {
  ZelPLMBaseHostCallVoid("ZelPLMBaseLifeCycleCmdMngr::OnWindowActivated", [this] {
    switch (_LifeCycle) {
      // Only the component goes here; the manager stays registered, and a new create request with
      // a widget name shows the panel again.
      case ZelWidgetDocumentLC:
        (void)ZelCAfrComponentServices::ZelCAfrDeleteComponent(_Key);
        break;
      // The panel follows the active window: it moves to that window's viewer, listens to the
      // current editor's selection, then checks it at once, since activating a window is not
      // itself a selection change. Without a viewer it stays attached where it was.
      case ZelWidgetApplicationLC: {
        ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_Key);
        if (component) {
          ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout();
          ZelFrmWindow* window = layout ? layout->GetCurrentWindow() : nullptr;
          if (ZelViewer* viewer = window ? window->GetViewer() : nullptr)
            (void)component->AttachToViewer(ZelBaseUnknown_var(viewer->GetVizViewer()));
        }
        component = nullptr;
        UpdateSubscriptions();
        if (ZelVar<ZelPLMBaseLifeCycleCmdController> controller = _Controller)
          controller->CheckAndSendSelection();
        break;
      }
      case ZelWidgetUserSideLC:
      case ZelWidgetUserSideDocumentLC:
        ShowPanel();
        break;
    }
  });
}

void ZelPLMBaseLifeCycleCmdMngr::OnWindowDeleted(ZelCallbackEvent, void*, ZelNotification*,
                                                 ZelSubscriberData, ZelCallback) {
  ZelPLMBaseHostCallVoid("ZelPLMBaseLifeCycleCmdMngr::OnWindowDeleted", [this] {
    switch (_LifeCycle) {
      case ZelWidgetDocumentLC:
        (void)DeleteBaseLifeCycleCmdDlg(_Key);
        break;
      case ZelWidgetApplicationLC:
        // Closing a window ends this panel only if the controller has no viewer left.
        if (_Controller && _Controller->GetViewer() == nullptr) (void)DeleteBaseLifeCycleCmdDlg(_Key);
        break;
      // These panels outlive the window and stay registered until they are deleted by key or the
      // registry is dropped.
      case ZelWidgetUserSideLC:
      case ZelWidgetUserSideDocumentLC:
        break;
    }
  });
}

// --- Handover to the controller ------------------------------------------------------------

ZelPLMBaseLifeCycleCmdController* ZelPLMBaseLifeCycleCmdMngr::GetController() const {
  return _Controller.Get();
}

HRESULT ZelPLMBaseLifeCycleCmdMngr::SetCommand(ZelPLMBaseLifeCycleCmdWidgetCmd* command) {
  if (_Controller) (void)_Controller->SetCommand(command);
  return S_OK;
}

// The controller receives a plain integer; its selection check asks whether each target supports
// this operation, except for the value 12.
HRESULT ZelPLMBaseLifeCycleCmdMngr::SetOperation(ZelCkePLMObjectOperationsServices::PLMOperation operation) {
  if (_Controller) (void)_Controller->SetOperation(static_cast<int>(operation));
  return S_OK;
}

HRESULT ZelPLMBaseLifeCycleCmdMngr::SetSelection(const ZelListValZelBaseUnknown_var& selection,
                                                 const ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data) {
  // The manager's own copy serves UpdateSubscriptions. The constructor has subscribed before this
  // can be called, so the copy counts from the next change of selection object.
  _Selection = selection;
  if (_Controller) (void)_Controller->SetSelection(selection, data);
  return S_OK;
}

HRESULT ZelPLMBaseLifeCycleCmdMngr::SetAgentBehavior(std::uint64_t behavior) {
  if (_Controller) _Controller->SetAgentBehavior(behavior);
  return S_OK;
}

HRESULT ZelPLMBaseLifeCycleCmdMngr::SetActions(const ZelListValZelBaseUnknown_var& actions) {
  if (_Controller) (void)_Controller->SetActions(actions);
  return S_OK;
}

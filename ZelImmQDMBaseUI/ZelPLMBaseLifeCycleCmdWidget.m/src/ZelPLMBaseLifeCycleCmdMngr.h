// The panel manager: keeps one open lifecycle panel and the module-wide registry of them.
//
// A panel is known by its key, the panel name followed by "Cmd"; the same text names the
// panel's web component. CreateBaseLifeCycleCmdDlg answers the registered manager of a key
// (starting its panel again when a widget name is given: it then shows the options, widget
// name and lifecycle it was created with) or registers a new one, which creates the panel's
// controller and starts the panel. The manager follows the host's windows as its lifecycle
// says (ZelWidgetLifeCycle.h) and runs the controller's selection check when the current
// selection changes or the session is refreshed.
//
// DeleteBaseLifeCycleCmdDlg removes a manager from the registry — its window, selection and
// refresh callbacks go with it, so none runs for a deleted panel — and requests its delayed
// destruction; its destructor then detaches and deletes the panel's component (unless a newer
// manager of the same key has registered meanwhile: the component is then that manager's)
// and releases the controller. The registry is destroyed when it becomes empty.
//
// Ownership: the registry holds one reference on each manager; a manager holds one on its
// controller and on the current selection it watches. Everything runs on the host's
// user-interface thread.
#pragma once

#include <cstdint>

#include "ZelApplicationFrame.h"
#include "ZelCSO.h"
#include "ZelCkePLMObjectOperationsServices.h"
#include "ZelCommand.h"
#include "ZelListVal.h"
#include "ZelOmxAny.h"
#include "ZelOmxMaps.h"
#include "ZelPLMID.h"
#include "ZelString.h"
#include "ZelWidgetLifeCycle.h"

class ZelPLMBaseLifeCycleCmdController;
class ZelPLMBaseLifeCycleCmdWidgetCmd;

class ZelPLMBaseLifeCycleCmdMngr : public ZelCommand {
  ZEL_DECLARE_CLASS(ZelPLMBaseLifeCycleCmdMngr)
 public:
  using WidgetOptions = ZelOmxOHMap<ZelString, ZelString>;

  // The manager of panelName + "Cmd", registered first when there is none. Null only when a
  // new manager cannot be made.
  static ZelPLMBaseLifeCycleCmdMngr* CreateBaseLifeCycleCmdDlg(ZelString panelName,
                                                               ZelString widgetName,
                                                               const WidgetOptions& options,
                                                               ZelWidgetLifeCycle lifeCycle,
                                                               unsigned char clearCSOOnExit);
  // Removes the manager of `key` and requests its destruction; traces when there is none.
  // Always S_OK.
  [[nodiscard]] static HRESULT DeleteBaseLifeCycleCmdDlg(ZelString key);

  // The registered manager of `key`, null when none.
  static ZelPLMBaseLifeCycleCmdMngr* Find(const ZelString& key);
  // Whether the registry exists (it does from the first request until it is emptied).
  static bool HasRegistry();
  static int GetOpenPanelCount();

  ZelPLMBaseLifeCycleCmdMngr(const ZelString& panelName, const ZelString& widgetName,
                             const WidgetOptions& options, ZelWidgetLifeCycle lifeCycle,
                             unsigned char clearCSOOnExit);
  ZelPLMBaseLifeCycleCmdMngr(const ZelPLMBaseLifeCycleCmdMngr&) = delete;
  ZelPLMBaseLifeCycleCmdMngr& operator=(const ZelPLMBaseLifeCycleCmdMngr&) = delete;
  ~ZelPLMBaseLifeCycleCmdMngr() override;

  // Creates the controller when there is none and starts the panel.
  void ShowPanel();
  // Follows the editor's current selection and subscribes to the session's refreshes.
  void UpdateSubscriptions();

  // Host callbacks (the event data and client data are not used).
  void OnSelectionChanged(ZelCallbackEvent, void*, ZelNotification*, ZelSubscriberData, ZelCallback);
  void OnWindowActivated(ZelCallbackEvent, void*, ZelNotification*, ZelSubscriberData, ZelCallback);
  void OnWindowDeleted(ZelCallbackEvent, void*, ZelNotification*, ZelSubscriberData, ZelCallback);

  // Handed over by the command after each display request; S_OK, nothing without controller
  // (SetSelection keeps the selection in the manager all the same).
  [[nodiscard]] HRESULT SetCommand(ZelPLMBaseLifeCycleCmdWidgetCmd* command);
  [[nodiscard]] HRESULT SetOperation(ZelCkePLMObjectOperationsServices::PLMOperation operation);
  [[nodiscard]] HRESULT SetSelection(const ZelListValZelBaseUnknown_var& selection,
                       const ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data);
  [[nodiscard]] HRESULT SetAgentBehavior(std::uint64_t behavior);
  [[nodiscard]] HRESULT SetActions(const ZelListValZelBaseUnknown_var& actions);

  const ZelString& GetKey() const { return _Key; }
  const ZelString& GetPanelName() const { return _PanelName; }
  const ZelString& GetWidgetName() const { return _WidgetName; }
  ZelWidgetLifeCycle GetLifeCycle() const { return _LifeCycle; }
  const WidgetOptions& GetWidgetOptions() const { return _WidgetOptions; }
  ZelPLMBaseLifeCycleCmdController* GetController() const;
  ZelCSO* GetWatchedCSO() const { return _CSO.Get(); }

 private:
  // Leaves the host's events: window, current-selection and refresh callbacks.
  void RemoveCallbacks();

  ZelVar<ZelPLMBaseLifeCycleCmdController> _Controller;
  ZelCallback _CSOCallback = 0;
  ZelCSO_var _CSO;
  unsigned char _ClearCSOOnExit;
  ZelListValZelBaseUnknown_var _Selection;
  ZelString _WidgetName;
  ZelString _PanelName;
  ZelWidgetLifeCycle _LifeCycle;
  WidgetOptions _WidgetOptions;
  ZelString _Key;
  int _RefreshSubscribed = 0;
  ZelWeak<ZelEventSubscriber> _RefreshPublisher;
  ZelWeak<ZelFrmLayout> _Layout;
  ZelCallback _WindowActivatedCallback = 0;
  ZelCallback _WindowDeletedCallback = 0;
};
ZEL_DECLARE_VAR(ZelPLMBaseLifeCycleCmdMngr)

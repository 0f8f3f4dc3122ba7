// The host's application frame, its windows and their viewers.
//
// ZelApplicationFrame is the one frame of the application: its main window, its document
// window, the busy cursor and the name of the current workbench. GetFrame() answers null
// when the host runs without a frame (the host controls set that).
//
// ZelFrmLayout is the one layout of document windows. Windows are created, activated and
// deleted through it (tests and the simulator drive it); it raises, on itself, the event
// ZelFrmWindow::WINDOW_ACTIVATED() when a window becomes current and
// ZelFrmWindow::WINDOW_DELETED() when one is deleted, each with a ZelFrmWindowNotification
// naming the window. Deleting the current window first makes the most recently activated
// remaining window current (with its activation event), then raises the deletion; the
// deleted window is no longer listed while its deletion event is raised.
//
// Each window has a ZelViewer, which has a 3D viewer (ZelVizViewer, GetVizViewer). The
// layout owns its windows, a window its viewer, a viewer its 3D viewer; getters answer plain
// pointers valid while the owner holds them (take a handle to keep one longer).
//
// At the start (and after ZelResetPlatform) there is a frame with a main window "MainWindow"
// and a document window "ApplicationDocument", the workbench "PLMWorkbench", the busy cursor
// off, and one window "Window1", current.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelCommand.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

// A window or dialog of the host: a name, a parent dialog (not counted) and a visibility.
class ZEL_PLATFORM_API ZelDialog : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelDialog)
 public:
  explicit ZelDialog(ZelDialog* parent = nullptr, const ZelString& name = ZelString());
  ~ZelDialog() override;

  const ZelString& GetName() const { return _Name; }
  ZelDialog* GetFather() const { return _Father.Get().Get(); }
  // The visibility value given last (1 shown, 2 hidden, as the host's dialogs take it).
  virtual void SetVisibility(int visibility) { _Visibility = visibility; }
  int GetVisibility() const { return _Visibility; }

 private:
  ZelString _Name;
  ZelWeak<ZelDialog> _Father;
  int _Visibility = 1;
};
ZEL_DECLARE_VAR(ZelDialog)

class ZEL_PLATFORM_API ZelVizViewer : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelVizViewer)
 public:
  explicit ZelVizViewer(const ZelString& name) : _Name(name) {}
  ~ZelVizViewer() override;
  const ZelString& GetName() const { return _Name; }

 private:
  ZelString _Name;
};
ZEL_DECLARE_VAR(ZelVizViewer)

class ZEL_PLATFORM_API ZelViewer : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelViewer)
 public:
  explicit ZelViewer(const ZelString& name);
  ~ZelViewer() override;
  const ZelString& GetName() const { return _Name; }
  ZelVizViewer* GetVizViewer() const { return _VizViewer.Get(); }

 private:
  ZelString _Name;
  ZelVizViewer_var _VizViewer;
};
ZEL_DECLARE_VAR(ZelViewer)

class ZEL_PLATFORM_API ZelFrmWindow : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelFrmWindow)
 public:
  explicit ZelFrmWindow(const ZelString& name);
  ~ZelFrmWindow() override;

  // Event names raised on the layout.
  static ZelCallbackEvent WINDOW_ACTIVATED() { return "ZelFrmWindow::WINDOW_ACTIVATED"; }
  static ZelCallbackEvent WINDOW_DELETED() { return "ZelFrmWindow::WINDOW_DELETED"; }

  const ZelString& GetName() const { return _Name; }
  // The window's viewer; null once the window has been deleted.
  ZelViewer* GetViewer() const { return _Viewer.Get(); }

 private:
  friend class ZelFrmLayout;
  ZelString _Name;
  ZelViewer_var _Viewer;
};
ZEL_DECLARE_VAR(ZelFrmWindow)

// Raised with the window events: the window activated or deleted.
class ZEL_PLATFORM_API ZelFrmWindowNotification : public ZelNotification {
  ZEL_DECLARE_CLASS(ZelFrmWindowNotification)
 public:
  explicit ZelFrmWindowNotification(ZelFrmWindow* window) : _Window(window) {}
  ~ZelFrmWindowNotification() override;
  ZelFrmWindow* GetWindow() const { return _Window.Get(); }
  static const char* ClassName() { return "ZelFrmWindowNotification"; }

 private:
  ZelFrmWindow_var _Window;
};

class ZEL_PLATFORM_API ZelFrmLayout : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelFrmLayout)
 public:
  ZelFrmLayout() = default;
  ~ZelFrmLayout() override;

  // The layout; null only while the host controls have set it absent.
  static ZelFrmLayout* GetCurrentLayout();

  // The current window, null when there is none.
  ZelFrmWindow* GetCurrentWindow() const { return _Current.Get(); }
  // The windows, in creation order.
  const ZelListPtr<ZelFrmWindow>& GetWindows() const { return _Windows; }
  ZelFrmWindow* FindWindow(const ZelString& name) const;

  // Creates a window (journal "window" created) and, when `activate` is set, activates it.
  ZelFrmWindow* CreateFrmWindow(const ZelString& name, bool activate = true);
  // Makes a window of this layout current: journal "window" activated and WINDOW_ACTIVATED,
  // even when it was current already (the host raises it each time a window is activated).
  // Answers E_INVALIDARG for a window that is not in the layout.
  HRESULT ActivateWindow(ZelFrmWindow* window);
  // Deletes a window of this layout (see the header comment): journal "window" deleted.
  HRESULT DeleteWindow(ZelFrmWindow* window);

 private:
  ZelListPtr<ZelFrmWindow> _Windows;
  ZelListPtr<ZelFrmWindow> _ActivationOrder;  // least recent first
  ZelFrmWindow_var _Current;
};
ZEL_DECLARE_VAR(ZelFrmLayout)

class ZEL_PLATFORM_API ZelApplicationFrame : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelApplicationFrame)
 public:
  ZelApplicationFrame();
  ~ZelApplicationFrame() override;

  // The frame; null while the host controls have set it absent.
  static ZelApplicationFrame* GetFrame();

  ZelDialog* GetMainWindow() const { return _MainWindow.Get(); }
  ZelDialog* GetApplicationDocument() const { return _Document.Get(); }

  // Switches the busy cursor on (journal "busy.cursor" with on = true) or off.
  void SetBusyCursor(bool on = true);
  bool IsBusyCursor() const { return _Busy; }

  ZelString GetCurrentWorkbench() const { return _Workbench; }
  void SetCurrentWorkbench(const ZelString& name) { _Workbench = name; }

 private:
  friend struct ZelHostControlsAccess;
  ZelDialog_var _MainWindow;
  ZelDialog_var _Document;
  bool _Busy = false;
  ZelString _Workbench;
};

// The stand-in's application frame (ZelApplicationFrame.h): the frame, its layout, main window,
// document window and workbench, made on first use; and the host controls that make them absent.
#include "ZelApplicationFrame.h"

#include "ZelHostControls.h"
#include "ZelHostControlsAccess.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"

ZEL_DEFINE_CLASS(ZelDialog, ZelEventSubscriber, "ZelFramework")
ZEL_DEFINE_CLASS(ZelVizViewer, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelViewer, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelFrmWindow, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelFrmWindowNotification, ZelNotification, "ZelFramework")
ZEL_DEFINE_CLASS(ZelFrmLayout, ZelEventSubscriber, "ZelFramework")
ZEL_DEFINE_CLASS(ZelApplicationFrame, ZelEventSubscriber, "ZelFramework")

namespace {

constexpr const char* kDefaultWorkbench = "PLMWorkbench";
constexpr const char* kFirstWindow = "Window1";

// The flags are kept apart from the objects: marking the layout or frame absent only hides it, and
// marking it present again shows the same object with its state.
struct WindowWorld {
  ZelVar<ZelFrmLayout> layout;
  ZelVar<ZelApplicationFrame> frame;
  bool layoutPresent = true;
  bool framePresent = true;
};

// Never destroyed: the objects it holds may be released by other statics' destructors.
WindowWorld& World() {
  static WindowWorld* world = new WindowWorld;
  return *world;
}

// Reads the name straight from `window`, so callers must pass a non-null one that is still held.
void ReportWindow(const char* operation, const ZelFrmWindow* window) {
  ZelHostJournal::Report(
      {"window", {{"operation", std::string(operation)}, {"window", std::string(window->GetName().c_str())}}});
}

void ResetWindows() {
  WindowWorld& world = World();
  // Taken out before release: destructors may ask for the layout or the frame.
  ZelVar<ZelFrmLayout> oldLayout = std::move(world.layout);
  ZelVar<ZelApplicationFrame> oldFrame = std::move(world.frame);
  world.layoutPresent = true;
  world.framePresent = true;
  // Released by hand to fix the order, layout before frame; at the end of the scope the locals
  // would go in reverse, frame first.
  oldLayout = nullptr;
  oldFrame = nullptr;
}

// The variable exists for its initializer, which registers the reset during static initialization,
// before any caller has to ask for it.
const bool g_ResetRegistered = [] {
  ZelRegisterReset(ResetWindows);
  return true;
}();

// Positions count from 1; callers take 0 or less as not in the list.
int PositionOf(const ZelListPtr<ZelFrmWindow>& list, const ZelFrmWindow* window) {
  return list.Locate(window);
}

}  // namespace

ZelDialog::ZelDialog(ZelDialog* parent, const ZelString& name) : _Name(name), _Father(parent) {}
ZelDialog::~ZelDialog() = default;

ZelVizViewer::~ZelVizViewer() = default;

ZelViewer::ZelViewer(const ZelString& name)
    : _Name(name), _VizViewer(ZelNew<ZelVizViewer>(ZelString(name) += "Viz")) {}
ZelViewer::~ZelViewer() = default;

// The name is copied before += so that the window's own name stays as given. Window1 gets the
// viewer Window1Viewer, which in turn names its own Window1ViewerViz.
ZelFrmWindow::ZelFrmWindow(const ZelString& name)
    : _Name(name), _Viewer(ZelNew<ZelViewer>(ZelString(name) += "Viewer")) {}
ZelFrmWindow::~ZelFrmWindow() = default;

ZelFrmWindowNotification::~ZelFrmWindowNotification() = default;

ZelFrmLayout::~ZelFrmLayout() = default;

// The presence test comes first, so asking while the layout is absent creates nothing. The first
// window goes straight into the lists instead of through CreateFrmWindow, so it is neither
// journaled nor announced to subscribers. The world keeps the reference; callers get a plain
// pointer.
ZelFrmLayout* ZelFrmLayout::GetCurrentLayout() {
  WindowWorld& world = World();
  if (!world.layoutPresent) return nullptr;
  if (!world.layout) {
    world.layout = ZelNew<ZelFrmLayout>();
    ZelFrmWindow_var first = ZelNew<ZelFrmWindow>(ZelString(kFirstWindow));
    world.layout->_Windows.Append(first);
    world.layout->_ActivationOrder.Append(first);
    world.layout->_Current = first;
  }
  return world.layout.Get();
}

void ZelSetLayoutPresent(bool present) { World().layoutPresent = present; }

// Names need not be unique, as CreateFrmWindow does not check them; the window created first wins.
ZelFrmWindow* ZelFrmLayout::FindWindow(const ZelString& name) const {
  for (const ZelFrmWindow_var& window : _Windows)
    if (window->GetName() == name) return window.Get();
  return nullptr;
}

// The window must be in _Windows before it is activated, because ActivateWindow refuses windows it
// does not find there. One created without activation stays out of _ActivationOrder until it is
// first activated, so DeleteWindow does not choose it as successor.
ZelFrmWindow* ZelFrmLayout::CreateFrmWindow(const ZelString& name, bool activate) {
  ZelFrmWindow_var window = ZelNew<ZelFrmWindow>(name);
  _Windows.Append(window);
  ReportWindow("created", window);
  if (activate) ActivateWindow(window);
  return window.Get();
}

// _ActivationOrder runs from the least to the most recently activated window, each listed once:
// with A, B, C, activating A gives B, C, A. Activating the current window again still reports and
// notifies.
HRESULT ZelFrmLayout::ActivateWindow(ZelFrmWindow* window) {
  if (!window || PositionOf(_Windows, window) <= 0) return E_INVALIDARG;
  ZelFrmWindow_var hold(window);
  const int position = PositionOf(_ActivationOrder, window);
  if (position > 0) _ActivationOrder.RemovePosition(position);
  _ActivationOrder.Append(hold);
  _Current = hold;
  ReportWindow("activated", window);
  ZelVar<ZelFrmWindowNotification> data = ZelNew<ZelFrmWindowNotification>(window);
  DispatchCallbacks(ZelFrmWindow::WINDOW_ACTIVATED(), data);
  return S_OK;
}

// When the current window goes, the one activated before it takes over: with order A, B, C and C
// current, deleting C activates B, and the journal shows B activated before C deleted. Deleting
// another window leaves the current one alone.
HRESULT ZelFrmLayout::DeleteWindow(ZelFrmWindow* window) {
  const int position = window ? PositionOf(_Windows, window) : 0;
  if (position <= 0) return E_INVALIDARG;
  // The list entry may be the last reference to the window, and a callback may cause the layout
  // itself to be released; these two holds keep both alive until the end.
  ZelFrmWindow_var hold(window);
  ZelEventSubscriber_var selfHold(this);
  _Windows.RemovePosition(position);
  const int order = PositionOf(_ActivationOrder, window);
  if (order > 0) _ActivationOrder.RemovePosition(order);
  if (_Current.Get() == window) {
    // Stays null when no remaining window was ever activated, even if _Windows still has some.
    _Current = nullptr;
    if (_ActivationOrder.Size() > 0) ActivateWindow(_ActivationOrder[_ActivationOrder.Size()]);
  }
  ReportWindow("deleted", window);
  ZelVar<ZelFrmWindowNotification> data = ZelNew<ZelFrmWindowNotification>(window);
  // Subscribers are told before the viewer is dropped, so they can still reach it through the
  // window.
  DispatchCallbacks(ZelFrmWindow::WINDOW_DELETED(), data);
  // The window is gone: whoever still holds it sees no viewer any more.
  hold->_Viewer = nullptr;
  return S_OK;
}

// The document takes the main window as its parent, so _MainWindow has to be declared before
// _Document: members are initialized in declaration order.
ZelApplicationFrame::ZelApplicationFrame()
    : _MainWindow(ZelNew<ZelDialog>(nullptr, ZelString("MainWindow"))),
      _Document(ZelNew<ZelDialog>(_MainWindow.Get(), ZelString("ApplicationDocument"))),
      _Workbench(kDefaultWorkbench) {}

ZelApplicationFrame::~ZelApplicationFrame() = default;

ZelApplicationFrame* ZelApplicationFrame::GetFrame() {
  WindowWorld& world = World();
  if (!world.framePresent) return nullptr;
  if (!world.frame) world.frame = ZelNew<ZelApplicationFrame>();
  return world.frame.Get();
}

void ZelSetFramePresent(bool present) { World().framePresent = present; }

// Creates the frame if there is none yet. While the frame is marked absent the name is dropped,
// not kept for later.
void ZelSetWorkbenchName(const ZelString& name) {
  if (ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame()) frame->SetCurrentWorkbench(name);
}

// Asking for presence twice keeps the same dialog; going absent and back makes a new one.
void ZelHostControlsAccess::SetMainWindowPresent(ZelApplicationFrame& frame, bool present) {
  if (!present) {
    frame._MainWindow = nullptr;
  } else if (!frame._MainWindow) {
    frame._MainWindow = ZelNew<ZelDialog>(nullptr, ZelString("MainWindow"));
  }
}

// A recreated document gets whatever main window the frame holds at that moment as its parent.
void ZelHostControlsAccess::SetApplicationDocumentPresent(ZelApplicationFrame& frame, bool present) {
  if (!present) {
    frame._Document = nullptr;
  } else if (!frame._Document) {
    frame._Document = ZelNew<ZelDialog>(frame._MainWindow.Get(), ZelString("ApplicationDocument"));
  }
}

void ZelSetMainWindowPresent(bool present) {
  if (ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame())
    ZelHostControlsAccess::SetMainWindowPresent(*frame, present);
}

void ZelSetApplicationDocumentPresent(bool present) {
  if (ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame())
    ZelHostControlsAccess::SetApplicationDocumentPresent(*frame, present);
}

// Each call is journaled, even when the state does not change.
void ZelApplicationFrame::SetBusyCursor(bool on) {
  _Busy = on;
  ZelHostJournal::Report({"busy.cursor", {{"on", on}}});
}

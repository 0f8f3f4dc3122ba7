// The stand-in's web components (ZelCAfrComponentImpl.h): components, their elements and
// properties, and the events they raise to their controllers.
#include "ZelCAfrComponentImpl.h"
#include "ZelApplicationFrame.h"
#include "ZelHostJournal.h"

// Carries a property change from the property through its element and component to the controller.
// SetValue asks the owning element first, keeps the value, and then has the element raise an
// event, which the component hands to its controller in the same call. The component keeps its
// elements in the order they were added and reaches them through their hooks. Delete is final: it
// tears the elements down and lets go of controller and viewer, and later events are dropped.
ZEL_DEFINE_INTERFACE(ZelICAfrComponentController, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelICAfrComponentProperty, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelICAfrComponentElement, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelICAfrComponent, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelICAfrWindow, ZelBaseUnknown)
ZEL_DEFINE_CLASS(ZelCAfrComponentControllerArg, ZelBaseUnknown, "ZelAfrFoundation")
ZEL_DEFINE_CLASS(ZelCAfrProperty, ZelBaseUnknown, "ZelAfrFoundation")
ZEL_DEFINE_CLASS(ZelCAfrElement, ZelBaseUnknown, "ZelAfrFoundation")
ZEL_DEFINE_CLASS(ZelCAfrComponentImpl, ZelBaseUnknown, "ZelAfrFoundation")

ZelCAfrComponentControllerArg::ZelCAfrComponentControllerArg(const ZelString& propertyId,
                                                             const ZelString& eventId,
                                                             ZelBaseUnknown_var component,
                                                             ZelListValZelBaseUnknown_var items)
    : _PropertyID(propertyId), _EventID(eventId), _Component(std::move(component)), _Items(std::move(items)) {}

HRESULT ZelCAfrProperty::GetValue(ZelBaseUnknown_var& value) const {
  value = _Value;
  return S_OK;
}

HRESULT ZelCAfrProperty::SetValue(const ZelBaseUnknown_var& value, bool notifyController) {
  // The owner may drop this property's last other reference while it reacts.
  ZelVar<ZelCAfrProperty> self(this);
  if (_Owner) {
    const HRESULT rc = _Owner->OnPropertySet(*this, value);
    // A refusal leaves the old value in place and raises no event.
    if (FAILED(rc)) return rc;
  }
  // Kept before the notification, because the element reads the event's item back from the
  // property.
  _Value = value;
  // The owner is tested again, since OnPropertySet may have led to a teardown that cleared it.
  if (_Owner) _Owner->OnPropertyChanged(*this, notifyController);
  return S_OK;
}

namespace {

// The window side of a window component: a small forwarding object made at each query, so
// that the component holds no reference to it (and no cycle arises).
class ZelCAfrWindowFacet : public ZelICAfrWindow {
  ZEL_DECLARE_CLASS(ZelCAfrWindowFacet)
 public:
  explicit ZelCAfrWindowFacet(ZelCAfrComponentImpl* component) : _Component(component) {}

  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override {
    // Only these two identifiers are answered by the facet itself. Others go to the component, so
    // a caller can get from the window back to it.
    if (iid == ZelICAfrWindow::ClassId() || iid == ZelBaseUnknown::ClassId())
      return ZelBaseUnknown::QueryInterface(iid, out);
    return _Component->QueryInterface(iid, out);
  }
  using ZelBaseUnknown::QueryInterface;
  // Each query makes a new facet, so facet pointers differ; comparing through GetImpl still leads
  // to the one component.
  ZelBaseUnknown* GetImpl() override { return _Component.Get(); }

  HRESULT Show() override {
    if (_Component->IsDeleted()) return E_FAIL;
    _Component->SetShown(true);
    // Showing also turns the display flag on, but Hide leaves that flag as it is.
    _Component->SetDisplayFlag(true);
    return S_OK;
  }
  HRESULT Hide() override {
    _Component->SetShown(false);
    return S_OK;
  }
  bool IsShown() const override { return _Component->IsShown(); }

 private:
  // Keeps the component alive for as long as someone holds the window.
  ZelVar<ZelCAfrComponentImpl> _Component;
};
ZEL_DEFINE_CLASS(ZelCAfrWindowFacet, ZelBaseUnknown, "ZelAfrFoundation")

}  // namespace

ZelCAfrComponentImpl::ZelCAfrComponentImpl(ZelString name, ZelUnicodeString panelName,
                                           ZelUnicodeString title, bool isWindow)
    : _Name(std::move(name)), _PanelName(std::move(panelName)), _Title(std::move(title)), _IsWindow(isWindow) {}

// Does nothing more if Delete was called earlier.
ZelCAfrComponentImpl::~ZelCAfrComponentImpl() { Delete(); }

HRESULT ZelCAfrComponentImpl::QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) {
  if (out && iid == ZelICAfrWindow::ClassId() && _IsWindow && !_Deleted) {
    *out = ZelNew<ZelCAfrWindowFacet>(this).Detach();
    return S_OK;
  }
  return ZelBaseUnknown::QueryInterface(iid, out);
}

HRESULT ZelCAfrComponentImpl::GetTitle(ZelUnicodeString& title) const {
  title = _Title;
  return S_OK;
}

HRESULT ZelCAfrComponentImpl::SetTitle(const ZelUnicodeString& title) {
  if (_Deleted) return E_FAIL;
  _Title = title;
  ZelHostJournal::Report({"panel.title", {{"panel", _Name.Str()}, {"title", title.Str()}}});
  return S_OK;
}

HRESULT ZelCAfrComponentImpl::GetElements(ZelListPtrZelICAfrComponentElement& elements) {
  for (const ElementEntry& entry : _Elements) elements.Append(entry.element);
  return S_OK;
}

HRESULT ZelCAfrComponentImpl::GetElement(const ZelString& name, ZelICAfrComponentElement** element) {
  if (!element) return E_INVALIDARG;
  *element = nullptr;
  for (const ElementEntry& entry : _Elements) {
    // AddElement doesn't check for equal names; the first one added is found.
    if (entry.element->GetName() == name) {
      *element = ZelICAfrComponentElement_var(entry.element).Detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT ZelCAfrComponentImpl::SetController(ZelICAfrComponentController* controller) {
  // Clearing the controller is still allowed after deletion, setting one is not.
  if (_Deleted && controller) return E_FAIL;
  // Setting the same controller again keeps the note.
  if (_Controller.Get() != controller) _HasSessionUpdater = false;
  _Controller = controller;
  return S_OK;
}

HRESULT ZelCAfrComponentImpl::GetController(ZelICAfrComponentController** controller) const {
  if (!controller) return E_INVALIDARG;
  *controller = ZelICAfrComponentController_var(_Controller).Detach();
  // S_FALSE also passes SUCCEEDED, so callers must test the pointer.
  return *controller ? S_OK : S_FALSE;
}

HRESULT ZelCAfrComponentImpl::SetDisplayFlag(bool display) {
  if (_Deleted) return E_FAIL;
  _Display = display;
  return S_OK;
}

HRESULT ZelCAfrComponentImpl::AttachToViewer(const ZelBaseUnknown_var& viewer) {
  // A deleted component refuses a viewer but accepts null, which detaches.
  const HRESULT status = _Deleted && viewer ? E_FAIL : S_OK;
  if (ZelHostJournal::IsObserved()) {
    // The viewer by name: a window's 3D viewer is named after its window ("Window1Viz").
    std::string name;
    if (auto* viz = dynamic_cast<ZelVizViewer*>(viewer.Get())) name = viz->GetName().Str();
    else if (viewer) name = viewer->IsA();
    // Reported before the failure returns, so a refused attachment is in the journal too, with its
    // status.
    ZelHostJournal::Report(
        {"panel.attach", {{"panel", _Name.Str()}, {"viewer", name}, {"status", static_cast<std::int64_t>(status)}}});
  }
  if (FAILED(status)) return status;
  _Viewer = viewer;
  return S_OK;
}

void ZelCAfrComponentImpl::AddElement(ZelICAfrComponentElement_var element, ZelCAfrElementHooks* hooks) {
  // The hooks are not counted and are called without a null test, so they must stay valid while
  // the entry exists.
  _Elements.push_back({std::move(element), hooks});
}

void ZelCAfrComponentImpl::RaiseEvent(const ZelString& eventId, const ZelString& propertyId,
                                      ZelListValZelBaseUnknown_var items) {
  if (_Deleted || !_Controller) return;
  // The controller may delete this component, or replace itself, while it handles the event.
  ZelVar<ZelCAfrComponentImpl> self(this);
  // A second handle keeps the controller alive through its own call if it is replaced meanwhile.
  ZelICAfrComponentController_var controller = _Controller;
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      propertyId, eventId, ZelBaseUnknown_var(this), std::move(items));
  controller->ComponentAction(event);
}

void ZelCAfrComponentImpl::Reload() {
  // Walks the list itself, not a copy as DeliverHeld does, so no hook may add or remove elements
  // here.
  for (const ElementEntry& entry : _Elements) entry.hooks->Reload();
}

void ZelCAfrComponentImpl::DeliverHeld() {
  if (_Deleted) return;
  // Delivering may delete this component, or add and remove elements.
  ZelVar<ZelCAfrComponentImpl> self(this);
  // The copied handles fix the order and keep each element alive during its delivery.
  std::vector<ZelICAfrComponentElement_var> elements;
  for (const ElementEntry& entry : _Elements) elements.push_back(entry.element);
  for (const ZelICAfrComponentElement_var& element : elements) {
    if (_Deleted) return;
    // Looked up again for each element: one removed meanwhile is skipped, and one added meanwhile
    // is not visited.
    for (const ElementEntry& entry : _Elements)
      if (entry.element.Get() == element.Get()) {
        entry.hooks->DeliverHeld();
        break;
      }
  }
}

void ZelCAfrComponentImpl::Delete() {
  if (_Deleted) return;
  // Set first, so that a nested Delete returns at once and events raised during the teardown go
  // nowhere.
  _Deleted = true;
  std::vector<ElementEntry> elements;
  // Swapped out so that the component has no elements while the hooks run; the local list holds
  // them until every teardown is done.
  elements.swap(_Elements);
  for (const ElementEntry& entry : elements) entry.hooks->TearDown();
  elements.clear();
  _Controller = nullptr;
  _Viewer = nullptr;
  _Display = false;
  _Shown = false;
}

// The host's web components: a panel made of named elements, each with named properties.
//
// A component is created by ZelCAfrComponentServices from a description file and registered
// under its name; whoever asks for it gets a counted handle. The component raises its events
// (page messages, navigations, the user closing the panel) to its controller, an object that
// offers ZelICAfrComponentController, as a ZelCAfrComponentControllerArg.
//
// Ownership: the component holds one counted reference on its controller (set with
// SetController, dropped when the component is deleted) and on each of its elements; the
// elements hold none on the component. Nothing in here holds the controller's own object
// except through the interface object it handed over (usually a tie).
//
// A component answers ZelICAfrWindow when its description makes it a window panel.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelICAfrComponent;

// One event of a component, as its controller receives it. Owned by the caller.
//   event identifier  what happened ("PanelClosed", "JSMessage", "JavaScriptNotification",
//                     "NavigationCompleteNotification", "NavigationError", "PropertyChanged")
//   property id       the property concerned, when there is one (else empty)
//   component         the component that raised the event
//   items             the event's data, 1-based (item 1 of a page message is the message)
class ZEL_PLATFORM_API ZelCAfrComponentControllerArg : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelCAfrComponentControllerArg)
 public:
  ZelCAfrComponentControllerArg() = default;
  ZelCAfrComponentControllerArg(const ZelString& propertyId, const ZelString& eventId,
                                ZelBaseUnknown_var component, ZelListValZelBaseUnknown_var items);

  const ZelString& GetPropertyID() const { return _PropertyID; }
  void SetPropertyID(const ZelString& id) { _PropertyID = id; }
  const ZelString& GetEventID() const { return _EventID; }
  void SetEventID(const ZelString& id) { _EventID = id; }
  ZelBaseUnknown_var GetComponent() const { return _Component; }
  void SetComponent(ZelBaseUnknown_var component) { _Component = std::move(component); }
  const ZelListValZelBaseUnknown_var& GetItems() const { return _Items; }
  void SetItems(ZelListValZelBaseUnknown_var items) { _Items = std::move(items); }
  void AddItem(ZelBaseUnknown_var item) { _Items.Append(std::move(item)); }

 private:
  ZelString _PropertyID;
  ZelString _EventID;
  ZelBaseUnknown_var _Component;
  ZelListValZelBaseUnknown_var _Items;
};
ZEL_DECLARE_VAR(ZelCAfrComponentControllerArg)

// What a component reports its events to.
class ZEL_PLATFORM_API ZelICAfrComponentController : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelICAfrComponentController)
 public:
  // One event of the component. A null event answers E_FAIL.
  virtual HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) = 0;
};
ZEL_DECLARE_VAR(ZelICAfrComponentController)

// A named value of an element. Values are boxed (ZelBoxing.h): texts as ZelUnicodeString,
// numbers as int.
class ZEL_PLATFORM_API ZelICAfrComponentProperty : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelICAfrComponentProperty)
 public:
  virtual ZelString GetName() const = 0;
  // The current value (a null handle when never set).
  virtual HRESULT GetValue(ZelBaseUnknown_var& value) const = 0;
  // Sets the value; the element reacts to it (a URL viewer navigates on "Url").
  // With `notifyController` the component also raises "PropertyChanged" to its controller,
  // property id = the property's name, item 1 = the new value.
  virtual HRESULT SetValue(const ZelBaseUnknown_var& value, bool notifyController) = 0;
};
ZEL_DECLARE_VAR(ZelICAfrComponentProperty)
using ZelListPtrZelICAfrComponentProperty = ZelListPtr<ZelICAfrComponentProperty>;

// A named part of a component (a URL viewer, a button, ...).
class ZEL_PLATFORM_API ZelICAfrComponentElement : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelICAfrComponentElement)
 public:
  virtual ZelString GetName() const = 0;
  // Fills `property` with an added reference, E_FAIL (and null) when there is none.
  virtual HRESULT GetProperty(const ZelString& name, ZelICAfrComponentProperty** property) = 0;
  // Appends every property, in description order.
  virtual HRESULT GetProperties(ZelListPtrZelICAfrComponentProperty& properties) = 0;
  // The component the element belongs to; null once the component is deleted.
  virtual ZelVar<ZelICAfrComponent> GetComponent() const = 0;
};
ZEL_DECLARE_VAR(ZelICAfrComponentElement)
using ZelListPtrZelICAfrComponentElement = ZelListPtr<ZelICAfrComponentElement>;

class ZEL_PLATFORM_API ZelICAfrComponent : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelICAfrComponent)
 public:
  // The name it is registered under with ZelCAfrComponentServices.
  virtual ZelString GetName() const = 0;
  // The panel name it was instantiated for.
  virtual ZelUnicodeString GetPanelName() const = 0;

  virtual HRESULT GetTitle(ZelUnicodeString& title) const = 0;
  // Retitles the panel (journal "panel.title").
  virtual HRESULT SetTitle(const ZelUnicodeString& title) = 0;

  // Appends every element, in description order, each with an added reference.
  virtual HRESULT GetElements(ZelListPtrZelICAfrComponentElement& elements) = 0;
  // Fills `element` with an added reference; E_FAIL (and null) when there is no such element.
  virtual HRESULT GetElement(const ZelString& name, ZelICAfrComponentElement** element) = 0;

  // The object the component reports its events to; null removes it. The component holds
  // one reference on it until it is replaced or the component is deleted.
  virtual HRESULT SetController(ZelICAfrComponentController* controller) = 0;
  // Fills `controller` with an added reference; S_FALSE (and null) when there is none.
  virtual HRESULT GetController(ZelICAfrComponentController** controller) const = 0;

  // Whether the panel is shown in the host window (false until set).
  virtual HRESULT SetDisplayFlag(bool display) = 0;
  virtual bool GetDisplayFlag() const = 0;

  // The host viewer the panel is attached to (a 3D viewer of the current window, or null to
  // detach). The component holds one reference on it while attached.
  virtual HRESULT AttachToViewer(const ZelBaseUnknown_var& viewer) = 0;
  virtual ZelBaseUnknown_var GetAttachedViewer() const = 0;

  // True once ZelCAfrComponentServices deleted it: it then has no element and no controller.
  virtual bool IsDeleted() const = 0;
};
ZEL_DECLARE_VAR(ZelICAfrComponent)

// The window side of a window panel. Asking it for ZelICAfrComponent answers its component.
class ZEL_PLATFORM_API ZelICAfrWindow : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelICAfrWindow)
 public:
  // Brings the panel's window up in the host (marks it shown and its component displayed).
  virtual HRESULT Show() = 0;
  virtual HRESULT Hide() = 0;
  virtual bool IsShown() const = 0;
};
ZEL_DECLARE_VAR(ZelICAfrWindow)

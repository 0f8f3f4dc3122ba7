// The concrete components, elements and properties behind ZelCAfrComponentServices.
// Private to the platform.
#pragma once

#include <string>
#include <vector>

#include "ZelICAfrComponent.h"

class ZelCAfrComponentImpl;
class ZelCAfrProperty;

// What a property reports to its element.
class ZelCAfrPropertyOwner {
 public:
  virtual ~ZelCAfrPropertyOwner() = default;
  // Called before a new value is kept; a failure refuses it.
  virtual HRESULT OnPropertySet(ZelCAfrProperty& property, const ZelBaseUnknown_var& value) = 0;
  virtual void OnPropertyChanged(ZelCAfrProperty& property, bool notifyController) = 0;
};

class ZelCAfrProperty : public ZelICAfrComponentProperty {
  ZEL_DECLARE_CLASS(ZelCAfrProperty)
 public:
  enum class Type { Text, Int };
  ZelCAfrProperty(ZelString name, Type type, ZelBaseUnknown_var value)
      : _Name(std::move(name)), _Type(type), _Value(std::move(value)) {}

  ZelString GetName() const override { return _Name; }
  HRESULT GetValue(ZelBaseUnknown_var& value) const override;
  HRESULT SetValue(const ZelBaseUnknown_var& value, bool notifyController) override;

  Type GetType() const { return _Type; }
  const ZelBaseUnknown_var& Value() const { return _Value; }
  // The element clears it when it goes: a property kept longer only holds its value.
  void SetOwner(ZelCAfrPropertyOwner* owner) { _Owner = owner; }

 private:
  ZelString _Name;
  Type _Type;
  ZelBaseUnknown_var _Value;
  ZelCAfrPropertyOwner* _Owner = nullptr;
};

// What the component asks of each element.
class ZelCAfrElementHooks {
 public:
  virtual ~ZelCAfrElementHooks() = default;
  virtual void TearDown() = 0;  // the component is deleted
  virtual void Reload() {}      // the component was instantiated again
  virtual void DeliverHeld() {} // the component is about to close: deliver what waits
};

// The element operations shared by every element kind (I: the element's interface).
template <class I>
class ZelCAfrElementImpl : public I, public ZelCAfrPropertyOwner, public ZelCAfrElementHooks {
 public:
  ZelCAfrElementImpl(ZelString name, ZelCAfrComponentImpl* component);
  ~ZelCAfrElementImpl() override;

  ZelString GetName() const override { return _Name; }
  HRESULT GetProperty(const ZelString& name, ZelICAfrComponentProperty** property) override;
  HRESULT GetProperties(ZelListPtrZelICAfrComponentProperty& properties) override;
  ZelVar<ZelICAfrComponent> GetComponent() const override;

  void AddProperty(ZelVar<ZelCAfrProperty> property);
  ZelCAfrProperty* FindProperty(const char* name) const;

  HRESULT OnPropertySet(ZelCAfrProperty&, const ZelBaseUnknown_var&) override { return S_OK; }
  void OnPropertyChanged(ZelCAfrProperty& property, bool notifyController) override;
  void TearDown() override;

 protected:
  ZelVar<ZelCAfrComponentImpl> Component() const;

 private:
  ZelString _Name;
  ZelWeak<ZelBaseUnknown> _Component;
  ZelCAfrComponentImpl* _ComponentTyped;
  std::vector<ZelVar<ZelCAfrProperty>> _Properties;
};

class ZelCAfrElement : public ZelCAfrElementImpl<ZelICAfrComponentElement> {
  ZEL_DECLARE_CLASS(ZelCAfrElement)
 public:
  using ZelCAfrElementImpl::ZelCAfrElementImpl;
};

class ZelCAfrComponentImpl : public ZelICAfrComponent {
  ZEL_DECLARE_CLASS(ZelCAfrComponentImpl)
 public:
  ZelCAfrComponentImpl(ZelString name, ZelUnicodeString panelName, ZelUnicodeString title, bool isWindow);
  ~ZelCAfrComponentImpl() override;

  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override;
  using ZelBaseUnknown::QueryInterface;

  ZelString GetName() const override { return _Name; }
  ZelUnicodeString GetPanelName() const override { return _PanelName; }
  HRESULT GetTitle(ZelUnicodeString& title) const override;
  HRESULT SetTitle(const ZelUnicodeString& title) override;
  HRESULT GetElements(ZelListPtrZelICAfrComponentElement& elements) override;
  HRESULT GetElement(const ZelString& name, ZelICAfrComponentElement** element) override;
  HRESULT SetController(ZelICAfrComponentController* controller) override;
  HRESULT GetController(ZelICAfrComponentController** controller) const override;
  HRESULT SetDisplayFlag(bool display) override;
  bool GetDisplayFlag() const override { return _Display; }
  HRESULT AttachToViewer(const ZelBaseUnknown_var& viewer) override;
  ZelBaseUnknown_var GetAttachedViewer() const override { return _Viewer; }
  bool IsDeleted() const override { return _Deleted; }

  // Building (services only).
  void AddElement(ZelICAfrComponentElement_var element, ZelCAfrElementHooks* hooks);
  // Raises one event to the controller, synchronously; nothing without a controller.
  void RaiseEvent(const ZelString& eventId, const ZelString& propertyId,
                  ZelListValZelBaseUnknown_var items);
  void Reload();
  // Before the component closes: each element delivers to the controller, in order, the page
  // texts that wait for the host.
  void DeliverHeld();
  void Delete();
  bool HasController() const { return static_cast<bool>(_Controller); }

  // The command the host was running when the component was instantiated (or instantiated
  // again), "" when none: the command the panel serves, as the host sees it.
  const std::string& GetCommandName() const { return _CommandName; }
  void SetCommandName(std::string name) { _CommandName = std::move(name); }
  // Whether the component's controller made a session updater while it handled one of the
  // page's messages; a new controller starts without.
  bool HasSessionUpdater() const { return _HasSessionUpdater; }
  void NoteSessionUpdater() { _HasSessionUpdater = true; }

  bool IsWindow() const { return _IsWindow; }
  bool IsShown() const { return _Shown; }
  void SetShown(bool shown) { _Shown = shown; }

 private:
  struct ElementEntry {
    ZelICAfrComponentElement_var element;
    ZelCAfrElementHooks* hooks;
  };
  ZelString _Name;
  ZelUnicodeString _PanelName;
  ZelUnicodeString _Title;
  bool _IsWindow;
  bool _Display = false;
  bool _Shown = false;
  bool _Deleted = false;
  std::vector<ElementEntry> _Elements;
  ZelICAfrComponentController_var _Controller;
  ZelBaseUnknown_var _Viewer;
  std::string _CommandName;
  bool _HasSessionUpdater = false;
};

// ---- template members ----

template <class I>
ZelCAfrElementImpl<I>::ZelCAfrElementImpl(ZelString name, ZelCAfrComponentImpl* component)
    : _Name(std::move(name)), _Component(component), _ComponentTyped(component) {}

template <class I>
ZelCAfrElementImpl<I>::~ZelCAfrElementImpl() {
  for (auto& property : _Properties) property->SetOwner(nullptr);
}

template <class I>
HRESULT ZelCAfrElementImpl<I>::GetProperty(const ZelString& name, ZelICAfrComponentProperty** property) {
  if (!property) return E_INVALIDARG;
  *property = nullptr;
  for (auto& p : _Properties) {
    if (p->GetName() == name) {
      p->AddRef();
      *property = p.Get();
      return S_OK;
    }
  }
  return E_FAIL;
}

template <class I>
HRESULT ZelCAfrElementImpl<I>::GetProperties(ZelListPtrZelICAfrComponentProperty& properties) {
  for (auto& p : _Properties) properties.Append(ZelVar<ZelICAfrComponentProperty>(p.Get()));
  return S_OK;
}

template <class I>
ZelVar<ZelCAfrComponentImpl> ZelCAfrElementImpl<I>::Component() const {
  if (!_Component.IsAlive()) return {};
  return ZelVar<ZelCAfrComponentImpl>(_ComponentTyped);
}

template <class I>
ZelVar<ZelICAfrComponent> ZelCAfrElementImpl<I>::GetComponent() const {
  ZelVar<ZelCAfrComponentImpl> component = Component();
  if (!component || component->IsDeleted()) return {};
  return ZelVar<ZelICAfrComponent>(component.Get());
}

template <class I>
void ZelCAfrElementImpl<I>::AddProperty(ZelVar<ZelCAfrProperty> property) {
  property->SetOwner(this);
  _Properties.push_back(std::move(property));
}

template <class I>
ZelCAfrProperty* ZelCAfrElementImpl<I>::FindProperty(const char* name) const {
  for (auto& p : _Properties)
    if (p->GetName() == name) return p.Get();
  return nullptr;
}

template <class I>
void ZelCAfrElementImpl<I>::OnPropertyChanged(ZelCAfrProperty& property, bool notifyController) {
  if (!notifyController) return;
  ZelVar<ZelCAfrComponentImpl> component = Component();
  if (!component) return;
  ZelListValZelBaseUnknown_var items;
  items.Append(property.Value());
  component->RaiseEvent(ZelString("PropertyChanged"), property.GetName(), std::move(items));
}

template <class I>
void ZelCAfrElementImpl<I>::TearDown() {
  for (auto& property : _Properties) property->SetOwner(nullptr);
}

// A URL viewer element (ZelCAfrUrlViewer.cpp); `hooks` answers its component-side hooks.
ZelICAfrComponentElement_var ZelCAfrNewUrlViewer(ZelString name, ZelCAfrComponentImpl* component,
                                                 std::vector<ZelVar<ZelCAfrProperty>> properties,
                                                 ZelCAfrElementHooks** hooks);

// Base class of the controllers of web components: a command that receives the events of a
// component (ComponentAction) and takes part in the host's selection for the objects its page
// shows. Every operation has a do-nothing default; a controller overrides what it serves.
//
// The component reaches a controller through ZelICAfrComponentController, which the
// controller's class offers through the object model (a tie forwarding to ComponentAction);
// this class does not derive from that interface.
//
// Selection. The current object is a weak reference: it never keeps the object alive, and a
// gone object is simply no current object. NotifToSelector makes the current object the
// host's current selection; NotifMultiToSelector does the same with the objects that
// GetSelectedObjects gives. Both replace what the current selection held (one change
// notification for the whole batch), with one path element per object from
// CreatePathElement, in order; objects for which CreatePathElement answers null are left
// out. They answer E_FAIL without a current editor or current selection and S_FALSE when
// there is nothing to select (the selection is then left alone).
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelCommand.h"
#include "ZelICAfrComponent.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"

class ZelFrmEditor;
class ZelPathElement;
class ZelSO;
class ZelViewer;

class ZEL_PLATFORM_API ZelCAfrAdapterCAfrComponentController : public ZelCommand {
  ZEL_DECLARE_CLASS(ZelCAfrAdapterCAfrComponentController)
 public:
  // `editor`: the editor whose selection the controller works on; null means the current
  // editor at the time of each selection. The three flags are kept for whoever reads them.
  explicit ZelCAfrAdapterCAfrComponentController(ZelCommand* father = nullptr, bool exclusive = true,
                                                 ZelFrmEditor* editor = nullptr, bool multiSelection = true,
                                                 bool preselection = false);
  ~ZelCAfrAdapterCAfrComponentController() override;

  virtual HRESULT SaveState();
  virtual HRESULT RestoreState();
  // One event of the component (ZelICAfrComponent.h). Default: E_NOTIMPL.
  virtual HRESULT ComponentAction(ZelCAfrComponentControllerArg* event);
  // The user opened the component's own menu. Default: E_NOTIMPL.
  virtual HRESULT ComponentActionOnDisplayMenu(ZelCAfrComponentControllerArg* event);
  // The viewer the panel works with. Default: null.
  virtual ZelViewer* GetViewer();
  // The application object the panel stands for. Default: the current object (no reference
  // given: valid while someone else holds it).
  virtual ZelBaseUnknown* GetAppObject();
  // Pointer events on an object of the page. Defaults: the object becomes the current object
  // (OnContext, OnActivate, OnSelect) or nothing happens (OnMoveOver); S_OK.
  virtual HRESULT OnContext(ZelBaseUnknown* object);
  virtual HRESULT OnActivate(ZelBaseUnknown* object);
  virtual HRESULT OnMoveOver(ZelBaseUnknown* object);
  virtual HRESULT OnSelect(ZelBaseUnknown* object);
  // Adds the objects to the current selection, keeping what it holds. Default: one path
  // element each (CreatePathElement), the change notified once; E_FAIL without editor or
  // selection, S_FALSE for an empty list.
  virtual HRESULT AddCSOMulti(const ZelListValZelBaseUnknown_var& objects);
  // A new path element for the object, owned by the caller; null for a null object.
  // Default: a path element of the object's implementation.
  virtual ZelPathElement* CreatePathElement(ZelBaseUnknown_var object);
  // The current object, or null.
  virtual ZelBaseUnknown_var GetCurrentObject();
  // The host's selection changed to `set` (may be null). Default: S_OK, nothing.
  virtual HRESULT OnSO(ZelSO* set);
  // Whether the object's path is in the current selection.
  virtual bool IsSelected(ZelBaseUnknown* object);
  virtual HRESULT NotifToSelector();
  // The user right-clicked the current object: it is selected (as NotifToSelector) and the
  // contextual menu is asked for.
  virtual HRESULT NotifRightClickToSelector();
  // Default: E_NOTIMPL (no contextual menu of its own).
  virtual HRESULT DisplayContextualMenu();
  // Whether the object is the current object or one of GetSelectedObjects.
  virtual bool IsSelectedWithoutCSO(ZelBaseUnknown* object);
  // The objects NotifMultiToSelector selects. Default: none.
  virtual void GetSelectedObjects(ZelListValZelBaseUnknown_var& objects);
  virtual HRESULT NotifMultiToSelector();

  void SetCurrentObject(ZelBaseUnknown* object) { _CurrentObject = object; }
  bool IsExclusive() const { return _Exclusive; }
  bool IsMultiSelection() const { return _MultiSelection; }
  bool IsPreselection() const { return _Preselection; }

 protected:
  // The object the selection operations work on (weak: see the header comment).
  ZelBaseUnknown_WR _CurrentObject;

 private:
  HRESULT SelectObjects(const ZelListValZelBaseUnknown_var& objects, bool replace);
  ZelWeak<ZelBaseUnknown> _Editor;
  bool _Exclusive;
  bool _MultiSelection;
  bool _Preselection;
};
ZEL_DECLARE_VAR(ZelCAfrAdapterCAfrComponentController)

// Registration of the module with the host's object modeler: the module record, the panel
// controller's meta class, and the tie by which a controller offers
// ZelICAfrComponentController (the interface through which the host delivers a panel's
// component events).
#include <memory>
#include <new>

#include "ZelCommand.h"
#include "ZelICAfrComponent.h"
#include "ZelObjectModeler.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdWidgetExport.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"

// ---------------------------------------------------------------------------------------------
// The controller's meta class: created once, on first use, under the object modeler's guard.
// ---------------------------------------------------------------------------------------------
namespace {
// Describes the panel controller to the object modeler and supplies the tie through which the host
// reaches it. Constructing the module object at load runs the registration table, whose first
// entry binds the controller's meta class and the interface to the exported factory. The factory
// makes a tie around an implementation, and the tie passes component events on to that controller.
// Both meta slots and the tie bookkeeping are shared by these steps and must stay defined above
// the module object, because statics of one source file are constructed in order of definition and
// registration already uses the slots.
ZelMetaObjectSlot g_ControllerMeta;
ZelMetaObjectSlot g_ControllerTieMeta;
ZelTieBookkeeping g_TieBookkeeping;
// One constant keeps the kind the same in the tie's meta object, its counting calls and its
// destruction.
constexpr int kTieKind = 6;
}  // namespace

const ZelMetaClass* ZelPLMBaseLifeCycleCmdController::ClassMetaObject() {
  // The base class's meta object is fetched inside the creator, so it exists before this one is
  // made from it.
  return g_ControllerMeta.GetOrCreate([] {
    return fct_RetrieveMetaObject("ZelPLMBaseLifeCycleCmdController", 1, ZelCommand::ClassMetaObject(),
                                  "Null", "ZelImmQDMBaseUI", sizeof(ZelPLMBaseLifeCycleCmdController));
  });
}

const ZelMetaClass* ZelPLMBaseLifeCycleCmdController::GetMetaObject() const { return ClassMetaObject(); }

const char* ZelPLMBaseLifeCycleCmdController::IsA() const { return ClassMetaObject()->GetName(); }

// A null name gives false instead of reaching the meta object.
bool ZelPLMBaseLifeCycleCmdController::IsAKindOf(const char* className) const {
  return className && ClassMetaObject()->IsAKindOf(className);
}

// ---------------------------------------------------------------------------------------------
// The tie: a ZelICAfrComponentController with its own count that forwards to the controller.
// ---------------------------------------------------------------------------------------------
class TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController : public ZelICAfrComponentController {
 public:
  TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController() = default;
  ~TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController() override {
    Tie_Destruct(kTieKind, _Tie, &g_TieBookkeeping);
  }

  static const ZelMetaClass* MetaObject() {
    return g_ControllerTieMeta.GetOrCreate([] {
      return Tie_InitMetaObject(ZelICAfrComponentController::ClassId(), "ZelICAfrComponentController",
                                ZelICAfrComponentController::MetaObject(),
                                ZelPLMBaseLifeCycleCmdController::ClassMetaObject(), kTieKind);
    });
  }

  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override {
    return Tie_Query(this, MetaObject(), 1, iid, out);
  }
  using ZelICAfrComponentController::QueryInterface;  // by name too, as every object
  ULONG AddRef() override { return Tie_AddRef(_Tie._Implementation, kTieKind, _Tie); }
  ULONG Release() override {
    // True means the last reference is gone. The count is a member of the tie, so after the delete
    // a literal 0 is returned and no member is read.
    if (Tie_Release(_Tie._Implementation, kTieKind, _Tie)) {
      delete this;
      return 0;
    }
    return _Tie._Count.load();
  }
  const ZelMetaClass* GetMetaObject() const override { return MetaObject(); }
  // No reference is added here, so a caller that keeps the pointer must take its own.
  ZelBaseUnknown* GetImpl() override { return _Tie._Implementation; }

  HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) override {
    return ZelPLMBaseHostCall("TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController::ComponentAction",
                              [this, event] {
                                // The cast gives null both for a missing implementation and for an
                                // object of another class, and either ends in E_FAIL. The event is
                                // passed on unchecked, null included.
                                auto* controller = dynamic_cast<ZelPLMBaseLifeCycleCmdController*>(_Tie._Implementation);
                                if (!controller) return E_FAIL;
                                return controller->ComponentAction(event);
                              });
  }

  ZelTieState _Tie;
};

// Null is the answer when the allocation or Tie_Construct fails, and it is also the fallback given
// to the host call wrapper.
extern "C" ZEL_LIFECYCLE_WIDGET_API IUnknown* CreateTIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController(
    ZelBaseUnknown* implementation, ZelBaseUnknown* other) {
  using Tie = TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController;
  return ZelPLMBaseHostCallOr(
      "CreateTIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController", static_cast<IUnknown*>(nullptr),
      [implementation, other]() -> IUnknown* {
        // The unique_ptr owns the tie until it is complete: if Tie_Construct fails, the early
        // return deletes it through its destructor.
        std::unique_ptr<Tie> tie(new (std::nothrow) Tie());
        if (!tie) return nullptr;
        const ZelMetaClass* controllerMeta = ZelPLMBaseLifeCycleCmdController::ClassMetaObject();
        if (FAILED(Tie_Construct(tie->_Tie, Tie::MetaObject(), implementation, controllerMeta->GetName(),
                                 controllerMeta->GetKind(), &g_TieBookkeeping, nullptr, other)))
          return nullptr;
        // Ownership passes to the caller here, and from now on Release deletes the tie.
        return tie.release();
      });
}

extern "C" ZEL_LIFECYCLE_WIDGET_API const ZelMetaClass* TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdControllerMetaObject() {
  return TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController::MetaObject();
}

ZelOMModule* ZelPLMBaseLifeCycleCmdControllerRegisterTie() {
  // Evaluating the arguments creates both meta objects if this is their first use.
  ZelPLMBaseHostCallVoid("ZelPLMBaseLifeCycleCmdControllerRegisterTie", [] {
    (void)ZelFillDictionary::Register(ZelPLMBaseLifeCycleCmdController::ClassMetaObject(),
                                      ZelICAfrComponentController::MetaObject(),
                                      &CreateTIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController,
                                      nullptr, 1);
  });
  // Only the address is returned, since the module's constructor may still be running when the
  // table calls this function.
  return ZelPLMBaseLifeCycleCmdWidgetModule();
}

// ---------------------------------------------------------------------------------------------
// The module record. Its table lists the registration functions in order: the controller's
// tie binding, the OK-button action's binding, the post-treatment action's binding (the
// actions' functions are defined beside their classes).
// ---------------------------------------------------------------------------------------------
namespace {

const ZelOMRegistrationFunction kRegistrationTable[] = {
    &ZelPLMBaseLifeCycleCmdControllerRegisterTie,
    &ZelPLMBaseWebInWinLifecycleExecuteOnOkRegisterBOA,
    &ZelPLMBaseWebInWinLifecyclePostTreatmentsRegisterBOA,
};

// The bounds are taken from the array, so a new row in the table needs no count changed.
const ZelOMModuleInfo kModuleInfo{"ZelPLMBaseLifeCycleCmdWidget", std::begin(kRegistrationTable),
                                  std::end(kRegistrationTable)};

// Built at load; its address is known before its constructor runs the table.
ZelOMModule g_Module(kModuleInfo);

}  // namespace

ZelOMModule* ZelPLMBaseLifeCycleCmdWidgetModule() { return &g_Module; }

// Dropping the switches also drops the remembered tenant, so the next getter reads the environment
// again.
void ZelPLMBaseLifeCycleCmdWidgetForgetProcessMemory() {
  ZelPLMBaseLifeCycleCmdWidgetForgetPanels();
  ZelPLMBaseLifeCycleCmdWidgetForgetSwitches();
}

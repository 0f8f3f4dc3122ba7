// What every web-to-win action of the module shares, written once: its meta class (named
// after the class, derived from ZelIImmWebToWinAction's, ZelPLMBaseClassMeta.h), its name and
// GetActionName, the adapter factory the host finds by name and the registration function of
// the module record that binds the class to ZelIImmWebToWinAction through that factory.
//
// An action derives from ZelPLMBaseWebToWinAction<Action>, names itself in
// `static constexpr char kClassName[]`, does its work in
// `HRESULT RunAction(ZelICAfrComponent*, JSON::JIStream&)` (never given a null component), and
// has its factory and registration function defined by ZEL_PLMBASE_WEB_TO_WIN_ACTION_BINDING(Action)
// in its source (the factory declared in its header by
// ZEL_PLMBASE_DECLARE_WEB_TO_WIN_ACTION_FACTORY(Action)). Every entry runs inside the host
// boundary, whose traces name the entry as "<Action>::GetActionName", "<Action>::ExecuteAction",
// "CreateBOAZelIImmWebToWinAction<Action>" and "<Action>RegisterBOA".
#pragma once

#include <array>
#include <cstddef>

#include "ZelIImmWebToWinAction.h"
#include "ZelObjectModeler.h"
#include "ZelPLMBaseClassMeta.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseLifeCycleCmdWidgetExport.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelTrace.h"
#include "ZelUnicodeString.h"

// Two texts joined at compile time, for the boundary's entry names.
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M - 1> ZelPLMBaseJoinedName(const char (&first)[N], const char (&second)[M]) {
  std::array<char, N + M - 1> joined{};
  for (std::size_t i = 0; i + 1 < N; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) joined[N - 1 + i] = second[i];
  return joined;
}

template <class Action>
class ZelPLMBaseWebToWinAction
    : public ZelPLMBaseClassMeta<Action, ZelImmWebToWinActionAdapter, &ZelIImmWebToWinAction::MetaObject> {
  using Meta = ZelPLMBaseClassMeta<Action, ZelImmWebToWinActionAdapter, &ZelIImmWebToWinAction::MetaObject>;

 public:
  static constexpr char kLateType[] = "Zelnull";

  ZelPLMBaseWebToWinAction(const ZelPLMBaseWebToWinAction&) = delete;
  ZelPLMBaseWebToWinAction& operator=(const ZelPLMBaseWebToWinAction&) = delete;

  [[nodiscard]] HRESULT GetActionName(ZelUnicodeString& name) override {
    static constexpr auto kEntry = ZelPLMBaseJoinedName(Action::kClassName, "::GetActionName");
    return ZelPLMBaseHostCall(kEntry.data(), [this, &name] {
      name = _ActionName;
      return S_OK;
    });
  }

  // Traces the entry, refuses a null component (E_FAIL) and runs the action's RunAction with
  // the component, inside the host boundary.
  [[nodiscard]] HRESULT ExecuteAction(ZelICAfrComponent* component, JSON::JIStream& data) override {
    static constexpr auto kEntry = ZelPLMBaseJoinedName(Action::kClassName, "::ExecuteAction");
    return ZelPLMBaseHostCall(kEntry.data(), [this, component, &data] {
      ZelTrace("%s\n", kEntry.data());
      if (!component) return E_FAIL;
      return static_cast<Action*>(this)->RunAction(component, data);
    });
  }

  // The body of the adapter factory: answers the object itself, with a reference.
  static IUnknown* CreateBOA(ZelBaseUnknown* object, ZelBaseUnknown* other) noexcept {
    static constexpr auto kEntry = ZelPLMBaseJoinedName("CreateBOAZelIImmWebToWinAction", Action::kClassName);
    return ZelPLMBaseHostCallOr(kEntry.data(), static_cast<IUnknown*>(nullptr), [object, other] {
      return ToCreateBOA(object, other, Meta::ClassMetaObject(), ZelIImmWebToWinAction::ClassId(),
                         [] { return static_cast<ZelBaseUnknown*>(nullptr); });
    });
  }

  // The body of the registration function: binds the class to ZelIImmWebToWinAction through
  // `factory` and answers the module's record.
  static ZelOMModule* RegisterBOA(ZelInterfaceFactory factory) noexcept {
    static constexpr auto kEntry = ZelPLMBaseJoinedName(Action::kClassName, "RegisterBOA");
    ZelPLMBaseHostCallVoid(kEntry.data(), [factory] {
      (void)ZelFillDictionary::Register(Meta::ClassMetaObject(), ZelIImmWebToWinAction::MetaObject(), factory, nullptr,
                                        1);
    });
    return ZelPLMBaseLifeCycleCmdWidgetModule();
  }

 protected:
  explicit ZelPLMBaseWebToWinAction(const ZelUnicodeString& actionName) : _ActionName(actionName) {}
  ~ZelPLMBaseWebToWinAction() override = default;

  const ZelUnicodeString _ActionName;
};

// The adapter factory of an action's binding, as the host finds it by name.
#define ZEL_PLMBASE_DECLARE_WEB_TO_WIN_ACTION_FACTORY(Action)                                    \
  extern "C" ZEL_LIFECYCLE_WIDGET_API IUnknown* CreateBOAZelIImmWebToWinAction##Action(ZelBaseUnknown* object, \
                                                                                    ZelBaseUnknown* other)

// The factory and the registration function (Action##RegisterBOA, ZelPLMBaseLifeCycleCmdWidgetModule.h).
#define ZEL_PLMBASE_WEB_TO_WIN_ACTION_BINDING(Action)                                              \
  extern "C" IUnknown* CreateBOAZelIImmWebToWinAction##Action(ZelBaseUnknown* object, ZelBaseUnknown* other) { \
    return ZelPLMBaseWebToWinAction<Action>::CreateBOA(object, other);                             \
  }                                                                                                \
  ZelOMModule* Action##RegisterBOA() {                                                             \
    return ZelPLMBaseWebToWinAction<Action>::RegisterBOA(&CreateBOAZelIImmWebToWinAction##Action); \
  }

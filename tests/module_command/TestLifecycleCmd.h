// A lifecycle command as another module writes it: built against the exported header only,
// overriding every hook. What each hook does is set by the test; every call is logged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZelBoxing.h"
#include "ZelCommandHeader.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"

struct TestLifecycleSettings {
  ZelString widgetName = "MaturityWidget";
  int operation = 1;
  ZelString commandName = "TestMaturityCmd";
  ZelString panelName = "Maturity";
  ZelWidgetLifeCycle lifeCycle = ZelWidgetApplicationLC;
  std::uint64_t agentBehavior = 0;
  unsigned char updateCSO = 0;
};

struct TestLifecycleHooks {
  HRESULT selection2 = S_OK;  // answer of ManageSelection with two arguments
  HRESULT selection3 = S_OK;  // answer of ManageSelection with three arguments
  HRESULT control = S_OK;     // answer of ManageControl
  unsigned char clearCSOOnExit = 0;
  bool takeAgentObjects = true;  // ManageSelection copies the agent's components
  bool resetAgent = false;       // ManageSelection makes the agent forget its values
  std::uint64_t agentBehavior = 0;  // when not 0, ManageSelection gives the agent this behaviour
  std::vector<std::pair<std::string, std::string>> setOptions;  // ManageOptions sets these
  std::vector<std::string> removeOptions;                        // ... and removes these
  int actions = 0;  // ManageActions adds this many (boxed texts)
  HRESULT onCSO = E_NOTIMPL;  // answer of ManageSelectionOnCSO
};

class TestLifecycleCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  TestLifecycleCmd(const TestLifecycleSettings& s, TestLifecycleHooks hooks, std::vector<std::string>* log)
      : ZelPLMBaseLifeCycleCmdWidgetCmd(s.widgetName, static_cast<PLMOperation>(s.operation), s.commandName,
                                        s.panelName, s.lifeCycle, s.agentBehavior, s.updateCSO),
        _Hooks(std::move(hooks)),
        _Log(log) {}
  TestLifecycleCmd(const TestLifecycleCmd&) = default;

  HRESULT ManageSelectionOnCSO(ZelListPtrZelIPLMComponent& selected, ZelListPtrZelIPLMComponent& targets) override {
    Log("ManageSelectionOnCSO");
    if (SUCCEEDED(_Hooks.onCSO))
      for (const ZelIPLMComponent_var& c : selected.Items()) targets.Append(c);
    return _Hooks.onCSO;
  }
  HRESULT PanelClosed() override {
    Log("PanelClosed");
    return S_OK;
  }

  // The resolution is protected: a derived command may use it for identifiers of its own.
  using ZelPLMBaseLifeCycleCmdWidgetCmd::PLMIDCompletion;

 protected:
  HRESULT ManageOptions(WidgetOptions& options) override {
    Log("ManageOptions");
    for (const auto& [key, value] : _Hooks.setOptions)
      (void)options.Insert(ZelString(key.c_str()), ZelString(value.c_str()), 1);
    for (const std::string& key : _Hooks.removeOptions) (void)options.Remove(ZelString(key.c_str()));
    return S_OK;
  }
  HRESULT ManageActions(ZelListValZelBaseUnknown_var& actions) override {
    Log("ManageActions");
    for (int i = 1; i <= _Hooks.actions; ++i)
      actions.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(("action" + std::to_string(i)).c_str())));
    return S_OK;
  }
  HRESULT ManageSelection(ZelPLMComponentAgent*& agent, ZelListValZelBaseUnknown_var& selection) override {
    Log("ManageSelection2");
    if (agent && _Hooks.takeAgentObjects) {
      ZelListPtrZelIPLMComponent components;
      (void)agent->GetSelectedComponents(components, 1);
      for (const ZelIPLMComponent_var& c : components.Items()) selection.Append(ZelBaseUnknown_var(c.Get()));
    }
    if (agent && _Hooks.resetAgent) agent->InitializeAcquisition();
    if (agent && _Hooks.agentBehavior) agent->SetBehavior(_Hooks.agentBehavior);
    return _Hooks.selection2;
  }
  HRESULT ManageSelection(ZelPLMComponentAgent*&, ZelListValZelBaseUnknown_var& selection,
                          SelectionData& data) override {
    Log("ManageSelection3");
    data.RemoveAll();
    for (int i = 1; i <= selection.Size(); ++i) {
      (void)data.Insert(ZelPLMID::MakeSimple(ZelPLMID_Any(ZelPLMID_Any::Bytes{static_cast<std::uint8_t>(i)})),
                        ZelOmxAny(ZelUnicodeString("data")));
    }
    return _Hooks.selection3;
  }
  HRESULT ManageControl(ZelListValZelBaseUnknown_var&) override {
    Log("ManageControl");
    return _Hooks.control;
  }
  unsigned char ClearCSO_OnExit() override {
    Log("ClearCSO_OnExit");
    return _Hooks.clearCSOOnExit;
  }

 private:
  void Log(const char* what) {
    if (_Log) _Log->push_back(what);
  }
  TestLifecycleHooks _Hooks;
  std::vector<std::string>* _Log;
};
ZEL_DECLARE_VAR(TestLifecycleCmd)

// Registers the test command's class and a header that starts it with `arguments`
// ("ID" -> text; an ID starting with "#" carries the integer of its text instead).
inline ZelCommandHeader* RegisterTestLifecycleHeader(
    const char* headerId, const TestLifecycleSettings& settings, const TestLifecycleHooks& hooks,
    std::vector<std::string>* log, const std::vector<std::pair<std::string, std::string>>& arguments) {
  ZelCommandClassRegistry::Register("ZelTestLifecycleModule", headerId, [settings, hooks, log] {
    return ZelCommand_var(ZelNew<TestLifecycleCmd>(settings, hooks, log));
  });
  ZelAfrCommandHeaderArgs args;
  for (const auto& [id, value] : arguments) {
    if (!id.empty() && id[0] == '#')
      (void)args.Set(ZelString(id.substr(1).c_str()), ZelBoxingOfint::Box(std::stoi(value)));
    else
      (void)args.Set(ZelString(id.c_str()), ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(value.c_str())));
  }
  return CreateCmdHdrArgs(headerId, "ZelTestLifecycleModule", headerId, &args, "", "ZelTestFw", 1);
}

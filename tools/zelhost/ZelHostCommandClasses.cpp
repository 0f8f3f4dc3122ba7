// The command classes a scenario puts on command headers (ZelHostCommandClasses.h), built from
// the scenario's arguments.
#include "ZelHostCommandClasses.h"

#include "ZelHostJournal.h"
#include "ZelHostModules.h"

#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseWebInWinLifecycleCmd.h"
#include "ZelPLMWorld.h"

namespace {

// The cast to unsigned keeps a negative status at eight hex digits: E_FAIL reads "0x80004005" and
// S_OK "0x00000000".
std::string StatusText(HRESULT status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// A lifecycle command of another module, as a scenario describes it: each hook does what the
// scenario says and reports its call.
class ZelHostDerivedLifeCycleCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  // The hooks and the name are copied into the command, because its hooks are called after the
  // constructor's argument may be gone.
  ZelHostDerivedLifeCycleCmd(const ZelHostCommandClass& c)
      : ZelPLMBaseLifeCycleCmdWidgetCmd(ZelString(c.widget), static_cast<PLMOperation>(c.operation), ZelString(c.name),
                                        ZelString(c.panel), static_cast<ZelWidgetLifeCycle>(c.lifecycle), c.behavior,
                                        c.updateCSO ? 1 : 0),
        _Hooks(c.hooks),
        _Name(c.name) {}

  // Any setting other than "fail" and "targets" leaves E_NOTIMPL, the answer of a hook that is not
  // implemented. With "targets" the result is S_OK even when no name is found; the reported number
  // of targets shows how many were.
  HRESULT ManageSelectionOnCSO(ZelListPtrZelIPLMComponent& selected, ZelListPtrZelIPLMComponent& targets) override {
    HRESULT result = E_NOTIMPL;
    if (_Hooks.selectionOnCSO == "fail") {
      result = E_FAIL;
    } else if (_Hooks.selectionOnCSO == "targets") {
      for (const auto& name : _Hooks.selectionOnCSOTargets) {
        ZelIPLMComponent_var component = ZelPLMWorld::GetComponent(name);
        if (component) targets.Append(component);
      }
      result = S_OK;
    }
    Report("ManageSelectionOnCSO", result, {{"selected", std::int64_t{selected.Size()}}, {"targets", std::int64_t{targets.Size()}}});
    return result;
  }

  HRESULT PanelClosed() override {
    // Only the call is of interest here: the scenario has no setting for this hook, and the answer
    // is E_NOTIMPL each time.
    Report("PanelClosed", E_NOTIMPL, {});
    return E_NOTIMPL;
  }

 protected:
  HRESULT ManageOptions(WidgetOptions& options) override {
    for (const auto& [key, value] : _Hooks.addOptions) {
      // Removing the key before inserting it leaves the scenario's value in place whether or not
      // the option was there already.
      options.Remove(ZelString(key));
      options.Insert(ZelString(key), ZelString(value), 0);
    }
    // Removal comes after the additions, so a key named in both lists ends up absent.
    for (const auto& key : _Hooks.removeOptions) options.Remove(ZelString(key));
    Report("ManageOptions", S_OK, {{"options", std::int64_t{options.Size()}}});
    return S_OK;
  }

  using ZelPLMBaseLifeCycleCmdWidgetCmd::ManageSelection;
  HRESULT ManageSelection(ZelPLMComponentAgent*& agent, ZelListValZelBaseUnknown_var& selection,
                          SelectionData& data) override {
    const HRESULT result = static_cast<HRESULT>(_Hooks.manageSelection);
    // With a failing result from the scenario, the selection and the data stay as they were passed
    // in.
    if (SUCCEEDED(result)) {
      // The agent can be null, and then nothing is taken from it even if the scenario asks for a
      // filled selection.
      if (agent && _Hooks.fillSelection) {
        ZelListPtrZelIPLMComponent components;
        agent->GetSelectedComponents(components, 1);
        // These lists count from 1, so the loop includes Size().
        for (int i = 1; i <= components.Size(); ++i) selection.Append(ZelBaseUnknown_var(components[i]));
      }
      for (const auto& [object, entries] : _Hooks.selectionData) {
        ZelOmxAny map = ZelOmxAny::CreateMap();
        for (const auto& [key, value] : entries) map.SetKey(ZelString(key), ZelOmxAny::CreateString(ZelUnicodeString(std::string_view(value))));
        // The object's entry is replaced as a whole, not merged: keys it held before are gone
        // unless the scenario names them again.
        data.Remove(ZelPLMWorld::GetPLMID(object));
        data.Insert(ZelPLMWorld::GetPLMID(object), map, 0);
      }
    }
    Report("ManageSelection", result, {{"selection", std::int64_t{selection.Size()}}, {"data", std::int64_t{data.Size()}}});
    return result;
  }

  // The selection is only counted, not changed; the scenario decides the result alone.
  HRESULT ManageControl(ZelListValZelBaseUnknown_var& selection) override {
    const HRESULT result = static_cast<HRESULT>(_Hooks.manageControl);
    Report("ManageControl", result, {{"selection", std::int64_t{selection.Size()}}});
    return result;
  }

  unsigned char ClearCSO_OnExit() override {
    // Report takes an HRESULT, so the yes or no appears in the same hex form: "0x00000001" for
    // yes, "0x00000000" for no.
    Report("ClearCSO_OnExit", _Hooks.clearCSOOnExit ? 1 : 0, {});
    return _Hooks.clearCSOOnExit ? 1 : 0;
  }

 private:
  // The command, hook and result come first and the hook's own counts after them. The account
  // prints fields in this order, for example "hook=ManageOptions, result=0x00000000, options=3"
  // after the command's name.
  void Report(const char* hook, HRESULT result, std::vector<std::pair<std::string, ZelJournalValue>> extra) {
    ZelJournalEvent event{"hook", {{"command", _Name}, {"hook", std::string(hook)}, {"result", StatusText(result)}}};
    for (auto& field : extra) event.fields.push_back(std::move(field));
    ZelHostJournal::Report(std::move(event));
  }

  ZelHostHooks _Hooks;
  std::string _Name;
};

}  // namespace

// Returns true once the class is registered under the module and class name. An unknown kind
// registers nothing, fills `problem` and returns false.
bool ZelHostRegisterCommandClass(const ZelHostCommandClass& c, const ZelString& module, const ZelString& className,
                                 std::string& problem) {
  // A declared class is handled elsewhere whatever its kind says, so this test must stay ahead of
  // the kinds.
  if (c.registered) return ZelHostRegisterDeclaredClass(c, module, className, problem);
  if (c.kind == "recording") {
    ZelCommandClassRegistry::RegisterRecording(module, className);
    return true;
  }
  if (c.kind == "widget") {
    // The description is captured by value, here and in the factories below, because the registry
    // calls them later, when the caller's object may no longer exist. Each call makes a new
    // command.
    ZelCommandClassRegistry::Register(module, className, [c]() -> ZelCommand_var {
      return ZelNew<ZelPLMBaseLifeCycleCmdWidgetCmd>(
          ZelString(c.widget), static_cast<ZelPLMBaseLifeCycleCmdWidgetCmd::PLMOperation>(c.operation), ZelString(c.name),
          ZelString(c.panel), static_cast<ZelWidgetLifeCycle>(c.lifecycle), c.behavior, c.updateCSO ? 1 : 0);
    });
    return true;
  }
  if (c.kind == "derived") {
    // Takes the whole description, since this class also needs the hooks; the "widget" kind uses
    // the base class and ignores them.
    ZelCommandClassRegistry::Register(module, className, [c]() -> ZelCommand_var { return ZelNew<ZelHostDerivedLifeCycleCmd>(c); });
    return true;
  }
  if (c.kind == "webInWin") {
    ZelCommandClassRegistry::Register(module, className, [c]() -> ZelCommand_var {
      // This constructor takes neither the lifecycle, the behaviour nor the CSO flag, so those
      // scenario values have no effect for this kind. The rest is set before the command is handed
      // out.
      auto command = ZelNew<ZelPLMBaseWebInWinLifecycleCmd>(
          ZelString(c.widget), static_cast<ZelPLMBaseLifeCycleCmdWidgetCmd::PLMOperation>(c.operation), ZelString(c.name),
          ZelString(c.panel));
      command->SetOperationName(ZelString(c.operationName));
      command->SetSuccessCallbackCommand(ZelString(c.successCommand));
      command->SetFailureCallbackCommand(ZelString(c.failureCommand));
      command->SetShowResultsInWindow(c.showResults);
      command->SetLifeCycleControlId(static_cast<int>(c.controlId));
      return command;
    });
    return true;
  }
  problem = "command class \"" + c.kind + "\" is not available in this build";
  return false;
}

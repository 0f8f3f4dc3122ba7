// A web-in-win command as another module writes it: built against the exported header only.
// Its constructor gives the operation's name, the follow-up commands, the results-window
// switch and the control identifier; it records what each validation answered.
#pragma once

#include <string>
#include <vector>

#include "ZelIAlias.h"
#include "ZelPLMBaseWebInWinLifecycleCmd.h"

struct TestEvolutionSettings {
  ZelString operationName = "Evolve";
  ZelString success = "EvolveDoneHdr";
  ZelString failure = "EvolveFailedHdr";
  bool showResults = true;
  int controlId = 42;
};

// What one validation answered: its status, the components it handed back and those the
// command keeps, by alias.
struct TestValidation {
  HRESULT status = S_OK;
  std::vector<std::string> handedBack;
  std::vector<std::string> kept;
};

inline std::vector<std::string> AliasesOf(const ZelListPtrZelIPLMComponent& components) {
  std::vector<std::string> aliases;
  for (const ZelIPLMComponent_var& component : components.Items()) {
    ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(component);
    aliases.push_back(alias ? alias->GetAlias().Str() : std::string("?"));
  }
  return aliases;
}

class TestEvolutionCmd : public ZelPLMBaseWebInWinLifecycleCmd {
 public:
  static constexpr int kOperation = 20;

  TestEvolutionCmd(const TestEvolutionSettings& s, std::vector<TestValidation>* validations)
      : ZelPLMBaseWebInWinLifecycleCmd("EvolutionWidget", static_cast<PLMOperation>(kOperation),
                                       "TestEvolutionCmd", "Evolution"),
        _Validations(validations) {
    SetOperationName(s.operationName);
    SetSuccessCallbackCommand(s.success);
    SetFailureCallbackCommand(s.failure);
    SetShowResultsInWindow(s.showResults);
    SetLifeCycleControlId(s.controlId);
  }
  TestEvolutionCmd(const TestEvolutionCmd&) = default;

  using ZelPLMBaseWebInWinLifecycleCmd::_sendErrorSel;
  // Runs the validation again on the command's agent, as a new acquisition would.
  HRESULT ValidateAgain() {
    ZelListPtrZelIPLMComponent validated;
    return _ValidateSelection(GetSelectionAgent(), validated);
  }

 protected:
  HRESULT _ValidateSelection(ZelPLMComponentAgent* agent, ZelListPtrZelIPLMComponent& validated) override {
    const HRESULT status = ZelPLMBaseWebInWinLifecycleCmd::_ValidateSelection(agent, validated);
    if (_Validations) _Validations->push_back({status, AliasesOf(validated), AliasesOf(GetValidatedComponents())});
    return status;
  }

 private:
  std::vector<TestValidation>* _Validations;
};
ZEL_DECLARE_VAR(TestEvolutionCmd)

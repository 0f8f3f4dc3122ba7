// A module of another team, built against the installed package alone (find_package of
// ZelLifeCycleWidget): two lifecycle commands of its own, declared by name when the host loads
// the module's library.
//
//   ZelExampleMaturityCmd   a lifecycle widget command that shows the objects the user picked
//                           with a note attached to each (ManageSelection: the page gets the
//                           note as the object's data), traces its panel's closing (PanelClosed)
//                           and empties the current selection when the panel goes (ClearCSO_OnExit)
//   ZelExampleEvolutionCmd  a web-in-win command for a new evolution, with its follow-up
//                           headers and its access-check name given at construction
#include <cstdint>
#include <string>

#include "ZelCommandClassRegistration.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseWebInWinLifecycleCmd.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelTrace.h"

namespace {

using Type = ZelCommandArgumentType;
using PLMOperation = ZelPLMBaseLifeCycleCmdWidgetCmd::PLMOperation;

class ZelExampleMaturityCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  ZelExampleMaturityCmd(const std::string& widget, std::int64_t operation, const std::string& name,
                        const std::string& panel, std::string note)
      : ZelPLMBaseLifeCycleCmdWidgetCmd(ZelString(widget), static_cast<PLMOperation>(operation), ZelString(name),
                                        ZelString(panel), ZelWidgetApplicationLC, 0, 1),
        _Note(std::move(note)) {}

  HRESULT PanelClosed() override {
    ZelTrace("ZelExampleMaturityCmd: the panel closed\n");
    return S_OK;
  }

 protected:
  using ZelPLMBaseLifeCycleCmdWidgetCmd::ManageSelection;
  // The objects the user picked, each with the note; none picked refuses the selection.
  HRESULT ManageSelection(ZelPLMComponentAgent*& agent, ZelListValZelBaseUnknown_var& selection,
                          SelectionData& data) override {
    ZelListPtrZelIPLMComponent components;
    if (agent) (void)agent->GetSelectedComponents(components, 1);
    for (const ZelIPLMComponent_var& component : components.Items()) {
      ZelPLMID plmid;
      if (FAILED(ZelQDMNavPLMServices::GetPLMID(component.Get(), plmid))) continue;
      selection.Append(ZelBaseUnknown_var(component.Get()));
      ZelOmxAny entry = ZelOmxAny::CreateMap();
      entry.SetKey(ZelString("note"), ZelOmxAny::CreateString(ZelUnicodeString(std::string_view(_Note))));
      (void)data.Insert(plmid, entry, 0);
    }
    ZelTrace("ZelExampleMaturityCmd: %d object(s) selected\n", selection.Size());
    return selection.Size() > 0 ? S_OK : E_FAIL;
  }

  unsigned char ClearCSO_OnExit() override { return 1; }

 private:
  std::string _Note;
};

class ZelExampleEvolutionCmd : public ZelPLMBaseWebInWinLifecycleCmd {
 public:
  ZelExampleEvolutionCmd(const std::string& widget, std::int64_t operation, const std::string& name,
                         const std::string& panel, const std::string& success, const std::string& failure)
      : ZelPLMBaseWebInWinLifecycleCmd(ZelString(widget), static_cast<PLMOperation>(operation), ZelString(name),
                                       ZelString(panel)) {
    SetOperationName("NewEvolution");
    SetSuccessCallbackCommand(ZelString(success));
    SetFailureCallbackCommand(ZelString(failure));
    SetShowResultsInWindow(true);
  }
};

// Declared when the library is loaded. The maturity command is named by default as the host's
// own change-maturity command: the panel creates its session updater only for the commands
// named "ZelPLMChangeMaturityWidgetCmd" or "ZelPLMManageAccessRightsWidgetCmd", or for the
// operation code 5 (docs/lifecycle-commands.md), and without one the page's maturity changes
// reach no session.
const ZelCommandClassRegistration g_Maturity(
    "ZelExampleLifecycleModule", "ZelExampleMaturityCmd",
    {{"widget", Type::Text},
     {"operation", Type::Integer, 1},
     {"name", Type::Text, "ZelPLMChangeMaturityWidgetCmd"},
     {"panel", Type::Text, "ExampleMaturity"},
     {"note", Type::Text, ""}},
    [](const ZelCommandArguments& a) -> ZelCommand_var {
      return ZelNew<ZelExampleMaturityCmd>(a.Text("widget"), a.Integer("operation"), a.Text("name"), a.Text("panel"),
                                           a.Text("note"));
    });

const ZelCommandClassRegistration g_Evolution(
    "ZelExampleLifecycleModule", "ZelExampleEvolutionCmd",
    {{"widget", Type::Text},
     {"operation", Type::Integer, 10},
     {"name", Type::Text, "ZelExampleEvolutionCmd"},
     {"panel", Type::Text, "ExampleEvolution"},
     {"success", Type::Text, ""},
     {"failure", Type::Text, ""}},
    [](const ZelCommandArguments& a) -> ZelCommand_var {
      return ZelNew<ZelExampleEvolutionCmd>(a.Text("widget"), a.Integer("operation"), a.Text("name"),
                                            a.Text("panel"), a.Text("success"), a.Text("failure"));
    });

}  // namespace

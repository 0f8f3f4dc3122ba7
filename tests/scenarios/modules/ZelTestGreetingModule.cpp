// A module of the scenario suite, loaded by its scenarios as a host loads a module: its library
// declares, when it is loaded, the command class "ZelTestGreetingCmd" with three constructor
// arguments. The command writes one trace with what it was constructed with, and ends.
#include <cstdint>
#include <string>

#include "ZelCommand.h"
#include "ZelCommandClassRegistration.h"
#include "ZelTrace.h"

namespace {

class ZelTestGreetingCmd : public ZelCommand {
 public:
  ZelTestGreetingCmd(std::string greeting, std::int64_t times, bool loud)
      : ZelCommand(ZelString("ZelTestGreetingCmd")), _Greeting(std::move(greeting)), _Times(times), _Loud(loud) {}

  HRESULT BeginCommand() override {
    ZelTrace("ZelTestGreetingCmd: %s x%lld%s\n", _Greeting.c_str(), static_cast<long long>(_Times),
             _Loud ? " (loud)" : "");
    RequestDelayedDestruction();
    return S_OK;
  }

 private:
  std::string _Greeting;
  std::int64_t _Times;
  bool _Loud;
};

const ZelCommandClassRegistration g_Greeting(
    "ZelTestGreetingModule", "ZelTestGreetingCmd",
    {{"greeting", ZelCommandArgumentType::Text},
     {"times", ZelCommandArgumentType::Integer, 1},
     {"loud", ZelCommandArgumentType::Boolean, false}},
    [](const ZelCommandArguments& a) -> ZelCommand_var {
      return ZelNew<ZelTestGreetingCmd>(a.Text("greeting"), a.Integer("times"), a.Boolean("loud"));
    });

}  // namespace

// Command classes by name, as the module that has them declares them when its library is loaded.
//
// A module declares each command class that the host may construct by name: the class name, the
// constructor arguments the class takes (each with its name, its type and, for one that may be
// left out, its default value) and the constructor that makes a command out of them. The
// declaration is made by a static ZelCommandClassRegistration object of the module's library,
// built when the host loads the library, beside the module record (ZelObjectModeler.h):
//
//   const ZelCommandClassRegistration g_MyMaturityCmd(
//       "MyModule", "MyMaturityCmd",
//       {{"widget", ZelCommandArgumentType::Text}, {"operation", ZelCommandArgumentType::Integer, 1}},
//       [](const ZelCommandArguments& a) -> ZelCommand_var {
//         return ZelNew<MyMaturityCmd>(a.Text("widget"), a.Integer("operation"));
//       });
//
// A host that starts a header naming the class checks the header's constructor arguments
// against the declaration first (Complete), then constructs the command with them.
//
// Declarations are the process's, as the libraries that made them are: they stand across
// ZelResetPlatform. A class name is declared once: declaring it again, from another library
// or from the same one, is refused, the first declaration stays, and the refusal names both
// places. A registration carries the stamp of the contract its source was built against
// (ZelModuleStamp.h) and the place it is written at; one of another contract is refused
// before anything else of it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ZelCommand.h"
#include "ZelModuleStamp.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"

enum class ZelCommandArgumentType { Text, Integer, Boolean };

// A constructor argument's value: a text, a 64-bit integer or a flag.
using ZelCommandArgumentValue = std::variant<std::string, std::int64_t, bool>;

// "text", "integer", "boolean".
ZEL_PLATFORM_API const char* ZelCommandArgumentTypeName(ZelCommandArgumentType type);

// One constructor argument of a class: without a default value it must be given.
struct ZEL_PLATFORM_API ZelCommandParameter {
  ZelCommandParameter(std::string name, ZelCommandArgumentType type) : _Name(std::move(name)), _Type(type) {}
  template <class Default>
  ZelCommandParameter(std::string name, ZelCommandArgumentType type, Default value)
      : _Name(std::move(name)), _Type(type), _Default(Value(std::move(value))) {}

  std::string _Name;
  ZelCommandArgumentType _Type;
  std::optional<ZelCommandArgumentValue> _Default;

 private:
  static ZelCommandArgumentValue Value(const char* text) { return std::string(text); }
  static ZelCommandArgumentValue Value(std::string text) { return text; }
  static ZelCommandArgumentValue Value(bool flag) { return flag; }
  template <class Number>
  static ZelCommandArgumentValue Value(Number number) {
    static_assert(std::is_integral_v<Number>);
    return static_cast<std::int64_t>(number);
  }
};

// The constructor arguments of one construction, by name, in the order they were set.
class ZEL_PLATFORM_API ZelCommandArguments {
 public:
  // Sets (or replaces) an argument.
  void Set(std::string name, ZelCommandArgumentValue value);
  bool Has(std::string_view name) const;
  const ZelCommandArgumentValue* Find(std::string_view name) const;
  // The argument's value; "", 0 or false when it is absent or of another type.
  std::string Text(std::string_view name) const;
  std::int64_t Integer(std::string_view name) const;
  bool Boolean(std::string_view name) const;
  const std::vector<std::pair<std::string, ZelCommandArgumentValue>>& Values() const { return _Values; }

 private:
  std::vector<std::pair<std::string, ZelCommandArgumentValue>> _Values;
};

using ZelCommandConstructor = std::function<ZelCommand_var(const ZelCommandArguments& arguments)>;

struct ZEL_PLATFORM_API ZelCommandClassDeclaration {
  std::string _Module;     // the declaring module, as its record names it
  std::string _ClassName;
  std::vector<ZelCommandParameter> _Parameters;  // in the constructor's order
  ZelCommandConstructor _Construct;
  // Where it was declared: the library and the source line of its registration ("" for a
  // declaration made directly).
  std::string _Place;
};

class ZEL_PLATFORM_API ZelCommandClassDeclarations {
 public:
  // Records the declaration. E_INVALIDARG (nothing recorded) for an empty class name, no
  // constructor, or a parameter name that is empty or given twice; E_FAIL (nothing recorded,
  // the refusal kept in Refusals) for a class declared already; S_OK otherwise.
  static HRESULT Declare(ZelCommandClassDeclaration declaration);
  // The registrations refused in the process, in order, each as a sentence: a class declared
  // again, with both places, or a registration built against another contract, with both
  // stamps.
  static std::vector<std::string> Refusals();
  // The declaration of the class; false when none was made.
  static bool Find(std::string_view className, ZelCommandClassDeclaration& declaration);
  // The declared class names, sorted.
  static std::vector<std::string> Names();
  // How many declarations were recorded in the process: a host compares it before and after
  // loading a library to know whether the library declared anything.
  static std::uint64_t Count();
  // Checks the given arguments against the declaration and adds the defaults of those left out.
  // False, with the problem, for an argument the class does not declare, one of another type,
  // or one without a default that is missing; `arguments` is then left as it was.
  static bool Complete(const ZelCommandClassDeclaration& declaration, ZelCommandArguments& arguments,
                       std::string& problem);
};

// The static object by which a module's library declares one of its classes at load. The last
// three arguments are left to their defaults: the stamp of the contract the source includes,
// and the file and line the registration is written at (the compilers' call-site built-ins,
// which every compiler of the project has, where std::source_location is not everywhere).
class ZEL_PLATFORM_API ZelCommandClassRegistration {
 public:
  ZelCommandClassRegistration(const char* module, const char* className, std::vector<ZelCommandParameter> parameters,
                              ZelCommandConstructor construct, const char* stamp = ZEL_CONTRACT_STAMP,
                              const char* file = __builtin_FILE(), int line = __builtin_LINE());
  ZelCommandClassRegistration(const ZelCommandClassRegistration&) = delete;
  ZelCommandClassRegistration& operator=(const ZelCommandClassRegistration&) = delete;
  // The status of the declaration (ZelCommandClassDeclarations::Declare); E_FAIL, nothing
  // declared, for a registration built against another contract.
  HRESULT GetStatus() const { return _Status; }

 private:
  HRESULT _Status;
};

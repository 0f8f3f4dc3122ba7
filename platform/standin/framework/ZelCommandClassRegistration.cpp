// The process's command class declarations (ZelCommandClassRegistration.h): the table by class
// name, the registrations refused, and the registration objects' stamp check.
#include "ZelCommandClassRegistration.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// Keeps one process-wide table of command classes by class name, along with messages about
// registrations it turned away. A registration object checks its contract stamp while it is
// constructed and then passes its declaration to Declare, which validates it and keeps the first
// declaration of a name. Find hands out copies of the declarations, and Complete checks a set of
// arguments against one, fills in defaults and puts them in declared order. The table's mutex
// guards the classes, the refusals and the count together, so code that touches them must hold it.
struct Declarations {
  std::mutex lock;
  std::map<std::string, ZelCommandClassDeclaration, std::less<>> classes;
  std::vector<std::string> refusals;
  std::uint64_t count = 0;
};

// Lives for the whole process: libraries declare from their static constructors, in any order
// with the platform's own statics, and the declarations outlive every session.
Declarations& TheDeclarations() {
  static Declarations* declarations = new Declarations;
  return *declarations;
}

// The variant's alternatives are text, 64-bit integer and boolean. Whatever is neither of the
// first two is reported as Boolean, so a new alternative needs its own test here.
ZelCommandArgumentType TypeOf(const ZelCommandArgumentValue& value) {
  if (std::holds_alternative<std::string>(value)) return ZelCommandArgumentType::Text;
  if (std::holds_alternative<std::int64_t>(value)) return ZelCommandArgumentType::Integer;
  return ZelCommandArgumentType::Boolean;
}

std::string Placed(const std::string& place) { return place.empty() ? std::string("(declared directly)") : place; }

// The library an object of a registration lives in, and the line of its source: "LIB (FILE:LINE)".
std::string PlaceOf(const void* object, const char* file, int line) {
  const char* slash = file ? std::strrchr(file, '/') : nullptr;
  const std::string where = std::string(slash ? slash + 1 : (file ? file : "?")) + ":" + std::to_string(line);
  // dladdr maps an address to the loaded module whose image contains it, so this finds the library
  // only for an object with static storage. For a heap or stack object the lookup fails and the
  // source position alone is returned.
  Dl_info info{};
  if (dladdr(object, &info) && info.dli_fname && *info.dli_fname) return std::string(info.dli_fname) + " (" + where + ")";
  return where;
}

}  // namespace

const char* ZelCommandArgumentTypeName(ZelCommandArgumentType type) {
  switch (type) {
    case ZelCommandArgumentType::Text: return "text";
    case ZelCommandArgumentType::Integer: return "integer";
    case ZelCommandArgumentType::Boolean: return "boolean";
  }
  // Reached only by a value outside the enumeration.
  return "text";
}

// A name that is already held keeps its position and only its value changes; a new name goes to
// the end. Complete relies on this to produce the declared order.
void ZelCommandArguments::Set(std::string name, ZelCommandArgumentValue value) {
  for (auto& [key, held] : _Values) {
    if (key == name) {
      held = std::move(value);
      return;
    }
  }
  _Values.emplace_back(std::move(name), std::move(value));
}

// The result points into this set's own storage, so don't keep it across a later Set.
const ZelCommandArgumentValue* ZelCommandArguments::Find(std::string_view name) const {
  for (const auto& [key, value] : _Values)
    if (key == name) return &value;
  return nullptr;
}

bool ZelCommandArguments::Has(std::string_view name) const { return Find(name) != nullptr; }

// No conversion takes place: an absent argument and one of another type both give an empty string.
// Use Has to tell an absent argument from an empty one.
std::string ZelCommandArguments::Text(std::string_view name) const {
  const ZelCommandArgumentValue* value = Find(name);
  const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? *text : std::string();
}

// Zero stands for absent, for another type and for a real 0; the text "12" also reads as 0.
std::int64_t ZelCommandArguments::Integer(std::string_view name) const {
  const ZelCommandArgumentValue* value = Find(name);
  const std::int64_t* number = value ? std::get_if<std::int64_t>(value) : nullptr;
  return number ? *number : 0;
}

bool ZelCommandArguments::Boolean(std::string_view name) const {
  const ZelCommandArgumentValue* value = Find(name);
  const bool* flag = value ? std::get_if<bool>(value) : nullptr;
  return flag ? *flag : false;
}

// A malformed declaration returns E_INVALIDARG and leaves no trace, while a second declaration of
// a name returns E_FAIL and is recorded in the refusals. Validation needs no shared state, so it
// runs before the lock is taken.
HRESULT ZelCommandClassDeclarations::Declare(ZelCommandClassDeclaration declaration) {
  if (declaration._ClassName.empty() || !declaration._Construct) return E_INVALIDARG;
  std::set<std::string_view> names;
  for (const ZelCommandParameter& parameter : declaration._Parameters) {
    // The set holds views into the declaration's own parameter names, so the declaration must not
    // be moved before this loop ends.
    if (parameter._Name.empty() || !names.insert(parameter._Name).second) return E_INVALIDARG;
    // Complete inserts defaults without checking their type again, so a mismatch has to be stopped
    // here.
    if (parameter._Default && TypeOf(*parameter._Default) != parameter._Type) return E_INVALIDARG;
  }
  Declarations& d = TheDeclarations();
  std::lock_guard lock(d.lock);
  auto earlier = d.classes.find(declaration._ClassName);
  if (earlier != d.classes.end()) {
    // The first declaration stays in force. The message names both places so that the two
    // libraries can be found.
    d.refusals.push_back("the command class \"" + declaration._ClassName + "\" is registered twice: " +
                         Placed(earlier->second._Place) + " and " + Placed(declaration._Place));
    return E_FAIL;
  }
  ++d.count;
  // The key is copied out because the declaration holding it is moved in the next statement.
  std::string name = declaration._ClassName;
  d.classes.emplace(std::move(name), std::move(declaration));
  return S_OK;
}

std::vector<std::string> ZelCommandClassDeclarations::Refusals() {
  Declarations& d = TheDeclarations();
  std::lock_guard lock(d.lock);
  return d.refusals;
}

// Copies the declaration out under the lock, so the caller can use its constructor without holding
// the mutex. On false the output is left as it was.
bool ZelCommandClassDeclarations::Find(std::string_view className, ZelCommandClassDeclaration& declaration) {
  Declarations& d = TheDeclarations();
  std::lock_guard lock(d.lock);
  auto found = d.classes.find(className);
  if (found == d.classes.end()) return false;
  declaration = found->second;
  return true;
}

// The names come out in the map's sorted order, not in the order of declaration.
std::vector<std::string> ZelCommandClassDeclarations::Names() {
  Declarations& d = TheDeclarations();
  std::lock_guard lock(d.lock);
  std::vector<std::string> names;
  for (const auto& entry : d.classes) names.push_back(entry.first);
  return names;
}

// Counts accepted declarations only; refused ones leave it unchanged.
std::uint64_t ZelCommandClassDeclarations::Count() {
  Declarations& d = TheDeclarations();
  std::lock_guard lock(d.lock);
  return d.count;
}

// On success the arguments are replaced by the full, ordered set; on failure they stay as given
// and the problem text says why. With "name" (text) and "count" (integer, default 5) declared,
// giving only name="a" yields name="a", count=5, while giving only count=7 fails for lack of
// "name".
bool ZelCommandClassDeclarations::Complete(const ZelCommandClassDeclaration& declaration,
                                           ZelCommandArguments& arguments, std::string& problem) {
  auto declared = [&](std::string_view name) -> const ZelCommandParameter* {
    for (const ZelCommandParameter& parameter : declaration._Parameters)
      if (parameter._Name == name) return &parameter;
    return nullptr;
  };
  // Builds the hint for an unknown argument, such as "name (text), count (integer, optional)".
  auto list = [&] {
    std::string text;
    for (const ZelCommandParameter& parameter : declaration._Parameters)
      text += (text.empty() ? "" : ", ") + parameter._Name + " (" + ZelCommandArgumentTypeName(parameter._Type) +
              (parameter._Default ? ", optional" : "") + ")";
    return text.empty() ? std::string("none") : text;
  };
  for (const auto& [name, value] : arguments.Values()) {
    const ZelCommandParameter* parameter = declared(name);
    if (!parameter) {
      problem = "command class \"" + declaration._ClassName + "\" has no constructor argument \"" + name +
                "\" (it declares: " + list() + ")";
      return false;
    }
    // Types must match exactly: the text "7" is not accepted for an integer parameter.
    if (TypeOf(value) != parameter->_Type) {
      problem = "constructor argument \"" + name + "\" of command class \"" + declaration._ClassName + "\" must be " +
                (parameter->_Type == ZelCommandArgumentType::Integer ? "an " : "a ") +
                ZelCommandArgumentTypeName(parameter->_Type);
      return false;
    }
  }
  // Defaults go into a copy, so a required argument found missing halfway leaves the caller's set
  // unchanged.
  ZelCommandArguments completed = arguments;
  for (const ZelCommandParameter& parameter : declaration._Parameters) {
    if (completed.Has(parameter._Name)) continue;
    if (!parameter._Default) {
      problem = "command class \"" + declaration._ClassName + "\" needs the constructor argument \"" +
                parameter._Name + "\" (" + ZelCommandArgumentTypeName(parameter._Type) + ")";
      return false;
    }
    completed.Set(parameter._Name, *parameter._Default);
  }
  // In the order of the declaration, whatever order they were given in.
  ZelCommandArguments ordered;
  // Find cannot return null here: the loop above has either found each parameter or added its
  // default.
  for (const ZelCommandParameter& parameter : declaration._Parameters)
    ordered.Set(parameter._Name, *completed.Find(parameter._Name));
  arguments = std::move(ordered);
  return true;
}

ZelCommandClassRegistration::ZelCommandClassRegistration(const char* module, const char* className,
                                                         std::vector<ZelCommandParameter> parameters,
                                                         ZelCommandConstructor construct, const char* stamp,
                                                         const char* file, int line) {
  const std::string place = PlaceOf(this, file, line);
  // Another contract's registration: its parameters and constructor may have another layout,
  // so they are left as they are, untouched, and only the texts are read.
  if (!stamp || std::strcmp(stamp, ZEL_CONTRACT_STAMP) != 0) {
    // The refusal is written straight into the table because Declare would have to look at the
    // parameters and the constructor.
    Declarations& d = TheDeclarations();
    std::lock_guard lock(d.lock);
    d.refusals.push_back("the command class \"" + std::string(className ? className : "") + "\" of " + place +
                         " was built against the contract " + (stamp ? stamp : "(none)") +
                         "; this host's contract is " + ZEL_CONTRACT_STAMP);
    _Status = E_FAIL;
    return;
  }
  // Null names become empty strings, so a null class name ends as E_INVALIDARG from Declare
  // instead of a crash in std::string.
  _Status = ZelCommandClassDeclarations::Declare(ZelCommandClassDeclaration{
      module ? module : "", className ? className : "", std::move(parameters), std::move(construct), place});
}

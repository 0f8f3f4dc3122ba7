#include "ZelHostModules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>

#include "ZelCommandClassRegistration.h"
#include "ZelObjectModeler.h"

namespace {

// What each library this program loaded declared, by its handle: a library whose load declared
// nothing stays refused when it is named again.
std::map<void*, bool>& Loaded() {
  static std::map<void*, bool>* loaded = new std::map<void*, bool>;  // lives for the process
  return *loaded;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? std::string("none") : text;
}

}  // namespace

std::string ZelHostModuleFile(const std::string& name, const std::string& directory) {
  if (name.empty() || name.front() == '/' || directory.empty()) return name;
  const std::string beside = directory + "/" + name;
  if (name.find('/') != std::string::npos || IsFile(beside)) return beside;
  return name;
}

bool ZelHostLoadModule(const std::string& file, std::string& problem) {
  if (file.empty()) {
    problem = "the library's file name is empty";
    return false;
  }
  // Already in the process without this program having loaded it: it came with the program
  // (the lifecycle widget module itself), and declared what it has when it was loaded.
  void* present = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (present) {
    auto known = Loaded().find(present);
    const bool passes = known == Loaded().end() || known->second;
    dlclose(present);  // only the count RTLD_NOLOAD took: the library stays
    if (!passes) problem = file + ": the library registers nothing (no command class, no module record)";
    return passes;
  }
  const std::uint64_t classesBefore = ZelCommandClassDeclarations::Count();
  const int modulesBefore = ZelOMModule::Count();
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* error = dlerror();
    problem = "cannot load " + file + ": " + (error ? error : "unknown error");
    return false;
  }
  const bool declared = ZelCommandClassDeclarations::Count() != classesBefore || ZelOMModule::Count() != modulesBefore;
  Loaded()[handle] = declared;
  if (!declared) {
    problem = file + ": the library registers nothing (no command class, no module record)";
    return false;
  }
  return true;
}

bool ZelHostRegisterDeclaredClass(const ZelHostCommandClass& command, const ZelString& module,
                                  const ZelString& className, std::string& problem) {
  ZelCommandClassDeclaration declaration;
  if (!ZelCommandClassDeclarations::Find(command.kind, declaration)) {
    problem = "no loaded module registers the command class \"" + command.kind +
              "\" (registered: " + Joined(ZelCommandClassDeclarations::Names()) + ")";
    return false;
  }
  ZelCommandArguments arguments;
  if (command.arguments) {
    for (const auto& [name, value] : command.arguments->members) {
      if (value.IsString()) {
        arguments.Set(name, value.text);
      } else if (value.IsInteger()) {
        arguments.Set(name, value.integer);
      } else {
        arguments.Set(name, value.boolean);
      }
    }
  }
  if (!ZelCommandClassDeclarations::Complete(declaration, arguments, problem)) return false;
  ZelCommandClassRegistry::Register(module, className, [construct = declaration._Construct, arguments] {
    return construct(arguments);
  });
  return true;
}

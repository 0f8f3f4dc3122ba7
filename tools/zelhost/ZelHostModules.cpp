#include "ZelHostModules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>

#include "ZelCommandClassRegistration.h"
#include "ZelObjectModeler.h"
#include "ZelPlatformReset.h"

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

// The folder the host's own libraries were loaded from (the stand-in's): the build's library
// folder, or the prefix's. "" when it cannot be known.
std::string HostLibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ZelResetPlatform), &info) || !info.dli_fname) return {};
  const std::string library = info.dli_fname;
  const std::size_t slash = library.rfind('/');
  return slash == std::string::npos ? std::string() : library.substr(0, slash);
}

}  // namespace

std::string ZelHostModuleFile(const std::string& name, const std::string& directory) {
  if (name.empty() || name.front() == '/') return name;
  if (!directory.empty()) {
    const std::string beside = directory + "/" + name;
    if (name.find('/') != std::string::npos || IsFile(beside)) return beside;
  }
  if (name.find('/') != std::string::npos) return name;
  // A bare file name: the host's library folder, else the dynamic loader's own search. The
  // folder is looked at here rather than left to the loader's run path, which a program run
  // under a sanitizer (whose runtime makes the loader's calls) does not get.
  const std::string folder = HostLibraryFolder();
  if (!folder.empty() && IsFile(folder + "/" + name)) return folder + "/" + name;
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

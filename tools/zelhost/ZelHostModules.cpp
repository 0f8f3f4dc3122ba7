// Loading the modules a scenario or the command line names (ZelHostModules.h): where the file
// is, the trial load in a child process and what it must show, the load into the host's
// process, and the binding of a header's class to a declared one.
#include "ZelHostModules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "ZelCommandClassRegistration.h"
#include "ZelHostModuleTrial.h"
#include "ZelObjectModeler.h"
#include "ZelPlatformReset.h"

namespace {

const char* const kRegistersNothing = "the library registers nothing (no command class, no module record)";
// How long a library may take to load in its trial.
constexpr int kTrialSeconds = 60;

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

// Whether the trial load allows the library into the host's process; the problem otherwise,
// naming the library and what happened.
bool TrialPasses(const std::string& file, const ZelHostModuleTrial& trial, std::string& problem) {
  using Ending = ZelHostModuleTrial::Ending;
  const std::string refused = "; the host did not load it";
  switch (trial.ending) {
    case Ending::Loaded: break;
    case Ending::CannotOpen:
      problem = "cannot load " + file + ": " + trial.text;
      return false;
    case Ending::Signal: {
      const char* name = sigabbrev_np(trial.signal);
      const char* description = strsignal(trial.signal);
      problem = file + ": the library crashed while loading (signal " + std::to_string(trial.signal) +
                (name ? std::string(", SIG") + name : std::string()) + (description ? std::string(": ") + description : "") +
                ")" + refused;
      return false;
    }
    case Ending::Exception:
      problem = file + ": the library threw an exception while loading: " + trial.text + refused;
      return false;
    case Ending::TimedOut:
      problem = file + ": the library did not finish loading within " + std::to_string(kTrialSeconds) + " s" + refused;
      return false;
    case Ending::Other:
      problem = file + ": the trial load failed: " + trial.text + refused;
      return false;
  }
  if (trial.stamped && trial.stamp != ZEL_CONTRACT_STAMP) {
    problem = file + ": the library was built against the contract " + trial.stamp + "; this host's contract is " +
              ZEL_CONTRACT_STAMP + " (build the module against this package)";
    return false;
  }
  if (!trial.refusals.empty()) {
    problem = file + ": " + trial.refusals.front();
    return false;
  }
  if (trial.classes == 0 && trial.modules == 0) {
    problem = file + ": " + kRegistersNothing;
    return false;
  }
  if (!trial.stamped) {
    problem = file + ": the library carries no contract stamp (it was not built against this package's headers); "
              "this host's contract is " ZEL_CONTRACT_STAMP;
    return false;
  }
  return true;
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
    if (!passes) problem = file + ": " + kRegistersNothing;
    return passes;
  }
  // First in a child process: what the library does while it loads must not reach the host.
  const ZelHostModuleTrial trial = ZelHostTryModule(file, kTrialSeconds);
  if (!TrialPasses(file, trial, problem)) return false;
  const std::uint64_t classesBefore = ZelCommandClassDeclarations::Count();
  const int modulesBefore = ZelOMModule::Count();
  const std::size_t refusalsBefore = ZelCommandClassDeclarations::Refusals().size();
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | (trial.global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (!handle) {
    const char* error = dlerror();
    problem = "cannot load " + file + ": " + (error ? error : "unknown error");
    return false;
  }
  const bool declared = ZelCommandClassDeclarations::Count() != classesBefore || ZelOMModule::Count() != modulesBefore;
  Loaded()[handle] = declared;
  const std::vector<std::string> refusals = ZelCommandClassDeclarations::Refusals();
  if (refusals.size() != refusalsBefore) {
    problem = file + ": " + refusals[refusalsBefore];
    return false;
  }
  if (!declared) {
    problem = file + ": " + kRegistersNothing;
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

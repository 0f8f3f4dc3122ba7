// Modules that a scenario (its "modules") or the command line (zelhost run --module LIB) loads,
// as a host loads its modules: each is a shared library whose static objects, built when it is
// loaded, declare its command classes (ZelCommandClassRegistration.h) and its module record
// with the bindings the host finds by name (ZelObjectModeler.h). A library is loaded once per
// process and never unloaded: the registries keep what it declared.
#pragma once

#include <string>

#include "ZelCommandHeader.h"
#include "ZelHostScenario.h"

// The file to load for a module named in a scenario: an absolute name as it is, a name relative
// to the scenario's folder when it has a "/" or that file exists; a bare file name that is not
// there is looked for in the host's library folder (where the stand-in's library is: the
// build's lib/ folder, or the prefix's), and else left to the dynamic loader's search
// (LD_LIBRARY_PATH, ...). `directory` empty: no scenario folder.
std::string ZelHostModuleFile(const std::string& name, const std::string& directory);

// Loads the library: first in a short-lived child process (ZelHostModuleTrial.h), then, when
// that passed, in the host's own, its symbols kept to itself unless it asks otherwise
// (ZelModuleStamp.h). False, with the problem naming the library, when it cannot be loaded
// (the loader's own text), when loading it crashed (the signal), threw (the exception's
// text) or hung, when it was built against another contract (both stamps) or carries no
// stamp, when it declares a command class declared already (both places), or when loading it
// declared nothing (neither a command class nor a module record). A library already in the
// process (loaded with the program, or by an earlier scenario) is not loaded again and passes.
bool ZelHostLoadModule(const std::string& file, std::string& problem);

// Binds (module, className) of a header to a declared class with the header's constructor
// arguments, checked against the declaration. False, with the problem, for a class that no
// loaded module declared or arguments that do not fit.
bool ZelHostRegisterDeclaredClass(const ZelHostCommandClass& command, const ZelString& module,
                                  const ZelString& className, std::string& problem);

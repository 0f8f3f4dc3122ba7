// The command classes a scenario puts on its command headers: the module's lifecycle widget
// command and web-in-win command constructed with the scenario's arguments, a derived
// lifecycle command whose hooks the scenario configures (each hook call is reported to the
// journal as "hook" {command, hook, result}), and the platform's recording command.
#pragma once

#include <string>

#include "ZelCommandHeader.h"
#include "ZelHostScenario.h"

// Registers the factory of the header's command class under (module, className).
// Answers false with the problem when the class cannot be made in this build.
bool ZelHostRegisterCommandClass(const ZelHostCommandClass& command, const ZelString& module,
                                 const ZelString& className, std::string& problem);

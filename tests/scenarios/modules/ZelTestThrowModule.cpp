// A library of the scenario suite whose static initialiser throws: the host refuses it with
// the exception's text after its trial load.
#include <stdexcept>

#include "ZelCommandClassRegistration.h"

namespace {

int Throw() { throw std::runtime_error("the module's settings file is missing"); }

[[maybe_unused]] const int g_Throw = Throw();

}  // namespace

// A library of the scenario suite whose static initialiser reads through a null pointer: the
// host refuses it after its trial load, and its own process never runs it.
#include "ZelCommandClassRegistration.h"

namespace {

// The pointer goes through an empty assembly statement: the compiler cannot see it is null.
__attribute__((noinline, no_sanitize("undefined"))) int ReadNowhere() {
  int* nowhere = nullptr;
  asm volatile("" : "+r"(nowhere));
  return *nowhere;
}

[[maybe_unused]] const int g_Crash = ReadNowhere();

}  // namespace

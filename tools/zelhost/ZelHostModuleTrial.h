// The trial load of a module library: the library is loaded in a short-lived child process
// of the host, which reports what loading it did (what it declared, what was refused, its
// contract stamp, how it asks to be loaded) or how it ended (a signal, an exception that
// escaped a static initialiser, another exit). The host's own process runs nothing of a
// library before its trial passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZelHostModuleTrial {
  // How the trial ended: the library was loaded and reported; the library could not be opened
  // (`text` is the loader's); the child ended on a signal (`signal`), on an exception that
  // escaped (`text` is its message), in another way (`text` says how), or did not end in time.
  enum class Ending { Loaded, CannotOpen, Signal, Exception, Other, TimedOut };
  Ending ending = Ending::Other;
  std::string text;
  int signal = 0;
  // Loaded: what loading the library did.
  std::uint64_t classes = 0;  // command class declarations made
  int modules = 0;            // module records made
  std::vector<std::string> refusals;  // registrations refused, as the stand-in words them
  bool stamped = false;       // the library has a contract stamp of its own
  std::string stamp;
  bool global = false;        // the library asks to be loaded with its symbols global
};

// Loads `file` in a child process and answers what happened. `seconds`: how long the child
// may take before it is ended (a library that hangs while loading).
ZelHostModuleTrial ZelHostTryModule(const std::string& file, int seconds);

// A library of the scenario suite that declares nothing when it is loaded: the host refuses it
// as a module.
extern "C" __attribute__((visibility("default"))) int ZelTestEmptyModuleAnswer() { return 42; }

// A scratch module for the layout tests: it cannot include a control's header, so it declares
// the control itself and calls it, as a module that reaches past the contract would.
void ZelSetEnv(const char* name, const char* value);

extern "C" __attribute__((visibility("default"))) void ZelScratchModuleRun() {
  ZelSetEnv("ZEL_SCRATCH", "1");
}

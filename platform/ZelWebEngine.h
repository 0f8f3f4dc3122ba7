// Which engine runs the pages of the web panels. The viewer, the module and the simulator do
// not know which one runs a page: they see the same page operations and the same journal.
//
//   Embedded  the host's own ES5 engine (Duktape), no DOM; the default.
//   Chromium  Debian's Chromium, headless, driven over its DevTools pipe (no network port):
//             the page is a real document with the DOM and today's JavaScript. Its requests
//             are answered from the web roots (ZelWebServer.h), it reaches no network. One
//             browser per host process, started when the first page needs it and ended with
//             the process. The executable is ZEL_CHROMIUM, else /usr/lib/chromium/chromium.
//
// The choice is a process setting: ZelResetPlatform keeps it. Pages already loaded keep the
// engine they were made with; the next navigation uses the engine set then.
#pragma once

#include <string>
#include <string_view>

#include "ZelStatus.h"

enum class ZelWebEngine { Embedded, Chromium };

void ZelWebSetEngine(ZelWebEngine engine);
ZelWebEngine ZelWebGetEngine();
// "embedded" or "chromium"; false for any other name.
bool ZelWebEngineFromName(std::string_view name, ZelWebEngine& engine);
const char* ZelWebEngineName(ZelWebEngine engine);
// Sets the engine that ZEL_ENGINE names (nothing when it is unset or empty). E_INVALIDARG and
// the problem when it names no engine.
HRESULT ZelWebSetEngineFromEnvironment(std::string& problem);

// Whether the Chromium engine can run: S_OK, or E_FAIL with a message naming the Debian
// package and the variable ZEL_CHROMIUM. Only looks for the executable.
HRESULT ZelWebCheckChromium(std::string& problem);

// Why the browser stopped in the middle of the run (it crashed, or stopped answering within
// its bound); empty while it is well or was never started. The open pages got their errors;
// the run is to end with a failure that says this. ZelResetPlatform forgets it (the next
// page starts a new browser).
std::string ZelWebEngineFailure();

// Ends the browser now, if one runs (also done when the process exits).
void ZelWebShutdownEngines();

// Interactive runs (a person at a desktop). Headed: the next browser started shows its
// windows (no --headless; it needs a display). A process setting, kept by ZelResetPlatform.
void ZelWebSetHeaded(bool headed);
bool ZelWebIsHeaded();
// Hands what the running browser has sent (a click's posted text, ...) to its pages, waiting
// for it at most waitMs of wall time. False, at once, when no browser runs.
bool ZelWebPumpEngines(int waitMs);
// Forgets why the browser stopped (ZelWebEngineFailure), for a host that took it as the
// user's doing (a page closed in a headed browser).
void ZelWebForgetEngineFailure();

// The script the Chromium engine installs in every document of a page before the page's own
// scripts: zelHost.postMessage, the page's dialogs and, in the top document, the host's clock
// and chance (Date, performance.now, Math.random and the timers replaced by fakes that only the
// host moves) and the calls the host runs in the page (__zelHost: run, deferred, fire).
#pragma once

#include <string>
#include <string_view>

namespace zelchromium {

// The script, with the host's clock as it is now (`now`: its virtual time in milliseconds).
std::string EnvironmentScript(double now);
// What a worker of the page gets before its own script runs.
std::string WorkerScript();
// The name the script runs under, left out of the page's stack traces.
inline constexpr std::string_view kEnvironmentUrl = "zel:environment";

}  // namespace zelchromium

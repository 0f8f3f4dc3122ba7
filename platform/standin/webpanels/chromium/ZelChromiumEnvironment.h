// The script the Chromium engine installs in every document and worker of a page before the
// page's own scripts: the channels refused, zelHost.postMessage, the page's dialogs and windows,
// the host's clock and chance (Date, performance.now and timeOrigin, Intl's time zone, locale
// and current time, Math.random, crypto's random values, the timers and animation frames
// replaced by fakes that only the host moves) and the calls the host runs in the page
// (__zelHost: run, deferred, fire).
#pragma once

#include <string>
#include <string_view>

namespace zelchromium {

// The script, with the host's clock as it is now (`now`: its virtual time in milliseconds).
std::string EnvironmentScript(double now);
// The name the script runs under, left out of the page's stack traces.
inline constexpr std::string_view kEnvironmentUrl = "zel:environment";

}  // namespace zelchromium

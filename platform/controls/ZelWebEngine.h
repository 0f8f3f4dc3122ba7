// Which engine runs the pages of the web panels. The viewer, the module and the simulator do
// not know which one runs a page: they see the same page operations and the same journal.
//
//   Embedded  the host's own ES5 engine (Duktape), no DOM; the default.
//   Chromium  Debian's Chromium, headless, driven over its DevTools pipe (no network port):
//             the page is a real document with the DOM and today's JavaScript. Its requests
//             are answered from the web roots (ZelWebServer.h), it reaches no network. One
//             browser per host process, started when the first page needs it and ended with
//             the process; each run between two ZelResetPlatform calls has its pages in a
//             browser context of its own (storage, cache, service workers apart). The
//             executable is ZEL_CHROMIUM; else the headless shell of Debian's
//             chromium-headless-shell when no window is shown and it is installed; else
//             /usr/lib/chromium/chromium.
//
// The choice is a process setting: ZelResetPlatform keeps it. Pages already loaded keep the
// engine they were made with; the next navigation uses the engine set then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZelPlatformApi.h"
#include "ZelStatus.h"

enum class ZelWebEngine { Embedded, Chromium };

ZEL_PLATFORM_API void ZelWebSetEngine(ZelWebEngine engine);
ZEL_PLATFORM_API ZelWebEngine ZelWebGetEngine();
// "embedded" or "chromium"; false for any other name.
ZEL_PLATFORM_API bool ZelWebEngineFromName(std::string_view name, ZelWebEngine& engine);
ZEL_PLATFORM_API const char* ZelWebEngineName(ZelWebEngine engine);
// Sets the engine that ZEL_ENGINE names (nothing when it is unset or empty). E_INVALIDARG and
// the problem when it names no engine.
ZEL_PLATFORM_API HRESULT ZelWebSetEngineFromEnvironment(std::string& problem);

// Whether the Chromium engine can run: S_OK, or E_FAIL with a message naming the Debian
// package and the variable ZEL_CHROMIUM. Only looks for the executable.
ZEL_PLATFORM_API HRESULT ZelWebCheckChromium(std::string& problem);

// Why the browser stopped in the middle of the run (it crashed, or stopped answering within
// its bound); empty while it is well or was never started. The open pages got their errors;
// the run is to end with a failure that says this. ZelResetPlatform forgets it (the next
// page starts a new browser).
ZEL_PLATFORM_API std::string ZelWebEngineFailure();

// Ends the browser now, if one runs (also done when the process exits).
ZEL_PLATFORM_API void ZelWebShutdownEngines();

// The bounds of every wait on the browser, in milliseconds of wall time: its start (to its
// first answer), the answer to one command, one run of page code (then the browser ends the
// run with "RangeError: execution timeout"; the wait for that answer is this plus answerMs),
// and a document with its resources. A browser that does not answer within its bound is taken
// as failed (ZelWebEngineFailure). A process setting, kept by ZelResetPlatform; values below
// 1 ms count as 1 ms. Pages read it at each wait.
struct ZelWebBrowserBounds {
  int startMs = 30000;
  int answerMs = 30000;
  int scriptMs = 20000;
  int loadMs = 30000;
};
ZEL_PLATFORM_API void ZelWebSetBrowserBounds(const ZelWebBrowserBounds& bounds);
ZEL_PLATFORM_API ZelWebBrowserBounds ZelWebGetBrowserBounds();

// Interactive runs (a person at a desktop). Headed: the next browser started shows its
// windows (no --headless; it needs a display). A process setting, kept by ZelResetPlatform.
ZEL_PLATFORM_API void ZelWebSetHeaded(bool headed);
ZEL_PLATFORM_API bool ZelWebIsHeaded();
// Hands what the running browser has sent (a click's posted text, ...) to its pages, waiting
// for it at most waitMs of wall time. False, at once, when no browser runs.
ZEL_PLATFORM_API bool ZelWebPumpEngines(int waitMs);
// Captures the person's own actions in the Chromium engine's pages (ZelWebUserAction,
// ZelWebDocument.h): a page loaded while it is on listens, in each of its documents, for the
// trusted clicks, input, changes and keys and tells them as page.user events. A process
// setting, kept by ZelResetPlatform; off by default (the pages get no listener).
ZEL_PLATFORM_API void ZelWebSetUserActionCapture(bool capture);
ZEL_PLATFORM_API bool ZelWebIsCapturingUserActions();
// Forgets why the browser stopped (ZelWebEngineFailure), for a host that took it as the
// user's doing (a page closed in a headed browser).
ZEL_PLATFORM_API void ZelWebForgetEngineFailure();

// How the host answers the dialogs a page opens (alert, confirm, prompt, a beforeunload
// prompt, print): at once, never waiting for anyone. By default as a user who clicks OK:
// confirm answers true, a beforeunload prompt leaves the page, prompt gives its default text.
// `prompt` set gives that text instead; `promptCancelled` answers null. Alert and print have
// nothing to answer. A platform setting: ZelResetPlatform restores the defaults.
struct ZelWebDialogAnswers {
  bool confirm = true;
  bool beforeunload = true;
  std::optional<std::string> prompt;
  bool promptCancelled = false;
};
ZEL_PLATFORM_API void ZelWebSetDialogAnswers(const ZelWebDialogAnswers& answers);
ZEL_PLATFORM_API ZelWebDialogAnswers ZelWebGetDialogAnswers();

// The time zone and locale every page runs in, whatever the machine's (IANA zone name, BCP 47
// language tag): Chromium's documents are set to them and Intl.DateTimeFormat takes them as
// its defaults in every document and worker. The embedded engine has no Intl and runs in UTC.
// A platform setting: ZelResetPlatform restores UTC and en-US.
struct ZelWebPageRegion {
  std::string timeZone = "UTC";
  std::string locale = "en-US";
};
ZEL_PLATFORM_API void ZelWebSetPageRegion(const ZelWebPageRegion& region);
ZEL_PLATFORM_API ZelWebPageRegion ZelWebGetPageRegion();

// What every page engine shares: the engine setting, the choice of engine for a new page, the
// rule of who is heard, the answers to the page's dialogs, and reading the page's resources
// from the web roots.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ZelEnvironment.h"
#include "ZelPlatformReset.h"
#include "ZelWebEngine.h"
#include "ZelWebPage.h"
#include "ZelWebServer.h"

namespace {

// Unlike the two holders below, this one registers no reset action, so the engine choice is not
// put back to Embedded from here.
ZelWebEngine& Setting() {
  static ZelWebEngine engine = ZelWebEngine::Embedded;
  return engine;
}

ZelWebDialogAnswers& DialogAnswers() {
  // The initializer runs once, on first use, so the reset action is registered once. The object is
  // never deleted, which keeps the pointer held by that action valid, and a reset assigns in
  // place, so references to it stay good.
  static ZelWebDialogAnswers* answers = [] {
    auto* a = new ZelWebDialogAnswers();
    ZelRegisterReset([a] { *a = ZelWebDialogAnswers(); });
    return a;
  }();
  return *answers;
}

ZelWebPageRegion& Region() {
  static ZelWebPageRegion* region = [] {
    auto* r = new ZelWebPageRegion();
    ZelRegisterReset([r] { *r = ZelWebPageRegion(); });
    return r;
  }();
  return *region;
}

}  // namespace

void ZelWebSetPageRegion(const ZelWebPageRegion& region) { Region() = region; }
ZelWebPageRegion ZelWebGetPageRegion() { return Region(); }

void ZelWebSetDialogAnswers(const ZelWebDialogAnswers& answers) { DialogAnswers() = answers; }
ZelWebDialogAnswers ZelWebGetDialogAnswers() { return DialogAnswers(); }

void ZelWebSetEngine(ZelWebEngine engine) { Setting() = engine; }
ZelWebEngine ZelWebGetEngine() { return Setting(); }

// Names match exactly, so "Chromium" is refused; on false, engine keeps the value the caller gave
// it.
bool ZelWebEngineFromName(std::string_view name, ZelWebEngine& engine) {
  if (name == "embedded") {
    engine = ZelWebEngine::Embedded;
    return true;
  }
  if (name == "chromium") {
    engine = ZelWebEngine::Chromium;
    return true;
  }
  return false;
}

const char* ZelWebEngineName(ZelWebEngine engine) {
  return engine == ZelWebEngine::Chromium ? "chromium" : "embedded";
}

HRESULT ZelWebSetEngineFromEnvironment(std::string& problem) {
  const char* name = std::getenv("ZEL_ENGINE");
  // An unset variable and an empty one both mean no choice: the current setting stays and the call
  // succeeds. An unknown name also leaves the setting alone, but fails with the problem text.
  if (!name || !*name) return S_OK;
  ZelWebEngine engine = ZelWebEngine::Embedded;
  if (!ZelWebEngineFromName(name, engine)) {
    problem = std::string("ZEL_ENGINE=") + name + " names no page engine (embedded or chromium)";
    return E_INVALIDARG;
  }
  ZelWebSetEngine(engine);
  return S_OK;
}

ZelWebPage::ZelWebPage(ZelWebPageHost& host, const std::string& url)
    : _Host(host), _Origin(ZelWebPageLocation::Parse(url).origin) {}

std::unique_ptr<ZelWebPage> ZelWebPage::Create(ZelWebPageHost& host, const std::string& url,
                                               const std::string& title, std::string& error) {
  if (ZelWebGetEngine() == ZelWebEngine::Chromium) return CreateChromium(host, url, title, error);
  return CreateEmbedded(host, url, title, error);
}

void ZelWebPage::Posted(std::string text, const std::string& origin, bool topDocument) {
  // A closed page may outlive its viewer, so the host must not be touched from here on.
  if (_Closed) return;
  // Both conditions are needed: a frame inside the page can share its origin and is still refused,
  // and so is a top document that has moved to another origin.
  if (topDocument && origin == _Origin) {
    _Host.PagePosted(std::move(text));
  } else {
    _Host.PageRefused(origin, topDocument, text);
  }
}

ZelWebDialogAnswer ZelWebPage::Dialog(const std::string& kind, const std::string& message,
                                      const std::string& defaultText) {
  const ZelWebDialogAnswers& answers = DialogAnswers();
  ZelWebDialogAnswer answer;
  // Stays "undefined" for alert, print and any unknown kind, which also keep the default accept of
  // true.
  std::string shown = "undefined";
  if (kind == "confirm" || kind == "beforeunload") {
    answer.accept = kind == "confirm" ? answers.confirm : answers.beforeunload;
    shown = answer.accept ? "true" : "false";
  } else if (kind == "prompt") {
    answer.accept = !answers.promptCancelled;
    // A configured text takes precedence over the page's default. The text is filled in even for a
    // cancelled prompt, so callers must check accept first; the host is told "null" in that case.
    answer.text = answers.prompt ? *answers.prompt : defaultText;
    shown = answer.accept ? answer.text : std::string("null");
  }
  // The page still gets its answer after closing; just the report to the host is left out.
  if (!_Closed) _Host.PageDialog(kind, message, shown);
  return answer;
}

bool ZelWebReadResource(const std::string& url, std::string& body, std::string& reason) {
  std::string path;
  if (FAILED(ZelWebServer::ResolveUrl(url, path, reason))) return false;
  std::error_code ec;
  // The error_code overload reports failure instead of throwing, so a missing path and a directory
  // both end here as no such file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    reason = "the server has no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  // The test is on the input stream, not on buffer: inserting an empty file sets the fail bit of
  // buffer, yet an empty file is a valid resource with an empty body.
  if (!in || in.bad()) {
    reason = "the file cannot be read";
    return false;
  }
  body = buffer.str();
  return true;
}

std::string ZelWebContentType(const std::string& url) {
  // Query and fragment go first because they may contain dots: "app.js?v=1.2" becomes "app.js" and
  // gives "js", where the last dot of the full URL would give "2".
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "txt") return "text/plain; charset=utf-8";
  // Reached by unknown extensions and by paths without a dot, whose extension is empty.
  return "application/octet-stream";
}

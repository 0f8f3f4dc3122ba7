// What every page engine shares: the engine setting, the choice of engine for a new page, the
// rule of who is heard, and reading the page's resources from the web roots.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ZelEnvironment.h"
#include "ZelWebEngine.h"
#include "ZelWebPage.h"
#include "ZelWebServer.h"

namespace {

ZelWebEngine& Setting() {
  static ZelWebEngine engine = ZelWebEngine::Embedded;
  return engine;
}

}  // namespace

void ZelWebSetEngine(ZelWebEngine engine) { Setting() = engine; }
ZelWebEngine ZelWebGetEngine() { return Setting(); }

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
  if (_Closed) return;
  if (topDocument && origin == _Origin) {
    _Host.PagePosted(std::move(text));
  } else {
    _Host.PageRefused(origin, topDocument, text);
  }
}

bool ZelWebReadResource(const std::string& url, std::string& body, std::string& reason) {
  std::string path;
  if (FAILED(ZelWebServer::ResolveUrl(url, path, reason))) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    reason = "the server has no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  if (!in || in.bad()) {
    reason = "the file cannot be read";
    return false;
  }
  body = buffer.str();
  return true;
}

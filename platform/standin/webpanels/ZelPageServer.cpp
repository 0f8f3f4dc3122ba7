// The page's server (ZelPageServer.h): the requests a page makes to its PLM server, answered
// from the routes a scenario declares, journaled.
#include "ZelPageServer.h"

#include <simdjson.h>

#include "ZelHostJournal.h"
#include "ZelPageServerRouter.h"
#include "ZelPlatformReset.h"
#include "ZelWebServer.h"

namespace {

struct Route {
  std::string method, path;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::int64_t delayMs = 0;
};

struct ServerState {
  std::vector<Route> routes;
};

ServerState& State() {
  static ServerState* state = [] {
    auto* s = new ServerState();
    ZelRegisterReset([s] { *s = ServerState(); });
    return s;
  }();
  return *state;
}

void SplitBelow(const std::string& below, std::string& path, std::string& query) {
  const std::size_t cut = below.find_first_of("?#");
  path = below.substr(0, cut);
  query.clear();
  if (cut != std::string::npos && below[cut] == '?') {
    const std::size_t hash = below.find('#', cut);
    query = below.substr(cut + 1, hash == std::string::npos ? std::string::npos : hash - cut - 1);
  }
}

}  // namespace

HRESULT ZelPageServer::SetRoutes(std::string_view json, std::string& error, std::string_view origin) {
  error.clear();
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS) {
    error = std::string(origin) + ": not a JSON text";
    return E_INVALIDARG;
  }
  std::vector<Route> routes;
  simdjson::dom::array list;
  if (root["routes"].get(list) == simdjson::SUCCESS) {
    for (simdjson::dom::element item : list) {
      Route route;
      std::string_view text;
      if (item["method"].get(text) == simdjson::SUCCESS) route.method = text;
      if (item["path"].get(text) == simdjson::SUCCESS) route.path = text;
      std::int64_t number = 0;
      if (item["status"].get(number) == simdjson::SUCCESS) route.status = static_cast<int>(number);
      if (item["delayMs"].get(number) == simdjson::SUCCESS) route.delayMs = number;
      simdjson::dom::element body;
      if (item["json"].get(body) == simdjson::SUCCESS) {
        route.body = simdjson::minify(body);
        route.headers.emplace_back("Content-Type", "application/json");
      } else if (item["body"].get(text) == simdjson::SUCCESS) {
        route.body = text;
      }
      routes.push_back(std::move(route));
    }
  }
  State().routes = std::move(routes);
  return S_OK;
}

HRESULT ZelPageServer::LoadHar(const std::string& path, std::string& error) {
  error = path + ": HAR files are not read yet";
  return E_NOTIMPL;
}

HRESULT ZelPageServer::LoadHarText(std::string_view json, std::string& error, std::string_view origin) {
  (void)json;
  error = std::string(origin) + ": HAR files are not read yet";
  return E_NOTIMPL;
}

void ZelPageServer::Clear() { State() = ServerState(); }

std::vector<ZelPageServer::Stale> ZelPageServer::CheckAgreement(bool atEnd) {
  (void)atEnd;
  return {};
}

bool ZelPageServerTakes(const std::string& url) {
  std::string base, below;
  if (!ZelWebServer::ServerOf(url, base, below)) return false;
  return below.compare(0, 9, "/webapps/") != 0;
}

ZelWebResponse ZelPageServerAnswer(const ZelWebRequest& request) {
  std::string base, below, path, query;
  ZelWebServer::ServerOf(request.url, base, below);
  SplitBelow(below, path, query);
  ZelHostJournal::Report({"http.request", {{"method", request.method}, {"path", path}, {"query", query}, {"body", request.body}}});
  ZelWebResponse response;
  bool matched = false;
  for (const Route& route : State().routes) {
    if (route.method == request.method && route.path == path) {
      response.status = route.status;
      response.headers = route.headers;
      response.body = route.body;
      response.delayMs = route.delayMs;
      matched = true;
      break;
    }
  }
  ZelHostJournal::Report({"http.response", {{"status", static_cast<std::int64_t>(response.status)},
                                            {"body", response.body},
                                            {"source", std::string(matched ? "route" : "unmatched")}}});
  return response;
}

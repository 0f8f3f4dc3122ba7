// The web side of the PLM servers (ZelWebServer.h): the registry of servers by base URL, the
// resolution of a URL to a file of a web root, and the engines' limits.
#include "ZelWebServer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vector>

#include "ZelHostControls.h"
#include "ZelPlatformReset.h"

namespace {

// The web side's one shared state. ResolveUrl and ServerOf search servers, whose keys have passed
// through NormaliseBase: lower-case scheme and host, no query, no trailing slash. Both lookups
// compare text prefixes, so a key stored in another spelling would not be found.
struct ServerState {
  std::map<std::string, std::string> servers;  // normalised base -> web root
  std::string localRoot;
  // Tells a local root set to an empty string, which leaves the host without one, from a root that
  // was not set, where the host installation's root applies.
  bool localRootSet = false;
  std::int64_t budget = ZelWebServer::kDefaultScriptBudget;
  std::size_t memoryLimit = ZelWebServer::kDefaultMemoryLimit;
};

// Made on first use and never deleted, so it can still be reached while other statics are
// destroyed. The reset assigns a fresh value into the same object, which keeps earlier references
// valid but drops servers, local root and limits together.
ServerState& State() {
  static ServerState* state = [] {
    auto* s = new ServerState();
    ZelRegisterReset([s] { *s = ServerState(); });
    return s;
  }();
  return *state;
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Splits "scheme://authority/path..." into its lower-cased "scheme://authority" and the rest.
bool SplitOrigin(const std::string& url, std::string& origin, std::string& rest) {
  const std::size_t schemeAt = url.find("://");
  if (schemeAt == std::string::npos || schemeAt == 0) return false;
  for (std::size_t i = 0; i < schemeAt; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  const std::size_t pathAt = url.find_first_of("/?#", schemeAt + 3);
  origin = Lower(url.substr(0, pathAt));
  if (origin.size() == schemeAt + 3) return false;  // no host
  rest = pathAt == std::string::npos ? std::string() : url.substr(pathAt);
  return true;
}

// A URL with the default port of its scheme left out of its origin: the same origin, written
// as browsers write it.
std::string WithoutDefaultPort(const std::string& url) {
  // Compares the scheme and port as written, so callers pass an origin that SplitOrigin has
  // already lower-cased.
  const std::size_t schemeAt = url.find("://");
  if (schemeAt == std::string::npos) return url;
  const std::size_t pathAt = std::min(url.find_first_of("/?#", schemeAt + 3), url.size());
  const std::string_view scheme = std::string_view(url).substr(0, schemeAt);
  const std::string_view port = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
  if (port.empty() || pathAt < port.size() + schemeAt + 4 || std::string_view(url).substr(pathAt - port.size(), port.size()) != port)
    return url;
  return url.substr(0, pathAt - port.size()) + url.substr(pathAt);
}

std::string StripQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string NormaliseBase(const std::string& base) {
  std::string origin, rest;
  if (!SplitOrigin(base, origin, rest)) return {};
  rest = StripQuery(rest);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  return origin + rest;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Maps "webapps/..." below a web root, refusing anything that could leave the root.
HRESULT MapBelowRoot(std::string path, const std::string& root, std::string& filePath,
                     std::string& reason) {
  std::size_t start = path.find_first_not_of('/');
  path = start == std::string::npos ? std::string() : path.substr(start);
  static const std::string kApps = "webapps/";
  // The prefix is tested before percent-decoding and with its case, so an encoded or upper-case
  // spelling of it does not match.
  if (path.compare(0, kApps.size(), kApps) != 0) {
    reason = "the address is not below /webapps/";
    return E_FAIL;
  }
  path = path.substr(kApps.size());
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Decoding happens once and before the split, so "%2e%2e" is seen as ".." and "%2F" separates
    // segments. A percent sign without two hex digits after it stays as written.
    if (path[i] == '%' && i + 2 < path.size() &&
        HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) {
    reason = "the address holds a forbidden character";
    return E_FAIL;
  }
  std::vector<std::string> segments;
  std::size_t at = 0;
  while (at <= decoded.size()) {
    const std::size_t next = std::min(decoded.find('/', at), decoded.size());
    const std::string segment = decoded.substr(at, next - at);
    if (segment == "..") {
      reason = "the address leaves the web root";
      return E_FAIL;
    }
    // Empty and "." segments are dropped, so "a//./b" maps to the same file as "a/b".
    if (!segment.empty() && segment != ".") segments.push_back(segment);
    at = next + 1;
  }
  if (segments.empty()) {
    reason = "the address names no file";
    return E_FAIL;
  }
  filePath = root;
  for (const std::string& segment : segments) filePath += "/" + segment;
  return S_OK;
}

// Removes "." and ".." segments from an absolute path ("/a/./b/../c" -> "/a/c").
std::string NormalisePath(const std::string& path) {
  std::vector<std::string> segments;
  // Starts behind the leading slash that the path is expected to have. Empty segments are kept
  // here, unlike in MapBelowRoot, so a trailing slash survives: "/a/" stays "/a/".
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t next = std::min(path.find('/', at), path.size());
    const std::string segment = path.substr(at, next - at);
    if (segment == "..") {
      // A ".." at the top has nothing to remove and is dropped, as in "/../a", which gives "/a".
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    at = next + 1;
  }
  std::string out;
  for (const std::string& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

// The path with every link of it followed (a tail that does not exist is taken as written).
std::string RealPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  // An error yields an empty path, which InsideServedRoots treats as a refusal.
  return ec ? std::string() : real.string();
}

bool Below(const std::string& path, const std::string& root) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  // The match must end at a segment border, so "/srv/web2" does not count as below "/srv/web". A
  // root that itself ends in a slash, such as "/", already supplies that border.
  return path.size() == root.size() || path[root.size()] == '/' || root.back() == '/';
}

// Whether the file a URL mapped to really lies in one of the served web roots, once its links
// are followed: a link may lead from one served root into another, never out of them.
bool InsideServedRoots(const std::string& filePath) {
  const std::string real = RealPath(filePath);
  if (real.empty()) return false;
  // The host installation's root stays among the accepted ones even when SetLocalWebRoot has
  // chosen another. Each root has its own links followed before the comparison, so a root that is
  // a link still matches its files.
  std::vector<std::string> roots{ZelWebServer::GetLocalWebRoot(), ZelGetHostInstallation().webRoot};
  for (const auto& [base, root] : State().servers) roots.push_back(root);
  for (const std::string& root : roots)
    if (!root.empty() && Below(real, RealPath(root))) return true;
  return false;
}

// The outcome of a mapping, refused when links lead out of the served roots.
HRESULT Confined(HRESULT mapped, std::string& filePath, std::string& reason) {
  // A mapping that failed keeps its own reason. Success says only where the file would lie,
  // because RealPath accepts a tail that does not exist.
  if (FAILED(mapped)) return mapped;
  if (InsideServedRoots(filePath)) return S_OK;
  filePath.clear();
  reason = "the address leaves the web root";
  return E_FAIL;
}

}  // namespace

HRESULT ZelWebServer::RegisterServer(const std::string& baseUrl, const std::string& webRoot) {
  const std::string base = NormaliseBase(baseUrl);
  if (base.empty() || webRoot.empty()) return E_INVALIDARG;
  State().servers[base] = webRoot;
  return S_OK;
}

void ZelWebServer::UnregisterServer(const std::string& baseUrl) {
  // A text that is no URL normalises to an empty key, which RegisterServer never stores, so
  // nothing is erased.
  State().servers.erase(NormaliseBase(baseUrl));
}

void ZelWebServer::SetLocalWebRoot(const std::string& webRoot) {
  State().localRoot = webRoot;
  State().localRootSet = true;
}

std::string ZelWebServer::GetLocalWebRoot() {
  return State().localRootSet ? State().localRoot : ZelGetHostInstallation().webRoot;
}

HRESULT ZelWebServer::ResolveUrl(const std::string& url, std::string& filePath, std::string& reason) {
  filePath.clear();
  reason.clear();
  // Only the path chooses a file; query and fragment are cut before either branch.
  const std::string address = StripQuery(url);
  if (!address.empty() && address[0] == '/') {
    const std::string localRoot = GetLocalWebRoot();
    if (localRoot.empty()) {
      reason = "the host has no local web root";
      return E_FAIL;
    }
    return Confined(MapBelowRoot(address, localRoot, filePath, reason), filePath, reason);
  }

  std::string origin, rest;
  if (!SplitOrigin(address, origin, rest)) {
    reason = "the address is not a URL";
    return E_FAIL;
  }
  const std::string full = origin + rest;
  const std::string* bestRoot = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [base, root] : State().servers) {
    if (full.compare(0, base.size(), base) != 0) continue;
    if (full.size() > base.size() && full[base.size()] != '/') continue;  // "/plm2" is not "/plm"
    if (!bestRoot || base.size() > bestLength) {
      bestRoot = &root;
      bestLength = base.size();
    }
  }
  if (!bestRoot) {
    reason = "no server is known for " + origin;
    return E_FAIL;
  }
  return Confined(MapBelowRoot(full.substr(bestLength), *bestRoot, filePath, reason), filePath, reason);
}

// Finds the registered server a URL belongs to, without touching files. A path beginning with a
// slash succeeds with an empty base, meaning the local root. Unlike ResolveUrl, it keeps the query
// and fragment in what it returns as below.
bool ZelWebServer::ServerOf(const std::string& url, std::string& base, std::string& below) {
  base.clear();
  below.clear();
  if (!url.empty() && url[0] == '/') {
    below = url;
    return true;
  }
  std::string origin, rest;
  if (!SplitOrigin(url, origin, rest)) return false;
  const std::string full = WithoutDefaultPort(origin + rest);
  const std::string* best = nullptr;
  std::size_t bestSize = 0;
  for (const auto& [registered, root] : State().servers) {
    const std::string known = WithoutDefaultPort(registered);
    if (full.compare(0, known.size(), known) != 0) continue;
    if (full.size() > known.size() && full[known.size()] != '/' && full[known.size()] != '?' &&
        full[known.size()] != '#')
      continue;
    if (!best || known.size() > bestSize) {
      best = &registered;
      bestSize = known.size();
    }
  }
  if (!best) return false;
  base = *best;
  below = full.substr(bestSize);
  // One character, not a text: GCC 12 warns (-Wrestrict, wrongly) on inserting a literal here.
  if (below.empty() || below[0] != '/') below.insert(below.begin(), '/');
  return true;
}

std::string ZelWebServer::ResolveReference(const std::string& base, const std::string& reference) {
  std::string origin, rest;
  if (SplitOrigin(reference, origin, rest)) return reference;  // already absolute
  // Origin and rest count only when this succeeds; a base without an origin is used as a plain
  // path and the result stays a path.
  const bool baseHasOrigin = SplitOrigin(base, origin, rest);
  const std::string basePath = StripQuery(baseHasOrigin ? rest : base);
  const std::size_t queryAt = reference.find_first_of("?#");
  const std::string refPath = reference.substr(0, queryAt);
  const std::string refQuery = queryAt == std::string::npos ? std::string() : reference.substr(queryAt);
  std::string path;
  if (!refPath.empty() && refPath[0] == '/') {
    path = refPath;
  } else {
    const std::size_t slash = basePath.rfind('/');
    path = (slash == std::string::npos ? std::string("/") : basePath.substr(0, slash + 1)) + refPath;
  }
  return (baseHasOrigin ? origin : std::string()) + NormalisePath(path) + refQuery;
}

void ZelWebServer::SetScriptBudget(std::int64_t instructions) { State().budget = instructions; }
std::int64_t ZelWebServer::ScriptBudget() { return State().budget; }
void ZelWebServer::SetMemoryLimit(std::size_t bytes) { State().memoryLimit = bytes; }
std::size_t ZelWebServer::MemoryLimit() { return State().memoryLimit; }

// The simulated web side of the PLM servers: where a panel's URL is served from, and the
// limits of the engine that runs the pages.
//
// Servers. A server is known by its base URL, PROTOCOL "://" HOST ":" PORT "/" URI (the URI
// may be empty), and serves PATH of BASE "/webapps/" PATH from its web root folder:
//   RegisterServer("https://plm.example:443/plm", "/repo/webapps")
//   https://plm.example:443/plm/webapps/App/Page.html?x=1  ->  /repo/webapps/App/Page.html
// Scheme, host and port compare case-insensitively, the URI exactly; slashes repeated after
// the base are taken as one (an empty URI gives "...:443//webapps/..."). Of several matching
// servers the longest base wins. The PLM world or a test registers servers.
//
// A path-only URL ("/webapps/App/Page.html", what a panel gets when no PLM connection gives a
// server base) is served from the local web root: the web root of the host's installation
// (ZelHostControls.h) unless SetLocalWebRoot changed it; with neither, it does not resolve. The
// PLM servers of a loaded world serve the installation's web root. Any other URL (unknown server, no "/webapps/" part, a ".."
// segment, an encoded NUL or backslash) does not resolve: the viewer raises
// "NavigationError". Percent escapes of the path are decoded before the lookup. Links are
// followed: a path resolves only when its real path lies inside one of the served web roots
// (the local one, the installation's, a server's); a link from one served root into another
// resolves, a link out of them does not, as if the address left the root.
//
// Engine limits. Each entry into a page's engine (a script, a timer, a load event) may run
// about ScriptBudget() bytecode instructions before it is interrupted with
// "RangeError: execution timeout" (the work of the engine's built-ins counted in the same
// units, docs/page-api.md); each page's heap may hold MemoryLimit() bytes. Both are counted,
// not timed, so outcomes do not depend on the machine.
//
// ZelResetPlatform forgets the servers and restores the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZelPlatformApi.h"
#include "ZelStatus.h"

class ZEL_PLATFORM_API ZelWebServer {
 public:
  // Registers (or moves) a server. E_INVALIDARG when the base is not PROTOCOL "://" HOST...
  static HRESULT RegisterServer(const std::string& baseUrl, const std::string& webRoot);
  static void UnregisterServer(const std::string& baseUrl);
  static void SetLocalWebRoot(const std::string& webRoot);
  static std::string GetLocalWebRoot();

  // The file a URL names (query and fragment ignored). E_FAIL and a reason when it names none,
  // or its real path lies outside the served web roots; the file need not exist.
  static HRESULT ResolveUrl(const std::string& url, std::string& filePath, std::string& reason);
  // The registered server a URL lies below (the longest base), or the local web root for a
  // path-only URL: true, with `base` as registered ("" for the local root) and `below` the
  // rest of the URL after the base ("/resources/x?a=1"). False for any other URL.
  static bool ServerOf(const std::string& url, std::string& base, std::string& below);
  // `reference` resolved against the URL `base` (as a page resolves its script sources).
  static std::string ResolveReference(const std::string& base, const std::string& reference);

  static constexpr std::int64_t kDefaultScriptBudget = 64ll * 1024 * 1024;
  static constexpr std::size_t kDefaultMemoryLimit = 256u * 1024 * 1024;
  static void SetScriptBudget(std::int64_t instructions);
  static std::int64_t ScriptBudget();
  static void SetMemoryLimit(std::size_t bytes);
  static std::size_t MemoryLimit();
};

// How the page engines hand a page's request to the page server (ZelPageServer.h). Private to
// the platform.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ZelWebRequest {
  std::string method;  // upper case
  std::string url;     // absolute, or path-only for the local web root
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes as sent (not necessarily UTF-8)
};

struct ZelWebResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::int64_t delayMs = 0;  // on the host's virtual clock
};

// Whether a request for `url` goes to the page server: below a registered server's base (or
// path-only) and not a file below "/webapps/".
bool ZelPageServerTakes(const std::string& url);
// The answer to a request the page server takes; journals "http.request" and "http.response".
ZelWebResponse ZelPageServerAnswer(const ZelWebRequest& request);

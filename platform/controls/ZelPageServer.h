// The page's server: what answers the requests a panel's page makes to the PLM server it was
// served from, apart from the files of the web roots (ZelWebServer.h).
//
// A request is the page server's when its URL lies below the base of a registered PLM server
// (or is a path-only URL of the local web root) and does not name a file below "/webapps/".
// Its path is taken below that base: with the base "https://plm.example:443/plm", the URL
// "https://plm.example:443/plm/resources/x?a=1" has the path "/resources/x" and the query
// "a=1"; the scheme's default port may be left out ("https://plm.example/plm/..."), as
// browsers write it. Requests to any other origin never leave the host (the engines refuse
// them).
//
// Answers come, in this order, from the HAR entries loaded (matched by method, URL and
// body), then the routes set (method and path patterns with named parts, an optional body
// match), then the built-in PLM API (docs/page-server.md), else 404, journaled as unmatched.
// Every request is journaled as "http.request" and its answer as "http.response"; an answer
// with a delay is handed to the page once the host's virtual clock has moved by it. A flood of
// requests is answered 429 or 413 past the bounds (SetBounds), journaled once.
//
// The server's state of the PLM objects is kept apart from the host session's copy: a route's
// effect or a call of the built-in API changes the server only. CheckAgreement compares the
// two for what the page's traffic changed on the server and journals "session.stale" for each
// difference.
//
// ZelResetPlatform forgets the routes and the HAR entries and restores the default bounds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ZelPlatformApi.h"
#include "ZelStatus.h"

class ZEL_PLATFORM_API ZelPageServer {
 public:
  // The routes of a scenario's "server" member, as a JSON text ({"routes": [...]}), in place
  // of those set before. All or nothing: E_INVALIDARG and "<origin>:<line>:<column>: <member
  // path>: <problem>" in `error` for a malformed text, and the routes stay as they were.
  static HRESULT SetRoutes(std::string_view json, std::string& error, std::string_view origin = "routes");
  // HAR 1.2 entries (as browsers export them) answered before the routes, in place of those
  // loaded before; refused as SetRoutes refuses.
  static HRESULT LoadHar(const std::string& path, std::string& error);
  static HRESULT LoadHarText(std::string_view json, std::string& error, std::string_view origin = "har");
  // Forgets the routes and the HAR entries, and what the page's traffic has used of its bounds.
  static void Clear();

  // The bounds of a page's traffic, as its posted texts are bounded: past `requests` requests,
  // each is answered 429; a request whose body is larger than `bodyBytes`, or than what is
  // left of `totalBytes` for all bodies (0: the page's memory limit, ZelWebServer.h), is
  // answered 413. The first refusal of each kind is journaled (its body cut to 4 KB, "size"
  // the whole size), the others are not; the host carries on.
  struct Bounds {
    std::size_t requests = 100000;
    std::size_t totalBytes = 0;
    std::size_t bodyBytes = 16u * 1024 * 1024;
  };
  static void SetBounds(const Bounds& bounds);
  static Bounds GetBounds();

  // One difference between the server's state of an object and the host session's copy.
  struct Stale {
    std::string object;     // the object's name in the session file
    std::string attribute;  // an attribute's name, or "deleted" for an object gone from the server
    std::string server;     // the server's value ("" when it has none)
    std::string session;    // the session's value ("" when it has none)
  };
  // Compares the server with the session for every object the session holds, on what the
  // page's requests changed on the server, and journals "session.stale" for each difference
  // not journaled before with the same values (all of them when `atEnd`, the end of a run).
  // Answers every difference there is now, journaled this time or before.
  static std::vector<Stale> CheckAgreement(bool atEnd = false);
};

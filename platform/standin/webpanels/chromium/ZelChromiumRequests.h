// How the Chromium engine serves a page's requests: the URL the browser asks for in the
// platform's forms (resolved by the web roots, ZelWebServer.h), and the origin as the browser
// writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelchromium {

// Where a path-only URL ("/webapps/App/Page.html") is served from in the browser, which
// needs an origin: a name that no resolver knows (the request never leaves the host).
inline constexpr std::string_view kLocalOrigin = "https://local.zel.invalid";

// The request header by which the page's environment marks a synchronous XMLHttpRequest.
inline constexpr std::string_view kSynchronousHeader = "X-Zel-Synchronous";

// The origin as the browser writes it: lower case, without the scheme's default port.
std::string BrowserOrigin(const std::string& origin);
// The URL the browser asks for, in the platform's forms (the default port written out, the
// local origin back to a path-only URL), so that it resolves as the platform's URLs do.
std::vector<std::string> PlatformForms(const std::string& url);

}  // namespace zelchromium

// How the Chromium engine serves a page's requests (ZelChromiumRequests.h): URLs resolved by
// the web roots, the types of what is served, the origin as the browser writes it.
#include "ZelChromiumRequests.h"

#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelWebPage.h"

using namespace zelchromium;

std::string zelchromium::BrowserOrigin(const std::string& origin) {
  std::string o = Lower(origin);
  for (const char* port : {"https://:443", "http://:80"}) {
    const std::string_view p(port);
    const std::string scheme(p.substr(0, p.find("://") + 3));
    const std::string suffix(p.substr(p.find("://") + 3));
    if (o.rfind(scheme, 0) == 0 && o.size() > suffix.size() && o.compare(o.size() - suffix.size(), suffix.size(), suffix) == 0)
      o.resize(o.size() - suffix.size());
  }
  return o;
}

std::vector<std::string> zelchromium::PlatformForms(const std::string& url) {
  if (url.compare(0, kLocalOrigin.size(), kLocalOrigin) == 0) return {url.substr(kLocalOrigin.size())};
  std::vector<std::string> forms{url};
  const std::size_t schemeAt = url.find("://");
  if (schemeAt == std::string::npos) return forms;
  const std::size_t pathAt = url.find_first_of("/?#", schemeAt + 3);
  const std::string authority = url.substr(schemeAt + 3, pathAt == std::string::npos ? std::string::npos : pathAt - schemeAt - 3);
  if (authority.find(':') != std::string::npos) return forms;
  const std::string scheme = Lower(url.substr(0, schemeAt));
  const char* port = scheme == "https" ? "443" : scheme == "http" ? "80" : nullptr;
  if (port) forms.push_back(url.substr(0, schemeAt + 3) + authority + ":" + port + (pathAt == std::string::npos ? "" : url.substr(pathAt)));
  return forms;
}

void ZelChromiumPage::Paused(const std::string& session, simdjson::dom::element params) {
  const std::string requestId(StringAt(params, "requestId"));
  simdjson::dom::element request;
  std::string url;
  if (params["request"].get(request) == simdjson::SUCCESS) url = std::string(StringAt(request, "url"));
  const std::string_view type = StringAt(params, "resourceType");
  std::string body, reason;
  bool found = false;
  for (const std::string& form : PlatformForms(url)) {
    if ((found = ZelWebReadResource(form, body, reason))) break;
  }
  if (!found) {
    if (Usable()) _Browser->Send("Fetch.failRequest", Params().Str("requestId", requestId).Str("errorReason", "Failed").Text(), session);
    // As in the embedded engine, the scripts and documents that fail are page errors; what
    // else the browser asks for (the site's icon, images, style sheets) only fails.
    if (type == "Script")
      _Host.PageError("cannot load script " + url);
    else if (type == "Document")
      _Host.PageError("cannot open " + url + ": " + reason);
    return;
  }
  const std::string headers = R"([{"name":"Content-Type","value":)" + Literal(ZelWebContentType(url)) +
                              R"(},{"name":"Cache-Control","value":"no-store"}])";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("requestId");
  writer.String(requestId.data(), static_cast<rapidjson::SizeType>(requestId.size()));
  writer.Key("responseCode");
  writer.Int(200);
  writer.Key("responseHeaders");
  writer.RawValue(headers.data(), headers.size(), rapidjson::kArrayType);
  writer.Key("body");
  const std::string encoded = ZelBase64(body);
  writer.String(encoded.data(), static_cast<rapidjson::SizeType>(encoded.size()));
  writer.EndObject();
  if (Usable()) _Browser->Send("Fetch.fulfillRequest", std::string(buffer.GetString(), buffer.GetSize()), session);
}

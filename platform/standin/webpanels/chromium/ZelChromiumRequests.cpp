// How the Chromium engine serves a page's requests (ZelChromiumRequests.h): URLs resolved by
// the web roots, the requests below the page's server answered by the page server (after
// their delay on the host's clock), the origin as the browser writes it.
#include "ZelChromiumRequests.h"

#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelPageServerRouter.h"
#include "ZelWebPage.h"
#include "ZelWebServer.h"

#include <algorithm>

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

namespace {

// The body of a paused request, as the browser gives it: its entries' bytes (exact, whatever
// they are), or its text.
std::string PostedBody(simdjson::dom::element request) {
  std::string body;
  simdjson::dom::array entries;
  if (request["postDataEntries"].get(entries) == simdjson::SUCCESS) {
    for (simdjson::dom::element entry : entries) {
      std::string bytes;
      if (ZelBase64Decode(StringAt(entry, "bytes"), bytes)) body += bytes;
    }
    return body;
  }
  return std::string(StringAt(request, "postData"));
}

// An answer (the page server's, or a file of a web root) as the browser's fulfilment of request
// `requestId`.
std::string Fulfilment(const std::string& requestId, const std::string& method, const ZelWebResponse& response) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("requestId");
  writer.String(requestId.data(), static_cast<rapidjson::SizeType>(requestId.size()));
  writer.Key("responseCode");
  writer.Int(response.status);
  writer.Key("responseHeaders");
  writer.StartArray();
  bool caching = false;
  for (const auto& [name, value] : response.headers) {
    caching = caching || Lower(name) == "cache-control";
    writer.StartObject();
    writer.Key("name");
    writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    writer.Key("value");
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    writer.EndObject();
  }
  if (!caching) {
    // Each request of the page reaches the server: none is answered from the browser's cache.
    writer.StartObject();
    writer.Key("name");
    writer.String("Cache-Control");
    writer.Key("value");
    writer.String("no-store");
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("body");
  const std::string encoded = method == "HEAD" ? std::string() : ZelBase64(response.body);
  writer.String(encoded.data(), static_cast<rapidjson::SizeType>(encoded.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

void ZelChromiumPage::Serve(const std::string& session, const std::string& requestId, const std::string& url,
                            simdjson::dom::element request) {
  if (!Usable()) return;
  ZelWebRequest asked;
  asked.method = std::string(StringAt(request, "method"));
  asked.url = url.substr(0, url.find('#'));
  bool synchronous = false;
  simdjson::dom::object headers;
  if (request["headers"].get(headers) == simdjson::SUCCESS) {
    for (auto [name, value] : headers) {
      std::string_view text;
      if (Lower(std::string(name)) == Lower(std::string(kSynchronousHeader))) {
        synchronous = true;
      } else if (value.get(text) == simdjson::SUCCESS) {
        asked.headers.emplace_back(std::string(name), std::string(text));
      }
    }
  }
  asked.body = PostedBody(request);
  bool hasBody = false;
  if (asked.body.empty() && request["hasPostData"].get(hasBody) == simdjson::SUCCESS && hasBody) {
    // A body the event does not carry (the protocol has no command that gives a paused
    // request's body): the request fails rather than reach the server without it.
    _Browser->Send("Fetch.failRequest", Params().Str("requestId", requestId).Str("errorReason", "Failed").Text(), session);
    _Host.PageError("the browser gave no body of the request " + asked.method + " " + asked.url + ": it was not sent");
    return;
  }
  // Seen while a call into the page is under way: sent once that call has returned, as the
  // embedded engine sends a request once the page's code has returned. Not while the document
  // loads: its load may wait for the answer (an image of the server).
  if (synchronous || _Depth == 0 || _Loading) return Ask(session, requestId, std::move(asked), synchronous);
  if (!Held(asked.body.size())) return Drop(session, requestId, asked);
  const std::size_t bytes = asked.body.size();
  const std::uint64_t timer = _Host.PageSetTimer(0, [this, requestId] {
    auto it = _Answers.find(requestId);
    if (it == _Answers.end()) return;
    Answering held = std::move(it->second);
    _Answers.erase(it);
    _AnswerBytes -= std::min(_AnswerBytes, held.bytes);
    if (Reachable(held.session)) Ask(held.session, requestId, std::move(held.request), false);
  });
  Hold(requestId, Answering{session, std::move(asked), {}, timer, bytes});
}

bool ZelChromiumPage::Held(std::size_t bytes) const {
  const std::size_t limit = ZelWebServer::MemoryLimit();
  return bytes <= limit - std::min(_AnswerBytes, limit);
}

bool ZelChromiumPage::Reachable(const std::string& session) const {
  return Usable() && (session == _Session || _Children.count(session) != 0);
}

void ZelChromiumPage::Hold(const std::string& requestId, Answering answering) {
  _AnswerBytes += answering.bytes;
  auto [it, added] = _Answers.try_emplace(requestId, std::move(answering));
  if (added) return;
  _Host.PageCancelTimer(it->second.timer);
  _AnswerBytes -= std::min(_AnswerBytes, it->second.bytes);
  it->second = std::move(answering);
}

void ZelChromiumPage::Drop(const std::string& session, const std::string& requestId, const ZelWebRequest& asked) {
  _Browser->Send("Fetch.failRequest", Params().Str("requestId", requestId).Str("errorReason", "Failed").Text(), session);
  _Host.PageError("the answer to " + asked.method + " " + asked.url +
                  " was dropped: the page's requests and answers not yet taken would hold more than its heap may");
}

void ZelChromiumPage::Ask(const std::string& session, const std::string& requestId, ZelWebRequest asked,
                          bool synchronous) {
  const ZelWebResponse response = ZelPageServerAnswer(asked);
  if (!Usable()) return;
  // A status the browser cannot take as an answer fails the request, as it would fail it.
  if (response.status < 200 || response.status > 599) {
    _Browser->Send("Fetch.failRequest", Params().Str("requestId", requestId).Str("errorReason", "Failed").Text(), session);
    return;
  }
  std::string fulfilment = Fulfilment(requestId, asked.method, response);
  if (response.delayMs <= 0 || synchronous) {
    _Browser->Send("Fetch.fulfillRequest", fulfilment, session);
    return;
  }
  if (!Held(response.body.size())) return Drop(session, requestId, asked);
  // The request stays paused until the host's clock has moved by the delay.
  const std::size_t bytes = response.body.size();
  const std::uint64_t timer = _Host.PageSetTimer(response.delayMs, [this, requestId] {
    auto it = _Answers.find(requestId);
    if (it == _Answers.end()) return;
    const Answering held = std::move(it->second);
    _Answers.erase(it);
    _AnswerBytes -= std::min(_AnswerBytes, held.bytes);
    if (Reachable(held.session)) _Browser->Send("Fetch.fulfillRequest", held.fulfilment, held.session);
  });
  Hold(requestId, Answering{session, {}, std::move(fulfilment), timer, bytes});
}

void ZelChromiumPage::ForgetAnswers() {
  for (const auto& [id, answer] : _Answers) _Host.PageCancelTimer(answer.timer);
  _Answers.clear();
  _AnswerBytes = 0;
}

void ZelChromiumPage::Paused(const std::string& session, simdjson::dom::element params) {
  const std::string requestId(StringAt(params, "requestId"));
  simdjson::dom::element request;
  std::string url;
  if (params["request"].get(request) == simdjson::SUCCESS) url = std::string(StringAt(request, "url"));
  const std::string_view type = StringAt(params, "resourceType");
  std::string body, reason;
  bool found = false;
  std::vector<std::string> forms = PlatformForms(url);
  for (const std::string& form : forms) {
    if ((found = ZelWebReadResource(form, body, reason))) break;
  }
  if (!found) {
    // Not a file: the page server's when the URL is below the page's server.
    for (const std::string& form : forms)
      if (ZelPageServerTakes(form)) return Serve(session, requestId, form, request);
    if (Usable()) _Browser->Send("Fetch.failRequest", Params().Str("requestId", requestId).Str("errorReason", "Failed").Text(), session);
    // As in the embedded engine, the scripts and documents that fail are page errors; what
    // else the browser asks for (the site's icon, images, style sheets) only fails.
    if (type == "Script")
      _Host.PageError("cannot load script " + url);
    else if (type == "Document")
      _Host.PageError("cannot open " + url + ": " + reason);
    return;
  }
  ZelWebResponse file;
  file.status = 200;
  file.headers.emplace_back("Content-Type", ZelWebContentType(url));
  file.body = std::move(body);
  if (Usable()) _Browser->Send("Fetch.fulfillRequest", Fulfilment(requestId, "GET", file), session);
}

// The page server's HAR replay (ZelPageServer.h, docs/page-server.md): the entries of a HAR 1.2
// file as browsers export it, each answering the request of the same method, URL and body.
// Members the replay does not use (timings, cookies, caches, the creator) are not checked.
#include <memory>

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include "ZelJsonPlace.h"
#include "ZelPageServerParts.h"

namespace zelpage {

namespace {

struct Entry {
  std::string method;
  std::string url;  // normalised (NormalUrl)
  bool pathOnly = false;
  std::optional<std::string> body;
  ZelWebResponse response;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A URL as the replay compares it: the scheme and host in lower case, the default port of the
// scheme left out, no fragment; path and query as they are. A path-only URL stays one.
std::string NormalUrl(std::string_view url, bool& pathOnly) {
  const std::size_t hash = url.find('#');
  if (hash != std::string_view::npos) url = url.substr(0, hash);
  pathOnly = !url.empty() && url.front() == '/';
  const std::size_t scheme = url.find("://");
  if (pathOnly || scheme == std::string_view::npos) return std::string(url);
  const std::size_t hostStart = scheme + 3;
  std::size_t hostEnd = url.find_first_of("/?", hostStart);
  if (hostEnd == std::string_view::npos) hostEnd = url.size();
  std::string out;
  for (char c : url.substr(0, hostEnd)) out += Lower(c);
  const std::string_view schemeText = std::string_view(out).substr(0, scheme);
  const std::size_t colon = out.rfind(':');
  if (colon > hostStart && out.find(']', colon) == std::string::npos) {
    const std::string_view port = std::string_view(out).substr(colon + 1);
    if ((schemeText == "https" && port == "443") || (schemeText == "http" && port == "80")) out.resize(colon);
  }
  std::string_view rest = url.substr(hostEnd);
  if (rest.empty() || rest.front() == '?') out += '/';
  out += rest;
  return out;
}

bool Base64(std::string_view text, std::string& bytes) {
  std::string clean;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') continue;
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!valid) return false;
    clean += c;
  }
  std::size_t padding = 0;
  while (!clean.empty() && clean.back() == '=') {
    clean.pop_back();
    ++padding;
  }
  if (padding > 2 || clean.find('=') != std::string::npos || (clean.size() + padding) % 4 != 0) return false;
  using namespace boost::archive::iterators;
  using Decoder = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
  bytes.assign(Decoder(clean.cbegin()), Decoder(clean.cend()));
  return true;
}

class HarReader {
 public:
  HarReader(std::string_view json, std::string_view origin, std::string& error) : _In(json, origin, error) {}

  bool Read(std::vector<Entry>& entries) {
    simdjson::dom::element root, log, list;
    if (!_In.Parse(root)) return false;
    if (!root.is_object()) return _In.Expected("", "an object", root);
    if (root["log"].get(log) != simdjson::SUCCESS) return _In.Fail("", "member \"log\" missing (a HAR file holds {\"log\": {\"entries\": [...]}})");
    if (!log.is_object()) return _In.Expected("log", "an object", log);
    if (log["entries"].get(list) != simdjson::SUCCESS) return _In.Fail("log", "member \"entries\" missing");
    return _In.Items("log.entries", list, [&](simdjson::dom::element item, const std::string& p) {
      Entry entry;
      if (!ReadEntry(p, item, entry)) return false;
      entries.push_back(std::move(entry));
      return true;
    });
  }

 private:
  bool Needed(const std::string& path, simdjson::dom::element value, const char* name, simdjson::dom::element& out) {
    if (value[name].get(out) != simdjson::SUCCESS) return _In.Fail(path, std::string("member \"") + name + "\" missing");
    return true;
  }

  bool ReadEntry(const std::string& path, simdjson::dom::element value, Entry& entry) {
    if (!value.is_object()) return _In.Expected(path, "an object", value);
    simdjson::dom::element request, response, member;
    if (!Needed(path, value, "request", request) || !Needed(path, value, "response", response)) return false;
    const std::string requestPath = path + ".request", responsePath = path + ".response";
    if (!request.is_object()) return _In.Expected(requestPath, "an object", request);
    if (!Needed(requestPath, request, "method", member) || !_In.String(requestPath + ".method", member, entry.method)) return false;
    for (char& c : entry.method) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    std::string url;
    if (!Needed(requestPath, request, "url", member) || !_In.String(requestPath + ".url", member, url)) return false;
    if (url.empty() || (url.front() != '/' && url.find("://") == std::string::npos))
      return _In.Fail(requestPath + ".url", "not a URL: \"" + url + "\"");
    entry.url = NormalUrl(url, entry.pathOnly);
    simdjson::dom::element post;
    if (request["postData"].get(post) == simdjson::SUCCESS && !post.is_null()) {
      if (!post.is_object()) return _In.Expected(requestPath + ".postData", "an object", post);
      if (post["text"].get(member) == simdjson::SUCCESS) {
        std::string text;
        if (!_In.String(requestPath + ".postData.text", member, text)) return false;
        entry.body = std::move(text);
      }
    }
    if (!response.is_object()) return _In.Expected(responsePath, "an object", response);
    std::int64_t status = 0;
    if (!Needed(responsePath, response, "status", member) || !_In.Integer(responsePath + ".status", member, 100, 599, status))
      return false;
    entry.response.status = static_cast<int>(status);
    if (response["headers"].get(member) == simdjson::SUCCESS) {
      const bool ok = _In.Items(responsePath + ".headers", member, [&](simdjson::dom::element header, const std::string& hp) {
        simdjson::dom::element name, text;
        std::string nameText, valueText;
        if (!header.is_object()) return _In.Expected(hp, "an object", header);
        if (!Needed(hp, header, "name", name) || !_In.String(hp + ".name", name, nameText)) return false;
        if (!Needed(hp, header, "value", text) || !_In.String(hp + ".value", text, valueText)) return false;
        entry.response.headers.emplace_back(std::move(nameText), std::move(valueText));
        return true;
      });
      if (!ok) return false;
    }
    simdjson::dom::element content;
    if (response["content"].get(content) == simdjson::SUCCESS) {
      const std::string contentPath = responsePath + ".content";
      if (!content.is_object()) return _In.Expected(contentPath, "an object", content);
      std::string text, encoding, mimeType;
      if (content["text"].get(member) == simdjson::SUCCESS && !_In.String(contentPath + ".text", member, text)) return false;
      if (content["encoding"].get(member) == simdjson::SUCCESS) {
        if (!_In.String(contentPath + ".encoding", member, encoding)) return false;
        if (encoding != "base64") return _In.Fail(contentPath + ".encoding", "unknown encoding \"" + encoding + "\" (only \"base64\")");
        std::string bytes;
        if (!Base64(text, bytes)) return _In.Fail(contentPath + ".text", "not base64");
        text = std::move(bytes);
      }
      if (content["mimeType"].get(member) == simdjson::SUCCESS && !_In.String(contentPath + ".mimeType", member, mimeType))
        return false;
      bool typed = false;
      for (const auto& [name, v] : entry.response.headers) {
        std::string lower;
        for (char c : name) lower += Lower(c);
        typed = typed || lower == "content-type";
      }
      if (!typed && !mimeType.empty()) entry.response.headers.emplace_back("Content-Type", mimeType);
      entry.response.body = std::move(text);
    }
    return true;
  }

  CheckedJson _In;
};

}  // namespace

struct HarEntries {
  std::vector<Entry> entries;
};

std::shared_ptr<const HarEntries> ReadHar(std::string_view json, std::string_view origin, std::string& error) {
  auto entries = std::make_shared<HarEntries>();
  HarReader reader(json, origin, error);
  if (!reader.Read(entries->entries)) return nullptr;
  return entries;
}

std::optional<Answer> AnswerFromHar(const HarEntries& entries, const Request& request) {
  bool pathOnly = false;
  const std::string url = NormalUrl(request.web.url, pathOnly);
  // A path-only request (of the local web root) is compared by path and query alone.
  const auto pathOf = [](const std::string& normal) {
    const std::size_t scheme = normal.find("://");
    if (scheme == std::string::npos) return normal;
    const std::size_t slash = normal.find('/', scheme + 3);
    return slash == std::string::npos ? std::string("/") : normal.substr(slash);
  };
  for (const Entry& entry : entries.entries) {
    if (entry.method != request.web.method) continue;
    const bool same = pathOnly || entry.pathOnly ? pathOf(entry.url) == pathOf(url) : entry.url == url;
    if (!same) continue;
    if (entry.body && *entry.body != request.web.body) continue;
    Answer answer;
    answer.source = "har";
    answer.response = entry.response;
    return answer;
  }
  return std::nullopt;
}

}  // namespace zelpage

// The page server's routes (ZelPageServer.h, docs/page-server.md): what a scenario declares the
// server answers to a request matched by method, path pattern and body, and the effect of that
// answer on the server's state of the PLM objects.
#include <memory>

#include "ZelJsonPlace.h"
#include "ZelPageServerParts.h"
#include "ZelPLMWorldState.h"

namespace zelpage {

namespace {

struct Segment {
  std::string text;  // a literal segment, or the name of a named part
  bool named = false;
};

struct Pattern {
  std::vector<Segment> segments;
  bool rest = false;  // a trailing "*": any rest below
};

struct CreatedObject {
  std::string name, id, type;
  std::vector<std::pair<std::string, std::string>> attributes;
};

struct Route {
  std::string method;  // empty: any
  Pattern path;
  std::optional<std::string> bodyWanted;  // a JSON text the request's body must contain
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool json = false;
  std::int64_t delayMs = 0;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> set;
  std::vector<std::string> remove;
  std::vector<CreatedObject> create;
};

using Parts = std::vector<std::pair<std::string, std::string>>;

bool IsNameChar(char c, bool first) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

bool IsName(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsNameChar(text[i], i == 0)) return false;
  return true;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t from = 1;  // after the leading "/"
  while (true) {
    const std::size_t slash = path.find('/', from);
    segments.push_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return segments;
}

// The pattern of a route's path; a problem's text when it is no pattern.
std::optional<std::string> ReadPattern(std::string_view text, Pattern& pattern) {
  if (text.empty() || text.front() != '/') return "a path pattern begins with \"/\"";
  if (text.find_first_of("?#") != std::string_view::npos) return "a path pattern has no query or fragment";
  std::vector<std::string_view> segments = SplitPath(text);
  if (segments.back() == "*") {
    pattern.rest = true;
    segments.pop_back();
  }
  for (std::string_view segment : segments) {
    if (segment.find('*') != std::string_view::npos) return "\"*\" stands only as the last segment";
    if (segment.find_first_of("{}") == std::string_view::npos) {
      pattern.segments.push_back({std::string(segment), false});
      continue;
    }
    if (segment.size() < 3 || segment.front() != '{' || segment.back() != '}' || !IsName(segment.substr(1, segment.size() - 2)))
      return "a named part is a whole segment \"{name}\", the name made of letters, digits and \"_\"";
    const std::string name(segment.substr(1, segment.size() - 2));
    for (const Segment& before : pattern.segments)
      if (before.named && before.text == name) return "the named part {" + name + "} is given twice";
    pattern.segments.push_back({name, true});
  }
  return std::nullopt;
}

bool Matches(const Pattern& pattern, std::string_view path, Parts& parts) {
  parts.clear();
  if (path.empty() || path.front() != '/') return false;
  const std::vector<std::string_view> segments = SplitPath(path);
  if (pattern.rest ? segments.size() <= pattern.segments.size() : segments.size() != pattern.segments.size()) return false;
  for (std::size_t i = 0; i < pattern.segments.size(); ++i) {
    const Segment& wanted = pattern.segments[i];
    if (!wanted.named) {
      if (segments[i] != wanted.text) return false;
      continue;
    }
    if (segments[i].empty()) return false;
    parts.emplace_back(wanted.text, std::string(segments[i]));
  }
  return true;
}

// The placeholder names of a text ("{id}"), in order.
std::vector<std::string> PlaceholdersOf(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (IsName(name)) names.emplace_back(name);
  }
  return names;
}

// The text with each placeholder of a named part replaced by the part's value (`escape` for
// a value that goes inside a JSON string): a request's path cannot change what a route's
// answer is made of beyond the values it fills in.
std::string Fill(std::string_view text, const Parts& parts, bool escape) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const std::string* value = nullptr;
    for (const auto& [part, partValue] : parts)
      if (part == name) value = &partValue;
    if (!value) continue;  // not a placeholder of a named part: kept as it is
    out.append(text.substr(at, open - at));
    if (escape) {
      const std::string quoted = JsonString(*value);
      out.append(quoted, 1, quoted.size() - 2);
    } else {
      out.append(*value);
    }
    at = close + 1;
    open = close;
  }
  out.append(text.substr(at));
  return out;
}

constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};

class RouteReader {
 public:
  RouteReader(std::string_view json, std::string_view origin, std::string& error) : _In(json, origin, error) {}

  bool Read(std::vector<Route>& routes) {
    simdjson::dom::element root;
    if (!_In.Parse(root)) return false;
    bool given = false;
    const bool ok = _In.Members("", root, {"routes"}, [&](std::string_view, simdjson::dom::element list, const std::string& p) {
      given = true;
      return _In.Items(p, list, [&](simdjson::dom::element item, const std::string& ip) {
        Route route;
        if (!ReadRoute(ip, item, route)) return false;
        routes.push_back(std::move(route));
        return true;
      });
    });
    if (!ok) return false;
    if (!given) return _In.Fail("", "member \"routes\" missing");
    return true;
  }

 private:
  bool ReadRoute(const std::string& path, simdjson::dom::element value, Route& route) {
    bool hasPath = false, hasJson = false, hasText = false;
    simdjson::dom::element effect;
    std::string effectPath;
    const bool ok = _In.Members(path, value, {"method", "path", "body", "status", "headers", "json", "delayMs", "effect"},
                                [&](std::string_view key, simdjson::dom::element member, const std::string& p) -> bool {
      if (key == "method") {
        if (!_In.String(p, member, route.method)) return false;
        for (std::string_view known : kMethods)
          if (known == route.method) return true;
        std::string problem = "unknown method \"" + route.method + "\"";
        std::string upper = route.method;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        std::string near;
        for (std::string_view known : kMethods)
          if (known == upper) near = upper;
        if (near.empty()) near = zeljson::ClosestName(route.method, {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"});
        if (!near.empty()) problem += " (did you mean \"" + near + "\"?)";
        return _In.Fail(p, problem);
      }
      if (key == "path") {
        hasPath = true;
        std::string text;
        if (!_In.String(p, member, text)) return false;
        if (std::optional<std::string> problem = ReadPattern(text, route.path)) return _In.Fail(p, "bad pattern: " + *problem);
        return true;
      }
      if (key == "body") {
        if (member.is_string()) {
          hasText = true;
          return _In.String(p, member, route.body);
        }
        route.bodyWanted = simdjson::minify(member);
        return true;
      }
      if (key == "status") {
        std::int64_t status = 0;
        if (!_In.Integer(p, member, 100, 599, status)) return false;
        route.status = static_cast<int>(status);
        return true;
      }
      if (key == "headers")
        return _In.Members(p, member, {}, [&](std::string_view name, simdjson::dom::element v, const std::string& hp) {
          std::string text;
          if (!_In.String(hp, v, text)) return false;
          route.headers.emplace_back(std::string(name), std::move(text));
          return true;
        });
      if (key == "json") {
        hasJson = true;
        route.body = simdjson::minify(member);
        route.json = true;
        return true;
      }
      if (key == "delayMs") return _In.Integer(p, member, 0, 24 * 3600 * 1000, route.delayMs);
      effect = member;
      effectPath = p;
      return true;
    });
    if (!ok) return false;
    if (!hasPath) return _In.Fail(path, "member \"path\" missing");
    if (hasJson && hasText) return _In.Fail(path + ".json", "an answer is either \"json\" or a text \"body\", not both");
    if (route.json) {
      bool typed = false;
      for (const auto& [name, v] : route.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        typed = typed || lower == "content-type";
      }
      if (!typed) route.headers.emplace_back("Content-Type", "application/json");
    }
    if (!effectPath.empty() && !ReadEffect(effectPath, effect, route)) return false;
    return true;
  }

  // A placeholder of an effect names a named part of the route's path.
  bool Placeholders(const std::string& path, std::string_view text, const Route& route, bool atName) {
    for (const std::string& name : PlaceholdersOf(text)) {
      bool known = false;
      for (const Segment& segment : route.path.segments) known = known || (segment.named && segment.text == name);
      if (!known) return _In.FailAt(path, "bad effect: {" + name + "} is no named part of the path", atName);
    }
    return true;
  }

  bool ReadEffect(const std::string& path, simdjson::dom::element value, Route& route) {
    return _In.Members(path, value, {"set", "delete", "create"},
                       [&](std::string_view key, simdjson::dom::element member, const std::string& p) -> bool {
      if (key == "set")
        return _In.Members(p, member, {}, [&](std::string_view object, simdjson::dom::element attributes, const std::string& op) {
          if (object.empty()) return _In.FailAt(op, "bad effect: an empty object name", true);
          if (!Placeholders(op, object, route, true)) return false;
          std::vector<std::pair<std::string, std::string>> values;
          const bool read = _In.Members(op, attributes, {}, [&](std::string_view name, simdjson::dom::element v, const std::string& ap) {
            std::string text;
            if (!_In.String(ap, v, text) || !Placeholders(ap, text, route, false)) return false;
            values.emplace_back(std::string(name), std::move(text));
            return true;
          });
          if (!read) return false;
          route.set.emplace_back(std::string(object), std::move(values));
          return true;
        });
      if (key == "delete")
        return _In.Items(p, member, [&](simdjson::dom::element item, const std::string& ip) {
          std::string name;
          if (!_In.String(ip, item, name) || !Placeholders(ip, name, route, false)) return false;
          if (name.empty()) return _In.Fail(ip, "bad effect: an empty object name");
          route.remove.push_back(std::move(name));
          return true;
        });
      return _In.Items(p, member, [&](simdjson::dom::element item, const std::string& ip) {
        CreatedObject made;
        const bool read = _In.Members(ip, item, {"name", "id", "type", "attributes"},
                                      [&](std::string_view k, simdjson::dom::element v, const std::string& cp) -> bool {
          if (k == "attributes")
            return _In.Members(cp, v, {}, [&](std::string_view name, simdjson::dom::element a, const std::string& ap) {
              std::string text;
              if (!_In.String(ap, a, text) || !Placeholders(ap, text, route, false)) return false;
              made.attributes.emplace_back(std::string(name), std::move(text));
              return true;
            });
          std::string& out = k == "name" ? made.name : k == "id" ? made.id : made.type;
          if (!_In.String(cp, v, out) || !Placeholders(cp, out, route, false)) return false;
          if (k == "id" && PlaceholdersOf(out).empty()) {
            ZelPLMID_Any id;
            if (FAILED(id.FromString(out)) || id.IsEmpty())
              return _In.Fail(cp, "bad effect: not a physical id (32 hexadecimal digits, not all zero)");
          }
          return true;
        });
        if (!read) return false;
        if (made.name.empty()) return _In.Fail(ip, "bad effect: a created object needs a \"name\"");
        route.create.push_back(std::move(made));
        return true;
      });
    });
  }

  CheckedJson _In;
};

// The route's effect on the server's state; what it could not do, or empty.
std::string MakeEffect(const Route& route, const Parts& parts) {
  using namespace zelplm;
  std::string problems;
  const auto note = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  std::lock_guard lock(Lock());
  for (const auto& [objectText, values] : route.set) {
    const std::string name = Fill(objectText, parts, false);
    Object* object = ServerObject(name);
    if (!object || object->deleted) {
      note("no object \"" + name + "\" on the server");
      continue;
    }
    for (const auto& [attribute, value] : values) SetServerAttribute(*object, attribute, Fill(value, parts, false));
  }
  for (const std::string& nameText : route.remove) {
    const std::string name = Fill(nameText, parts, false);
    Object* object = ServerObject(name);
    if (!object || object->deleted) {
      note("no object \"" + name + "\" on the server");
      continue;
    }
    DeleteOnServer(*object);
  }
  for (const CreatedObject& made : route.create) {
    Object object;
    object.name = Fill(made.name, parts, false);
    ZelPLMID_Any id;
    if (!made.id.empty()) {
      const std::string idText = Fill(made.id, parts, false);
      if (FAILED(id.FromString(idText)) || id.IsEmpty()) {
        note("not a physical id: \"" + idText + "\"");
        continue;
      }
    } else {
      id = CreatedId(object.name);
    }
    if (ServerObject(object.name) || ServerObject(id.ToString().Str())) {
      note("an object \"" + object.name + "\" is already on the server");
      continue;
    }
    object.id = id;
    object.kind = Kind::Reference;
    object.loaded = false;
    object.alias = ZelUnicodeString(std::string_view(object.name));
    object.typeName = made.type.empty() ? std::string("Reference") : Fill(made.type, parts, false);
    for (const auto& [attribute, value] : made.attributes) object.SetAttribute(attribute, Fill(value, parts, false));
    TheWorld().created.push_back(std::move(object));
  }
  return problems;
}

}  // namespace

ZelPLMID_Any CreatedId(std::string_view name) { return zelplm::IdFromName(name, 0x84222325cbf29ce4ull); }

struct Routes {
  std::vector<Route> routes;
};

std::shared_ptr<const Routes> ReadRoutes(std::string_view json, std::string_view origin, std::string& error) {
  auto routes = std::make_shared<Routes>();
  RouteReader reader(json, origin, error);
  if (!reader.Read(routes->routes)) return nullptr;
  return routes;
}

std::optional<Answer> AnswerFromRoutes(const Routes& routes, const Request& request) {
  Parts parts;
  for (const Route& route : routes.routes) {
    if (!route.method.empty() && route.method != request.web.method) continue;
    if (!Matches(route.path, request.path, parts)) continue;
    if (route.bodyWanted && !BodyContains(request.web.body, *route.bodyWanted)) continue;
    Answer answer;
    answer.source = "route";
    answer.response.status = route.status;
    answer.response.headers = route.headers;
    answer.response.body = route.json ? Fill(route.body, parts, true) : route.body;
    answer.response.delayMs = route.delayMs;
    answer.problem = MakeEffect(route, parts);
    return answer;
  }
  return std::nullopt;
}

}  // namespace zelpage

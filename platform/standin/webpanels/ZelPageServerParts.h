// The page server's parts (ZelPageServer.h), private to it: the routes, the HAR entries and the
// built-in PLM API, each in a source of its own, and the checked reading of their JSON files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "ZelPageServerRouter.h"
#include "ZelPLMID.h"

namespace zelpage {

// A request as the parts see it: its method, the path and query below the server's base, the
// URL it came with (absolute, or path-only), and its body.
struct Request {
  const ZelWebRequest& web;
  std::string path;   // "/resources/lifecycle/42"
  std::string query;  // "a=1", without "?"
};

// An answer and where it came from.
struct Answer {
  ZelWebResponse response;
  std::string source;   // "har", "route", "api", "unmatched", "bound"
  std::string problem;  // what the answer's effect could not do; empty when it did all
};

// Reads a JSON file member by member and refuses it at the first problem with
// "<origin>:<line>:<column>: <member path>: <problem>".
class CheckedJson {
 public:
  CheckedJson(std::string_view text, std::string_view origin, std::string& error)
      : _Text(text), _Origin(origin), _Error(error) {}

  // Parses the text; false (with the error set) when it is not JSON.
  bool Parse(simdjson::dom::element& root);

  bool Fail(const std::string& path, const std::string& problem) { return FailAt(path, problem, false); }
  bool FailAt(const std::string& path, const std::string& problem, bool atName);
  bool Expected(const std::string& path, const char* what, simdjson::dom::element value);

  // Each member of an object, refusing one given twice or not among `allowed` (with the
  // nearest allowed name); `allowed` empty takes any name.
  template <class F>
  bool Members(const std::string& path, simdjson::dom::element value, std::initializer_list<std::string_view> allowed,
               F&& each) {
    simdjson::dom::object members;
    if (value.get(members) != simdjson::SUCCESS) return Expected(path, "an object", value);
    std::vector<std::string_view> seen;
    for (auto [key, member] : members) {
      const std::string memberPath = path.empty() ? std::string(key) : path + "." + std::string(key);
      for (std::string_view before : seen)
        if (before == key) return FailAt(memberPath, "member given twice", true);
      seen.push_back(key);
      bool known = allowed.size() == 0;
      for (std::string_view name : allowed) known = known || name == key;
      if (!known) return FailAt(memberPath, UnknownMember(key, allowed), true);
      if (!each(key, member, memberPath)) return false;
    }
    return true;
  }
  template <class F>
  bool Items(const std::string& path, simdjson::dom::element value, F&& each) {
    simdjson::dom::array items;
    if (value.get(items) != simdjson::SUCCESS) return Expected(path, "an array", value);
    std::size_t i = 0;
    for (simdjson::dom::element item : items)
      if (!each(item, path + "[" + std::to_string(i++) + "]")) return false;
    return true;
  }
  bool String(const std::string& path, simdjson::dom::element value, std::string& out);
  bool Integer(const std::string& path, simdjson::dom::element value, std::int64_t low, std::int64_t high,
               std::int64_t& out);

 private:
  static std::string UnknownMember(std::string_view key, std::initializer_list<std::string_view> allowed);

  std::string_view _Text;
  std::string _Origin;
  std::string& _Error;
  simdjson::dom::parser _Parser;  // holds what Parse read while the file is read
};

// Routes (ZelPageServerRoutes.cpp).
struct Routes;
// Reads a route file; null with `error` set when it is refused.
std::shared_ptr<const Routes> ReadRoutes(std::string_view json, std::string_view origin, std::string& error);
// The first route that matches the request, answered (its effect made on the server).
std::optional<Answer> AnswerFromRoutes(const Routes& routes, const Request& request);

// HAR entries (ZelPageServerHar.cpp).
struct HarEntries;
std::shared_ptr<const HarEntries> ReadHar(std::string_view json, std::string_view origin, std::string& error);
std::optional<Answer> AnswerFromHar(const HarEntries& entries, const Request& request);

// The built-in PLM API (ZelPageServerApi.cpp).
std::optional<Answer> AnswerFromApi(const Request& request);

// Whether a request's JSON body contains `wanted` (a JSON text): every member of an object
// wanted is in the body's object with a value that contains the wanted one; arrays hold the
// same number of items, each containing the wanted one; other values are equal.
bool BodyContains(std::string_view body, std::string_view wanted);

// The physical id of an object the server creates, made from a text (its name, or its source
// and count): the same in every run.
ZelPLMID_Any CreatedId(std::string_view seed);

// A JSON text of a string value, quotes included.
std::string JsonString(std::string_view text);

}  // namespace zelpage

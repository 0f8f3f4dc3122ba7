// The page server's JSON (ZelPageServerParts.h): the checked reading of its route and HAR
// files, the partial match of a request's body, and JSON texts of strings.
#include "ZelJsonPlace.h"
#include "ZelPageServerParts.h"
#include "ZelRapidJsonWriter.h"

namespace zelpage {

bool CheckedJson::Parse(simdjson::dom::element& root) {
  // The text is read into the parser's own buffer: the elements stay valid while it is read.
  if (auto error = _Parser.parse(_Text.data(), _Text.size()).get(root); error != simdjson::SUCCESS) {
    _Error = _Origin + ":" + zeljson::PlaceOf(_Text, zeljson::SyntaxErrorOffset(_Text)) +
             ": not valid JSON: " + simdjson::error_message(error);
    return false;
  }
  return true;
}

bool CheckedJson::FailAt(const std::string& path, const std::string& problem, bool atName) {
  _Error = zeljson::Problem(_Origin, _Text, path, problem, atName, 0);
  return false;
}

bool CheckedJson::Expected(const std::string& path, const char* what, simdjson::dom::element value) {
  const char* found = "a value";
  switch (value.type()) {
    case simdjson::dom::element_type::ARRAY: found = "an array"; break;
    case simdjson::dom::element_type::OBJECT: found = "an object"; break;
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: found = "a number"; break;
    case simdjson::dom::element_type::STRING: found = "a string"; break;
    case simdjson::dom::element_type::BOOL: found = "a boolean"; break;
    case simdjson::dom::element_type::NULL_VALUE: found = "null"; break;
  }
  return Fail(path, std::string("expected ") + what + ", found " + found);
}

bool CheckedJson::String(const std::string& path, simdjson::dom::element value, std::string& out) {
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) return Expected(path, "a string", value);
  out.assign(text);
  return true;
}

bool CheckedJson::Integer(const std::string& path, simdjson::dom::element value, std::int64_t low, std::int64_t high,
                          std::int64_t& out) {
  if (value.get(out) != simdjson::SUCCESS) return Expected(path, "an integer", value);
  if (out < low || out > high)
    return Fail(path, "out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
  return true;
}

std::string CheckedJson::UnknownMember(std::string_view key, std::initializer_list<std::string_view> allowed) {
  const std::string near = zeljson::ClosestName(key, allowed);
  return "unknown member" + (near.empty() ? std::string() : " (did you mean \"" + near + "\"?)");
}

namespace {

bool Contains(simdjson::dom::element body, simdjson::dom::element wanted) {
  using simdjson::dom::element_type;
  if (wanted.type() == element_type::OBJECT) {
    if (body.type() != element_type::OBJECT) return false;
    for (auto [key, value] : simdjson::dom::object(wanted)) {
      simdjson::dom::element given;
      if (body.at_key(key).get(given) != simdjson::SUCCESS || !Contains(given, value)) return false;
    }
    return true;
  }
  if (wanted.type() == element_type::ARRAY) {
    if (body.type() != element_type::ARRAY) return false;
    simdjson::dom::array items(body), expected(wanted);
    if (items.size() != expected.size()) return false;
    auto it = items.begin();
    for (simdjson::dom::element item : expected) {
      if (!Contains(*it, item)) return false;
      ++it;
    }
    return true;
  }
  return simdjson::minify(body) == simdjson::minify(wanted);
}

}  // namespace

bool BodyContains(std::string_view body, std::string_view wanted) {
  simdjson::dom::parser bodyParser, wantedParser;
  simdjson::dom::element given, expected;
  if (bodyParser.parse(body.data(), body.size()).get(given) != simdjson::SUCCESS) return false;
  if (wantedParser.parse(wanted.data(), wanted.size()).get(expected) != simdjson::SUCCESS) return false;
  return Contains(given, expected);
}

std::string JsonString(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace zelpage

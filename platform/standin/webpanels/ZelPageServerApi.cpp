// The page server's built-in PLM API (docs/page-server.md): read an object of the server with
// the lifecycle states it may move to, change its maturity as its policy allows, create an
// evolution of it. Below the server's base, after the HAR entries and the routes.
#include "ZelEventLoop.h"
#include "ZelPageServerParts.h"
#include "ZelPLMWorldState.h"
#include "ZelRapidJsonWriter.h"

namespace zelpage {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
using zelplm::Object;

constexpr std::string_view kPrefix = "/resources/lifecycle/";

// The server's dates: seconds since 1970 as decimal text (what the host's session shows of a
// time value), the host's virtual clock counted from 2026-01-01T00:00:00Z.
constexpr std::int64_t kClockOrigin = 1767225600;

// Dividing by 1000 takes the clock from milliseconds to seconds, so a reading of 60000 adds 60 to
// the origin.
std::string Modified() { return std::to_string(kClockOrigin + ZelEventLoop::Get().Now() / 1000); }

// "CE.N" with N one more; the last run of digits counts up ("CE.B1" -> "CE.B2"), a stamp
// without one gains ".1".
std::string NextStamp(std::string_view stamp) {
  // Walks back over the trailing digits, so `digits` ends as the index where they start: 4 for
  // "CE.B1", and the full length when there are none.
  std::size_t digits = stamp.size();
  while (digits > 0 && stamp[digits - 1] >= '0' && stamp[digits - 1] <= '9') --digits;
  // A run of at most 18 digits fits 64 bits even after adding one; a longer one is left as it
  // stands and gains ".1" too. An empty stamp becomes "CE.1".
  if (digits == stamp.size() || stamp.size() - digits > 18)
    return std::string(stamp.empty() ? std::string_view("CE") : stamp) + ".1";
  // The number grows a digit when it has to: "CE.9" gives "CE.10".
  const std::uint64_t next = std::stoull(std::string(stamp.substr(digits))) + 1;
  return std::string(stamp.substr(0, digits)) + std::to_string(next);
}

void WriteText(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Writes a key and its value, so the caller must have a JSON object open. A negative position
// falls back to the attributes the object itself carries.
void WriteAttributes(Writer& writer, const Object& object) {
  writer.Key("attributes");
  writer.StartObject();
  const int position = zelplm::PositionOf(object);
  const zelplm::Attributes& attributes = position < 0 ? object.attributes : zelplm::ServerAttributes(position);
  for (const auto& [name, value] : attributes) {
    WriteText(writer, name);
    WriteText(writer, value.Utf8());
  }
  writer.EndObject();
}

// Empty when the object has no policy or its policy has no entry for the current state; Read then
// lists no transitions and ChangeMaturity refuses every target. A missing "current" is looked up
// as the empty text.
std::vector<std::string> TransitionsOf(const Object& object) {
  const zelplm::Policy* policy = zelplm::PolicyOf(object);
  if (!policy) return {};
  const ZelUnicodeString* current = zelplm::ServerAttribute(object, "current");
  auto it = policy->find(current ? current->Utf8() : std::string_view());
  return it == policy->end() ? std::vector<std::string>() : it->second;
}

Answer Json(int status, const std::string& body) {
  Answer answer;
  answer.source = "api";
  answer.response.status = status;
  answer.response.headers.emplace_back("Content-Type", "application/json");
  answer.response.body = body;
  return answer;
}

// The text goes through the writer because messages quote states and ids, whose quotes and
// backslashes must be escaped to keep the body valid JSON.
Answer Error(int status, std::string_view text) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("error");
  WriteText(writer, text);
  writer.EndObject();
  return Json(status, buffer.GetString());
}

Answer Read(const Object& object) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("id");
  WriteText(writer, object.id.ToString().Utf8());
  writer.Key("type");
  WriteText(writer, object.typeName);
  WriteAttributes(writer, object);
  writer.Key("transitions");
  writer.StartArray();
  for (const std::string& state : TransitionsOf(object)) WriteText(writer, state);
  writer.EndArray();
  writer.EndObject();
  return Json(200, buffer.GetString());
}

// Every check comes before the first write, so a refused request leaves the object as it was. The
// caller holds the world's lock.
Answer ChangeMaturity(Object& object, std::string_view body) {
  // `target` will point into the parser's own memory, so the parser has to live until the last use
  // of it.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  std::string_view target;
  if (parser.parse(body.data(), body.size()).get(root) != simdjson::SUCCESS || !root.is_object())
    return Error(400, "the body is a JSON object {\"target\": STATE}");
  if (root["target"].get(target) != simdjson::SUCCESS || target.empty())
    return Error(400, "the body's \"target\" is the state to move to, a text");
  // Staying in the current state counts as a move like any other: it is refused unless the policy
  // lists it.
  const std::vector<std::string> allowed = TransitionsOf(object);
  bool may = false;
  for (const std::string& state : allowed) may = may || state == target;
  if (!may) {
    const ZelUnicodeString* current = zelplm::ServerAttribute(object, "current");
    return Error(409, "the policy does not let " + object.name + " move from \"" +
                          (current ? current->Str() : std::string()) + "\" to \"" + std::string(target) + "\"");
  }
  const ZelUnicodeString* stamp = zelplm::ServerAttribute(object, "cestamp");
  // Built as a separate string before the writes below, so it does not depend on `stamp` staying
  // valid through them.
  const std::string nextStamp = NextStamp(stamp ? stamp->Utf8() : std::string_view());
  zelplm::SetServerAttribute(object, "current", target);
  zelplm::SetServerAttribute(object, "cestamp", nextStamp);
  zelplm::SetServerAttribute(object, "modified", Modified());
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("id");
  WriteText(writer, object.id.ToString().Utf8());
  WriteAttributes(writer, object);
  writer.EndObject();
  return Json(200, buffer.GetString());
}

// Numbers an evolution by counting the created objects whose name starts with the source's name
// and " (evolution ": with two of them there, the next is "NAME (evolution 3)".
Answer NewEvolution(const Object& source) {
  zelplm::World& world = zelplm::TheWorld();
  int count = 1;
  const std::string from = source.id.ToString().Str();
  for (const Object& made : world.created)
    if (made.name.rfind(source.name + " (evolution ", 0) == 0) ++count;
  Object evolution;
  evolution.name = source.name + " (evolution " + std::to_string(count) + ")";
  evolution.id = CreatedId(from + "/evolution/" + std::to_string(count));
  evolution.kind = source.kind;
  evolution.loaded = false;
  evolution.alias = ZelUnicodeString(std::string_view(evolution.name));
  evolution.typeName = source.typeName;
  const int position = zelplm::PositionOf(source);
  // Starts from a copy of the source's server attributes, so "current" carries over, while the
  // stamp restarts at "CE.1" and the date is new.
  evolution.attributes = position < 0 ? source.attributes : zelplm::ServerAttributes(position);
  evolution.SetAttribute("cestamp", std::string_view("CE.1"));
  evolution.SetAttribute("modified", std::string_view(Modified()));
  world.created.push_back(std::move(evolution));
  // `evolution` has been moved from, so the answer is read from the stored object.
  const Object& made = world.created.back();
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("id");
  WriteText(writer, made.id.ToString().Utf8());
  writer.Key("from");
  WriteText(writer, from);
  WriteAttributes(writer, made);
  writer.EndObject();
  return Json(201, buffer.GetString());
}

}  // namespace

// No value means the path is not this API's, and the caller goes on to its unmatched answer; an
// Error is final. "/resources/lifecycle/X/maturity" splits into id "X" and action "maturity".
std::optional<Answer> AnswerFromApi(const Request& request) {
  std::string_view path = request.path;
  if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  const std::size_t slash = path.find('/');
  const std::string_view id = path.substr(0, slash);
  const std::string_view action = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // The slash test tells "X", a read, from "X/", whose action is also empty but which is not
  // taken.
  if (id.empty() || (slash != std::string_view::npos && action != "maturity" && action != "evolution")) return std::nullopt;
  const std::string_view method = request.web.method;
  const std::string_view wanted = action.empty() ? "GET" : "POST";
  if (method != wanted) return Error(405, std::string(request.path) + " answers " + std::string(wanted) + " only");
  // Held until the answer is built. The answer owns its texts, so the caller can journal it after
  // the lock is released.
  std::lock_guard lock(zelplm::Lock());
  Object* object = zelplm::ServerObject(id);
  if (!object || object->deleted) return Error(404, "no object " + std::string(id) + " on the server");
  if (action.empty()) return Read(*object);
  if (action == "maturity") return ChangeMaturity(*object, request.web.body);
  return NewEvolution(*object);
}

}  // namespace zelpage

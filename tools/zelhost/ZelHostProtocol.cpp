// The page protocol's check (ZelHostProtocol.h): the schemas of the messages a page posts and of
// the host's calls, validated with valijson.
#include "ZelHostProtocol.h"

#include "ZelHostMain.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <valijson/adapters/rapidjson_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "ZelEventLoop.h"
#include "ZelHostTranscriptFormat.h"

namespace {

// Each row gives the message's name, whether it is recognised by its payload instead of its name,
// whether its payload is JSON, and its schema file. The first two are matched on the whole decoded
// payload; the rest on the text before the first "=". Where the JSON flag is false, the payload is
// checked as one plain string. Rows may share a schema file, which Get loads once.
const std::vector<ZelHostProtocolMessage> kMessages = {
    {"pageLoaded", true, false, "pageLoaded.schema.json"},
    {"transferStart", true, false, "transferStart.schema.json"},
    {"pageClosed", false, false, "text.schema.json"},
    {"ClosePanel", false, false, "text.schema.json"},
    {"onMaturityModification", false, true, "onMaturityModification.schema.json"},
    {"refreshsession", false, true, "refreshsession.schema.json"},
    {"invalidSelection", false, true, "message-box.schema.json"},
    {"onWebRequestSessionRefresh", false, false, "text.schema.json"},
    {"onActionClickDotted", false, true, "selection.schema.json"},
    {"onActionClickDottedNoCSO", false, true, "selection.schema.json"},
    {"onAddToCSO", false, true, "selection.schema.json"},
    {"onAddToCSODirect", false, true, "selection.schema.json"},
    {"onCtxMenuClick", false, true, "onCtxMenuClick.schema.json"},
    {"dispatchWinAction", false, true, "dispatchWinAction.schema.json"},
    {"onDisplayMessageQTV", false, true, "onDisplayMessageQTV.schema.json"},
    {"onDisplayErrorMessage", false, true, "message-box.schema.json"},
    {"onLogToTRAMOXOUTPUT", false, false, "text.schema.json"},
    {"onLogLineToTRAMOXOUTPUT", false, false, "text.schema.json"},
    {"setNewDialogTitle", false, true, "setNewDialogTitle.schema.json"},
};

// Each name stands for a schema file too: "addItem" needs "addItem.arguments.schema.json" in the
// schema folder. Get gives no protocol at all when one of them cannot be loaded, so a name added
// here needs its file.
const std::vector<std::string> kFunctions = {"InitMap",    "addItem",           "addItems",
                                             "SetCtxMenu", "dispatchWebAction", "executeWebActionSync"};

// The schema of what executeWebActionSync answers, apart from the schema of its arguments.
constexpr const char* kOperationResult = "operation-result.schema.json";

// The payload as the module reads it: everything after the first "=", with its eight escapes
// decoded in their order.
void Split(std::string_view text, std::string& name, std::string& payload) {
  // Only the first "=" separates: "a=b=c" gives the name "a" and the payload "b=c". Without "="
  // the name is empty and the whole text is the payload, which is how a bare "pageLoaded" comes
  // through.
  const std::size_t eq = text.find('=');
  name = eq == std::string_view::npos ? std::string() : std::string(text.substr(0, eq));
  payload = std::string(eq == std::string_view::npos ? text : text.substr(eq + 1));
  static const std::pair<const char*, char> kEscapes[] = {{"%3A", ':'}, {"%2F", '/'}, {"%7B", '{'}, {"%2C", ','},
                                                          {"%7D", '}'}, {"%22", '"'}, {"%5B", '['}, {"%5D", ']'}};
  // One pass for each escape, each working on the text the pass before it left. The decoded
  // characters are neither "%" nor letters or digits, so no pass can make a new escape for a later
  // one. The match is exact: "%3a" in lower case and other sequences such as "%20" stay as they
  // are.
  for (const auto& [sequence, character] : kEscapes) {
    if (payload.find(sequence) == std::string::npos) continue;
    std::string out;
    out.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size();) {
      // Near the end of the text compare takes only the characters that are left, so a cut-off
      // "%3" is simply unequal and is copied as it stands.
      if (payload.compare(i, 3, sequence) == 0) {
        out += character;
        i += 3;
      } else {
        out += payload[i++];
      }
    }
    payload = std::move(out);
  }
}

// valijson's context ("<root>", "[objectId]", "[0]") as a JSON path ("$.objectId[0]").
std::string PathOf(const std::vector<std::string>& context) {
  // For example "<root>", "[items]", "[0]", "[name]" becomes "$.items[0].name", and the root alone
  // stays "$". The brackets are the same around members and indices, so a piece of digits alone is
  // written as an index.
  std::string path = "$";
  for (const std::string& piece : context) {
    if (piece == "<root>") continue;
    const std::string inner = piece.size() >= 2 && piece.front() == '[' && piece.back() == ']' ? piece.substr(1, piece.size() - 2) : piece;
    const bool index = !inner.empty() && inner.find_first_not_of("0123456789") == std::string::npos;
    path += index ? "[" + inner + "]" : "." + inner;
  }
  return path;
}

// The errors that say what was expected (not the ones that only say that a member's schema
// failed, which every enclosing level repeats).
bool IsSummary(const std::string& description) {
  // rfind with position 0 tests for a prefix. The prefixes have to match valijson's own wording: a
  // description that matches none of them counts as a specific finding and is put before the
  // summaries in Validate.
  return description.rfind("Failed to validate against schema associated with", 0) == 0 ||
         description.rfind("Failed to validate item #", 0) == 0 ||
         description.rfind("Failed to validate against child schema", 0) == 0 ||
         description.rfind("Failed to validate against the 'then'", 0) == 0 ||
         description.rfind("Failed to validate against the 'else'", 0) == 0 ||
         description.rfind("Failed to match against any", 0) == 0 ||
         description.rfind("Failed to validate against one or more", 0) == 0 ||
         description.rfind("Failed to validate additional properties", 0) == 0 ||
         description.rfind("Failed to validate against additional", 0) == 0;
}

}  // namespace

// Both maps have the same keys, the schema file names, and Get fills them together. Validate
// relies on that: having found a file in the first, it reads the second with at(), which throws
// for a key that is not there.
struct ZelHostProtocol::Schemas {
  std::map<std::string, std::unique_ptr<valijson::Schema>> byFile;
  std::map<std::string, std::unique_ptr<rapidjson::Document>> documents;  // their text, for the words
};

namespace {

// The pieces of valijson's context below the root: member names and indices.
std::vector<std::string> Pieces(const std::vector<std::string>& context) {
  // Unlike PathOf this keeps the pieces apart, for walking through a payload or a schema. The root
  // gives an empty list, for which ValueAt returns the payload itself.
  std::vector<std::string> pieces;
  for (const std::string& piece : context) {
    if (piece == "<root>") continue;
    pieces.push_back(piece.size() >= 2 && piece.front() == '[' && piece.back() == ']' ? piece.substr(1, piece.size() - 2) : piece);
  }
  return pieces;
}

// At most nine digits, so that std::stoul cannot throw and the result, 999999999 at most, fits
// rapidjson's 32-bit size type.
bool IsIndex(const std::string& piece) {
  return !piece.empty() && piece.size() < 10 && piece.find_first_not_of("0123456789") == std::string::npos;
}

// The value of the payload at the path; null when there is none.
const rapidjson::Value* ValueAt(const rapidjson::Value& root, const std::vector<std::string>& pieces) {
  // The container found decides how a piece is read: "0" is an index in an array but a member name
  // in an object. An index past the end, an absent member, or a piece left over at a plain value
  // gives null. The pointer returned points into the payload's document and lives no longer than
  // it.
  const rapidjson::Value* at = &root;
  for (const std::string& piece : pieces) {
    if (at->IsArray() && IsIndex(piece)) {
      const auto index = static_cast<rapidjson::SizeType>(std::stoul(piece));
      if (index >= at->Size()) return nullptr;
      at = &(*at)[index];
    } else if (at->IsObject()) {
      auto member = at->FindMember(rapidjson::StringRef(piece.data(), piece.size()));
      if (member == at->MemberEnd()) return nullptr;
      at = &member->value;
    } else {
      return nullptr;
    }
  }
  return at;
}

// The "type" the schema gives the value at the path (through "properties" and "items", and
// the "then" of a conditional); empty when it gives none there.
std::string TypeAt(const rapidjson::Value& schema, const std::vector<std::string>& pieces, std::size_t from = 0) {
  // Each level of the recursion uses up one piece by advancing `from`. For "objects", "0" it goes
  // through "properties" to "objects", then through "items", and reads "type" there. A schema that
  // is only true or false has no members to look into and gives an empty text.
  if (!schema.IsObject()) return {};
  if (from == pieces.size()) {
    auto type = schema.FindMember("type");
    if (type == schema.MemberEnd()) return {};
    if (type->value.IsString()) return type->value.GetString();
    // A list of types is joined for the message: ["string", "null"] becomes "string or null".
    std::string types;
    if (type->value.IsArray())
      for (const auto& t : type->value.GetArray())
        if (t.IsString()) types += (types.empty() ? "" : " or ") + std::string(t.GetString());
    return types;
  }
  const std::string& piece = pieces[from];
  std::string found;
  auto items = schema.FindMember("items");
  if (IsIndex(piece) && items != schema.MemberEnd()) {
    if (items->value.IsObject()) found = TypeAt(items->value, pieces, from + 1);
    // "items" may also be a list with one schema for each position; the index then picks its own,
    // and one past the list's end finds nothing here.
    const auto index = static_cast<rapidjson::SizeType>(std::stoul(piece));
    if (items->value.IsArray() && index < items->value.Size()) found = TypeAt(items->value[index], pieces, from + 1);
  }
  // Tried for digits as well when "items" gave nothing, since an object may have a member named
  // "0".
  auto properties = schema.FindMember("properties");
  if (found.empty() && properties != schema.MemberEnd() && properties->value.IsObject()) {
    auto member = properties->value.FindMember(rapidjson::StringRef(piece.data(), piece.size()));
    if (member != properties->value.MemberEnd()) found = TypeAt(member->value, pieces, from + 1);
  }
  auto all = schema.FindMember("allOf");
  // `from` does not advance here, because a "then" describes the same value as the schema around
  // it. The "if" is not evaluated: the first "then" that gives a type at the path provides it, and
  // only when "items" and "properties" gave none.
  if (all != schema.MemberEnd() && all->value.IsArray()) {
    for (const auto& part : all->value.GetArray()) {
      if (!found.empty()) break;
      if (part.IsObject() && part.HasMember("then")) found = TypeAt(part["then"], pieces, from);
    }
  }
  return found;
}

// The schema of the value at the path (through "properties" and "items", and the "then" of a
// conditional); null when the schema says nothing there.
const rapidjson::Value* SchemaAt(const rapidjson::Value& schema, const std::vector<std::string>& pieces, std::size_t from = 0) {
  // The same walk as TypeAt, but it returns the schema node itself, so that its other keywords can
  // be read, and it follows "items" only where that is a single schema. The pointer points into
  // the stored schema document.
  if (!schema.IsObject()) return nullptr;
  if (from == pieces.size()) return &schema;
  const std::string& piece = pieces[from];
  const rapidjson::Value* found = nullptr;
  auto items = schema.FindMember("items");
  if (IsIndex(piece) && items != schema.MemberEnd() && items->value.IsObject()) found = SchemaAt(items->value, pieces, from + 1);
  auto properties = schema.FindMember("properties");
  if (!found && properties != schema.MemberEnd() && properties->value.IsObject()) {
    auto member = properties->value.FindMember(rapidjson::StringRef(piece.data(), piece.size()));
    if (member != properties->value.MemberEnd()) found = SchemaAt(member->value, pieces, from + 1);
  }
  auto all = schema.FindMember("allOf");
  if (!found && all != schema.MemberEnd() && all->value.IsArray()) {
    for (const auto& part : all->value.GetArray()) {
      if (found) break;
      if (part.IsObject() && part.HasMember("then")) found = SchemaAt(part["then"], pieces, from);
    }
  }
  return found;
}

// What an array's "contains" asks of one of its entries, in plain words: the members it must
// have, with their fixed values ("an entry with "name": "physicalid"").
std::string ContainsWords(const rapidjson::Value& schema, const rapidjson::Value* array) {
  // With a "contains" that fixes "name" to "physicalid" and an array of 3, the text is: an entry
  // with "name": "physicalid" in this array (none of its 3 entries has). The result is empty when
  // "contains" has neither fixed strings nor required names to speak of, and the caller then keeps
  // valijson's description.
  auto contains = schema.FindMember("contains");
  if (contains == schema.MemberEnd() || !contains->value.IsObject()) return {};
  const rapidjson::Value& entry = contains->value;
  std::string members;
  auto properties = entry.FindMember("properties");
  if (properties != entry.MemberEnd() && properties->value.IsObject()) {
    for (const auto& member : properties->value.GetObject()) {
      auto fixed = member.value.IsObject() ? member.value.FindMember("const") : member.value.MemberEnd();
      if (!member.value.IsObject() || fixed == member.value.MemberEnd() || !fixed->value.IsString()) continue;
      members += std::string(members.empty() ? "" : ", ") + "\"" + member.name.GetString() + "\": \"" + fixed->value.GetString() + "\"";
    }
  }
  // The required names are used only when no member has a fixed string value, as the fixed values
  // say more.
  auto required = entry.FindMember("required");
  if (members.empty() && required != entry.MemberEnd() && required->value.IsArray()) {
    for (const auto& name : required->value.GetArray())
      if (name.IsString()) members += std::string(members.empty() ? "the member " : ", ") + "\"" + name.GetString() + "\"";
  }
  if (members.empty()) return {};
  // An absent array leaves the count empty, which is worded like an array of no entries.
  const std::string count = array && array->IsArray() ? std::to_string(array->Size()) : std::string();
  return "an entry with " + members + " in this array (" +
         (count.empty() || count == "0" ? std::string("it has no entry")
          : count == "1"            ? std::string("its only entry has not")
                                    : "none of its " + count + " entries has") + ")";
}

// Numbers are told apart by how rapidjson stored them: 5 is an integer, while 5.0 was parsed as a
// double and is a number.
const char* TypeName(const rapidjson::Value& value) {
  switch (value.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "a boolean";
    case rapidjson::kObjectType: return "an object";
    case rapidjson::kArrayType: return "an array";
    case rapidjson::kStringType: return "a string";
    case rapidjson::kNumberType: return value.IsInt64() || value.IsUint64() ? "an integer" : "a number";
  }
  return "a value";
}

// Only the first letter decides, so the joined "string or null" becomes "a string or null". An
// empty type, where TypeAt found none, still gives words that fit before ", not a string".
std::string Article(const std::string& type) {
  if (type.empty()) return "another type";
  const bool vowel = std::string("aeiou").find(type[0]) != std::string::npos;
  return (vowel ? "an " : "a ") + type;
}

// What valijson found, as what was expected.
std::string Expected(const std::string& description, const rapidjson::Value& schema, const rapidjson::Value& payload,
                     const std::vector<std::string>& context) {
  // The name is what stands between the prefix and the last quote, so a name that has an
  // apostrophe itself stays whole: "Missing required property 'objectId'." becomes: the member
  // "objectId" (required).
  const std::string required = "Missing required property '";
  if (description.rfind(required, 0) == 0) {
    const std::string name = description.substr(required.size(), description.rfind('\'') - required.size());
    return "the member \"" + name + "\" (required)";
  }
  if (description.rfind("Value type not permitted by 'type' constraint", 0) == 0) {
    // The schema gives the expected type and the payload the actual one, both at the same path,
    // for a text such as "an integer, not a string".
    const std::vector<std::string> pieces = Pieces(context);
    const rapidjson::Value* value = ValueAt(payload, pieces);
    return Article(TypeAt(schema, pieces)) + (value ? std::string(", not ") + TypeName(*value) : std::string());
  }
  // The prefix is valijson's wording as it stands, and has to stay so to match. When the schema's
  // "contains" cannot be put into words, the description is returned unchanged below.
  if (description.rfind("Failed to any values against subschema in 'contains' constraint", 0) == 0) {
    const std::vector<std::string> pieces = Pieces(context);
    const rapidjson::Value* at = SchemaAt(schema, pieces);
    const std::string words = at ? ContainsWords(*at, ValueAt(payload, pieces)) : std::string();
    if (!words.empty()) return words;
  }
  return description;
}

}  // namespace

const std::vector<ZelHostProtocolMessage>& ZelHostProtocol::Messages() { return kMessages; }
const std::vector<std::string>& ZelHostProtocol::Functions() { return kFunctions; }
std::string ZelHostProtocol::SchemaFolder() { return ZelHostSchemaFolder(); }

ZelHostProtocol::ZelHostProtocol() : _Schemas(std::make_unique<Schemas>()) {}
// Defined here because Schemas is complete only in this file, and destroying the object that holds
// it needs the complete type.
ZelHostProtocol::~ZelHostProtocol() = default;

// The schemas are loaded on the first call and the result is kept for the process, a failure
// included: later calls return null again with the same text in `problem`. On success `problem` is
// left untouched. The pointer is shared, so callers must not delete it.
const ZelHostProtocol* ZelHostProtocol::Get(std::string& problem) {
  static std::string loadProblem;
  static const ZelHostProtocol* protocol = [] () -> const ZelHostProtocol* {
    auto* p = new ZelHostProtocol();
    std::vector<std::string> files;
    for (const auto& m : kMessages) files.push_back(m.schema);
    for (const auto& f : kFunctions) files.push_back(f + ".arguments.schema.json");
    files.push_back(kOperationResult);
    for (const std::string& file : files) {
      // The list has repeats, for example "selection.schema.json" from four messages; a file
      // already loaded is skipped.
      if (p->_Schemas->byFile.count(file)) continue;
      const std::string path = SchemaFolder() + "/" + file;
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      auto owned = std::make_unique<rapidjson::Document>();
      rapidjson::Document& document = *owned;
      // The stream is tested after the read, so a file that did not open is caught here. An empty
      // file is refused as well, because empty text is a parse error.
      if (!in || document.Parse(text.str().c_str()).HasParseError()) {
        loadProblem = "the protocol's schema " + path + " cannot be read";
        delete p;
        return nullptr;
      }
      auto schema = std::make_unique<valijson::Schema>();
      try {
        // Draft 7 is the draft that brought in "if" and "then", which the schemas' conditionals
        // need.
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        valijson::adapters::RapidJsonAdapter adapter(document);
        parser.populateSchema(adapter, *schema);
      } catch (const std::exception& e) {
        loadProblem = "the protocol's schema " + path + " is not a schema: " + e.what();
        delete p;
        return nullptr;
      }
      // Moving the owner moves only the pointer: the document keeps its address.
      p->_Schemas->byFile.emplace(file, std::move(schema));
      p->_Schemas->documents.emplace(file, std::move(owned));
    }
    return p;
  }();
  if (!protocol) problem = loadProblem;
  return protocol;
}

// An empty result means that nothing was found. The cheap tests come first: the size, then the
// parse, then a validation that only answers yes or no; only a payload that fails that one, and is
// small enough, is validated again to collect the errors. `what` and `message` are copied into
// each finding as labels.
std::vector<ZelHostProtocolFinding> ZelHostProtocol::Validate(const std::string& schemaFile, const std::string& message,
                                                              std::string_view json, bool isText, const char* what) const {
  std::vector<ZelHostProtocolFinding> findings;
  auto it = _Schemas->byFile.find(schemaFile);
  if (it == _Schemas->byFile.end()) return findings;
  // Tested before parsing, so that an oversized payload costs nothing more. It still gives a
  // finding, marked as not checked, so that it does not look like a payload that passed.
  if (json.size() > kLargestChecked) {
    findings.push_back({what, message, "$",
                        "a payload the check can read: this one has " + std::to_string(json.size()) +
                            " bytes, the check reads up to " + std::to_string(kLargestChecked) + " (not checked)"});
    return findings;
  }
  rapidjson::Document document;
  // A plain text is not JSON, so it is made into a JSON string value by hand; the same validator
  // and schemas then serve both kinds.
  if (isText) {
    document.SetString(json.data(), static_cast<rapidjson::SizeType>(json.size()), document.GetAllocator());
  } else {
    // The iterative parser keeps its state on the heap, so deeply nested input does not use up the
    // call stack. The length is passed because a string_view need not end in a null character.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError()) {
      findings.push_back({what, message, "$",
                          std::string("JSON (") + rapidjson::GetParseError_En(document.GetParseError()) + " at byte " +
                              std::to_string(document.GetErrorOffset()) + ")"});
      return findings;
    }
  }
  try {
    valijson::Validator validator;
    valijson::adapters::RapidJsonAdapter adapter(document);
    // Without a results object valijson has no errors to collect, so a valid payload costs one
    // plain pass.
    if (validator.validate(*it->second, adapter, nullptr)) return findings;
    if (json.size() > kLargestExplained) {
      findings.push_back({what, message, "$",
                          "a payload of the message's schema (" + schemaFile + "); this one differs from it somewhere in its " +
                              std::to_string(json.size()) + " bytes (larger payloads than " +
                              std::to_string(kLargestExplained) + " bytes are not searched for where)"});
      return findings;
    }
    valijson::ValidationResults results;
    valijson::Validator collecting;
    collecting.validate(*it->second, adapter, &results);
    valijson::ValidationResults::Error error;
    // Summaries are kept apart, so that they neither crowd out the specific errors nor use up
    // their limit. The loop ends when there are enough specific findings or no errors left.
    std::vector<ZelHostProtocolFinding> summaries;
    while (findings.size() < kMostFindingsPerText && results.popError(error)) {
      ZelHostProtocolFinding finding{what, message, PathOf(error.context),
                                     Expected(error.description, *_Schemas->documents.at(schemaFile), document, error.context)};
      // The same error can be reported more than once, for instance by several branches of a
      // schema; one finding for each path and problem is enough.
      auto same = [&](const ZelHostProtocolFinding& f) { return f.path == finding.path && f.problem == finding.problem; };
      auto& into = IsSummary(error.description) ? summaries : findings;
      if (into.size() < kMostFindingsPerText && std::none_of(into.begin(), into.end(), same)) into.push_back(std::move(finding));
    }
    // A summary is shown only when nothing more specific was found, and then just the last one
    // kept. The next line covers a failed validation that left no error at all, so that it is
    // never returned as a success.
    if (findings.empty() && !summaries.empty()) findings.push_back(summaries.back());
    if (findings.empty()) findings.push_back({what, message, "$", "a payload of the message's schema (" + schemaFile + ")"});
    if (findings.size() > kMostFindingsPerText) findings.resize(kMostFindingsPerText);
  } catch (const std::exception& e) {
    // This replaces whatever was collected before the exception with one finding.
    findings.assign(1, {what, message, "$", std::string("a payload the check can read (") + e.what() + ")"});
  }
  return findings;
}

// Recognition by payload comes first, then by name; what matches neither is explained in a single
// "message" finding.
std::vector<ZelHostProtocolFinding> ZelHostProtocol::CheckText(std::string_view text) const {
  std::string name, payload;
  Split(text, name, payload);
  for (const auto& m : kMessages) {
    // Only the payload is compared, so "x=pageLoaded" is accepted like "pageLoaded" alone, and no
    // schema is applied.
    if (m.byPayload && payload == m.name) return {};
  }
  for (const auto& m : kMessages) {
    if (!m.byPayload && name == m.name) return Validate(m.schema, name, payload, !m.json, "payload");
  }
  std::vector<std::string> names;
  for (const auto& m : kMessages) names.push_back(m.name);
  std::string problem;
  // Reached for a text such as "pageLoaded=1": the name is known, but the payload was not the bare
  // word that the message is recognised by.
  const bool alone = std::any_of(kMessages.begin(), kMessages.end(), [&](const auto& m) { return m.byPayload && name == m.name; });
  if (alone) {
    // "pageLoaded=": a message posted as its name alone, given an "=".
    problem = "\"" + name + "\" alone: post the text \"" + name + "\", without \"=\"";
  } else if (text.find('=') == std::string_view::npos) {
    problem = "NAME=PAYLOAD, or \"pageLoaded\" or \"transferStart\" alone: this text has no \"=\"";
  } else {
    // Names longer than 64 characters get no suggestion, and are cut to 64 and "..." for the
    // finding.
    std::string near = name.size() <= 64 ? ZelHostClosestName(name, names) : std::string();
    if (near == name) near.clear();
    if (name.size() > 64) name = name.substr(0, 64) + "...";
    problem = "a message name of the protocol: \"" + name + "\" is none" + (near.empty() ? "" : " (did you mean \"" + near + "\"?)");
  }
  return {{"message", name, "", problem}};
}

std::vector<ZelHostProtocolFinding> ZelHostProtocol::CheckArguments(const std::string& function,
                                                                    std::string_view arguments) const {
  // An unknown function has to be stopped here: Validate returns no findings for a schema file it
  // does not have, which would read as a success.
  if (std::find(kFunctions.begin(), kFunctions.end(), function) == kFunctions.end())
    return {{"function", function, "", "a function the host calls"}};
  return Validate(function + ".arguments.schema.json", function, arguments, false, "arguments");
}

std::vector<ZelHostProtocolFinding> ZelHostProtocol::CheckOperationResult(std::string_view result) const {
  return Validate(kOperationResult, "executeWebActionSync", result, false, "answer");
}

// ---------------------------------------------------------------------------------------------

ZelHostProtocolCheck::ZelHostProtocolCheck(const ZelHostProtocol& protocol) : _Protocol(protocol) {
  _Observer = ZelHostJournal::AddObserver([this](const ZelJournalEvent& event) { Observe(event); });
  // It looks at the page's and panels' events only: a reporter need not make other fields for it.
  ZelHostJournal::SetLeavesOut(_Observer, [](std::string_view kind, std::string_view) {
    return !kind.starts_with("page.") && !kind.starts_with("panel.");
  });
}

ZelHostProtocolCheck::~ZelHostProtocolCheck() {
  // The observer and the pending timers both hold `this`, so both must be gone before the object
  // is. The timers were posted with `this` as their owner, which lets one call cancel them all.
  ZelHostJournal::RemoveObserver(_Observer);
  ZelEventLoop::Get().CancelOwner(this);
}

// The pointer is into the vector and is valid only until a panel is added or erased.
ZelHostProtocolCheck::Panel* ZelHostProtocolCheck::Find(const std::string& name) {
  for (Panel& panel : _Panels)
    if (panel.name == name) return &panel;
  return nullptr;
}

// The finding goes into the journal as an event of its own, "page.protocol", which Observe skips.
void ZelHostProtocolCheck::Report(const std::string& panel, const ZelHostProtocolFinding& finding) {
  ++_Findings;
  ZelHostJournal::Report({"page.protocol",
                          {{"panel", panel},
                           {"what", finding.what},
                           {"message", finding.message},
                           {"path", finding.path},
                           {"problem", finding.problem}}});
}

// Called by the timer and by Finish; `reported` keeps it to one report for each record. The panel
// is looked up by name because its record may have moved or been erased since the timer was
// posted.
void ZelHostProtocolCheck::NotAnnounced(const std::string& name, const std::string& when) {
  Panel* panel = Find(name);
  if (!panel || panel->announced || panel->reported) return;
  panel->reported = true;
  panel->timer = 0;
  Report(name, {"announcement", "pageLoaded", "", "the page to post \"pageLoaded\" " + when});
}

void ZelHostProtocolCheck::Observe(const ZelJournalEvent& event) {
  const std::string& kind = event.kind;
  // These are the check's own reports. They begin with "page." and so pass the observer's filter;
  // taking them up here would have the check examining its own output.
  if (kind == "page.protocol") return;
  const std::string name = event.Text("panel");
  ZelEventLoop& loop = ZelEventLoop::Get();
  if (kind == "page.navigate" || kind == "panel.delete") {
    // A new document must announce itself again; a deleted panel no longer can.
    if (Panel* panel = Find(name)) {
      // The timer finds its panel by name, so one left running could fire early against the next
      // document loaded in a panel of that name.
      if (panel->timer) loop.Cancel(panel->timer);
      _Panels.erase(_Panels.begin() + (panel - _Panels.data()));
    }
    return;
  }
  if (kind == "page.loaded") {
    Panel* panel = Find(name);
    // The record may already exist, because a page can post "pageLoaded" before the load is
    // reported; it is then announced and no timer is started.
    if (!panel) {
      _Panels.push_back({name});
      panel = &_Panels.back();
    }
    if (!panel->announced && !panel->timer) {
      // The name is captured by copy, not the Panel pointer, which would dangle once the vector
      // changes. An announcement within kAnnounceMs cancels this timer.
      panel->timer = loop.PostDelayed(
          kAnnounceMs,
          [this, name] {
            NotAnnounced(name, "within " + std::to_string(kAnnounceMs) + " ms of the host's clock after it loaded");
          },
          ZelTaskKind::General, this);
    }
    return;
  }
  if (kind == "page.message") {
    const std::string text = event.Text("text");
    std::string messageName, payload;
    // A cheap test before the decoding. The escapes stand for punctuation only, so a payload that
    // decodes to "pageLoaded" has the word in its raw text already.
    if (text.find("pageLoaded") != std::string::npos) {
      Split(text, messageName, payload);
      if (payload == "pageLoaded") {
        Panel* panel = Find(name);
        if (!panel) {
          _Panels.push_back({name});
          panel = &_Panels.back();
        }
        // The flag stays set until a navigation or deletion erases the record, so later loads
        // start no timer.
        panel->announced = true;
        if (panel->timer) loop.Cancel(panel->timer);
        panel->timer = 0;
      }
    }
    // Every message is checked, whether or not it was the announcement.
    for (const auto& finding : _Protocol.CheckText(text)) Report(name, finding);
    return;
  }
  if (kind == "page.script" && event.Has("error")) {
    // A host call the page has no function for: the engine's error names the function.
    const std::string script = event.Text("script");
    const std::string error = event.Text("error");
    // The comparison takes in the opening parenthesis, so a script starting with "addItems(" does
    // not match "addItem". At most one function can match, hence the break.
    for (const std::string& function : ZelHostProtocol::Functions()) {
      if (script.compare(0, function.size() + 1, function + "(") != 0) continue;
      // All three must hold: the kind of error, the function's name in it, and words saying that
      // it is absent. An error raised inside an existing function for another reason is thus not
      // reported as a missing one. Several wordings are accepted because script engines phrase
      // this differently.
      const bool missing = error.rfind("ReferenceError", 0) == 0 || error.rfind("TypeError", 0) == 0;
      const bool names = error.find(function) != std::string::npos;
      const bool absent = error.find("not defined") != std::string::npos || error.find("undefined") != std::string::npos ||
                          error.find("not a function") != std::string::npos || error.find("not callable") != std::string::npos;
      if (missing && names && absent) Report(name, {"function", function, "", "a function " + function + " in the page: " + error});
      break;
    }
  }
}

// Reports the pages that loaded but had not announced themselves when the run ended, even if their
// timer was not yet due. A panel that never loaded has no record and is not reported. The names
// are copied first, so that no reference into _Panels is held while reports go out to the journal.
void ZelHostProtocolCheck::Finish() {
  std::vector<std::string> open;
  for (const Panel& panel : _Panels)
    if (!panel.announced && !panel.reported) open.push_back(panel.name);
  for (const std::string& name : open) NotAnnounced(name, "by the end of the run");
}

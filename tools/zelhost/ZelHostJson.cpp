// The simulator's JSON reader (ZelHostJson.h): a tree of values that know where they stand in
// their text, and the refusals of malformed text with that place.
#include "ZelHostJson.h"

#include <simdjson.h>
#include <utf8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

namespace od = simdjson::ondemand;

// Objects and arrays nested deeper than this are refused rather than followed (scenarios are
// shallow): the top level is the first of at most 64 levels.
constexpr int kMaxDepth = 64;

// Characters (UTF-8 lead bytes; a stray byte counts as one) in a piece of text.
int Characters(std::string_view text) {
  int count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Line and column of byte offsets, the column counted in characters. The values of a document
// are visited in the order of their text, so each place continues from the previous one: the
// whole document costs one pass over its text (an offset before the last one, as an error may
// have, starts again).
class Places {
 public:
  explicit Places(std::string_view text) : _Text(text) {}

  ZelHostJsonPlace At(std::size_t offset) {
    if (offset > _Text.size()) offset = _Text.size();
    if (offset < _Offset) {
      _Offset = 0;
      _Place = {1, 1};
    }
    while (_Offset < offset) {
      const void* newline = std::memchr(_Text.data() + _Offset, '\n', offset - _Offset);
      if (!newline) {
        _Place.column += Characters(_Text.substr(_Offset, offset - _Offset));
        _Offset = offset;
        break;
      }
      _Offset = static_cast<std::size_t>(static_cast<const char*>(newline) - _Text.data()) + 1;
      ++_Place.line;
      _Place.column = 1;
    }
    return _Place;
  }

 private:
  std::string_view _Text;
  std::size_t _Offset = 0;
  ZelHostJsonPlace _Place{1, 1};
};

// Where a defect inside a string or of the encoding is: simdjson finds these in its first
// pass over the whole text and tells only that the document has one.
struct TextDefect {
  std::size_t offset = std::string_view::npos;
  std::string message;
};

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

TextDefect FindTextDefect(std::string_view text) {
  TextDefect defect;
  const auto invalid = utf8::find_invalid(text.begin(), text.end());
  const std::size_t invalidAt = static_cast<std::size_t>(invalid - text.begin());
  // Strings: the first control character in one, or the opening quote of one never closed.
  bool inString = false;
  std::size_t opening = 0;
  for (std::size_t i = 0; i < text.size() && i < invalidAt; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!inString) {
      if (c == '"') {
        inString = true;
        opening = i;
      }
      continue;
    }
    if (c == '\\') {
      ++i;
    } else if (c == '"') {
      inString = false;
    } else if (c == '\n' || c == '\r') {
      defect.offset = opening;
      defect.message = "malformed JSON: this string is not closed on its line (a line break in a string is written \\n)";
      return defect;
    } else if (c < 0x20) {
      defect.offset = i;
      defect.message = "malformed JSON: a control character (" + Hex(c) + ") in a string; write it as an escape (\\n, \\t, \\u00XX)";
      return defect;
    }
  }
  if (invalid != text.end()) {
    defect.offset = invalidAt;
    defect.message = "malformed JSON: invalid UTF-8 byte " + Hex(static_cast<unsigned char>(*invalid));
    return defect;
  }
  if (inString) {
    defect.offset = opening;
    defect.message = "malformed JSON: this string is never closed";
  }
  return defect;
}

// Keys of one object, to refuse a second member of the same name. Objects of a scenario are
// small; a large one (a world's list of attributes) is checked through a hash set.
class Keys {
 public:
  bool Add(std::string_view key) {
    if (_Set.empty() && _List.size() < 16) {
      for (std::string_view k : _List)
        if (k == key) return false;
      _List.push_back(key);
      return true;
    }
    if (_Set.empty()) _Set.insert(_List.begin(), _List.end());
    return _Set.insert(key).second;
  }

 private:
  std::vector<std::string_view> _List;
  std::unordered_set<std::string_view> _Set;
};

std::string Describe(simdjson::error_code code) {
  switch (code) {
    case simdjson::TAPE_ERROR:
      return "malformed JSON: a missing or extra comma, colon, brace or bracket";
    case simdjson::INCORRECT_TYPE:
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
      return "malformed JSON: not a valid value";
    case simdjson::UNCLOSED_STRING:
      return "malformed JSON: a string is never closed";
    case simdjson::STRING_ERROR:
      return "malformed JSON: a bad escape in this string (\\uD800 to \\uDFFF only in pairs, \\x is not JSON)";
    case simdjson::NUMBER_ERROR:
      return "malformed JSON: this number cannot be read (out of every range, or malformed)";
    default:
      return std::string("malformed JSON: ") + simdjson::error_message(code);
  }
}

// "-123" but not "1.5" or "1e3" (the raw token may carry the white space after it).
bool IsIntegerLiteral(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && token[i] == '-') ++i;
  const std::size_t first = i;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  if (i == first) return false;
  for (; i < token.size(); ++i) {
    if (token[i] != ' ' && token[i] != '\t' && token[i] != '\n' && token[i] != '\r') return false;
  }
  return true;
}

struct Builder {
  const char* base;
  std::size_t size;
  Places& places;
  std::string problem;
  std::size_t problemOffset = std::string_view::npos;

  std::size_t OffsetOf(const char* at) const {
    if (at < base || at > base + size) return size;
    return static_cast<std::size_t>(at - base);
  }

  // A value that cannot be read (a bad escape in a string, a number out of every range) is
  // placed at its own start.
  simdjson::error_code At(std::string_view token, simdjson::error_code error) {
    problem = Describe(error);
    problemOffset = OffsetOf(token.data());
    return error;
  }

  simdjson::error_code Value(od::value value, ZelHostJson& out, int depth) {
    std::string_view token = value.raw_json_token();
    out.place = places.At(OffsetOf(token.data()));
    od::json_type type;
    if (auto error = value.type().get(type)) return error;
    if ((type == od::json_type::object || type == od::json_type::array) && depth >= kMaxDepth) {
      problem = "nesting too deep (at most " + std::to_string(kMaxDepth) + " levels of objects and arrays)";
      problemOffset = OffsetOf(token.data());
      return simdjson::DEPTH_ERROR;
    }
    switch (type) {
      case od::json_type::object: {
        out.type = ZelHostJson::Type::Object;
        od::object object;
        if (auto error = value.get_object().get(object)) return error;
        Keys keys;
        for (auto result : object) {
          od::field field;
          if (auto error = std::move(result).get(field)) return error;
          // The key's opening quote is just before its raw text.
          const std::size_t keyOffset = OffsetOf(field.key().raw()) - 1;
          std::string_view key;
          if (auto error = field.unescaped_key().get(key)) return error;
          // The unescaped key stays in the parser's string buffer while the document lives.
          if (!keys.Add(key)) {
            problem = "duplicate member \"" + std::string(key) + "\" (each member is given once)";
            problemOffset = keyOffset;
            return simdjson::TAPE_ERROR;
          }
          auto& member = out.members.emplace_back(std::string(key), ZelHostJson());
          if (auto error = Value(field.value(), member.second, depth + 1)) return error;
        }
        return simdjson::SUCCESS;
      }
      case od::json_type::array: {
        out.type = ZelHostJson::Type::Array;
        od::array array;
        if (auto error = value.get_array().get(array)) return error;
        // Room for every element at once: a list of 100,000 names is not moved as it grows.
        std::size_t count = 0;
        if (auto error = array.count_elements().get(count)) return error;
        out.items.reserve(count);
        bool allStrings = true;
        for (auto element : array) {
          od::value item;
          if (auto error = element.get(item)) return error;
          // Read where it stays.
          ZelHostJson& child = out.items.emplace_back();
          if (auto error = Value(item, child, depth + 1)) return error;
          allStrings = allStrings && child.IsString();
        }
        out.allStrings = allStrings;
        return simdjson::SUCCESS;
      }
      case od::json_type::string: {
        out.type = ZelHostJson::Type::String;
        std::string_view s;
        if (auto error = value.get_string().get(s)) return At(token, error);
        out.text.assign(s);
        return simdjson::SUCCESS;
      }
      case od::json_type::number: {
        od::number number;
        const auto error = value.get_number().get(number);
        if ((error || !number.is_int64()) && IsIntegerLiteral(token)) {
          // An integer literal beyond 64-bit integers: kept as a number, marked as such.
          out.type = ZelHostJson::Type::Double;
          out.number = std::strtod(std::string(token).c_str(), nullptr);
          out.bigInteger = true;
          return simdjson::SUCCESS;
        }
        if (error) return At(token, error);
        if (number.is_int64()) {
          out.type = ZelHostJson::Type::Integer;
          out.integer = number.get_int64();
        } else {
          out.type = ZelHostJson::Type::Double;
          out.number = number.as_double();
        }
        return simdjson::SUCCESS;
      }
      case od::json_type::boolean: {
        out.type = ZelHostJson::Type::Bool;
        return value.get_bool().get(out.boolean);
      }
      case od::json_type::null: {
        bool isNull = false;
        if (auto error = value.is_null().get(isNull)) return error;
        if (!isNull) return simdjson::INCORRECT_TYPE;
        out.type = ZelHostJson::Type::Null;
        return simdjson::SUCCESS;
      }
    }
    return simdjson::INCORRECT_TYPE;
  }
};

void Write(const ZelHostJson& value, rapidjson::Writer<rapidjson::StringBuffer>& writer) {
  switch (value.type) {
    case ZelHostJson::Type::Null: writer.Null(); break;
    case ZelHostJson::Type::Bool: writer.Bool(value.boolean); break;
    case ZelHostJson::Type::Integer: writer.Int64(value.integer); break;
    case ZelHostJson::Type::Double: writer.Double(value.number); break;
    case ZelHostJson::Type::String:
      writer.String(value.text.data(), static_cast<rapidjson::SizeType>(value.text.size()));
      break;
    case ZelHostJson::Type::Array:
      writer.StartArray();
      for (const auto& item : value.items) Write(item, writer);
      writer.EndArray();
      break;
    case ZelHostJson::Type::Object:
      writer.StartObject();
      for (const auto& [key, member] : value.members) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        Write(member, writer);
      }
      writer.EndObject();
      break;
  }
}

}  // namespace

const ZelHostJson* ZelHostJson::Find(std::string_view name) const {
  for (const auto& [key, member] : members) {
    if (key == name) return &member;
  }
  return nullptr;
}

std::string ZelHostJson::Dump() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  Write(*this, writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

const char* ZelHostJson::TypeName(Type type) {
  switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "a boolean";
    case Type::Integer: return "an integer";
    case Type::Double: return "a number";
    case Type::String: return "a string";
    case Type::Array: return "an array";
    case Type::Object: return "an object";
  }
  return "a value";
}

bool ZelHostParseJson(std::string_view text, ZelHostJson& out, ZelHostJsonError& error) {
  out = ZelHostJson{};
  // The parser and the padded copy of the text are kept per thread: their buffers, as large as
  // the largest document read, are not made (and paged in) again for every document. The tree
  // is built whole before this returns, so nothing is read from them afterwards.
  thread_local od::parser parser;
  thread_local std::string copy;
  if (copy.size() < text.size() + simdjson::SIMDJSON_PADDING) copy.resize(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(copy.data(), text.data(), text.size());
  std::memset(copy.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  const simdjson::padded_string_view padded(copy.data(), text.size(), copy.size());
  Places places(text);
  Builder builder{padded.data(), padded.size(), places, {}};
  auto refuse = [&](std::size_t offset, std::string message) {
    error.place = places.At(offset);
    error.message = std::move(message);
    return false;
  };
  // A defect of the encoding or inside a string is reported where it is, whichever error
  // simdjson gives for it (it finds them before it reads any value).
  auto fail = [&](simdjson::error_code code, od::document* doc) {
    if (builder.problemOffset != std::string_view::npos) return refuse(builder.problemOffset, builder.problem);
    const TextDefect defect = FindTextDefect(text);
    if (defect.offset != std::string_view::npos) return refuse(defect.offset, defect.message);
    std::size_t offset = text.size();
    const char* at = nullptr;
    if (doc && !doc->current_location().get(at)) offset = builder.OffsetOf(at);
    if (offset > text.size()) offset = text.size();
    return refuse(offset, builder.problem.empty() ? Describe(code) : builder.problem);
  };
  od::document doc;
  if (auto code = parser.iterate(padded).get(doc)) return fail(code, nullptr);
  // The document's top level is an object or an array for every file the simulator reads.
  od::json_type type;
  if (auto code = doc.type().get(type)) return fail(code, &doc);
  if (type != od::json_type::object && type != od::json_type::array) {
    return refuse(0, "the document must be a JSON object or array");
  }
  od::value top;
  if (auto code = doc.get_value().get(top)) return fail(code, &doc);
  if (auto code = builder.Value(top, out, 0)) return fail(code, &doc);
  // Past the last value the document has no current location; any place left is extra text.
  const char* rest = nullptr;
  if (!doc.current_location().get(rest)) {
    return refuse(builder.OffsetOf(rest), "unexpected text after the end of the document");
  }
  return true;
}

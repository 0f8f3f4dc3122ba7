#include "ZelHostJson.h"

#include <simdjson.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

namespace od = simdjson::ondemand;

// Nesting deeper than this is refused rather than followed (scenarios are shallow).
constexpr int kMaxDepth = 64;

struct Builder {
  const char* base;
  std::size_t size;
  std::string_view text;
  std::string problem;

  ZelHostJsonPlace PlaceAt(std::size_t offset) const {
    ZelHostJsonPlace place{1, 1};
    if (offset > text.size()) offset = text.size();
    for (std::size_t i = 0; i < offset; ++i) {
      if (text[i] == '\n') {
        ++place.line;
        place.column = 1;
      } else {
        ++place.column;
      }
    }
    return place;
  }

  std::size_t OffsetOf(const char* at) const {
    if (at < base || at > base + size) return size;
    return static_cast<std::size_t>(at - base);
  }

  simdjson::error_code Value(od::value value, ZelHostJson& out, int depth) {
    if (depth > kMaxDepth) {
      problem = "nesting too deep";
      return simdjson::DEPTH_ERROR;
    }
    std::string_view token = value.raw_json_token();
    out.place = PlaceAt(OffsetOf(token.data()));
    od::json_type type;
    if (auto error = value.type().get(type)) return error;
    switch (type) {
      case od::json_type::object: {
        out.type = ZelHostJson::Type::Object;
        od::object object;
        if (auto error = value.get_object().get(object)) return error;
        for (auto field : object) {
          std::string_view key;
          if (auto error = field.unescaped_key().get(key)) return error;
          ZelHostJson member;
          if (auto error = Value(field.value(), member, depth + 1)) return error;
          out.members.emplace_back(std::string(key), std::move(member));
        }
        return simdjson::SUCCESS;
      }
      case od::json_type::array: {
        out.type = ZelHostJson::Type::Array;
        od::array array;
        if (auto error = value.get_array().get(array)) return error;
        for (auto element : array) {
          od::value item;
          if (auto error = element.get(item)) return error;
          ZelHostJson child;
          if (auto error = Value(item, child, depth + 1)) return error;
          out.items.push_back(std::move(child));
        }
        return simdjson::SUCCESS;
      }
      case od::json_type::string: {
        out.type = ZelHostJson::Type::String;
        std::string_view s;
        if (auto error = value.get_string().get(s)) return error;
        out.text = std::string(s);
        return simdjson::SUCCESS;
      }
      case od::json_type::number: {
        od::number number;
        if (auto error = value.get_number().get(number)) return error;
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
    default:
      return std::string("malformed JSON: ") + simdjson::error_message(code);
  }
}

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
  simdjson::padded_string padded(text);
  od::parser parser;
  Builder builder{padded.data(), padded.size(), text, {}};
  auto fail = [&](simdjson::error_code code, od::document& doc) {
    std::size_t offset = text.size();
    const char* at = nullptr;
    if (!doc.current_location().get(at)) offset = builder.OffsetOf(at);
    error.place = builder.PlaceAt(offset);
    error.message = builder.problem.empty() ? Describe(code) : builder.problem;
    return false;
  };
  od::document doc;
  if (auto code = parser.iterate(padded).get(doc)) {
    error.place = builder.PlaceAt(0);
    error.message = simdjson::error_message(code);
    return false;
  }
  // The document's top level is an object or an array for every file the simulator reads.
  od::json_type type;
  if (auto code = doc.type().get(type)) return fail(code, doc);
  if (type != od::json_type::object && type != od::json_type::array) {
    error.place = builder.PlaceAt(0);
    error.message = "the document must be a JSON object or array";
    return false;
  }
  od::value top;
  if (auto code = doc.get_value().get(top)) return fail(code, doc);
  if (auto code = builder.Value(top, out, 0)) return fail(code, doc);
  // Past the last value the document has no current location; any place left is extra text.
  const char* rest = nullptr;
  if (!doc.current_location().get(rest)) {
    error.place = builder.PlaceAt(builder.OffsetOf(rest));
    error.message = "unexpected text after the end of the document";
    return false;
  }
  return true;
}

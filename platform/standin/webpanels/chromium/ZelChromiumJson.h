// What the Chromium engine's sources share to write the browser's commands and read its
// answers: a JSON object written field by field, JavaScript literals, and plain readers.
#pragma once

#include <simdjson.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ZelRapidJsonWriter.h"

namespace zelchromium {

// A JSON object text, written field by field.
class Params {
 public:
  Params() : _Writer(_Buffer) { _Writer.StartObject(); }
  Params& Str(const char* key, std::string_view value) {
    _Writer.Key(key);
    _Writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    return *this;
  }
  Params& Int(const char* key, std::int64_t value) {
    _Writer.Key(key);
    _Writer.Int64(value);
    return *this;
  }
  Params& Bool(const char* key, bool value) {
    _Writer.Key(key);
    _Writer.Bool(value);
    return *this;
  }
  Params& Raw(const char* key, std::string_view json) {
    _Writer.Key(key);
    _Writer.RawValue(json.data(), json.size(), rapidjson::kObjectType);
    return *this;
  }
  std::string Text() {
    _Writer.EndObject();
    return std::string(_Buffer.GetString(), _Buffer.GetSize());
  }

 private:
  rapidjson::StringBuffer _Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> _Writer;
};

// The text as a JavaScript string literal (JSON's form, which today's JavaScript reads as is).
inline std::string Literal(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

inline std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

inline std::string_view StringAt(simdjson::dom::element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

}  // namespace zelchromium

// A JSON document as the simulator reads it: a small tree in which every value remembers where
// it stands in its text (byte offset, line, column), so that a bad scenario is reported with
// the place of the problem. Read with simdjson; members keep their order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ZelHostJsonPlace {
  int line = 0;    // 1-based; 0 when unknown
  int column = 0;  // 1-based, in bytes
};

class ZelHostJson {
 public:
  enum class Type { Null, Bool, Integer, Double, String, Array, Object };

  // Defined once the class is complete: `members` holds pairs of this very class, which some
  // compilers (clang with libstdc++) cannot build inside the class's own definition.
  ZelHostJson();
  ZelHostJson(const ZelHostJson&);
  ZelHostJson(ZelHostJson&&) noexcept;
  ZelHostJson& operator=(const ZelHostJson&);
  ZelHostJson& operator=(ZelHostJson&&) noexcept;
  ~ZelHostJson();

  Type type = Type::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  // A Double written as an integer literal that a 64-bit integer cannot hold (an integer
  // member with this value is refused as out of range, not read as some other number).
  bool bigInteger = false;
  // An array whose items are all strings (known once it is read, so that a list of names is
  // checked without a second walk of its items).
  bool allStrings = false;
  std::string text;
  std::vector<ZelHostJson> items;                            // Array
  std::vector<std::pair<std::string, ZelHostJson>> members;  // Object, in document order
  ZelHostJsonPlace place;

  bool IsNull() const { return type == Type::Null; }
  bool IsBool() const { return type == Type::Bool; }
  bool IsInteger() const { return type == Type::Integer; }
  bool IsNumber() const { return type == Type::Integer || type == Type::Double; }
  bool IsString() const { return type == Type::String; }
  bool IsArray() const { return type == Type::Array; }
  bool IsObject() const { return type == Type::Object; }

  // The member of that name (the first one), or null.
  const ZelHostJson* Find(std::string_view name) const;
  // The JSON text of the value (compact).
  std::string Dump() const;
  // A name for the type, for messages ("a string", "an array", ...).
  static const char* TypeName(Type type);
};

inline ZelHostJson::ZelHostJson() = default;
inline ZelHostJson::ZelHostJson(const ZelHostJson&) = default;
inline ZelHostJson::ZelHostJson(ZelHostJson&&) noexcept = default;
inline ZelHostJson& ZelHostJson::operator=(const ZelHostJson&) = default;
inline ZelHostJson& ZelHostJson::operator=(ZelHostJson&&) noexcept = default;
inline ZelHostJson::~ZelHostJson() = default;

struct ZelHostJsonError {
  ZelHostJsonPlace place;
  std::string message;
};

// Parses a whole document. Answers false with the place and the problem: the place is the
// byte where the defect is (the invalid UTF-8 byte, the control character, the opening quote
// of a string never closed, the second of two members of the same name). Places are found in
// one pass over the text, so reading stays linear in its size.
bool ZelHostParseJson(std::string_view text, ZelHostJson& out, ZelHostJsonError& error);

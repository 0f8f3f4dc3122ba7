// ZelOmxAny: the host's dynamic value — null, boolean, integer, text, time, map or sequence —
// with the JSON writer that prints it (ZelOmxTextStream in JSON mode, through RapidJSON).
//
// Values are plain values: copying one is cheap (maps and sequences are shared until one
// copy changes; then that copy takes its own), and no copy ever sees another's changes.
// Maps keep their keys in insertion order; setting a key the map already holds replaces
// its value in place. Sequences and map entries are indexed from 1, as the host's lists.
//
// Header word: a 32-bit word of flags that the host keeps with each value; the platform
// never interprets it except that CreateTime sets bits 16 and 20 (and clears 17-19, 21-30).
// Modules may set flags in it; the value keeps what they set.
//
// JSON output (ZelOmxTextStream): every text is escaped so that the output is valid JSON and
// also a valid ES5 JavaScript expression: quotes, backslashes and control characters are
// escaped, and so are U+2028 and U+2029 (which JavaScript does not accept raw in a string).
// A time prints as its count of seconds; a map prints its entries in insertion order.
//
// ZelOmxKeyValueBlock: named values (ZelOmxKeyString -> ZelOmxAny) in insertion order;
// setting a key again replaces its value.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZelOmxMaps.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelOmxTextStream;

class ZEL_PLATFORM_API ZelOmxAny {
 public:
  enum class Kind { Null, Boolean, Integer, Text, Time, Map, Sequence };

  ZelOmxAny() = default;  // null
  explicit ZelOmxAny(const ZelUnicodeString& text);
  explicit ZelOmxAny(ZelUnicodeString&& text);

  static ZelOmxAny CreateNull() { return {}; }
  static ZelOmxAny CreateBoolean(bool value);
  static ZelOmxAny CreateInteger(std::int64_t value);
  static ZelOmxAny CreateString(const ZelUnicodeString& text) { return ZelOmxAny(text); }
  // Text values made together: `values[i]` becomes the text `texts[i]`. The bytes of all of
  // them are copied into one block that the values share (invalid UTF-8 replaced as a text
  // would replace it), instead of one allocation per text; a value makes its
  // ZelUnicodeString only when GetString is first asked for it. Values are independent of
  // the views once made.
  static void CreateStrings(std::span<const std::string_view> texts, std::span<ZelOmxAny> values);
  // A time value from a signed count of seconds.
  static ZelOmxAny CreateTime(std::int64_t seconds);
  static ZelOmxAny CreateMap();
  static ZelOmxAny CreateSequence();

  Kind GetKind() const { return _Kind; }
  bool IsNull() const { return _Kind == Kind::Null; }
  bool IsBoolean() const { return _Kind == Kind::Boolean; }
  bool IsInteger() const { return _Kind == Kind::Integer; }
  bool IsString() const { return _Kind == Kind::Text; }
  bool IsTime() const { return _Kind == Kind::Time; }
  bool IsMap() const { return _Kind == Kind::Map; }
  bool IsSequence() const { return _Kind == Kind::Sequence; }

  // The value of its kind; false, 0 or the empty text for a value of another kind.
  bool GetBoolean() const { return _Kind == Kind::Boolean && _Number != 0; }
  std::int64_t GetInteger() const { return _Kind == Kind::Integer ? _Number : 0; }
  std::int64_t GetTime() const { return _Kind == Kind::Time ? _Number : 0; }
  const ZelUnicodeString& GetString() const;
  // The text's bytes (GetString().Utf8()), without making the text of a value made by
  // CreateStrings; empty for a value that is not a text.
  std::string_view GetStringView() const;

  std::uint32_t GetHeaderWord() const { return _Header; }
  void SetHeaderWord(std::uint32_t header) { _Header = header; }

  // Maps. SetKey turns a value that is not a map into an empty map first; answers S_OK
  // for a new key and S_FALSE when it replaced the value of a key already there.
  HRESULT SetKey(const ZelUnicodeString& key, ZelOmxAny value);
  HRESULT SetKey(const ZelString& key, ZelOmxAny value) { return SetKey(ZelUnicodeString(key), std::move(value)); }
  HRESULT SetKey(const char* key, ZelOmxAny value) { return SetKey(ZelUnicodeString(key), std::move(value)); }
  // The value of a key, or null when the map has none (or this is not a map).
  const ZelOmxAny* Find(const ZelUnicodeString& key) const;
  HRESULT Locate(const ZelUnicodeString& key, ZelOmxAny& value) const;
  const ZelUnicodeString& GetKeyAt(int position) const;

  // Sequences. AppendItem turns a value that is not a sequence into an empty one first.
  void AppendItem(ZelOmxAny value);

  // Entries of a map or items of a sequence (0 otherwise); 1-based access, a null value
  // outside the range.
  int Size() const;
  const ZelOmxAny& GetValueAt(int position) const;

  // Prints the value as JSON (a shorthand for a ZelOmxTextStream in JSON mode).
  std::string ToJSON() const;

  // Same kind and same content, recursively; map entries compare in order. Header words
  // are not compared.
  friend bool operator==(const ZelOmxAny& a, const ZelOmxAny& b);

 private:
  struct Entries;  // map entries or sequence items, shared until written
  Entries& Writable(Kind kind);

  Kind _Kind = Kind::Null;
  std::uint32_t _Header = 0;
  std::int64_t _Number = 0;  // for a text made by CreateStrings: its place in the block
  std::shared_ptr<const ZelUnicodeString> _Text;  // a text's own, or a share of that block
  std::shared_ptr<Entries> _Entries;

  friend class ZelOmxTextStream;
};

// Prints values as text. In JSON mode (the only mode) each Write appends one JSON document.
class ZEL_PLATFORM_API ZelOmxTextStream {
 public:
  enum Mode { JSON };
  explicit ZelOmxTextStream(Mode mode = JSON) : _Mode(mode) {}

  // Appends the value. Values nested below MaxDepth containers print null and answer E_FAIL,
  // so that what is printed always reads back (JSON::JIStream has the same limit).
  HRESULT Write(const ZelOmxAny& value);
  ZelOmxTextStream& operator<<(const ZelOmxAny& value) {
    Write(value);
    return *this;
  }

  // The printed UTF-8 bytes.
  const std::string& GetText() const { return _Text; }
  ZelString GetUTF8() const { return ZelString(std::string_view(_Text)); }
  ZelUnicodeString GetUnicodeText() const { return ZelUnicodeString(std::string_view(_Text)); }
  void Clear() { _Text.clear(); }
  Mode GetMode() const { return _Mode; }

  static constexpr int MaxDepth = 1024;

 private:
  Mode _Mode;
  std::string _Text;
};

// A text key of a key/value block.
class ZEL_PLATFORM_API ZelOmxKeyString {
 public:
  ZelOmxKeyString() = default;
  ZelOmxKeyString(const char* key) : _Key(key) {}
  ZelOmxKeyString(const ZelUnicodeString& key) : _Key(key) {}
  explicit ZelOmxKeyString(const ZelString& key) : _Key(key) {}

  const ZelUnicodeString& GetText() const { return _Key; }
  friend bool operator==(const ZelOmxKeyString&, const ZelOmxKeyString&) = default;

 private:
  ZelUnicodeString _Key;
};

template <>
struct std::hash<ZelOmxKeyString> {
  std::size_t operator()(const ZelOmxKeyString& k) const noexcept {
    return std::hash<ZelUnicodeString>()(k.GetText());
  }
};

class ZEL_PLATFORM_API ZelOmxKeyValueBlock {
 public:
  // Sets the key's value, replacing the value of a key already there (its place is kept).
  HRESULT SetValue(const ZelOmxKeyString& key, const ZelOmxAny& value) {
    return _Map.Insert(key, value, 1);
  }
  HRESULT SetValue(ZelOmxKeyString key, ZelOmxAny&& value) { return _Map.Insert(std::move(key), std::move(value), 1); }
  HRESULT Set(const ZelOmxKeyString& key, const ZelOmxAny& value) { return SetValue(key, value); }
  // S_OK and the value, or E_FAIL and the value untouched.
  HRESULT GetValue(const ZelOmxKeyString& key, ZelOmxAny& value) const { return _Map.Locate(key, value); }
  const ZelOmxAny* Find(const ZelOmxKeyString& key) const { return _Map.Find(key); }
  bool Contains(const ZelOmxKeyString& key) const { return _Map.Contains(key); }
  HRESULT Remove(const ZelOmxKeyString& key) { return _Map.Remove(key); }
  void RemoveAll() { _Map.RemoveAll(); }
  // Room for `count` entries, so that filling the block allocates once.
  void Reserve(int count) { _Map.Reserve(count); }
  int Size() const { return _Map.Size(); }
  bool IsEmpty() const { return _Map.IsEmpty(); }

  // (key, value) pairs in insertion order.
  auto begin() const { return _Map.begin(); }
  auto end() const { return _Map.end(); }

 private:
  ZelOmxOHMap<ZelOmxKeyString, ZelOmxAny> _Map;
};

// JSON::JIStream: the host's JSON reader, over simdjson.
//
// A stream is a position in a parsed document: Parse makes the stream stand on the top
// value of a text; ReadObject, ReadObjects and ParseJSONArray give streams that stand on
// values inside it. All those streams share the one parsed document (it lives as long as
// any of them): nothing is parsed twice and no part is copied. Copying a stream is cheap.
// A stream and the streams read from it are used by one thread at a time.
//
// Reads by key look at the stream's value as an object. Exact, case-sensitive keys; the
// first member of a repeated key counts. Each read answers S_OK and the value when the key
// is present with a value of the asked type, and otherwise (no such key, null, another type,
// a stream that stands on nothing because its text did not parse) E_FAIL and the empty
// value: the empty text, 0, false, an empty stream or an empty list.
// Integers: a JSON number with an integral value that fits the asked type.
// Lists: elements of another type than the one asked are left out.
//
// View reads (ReadStringView, ForEachObject) answer the document's own bytes and streams
// without copying anything: a view stays valid as long as some stream stands on the
// document it was read from.
//
// A text that is not valid JSON (invalid UTF-8 included), nests deeper than MaxDepth or is
// longer than MaxTextBytes does not parse: Parse answers E_FAIL and the stream stands on
// nothing. An escaped lone surrogate in a string (\uD83D without its pair, as JavaScript
// writes a broken text) reads as U+FFFD instead of failing the whole text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ZelListVal.h"
#include "ZelOmxAny.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

namespace JSON {

class JIStream;
using JIStreamList = ZelListVal<JIStream>;

class ZEL_PLATFORM_API JIStream {
 public:
  static constexpr std::size_t MaxDepth = 1024;
  static constexpr std::size_t MaxTextBytes = 64u * 1024u * 1024u;

  JIStream();  // stands on nothing
  JIStream(const JIStream&);
  JIStream(JIStream&&) noexcept;
  JIStream& operator=(const JIStream&);
  JIStream& operator=(JIStream&&) noexcept;
  ~JIStream();

  // Parses UTF-8 text. The flag is the host's "own copy" flag: the stream always keeps what
  // it needs, whatever the flag says.
  HRESULT Parse(std::string_view utf8, bool keepCopy = true);
  HRESULT Parse(const ZelUnicodeString& text, bool keepCopy = true);
  HRESULT Parse(const ZelString& text, bool keepCopy = true);
  HRESULT Parse(const char* text, bool keepCopy = true) {
    return Parse(text ? std::string_view(text) : std::string_view(), keepCopy);
  }

  // Parses a text whose top value is an array; each element that is an object becomes a
  // stream of `elements`, in order. E_FAIL (and no element) when the text does not parse or
  // is not an array.
  static HRESULT ParseJSONArray(const ZelString& text, JIStreamList& elements);
  static HRESULT ParseJSONArray(const ZelUnicodeString& text, JIStreamList& elements);
  static HRESULT ParseJSONArray(std::string_view utf8, JIStreamList& elements);

  // Whether the stream stands on a value (false after a failed parse).
  bool IsValid() const { return _Document != nullptr; }
  bool IsObject() const;
  bool IsArray() const;

  // The key is present (whatever its value, null included).
  bool Exist(const char* key) const;
  // The key is present and its value is null.
  bool IsNullValue(const char* key) const;

  HRESULT ReadString(const char* key, ZelUnicodeString& value) const;
  HRESULT ReadString(const char* key, ZelString& value) const;
  // The string as a view into the parsed document (valid UTF-8; its escapes already read).
  HRESULT ReadStringView(const char* key, std::string_view& value) const;
  // Several string members in one walk of the object: `values[i]` as ReadStringView(keys[i])
  // would answer it (at most 64 keys). S_OK when every key has a string.
  HRESULT ReadStringViews(std::span<const std::string_view> keys, std::span<std::string_view> values) const;
  HRESULT ReadInteger(const char* key, int& value) const;
  HRESULT ReadInteger(const char* key, std::int64_t& value) const;
  // Any JSON number, integral or not, whatever its size (as the nearest double).
  HRESULT ReadNumber(const char* key, double& value) const;
  HRESULT ReadBoolean(const char* key, bool& value) const;
  HRESULT ReadObject(const char* key, JIStream& object) const;
  // The elements of an array of objects, each as a stream.
  HRESULT ReadObjects(const char* key, JIStreamList& objects) const;
  // Calls `visit(const JIStream&)` for each element of an array of objects, in order, with
  // no list made (the same stream moves from one element to the next: copy it to keep one).
  // Answers as ReadObjects.
  template <class Visit>
  HRESULT ForEachObject(const char* key, Visit&& visit) const {
    return VisitObjects(key, [](void* context, const JIStream& element) { (*static_cast<Visit*>(context))(element); },
                        &visit);
  }
  // The elements of an array of strings.
  HRESULT ReadStrings(const char* key, ZelListValZelUnicodeString& values) const;

  // The stream's value as a ZelOmxAny (numbers that are not integers become null); E_FAIL
  // and null for a stream that stands on nothing.
  HRESULT ToAny(ZelOmxAny& value) const;

  // Streams are equal when they stand on the same value of the same document.
  friend bool operator==(const JIStream& a, const JIStream& b);

  struct Document;  // the parsed text, shared by the streams that read it (opaque)

 private:
  void Clear();
  // `readableAfter`: allocated bytes that follow the text (none for a plain view).
  HRESULT ParseText(std::string_view utf8, std::size_t readableAfter);
  // The object elements of the array this stream stands on (E_FAIL when it is no array).
  HRESULT ArrayObjects(JIStreamList& elements) const;
  HRESULT VisitObjects(const char* key, void (*visit)(void*, const JIStream&), void* context) const;
  // Makes this stream stand on an element of the document `from` stands on.
  void StandOn(const JIStream& from, const void* element);

  Document* _Document = nullptr;  // counted: one count per stream standing on it
  // The simdjson element the stream stands on (a trivially copyable pair of words).
  alignas(8) unsigned char _Element[16] = {};
};

// Parses a text into a value (a shorthand for JIStream::Parse and ToAny).
ZEL_PLATFORM_API HRESULT ParseToAny(std::string_view utf8, ZelOmxAny& value);

}  // namespace JSON

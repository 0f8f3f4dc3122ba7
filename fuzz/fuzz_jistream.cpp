// Arbitrary text into the JSON reader: every read of every type over whatever parses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "JSON.h"

namespace {
// Probes one object with every typed read under each key, whatever the value's real type, then
// recurses into children. Statuses are dropped because a failed read is an acceptable outcome
// here.
void Walk(const JSON::JIStream& stream, int depth) {
  static const char* const keys[] = {"", "a", "objectIds", "created", "errors", "id", "Args"};
  for (const char* key : keys) {
    ZelUnicodeString text;
    int number = 0;
    bool flag = false;
    (void)stream.Exist(key);
    (void)stream.IsNullValue(key);
    (void)stream.ReadString(key, text);
    (void)stream.ReadInteger(key, number);
    (void)stream.ReadBoolean(key, flag);
    ZelListValZelUnicodeString strings;
    (void)stream.ReadStrings(key, strings);
    // Bounds recursion on deeply nested input: a walk begun at 0 opens children at depths 0, 1 and
    // 2, while depth 3 still does the plain reads and ToAny.
    if (depth < 3) {
      JSON::JIStream inner;
      if (SUCCEEDED(stream.ReadObject(key, inner))) Walk(inner, depth + 1);
      JSON::JIStreamList objects;
      if (SUCCEEDED(stream.ReadObjects(key, objects)))
        for (const auto& object : objects) Walk(object, depth + 1);
    }
  }
  ZelOmxAny any;
  (void)stream.ToAny(any);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  JSON::JIStream stream;
  if (SUCCEEDED(stream.Parse(text))) Walk(stream, 0);
  // Runs even when Parse succeeded, so both entry points see every input.
  JSON::JIStreamList elements;
  (void)JSON::JIStream::ParseJSONArray(ZelString(text), elements);
  // Starting at 1 leaves array elements two further levels of children.
  for (const auto& element : elements) Walk(element, 1);
  return 0;
}

// The stand-in's JSON reader (JSON.h): documents parsed by simdjson and the streams that read
// them, counted on their document.
#include "JSON.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>
#include <type_traits>
#include <utility>

#include "ZelShortText.h"

namespace JSON {

namespace dom = simdjson::dom;

// The parse result behind one or more streams. Elements are references into the parser's own
// storage, so the parser has to outlive every stream that reads them; the count in `streams`
// decides when it may be used for another text.
struct JIStream::Document {
  Document() : parser(MaxTextBytes) {}

  // Parses the text where it is when it is followed by enough allocated bytes (simdjson
  // reads a little past the end, and keeps copies of the strings it finds); otherwise a copy
  // made in the document's own padded buffer, kept from one parse to the next.
  simdjson::error_code Parse(std::string_view text, std::size_t readableAfter, dom::element& root) {
    // The `false` tells simdjson not to make a padded copy of its own: both branches hand it text
    // that already has the padding behind it.
    if (readableAfter >= simdjson::SIMDJSON_PADDING)
      return parser.parse(text.data(), text.size(), false).get(root);
    const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    // The buffer grows but never shrinks here, so after a long text a shorter one finds old bytes
    // behind its end. That is why the padding is cleared at each parse and not only when the
    // buffer is resized.
    if (buffer.size() < needed) buffer.resize(needed);
    if (!text.empty()) std::memcpy(buffer.data(), text.data(), text.size());
    std::memset(buffer.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return parser.parse(buffer.data(), text.size(), false).get(root);
  }

  dom::parser parser;
  std::vector<char> buffer;
  // Streams standing on this document. Not atomic: a stream and the streams read from it are
  // used by one thread at a time, and this count is touched for every sub-stream made.
  long streams = 0;
};

namespace {

// A parser is kept for the next message once its document is no longer read: a page's
// messages are parsed one after the other, and reusing the parser's buffers spares
// allocating (and faulting in) tens of megabytes for each large message. A parser's buffers
// take about fourteen times its capacity, so only one is kept, and only up to a capacity
// that covers a page's large messages.
class ParserPool {
 public:
  static constexpr std::size_t Kept = 1;
  static constexpr std::size_t KeptCapacity = 4u * 1024u * 1024u;

  // Hands out a document on which no stream stands yet, or null when the parser's first buffers
  // can't be allocated. The caller must either retain it or give it back with Recycle. The nesting
  // limit is set here, once per parser, and stays with it through later parses.
  JIStream::Document* Acquire() {
    JIStream::Document* document = nullptr;
    {
      std::lock_guard lock(_Lock);
      if (!_Free.empty()) {
        document = _Free.back();
        _Free.pop_back();
      }
    }
    if (!document) {
      document = new JIStream::Document;
      if (document->parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, JIStream::MaxDepth) !=
          simdjson::SUCCESS) {
        delete document;
        return nullptr;
      }
    }
    return document;
  }

  // Takes back a document that nothing reads any more. A parser that grew for a 5 MiB text exceeds
  // the 4 MiB limit and is freed, as is a second document when one is already waiting. The delete
  // runs after the lock is released.
  void Recycle(JIStream::Document* document) {
    if (document->parser.capacity() <= KeptCapacity && document->buffer.size() <= KeptCapacity) {
      std::lock_guard lock(_Lock);
      if (_Free.size() < Kept) {
        _Free.push_back(document);
        return;
      }
    }
    delete document;
  }


 private:
  std::mutex _Lock;
  std::vector<JIStream::Document*> _Free;
};

// The pool is never destroyed, so a stream with static lifetime can still give its document back
// while the process exits.
ParserPool& Pool() {
  static ParserPool* pool = new ParserPool;  // lives for the whole process
  return *pool;
}

void Retain(JIStream::Document* document) {
  if (document) ++document->streams;
}

// The last stream to leave sends the document to the pool, where the next parse may overwrite it.
// Elements and string views taken from it are invalid from then on.
void Drop(JIStream::Document* document) {
  if (document && --document->streams == 0) Pool().Recycle(document);
}

// Streams hold their element as raw bytes, which is allowed only for a trivially copyable type
// that fits the storage. These checks stop the build if a simdjson release changes that.
static_assert(std::is_trivially_copyable_v<dom::element>);
static_assert(sizeof(dom::element) <= 16 && alignof(dom::element) <= 8);

dom::element Element(const unsigned char* storage) {
  dom::element element;
  std::memcpy(static_cast<void*>(&element), storage, sizeof element);
  return element;
}

void Store(unsigned char* storage, const dom::element& element) {
  std::memcpy(storage, static_cast<const void*>(&element), sizeof element);
}

// The member `key` of the element when it is an object that has it.
bool Member(const dom::element& element, const char* key, dom::element& member) {
  // The type is tested first because a stream may equally stand on an array or a plain value. The
  // search walks the members in order, so its cost grows with the object and a repeated key yields
  // its first member.
  if (!key || element.type() != dom::element_type::OBJECT) return false;
  return element.get_object().at_key(key).get(member) == simdjson::SUCCESS;
}

// Reads a number as a whole one by widening it to 64 bits and then checking the range of Int:
// 3000000000 is accepted for a 64-bit value and refused for an int. On false, `value` is left as
// it was, so the callers set it to zero beforehand.
template <class Int>
bool IntegerOf(const dom::element& element, Int& value) {
  std::int64_t whole = 0;
  switch (element.type()) {
    case dom::element_type::INT64:
      whole = element.get_int64().value_unsafe();
      break;
    case dom::element_type::UINT64: {
      const std::uint64_t big = element.get_uint64().value_unsafe();
      // Anything above 9223372036854775807 would turn negative in the cast below.
      if (big > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      whole = static_cast<std::int64_t>(big);
      break;
    }
    case dom::element_type::DOUBLE: {
      // A page's JavaScript may write an integral number as 1e3 or 1000.0.
      const double d = element.get_double().value_unsafe();
      // The bounds lie just inside the 64-bit range, since casting a double outside it is
      // undefined. So 1e3 gives 1000, while 1.5 and 1e19 are refused.
      if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return false;
      whole = static_cast<std::int64_t>(d);
      break;
    }
    default:
      return false;
  }
  if (whole < std::numeric_limits<Int>::min() || whole > std::numeric_limits<Int>::max()) return false;
  value = static_cast<Int>(whole);
  return true;
}

// Converts an element and all it contains by recursion; the depth is bounded by the nesting limit
// the parser was given in Acquire.
ZelOmxAny AnyOf(const dom::element& element) {
  switch (element.type()) {
    case dom::element_type::NULL_VALUE:
      return {};
    case dom::element_type::BOOL:
      return ZelOmxAny::CreateBoolean(element.get_bool().value_unsafe());
    case dom::element_type::STRING:
      return ZelOmxAny(ZelUnicodeString(element.get_string().value_unsafe()));
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE: {
      std::int64_t whole = 0;
      // A number that is no 64-bit integer, such as 0.5, becomes an empty value, the same as null
      // does.
      return IntegerOf(element, whole) ? ZelOmxAny::CreateInteger(whole) : ZelOmxAny();
    }
    case dom::element_type::ARRAY: {
      ZelOmxAny sequence = ZelOmxAny::CreateSequence();
      // Copy the array out of its result first: iterating the temporary result's value
      // would read a destroyed temporary.
      const dom::array items = element.get_array().value_unsafe();
      for (dom::element item : items) sequence.AppendItem(AnyOf(item));
      return sequence;
    }
    case dom::element_type::OBJECT: {
      ZelOmxAny map = ZelOmxAny::CreateMap();
      const dom::object members = element.get_object().value_unsafe();
      for (dom::key_value_pair member : members)
        map.SetKey(ZelUnicodeString(member.key), AnyOf(member.value));
      return map;
    }
  }
  return {};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape starting at text[at] (the backslash), or -1.
int EscapedUnit(std::string_view text, std::size_t at) {
  // The length test comes first, so a position at or past the end, or an escape cut short, gives
  // -1 without reading outside the text.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A page's JavaScript escapes a lone surrogate of a broken text as \uD83D (JSON.stringify
// does so); simdjson refuses such a text whole. The escapes of lone surrogates inside
// strings become \uFFFD, as lone surrogates do everywhere else; answers whether any did.
bool ReplaceLoneSurrogateEscapes(std::string_view text, std::string& out) {
  // `out` receives the whole text even when nothing is replaced; the result tells the caller
  // whether a second parse is worthwhile.
  out.clear();
  bool changed = false;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      if (c == '"') inString = true;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      inString = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out.push_back(c);
      continue;
    }
    const int unit = EscapedUnit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {  // another escape: copied whole, \\ included
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    const int next = unit <= 0xDBFF ? EscapedUnit(text, i + 6) : -1;
    if (next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text.substr(i, 12));
      i += 11;
      continue;
    }
    out.append("\\uFFFD");
    changed = true;
    // Five here and one from the loop skip the six characters of the escape. The replacement has
    // the same length, so the repaired text is never longer than the original.
    i += 5;
  }
  return changed;
}

}  // namespace

JIStream::JIStream() = default;

// A copy shares the parsed document and costs one count, whatever the size of the text.
JIStream::JIStream(const JIStream& other) : _Document(other._Document) {
  Retain(_Document);
  std::memcpy(_Element, other._Element, sizeof _Element);
}

// The source's share of the document passes to the new stream, so the count stays as it is.
JIStream::JIStream(JIStream&& other) noexcept : _Document(std::exchange(other._Document, nullptr)) {
  std::memcpy(_Element, other._Element, sizeof _Element);
}

JIStream& JIStream::operator=(const JIStream& other) {
  // Retain comes before Drop: on self-assignment with a count of 1 it goes to 2 and back to 1. In
  // the other order it would reach 0 and the document would be recycled while still in use.
  Retain(other._Document);
  Drop(_Document);
  _Document = other._Document;
  std::memmove(_Element, other._Element, sizeof _Element);
  return *this;
}

JIStream& JIStream::operator=(JIStream&& other) noexcept {
  // Without this test a self-move would drop the document and then take back the pointer to it.
  if (this == &other) return *this;
  Drop(_Document);
  _Document = std::exchange(other._Document, nullptr);
  std::memcpy(_Element, other._Element, sizeof _Element);
  return *this;
}

JIStream::~JIStream() { Drop(_Document); }

void JIStream::Clear() {
  Drop(std::exchange(_Document, nullptr));
  // The bytes are cleared too because operator== compares them: two cleared streams are equal.
  std::memset(_Element, 0, sizeof _Element);
}

// Moves this stream to an element of the document `from` stands on; `element` points to a
// dom::element. Retaining first lets `from` be this very stream, as when an object is read into
// the stream it is read from.
void JIStream::StandOn(const JIStream& from, const void* element) {
  Retain(from._Document);
  Drop(_Document);
  _Document = from._Document;
  std::memcpy(_Element, element, sizeof _Element);
}

// Nothing is known about the memory behind a bare view, so 0 is passed and the text is copied into
// the padded buffer.
HRESULT JIStream::Parse(std::string_view utf8, bool /*keepCopy*/) { return ParseText(utf8, 0); }

HRESULT JIStream::Parse(const ZelUnicodeString& text, bool /*keepCopy*/) {
  // The unused capacity of the string serves as the readable padding. A string with little room to
  // spare is copied instead.
  return ParseText(text.Utf8(), text.Str().capacity() - text.Str().size());
}

HRESULT JIStream::Parse(const ZelString& text, bool /*keepCopy*/) {
  return ParseText(text.View(), text.Str().capacity() - text.Str().size());
}

HRESULT JIStream::ParseText(std::string_view utf8, std::size_t readableAfter) {
  // Clearing first means that a failed parse leaves an empty stream, not the previous document. It
  // may also recycle that document, so `utf8` must not be a view read from this same stream.
  Clear();
  if (utf8.size() > MaxTextBytes) return E_FAIL;
  Document* document = Pool().Acquire();
  if (!document) return E_FAIL;
  dom::element root;
  // The text is scanned for lone surrogates only after a parse has failed, so well-formed messages
  // don't pay for it. If the scan replaced nothing, a second parse would fail alike and is
  // skipped.
  if (document->Parse(utf8, readableAfter, root) != simdjson::SUCCESS) {
    std::string repaired;
    if (!ReplaceLoneSurrogateEscapes(utf8, repaired) || repaired.size() > MaxTextBytes ||
        document->Parse(repaired, 0, root) != simdjson::SUCCESS) {
      // No stream has been counted on the document yet, so it goes straight back to the pool and
      // not through Drop.
      Pool().Recycle(document);
      return E_FAIL;
    }
  }
  _Document = document;
  Retain(_Document);
  Store(_Element, root);
  return S_OK;
}

// Items that are not objects are skipped, so a position in the list need not be the position in
// the array: [1,{}] gives one stream. Each stream holds its own share of the document and may
// outlive this one.
HRESULT JIStream::ArrayObjects(JIStreamList& elements) const {
  elements.RemoveAll();
  if (!IsArray()) return E_FAIL;
  const dom::array array = Element(_Element).get_array().value_unsafe();
  elements.Reserve(static_cast<int>(array.size()));
  for (dom::element item : array) {
    if (item.type() != dom::element_type::OBJECT) continue;
    JIStream stream;
    stream.StandOn(*this, &item);
    elements.Append(std::move(stream));
  }
  return S_OK;
}

// The parse status can be ignored because a failed parse leaves `top` empty; ArrayObjects then
// empties the list and answers E_FAIL. On success the listed streams keep the document alive after
// `top` is gone.
HRESULT JIStream::ParseJSONArray(const ZelString& text, JIStreamList& elements) {
  JIStream top;
  (void)top.Parse(text);
  return top.ArrayObjects(elements);
}

// Parses the Unicode text where it is: no 8-bit copy of a page's (possibly large) payload.
HRESULT JIStream::ParseJSONArray(const ZelUnicodeString& text, JIStreamList& elements) {
  JIStream top;
  (void)top.Parse(text);
  return top.ArrayObjects(elements);
}

HRESULT JIStream::ParseJSONArray(std::string_view utf8, JIStreamList& elements) {
  JIStream top;
  (void)top.Parse(utf8);
  return top.ArrayObjects(elements);
}

// The document is tested before the element, here and in the readers below: without one, the
// stored bytes refer to no parsed data.
bool JIStream::IsObject() const {
  return _Document && Element(_Element).type() == dom::element_type::OBJECT;
}

bool JIStream::IsArray() const {
  return _Document && Element(_Element).type() == dom::element_type::ARRAY;
}

bool JIStream::Exist(const char* key) const {
  dom::element member;
  return _Document && Member(Element(_Element), key, member);
}

// True only for a member that is present with the value null. A missing key gives false here, and
// Exist gives true for a null member, so the two calls together tell the cases apart.
bool JIStream::IsNullValue(const char* key) const {
  dom::element member;
  return _Document && Member(Element(_Element), key, member) && member.is_null();
}

// Only a JSON string is accepted; a number is not turned into text. Since an empty string answers
// S_OK, the status and not the value tells whether the member was there.
HRESULT JIStream::ReadString(const char* key, ZelUnicodeString& value) const {
  dom::element member;
  std::string_view text;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_string().get(text) != simdjson::SUCCESS) {
    value = ZelUnicodeString();
    return E_FAIL;
  }
  value = ZelUnicodeString(text);
  return S_OK;
}

HRESULT JIStream::ReadString(const char* key, ZelString& value) const {
  dom::element member;
  std::string_view text;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_string().get(text) != simdjson::SUCCESS) {
    value = ZelString();
    return E_FAIL;
  }
  value = ZelString(text);
  return S_OK;
}

// The view points into the document's storage, with escapes already resolved, and no copy is made.
// It holds only while some stream stands on that document.
HRESULT JIStream::ReadStringView(const char* key, std::string_view& value) const {
  dom::element member;
  value = std::string_view();
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_string().get(value) != simdjson::SUCCESS) {
    value = std::string_view();
    return E_FAIL;
  }
  return S_OK;
}

// S_OK means that every key was found with a string value; otherwise the strings that were found
// are still filled in. Keys id and name read from {"id":"7","name":3} give "7", an empty view and
// E_FAIL. If the spans differ in length, the surplus of the longer is ignored.
HRESULT JIStream::ReadStringViews(std::span<const std::string_view> keys, std::span<std::string_view> values) const {
  const std::size_t count = std::min(keys.size(), values.size());
  for (std::size_t i = 0; i < count; ++i) values[i] = std::string_view();
  if (!_Document || count == 0) return E_FAIL;
  const dom::element element = Element(_Element);
  if (element.type() != dom::element_type::OBJECT) return E_FAIL;
  // One walk of the members; each key takes its first member, as a read by key does.
  constexpr std::size_t kMostKeys = 64;
  if (count > kMostKeys) return E_FAIL;
  bool seen[kMostKeys] = {};
  std::size_t left = count, strings = 0;
  for (const dom::key_value_pair field : element.get_object()) {
    for (std::size_t i = 0; i < count; ++i) {
      // The loop goes on after a match, so a key listed twice fills both of its places. `seen`
      // makes later members of the same name count for nothing, even when the first was not a
      // string.
      if (seen[i] || !zeltext::SameShortText(field.key, keys[i])) continue;
      seen[i] = true;
      --left;
      if (field.value.get_string().get(values[i]) == simdjson::SUCCESS)
        ++strings;
      else
        values[i] = std::string_view();
    }
    if (left == 0) break;
  }
  return strings == count ? S_OK : E_FAIL;
}

HRESULT JIStream::ReadInteger(const char* key, int& value) const {
  dom::element member;
  value = 0;
  if (!_Document || !Member(Element(_Element), key, member)) return E_FAIL;
  return IntegerOf(member, value) ? S_OK : E_FAIL;
}

HRESULT JIStream::ReadInteger(const char* key, std::int64_t& value) const {
  dom::element member;
  value = 0;
  if (!_Document || !Member(Element(_Element), key, member)) return E_FAIL;
  return IntegerOf(member, value) ? S_OK : E_FAIL;
}

// Takes any JSON number, unlike ReadInteger. Integers beyond 2^53 may be rounded: 9007199254740993
// comes out as 9007199254740992.
HRESULT JIStream::ReadNumber(const char* key, double& value) const {
  dom::element member;
  value = 0;
  if (!_Document || !Member(Element(_Element), key, member)) return E_FAIL;
  switch (member.type()) {
    case dom::element_type::INT64:
      value = static_cast<double>(member.get_int64().value_unsafe());
      return S_OK;
    case dom::element_type::UINT64:
      value = static_cast<double>(member.get_uint64().value_unsafe());
      return S_OK;
    case dom::element_type::DOUBLE:
      value = member.get_double().value_unsafe();
      return S_OK;
    default:
      return E_FAIL;
  }
}

// Only true and false are accepted; 0, 1 and "true" answer E_FAIL with `value` false.
HRESULT JIStream::ReadBoolean(const char* key, bool& value) const {
  dom::element member;
  value = false;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_bool().get(value) != simdjson::SUCCESS) {
    value = false;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT JIStream::ReadObject(const char* key, JIStream& object) const {
  dom::element member;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.type() != dom::element_type::OBJECT) {
    object.Clear();
    return E_FAIL;
  }
  object.StandOn(*this, &member);
  return S_OK;
}

// An empty array answers S_OK with an empty list, whereas a missing member or one that is no array
// answers E_FAIL.
HRESULT JIStream::ReadObjects(const char* key, JIStreamList& objects) const {
  objects.RemoveAll();
  dom::element member;
  dom::array array;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_array().get(array) != simdjson::SUCCESS)
    return E_FAIL;
  objects.Reserve(static_cast<int>(array.size()));
  for (dom::element item : array) {
    if (item.type() != dom::element_type::OBJECT) continue;
    JIStream stream;
    stream.StandOn(*this, &item);
    objects.Append(std::move(stream));
  }
  return S_OK;
}

// Calls `visit` for each object of the array in order, without building a list. The same stream is
// passed every time, so a visitor that wants to keep an object must copy the stream, not its
// address.
HRESULT JIStream::VisitObjects(const char* key, void (*visit)(void*, const JIStream&), void* context) const {
  dom::element member;
  dom::array array;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_array().get(array) != simdjson::SUCCESS)
    return E_FAIL;
  JIStream stream;
  for (dom::element item : array) {
    if (item.type() != dom::element_type::OBJECT) continue;
    // After the first object the stream already holds its share of the document, so only the
    // element changes and the count is left alone.
    if (stream._Document)
      std::memcpy(stream._Element, &item, sizeof item);
    else
      stream.StandOn(*this, &item);
    visit(context, stream);
  }
  return S_OK;
}

// Items that are not strings are left out without an error: ["a",1,"b"] gives two values, and "b"
// is the second.
HRESULT JIStream::ReadStrings(const char* key, ZelListValZelUnicodeString& values) const {
  values.RemoveAll();
  dom::element member;
  dom::array array;
  if (!_Document || !Member(Element(_Element), key, member) ||
      member.get_array().get(array) != simdjson::SUCCESS)
    return E_FAIL;
  values.Reserve(static_cast<int>(array.size()));
  for (dom::element item : array) {
    std::string_view text;
    if (item.get_string().get(text) == simdjson::SUCCESS) values.Append(ZelUnicodeString(text));
  }
  return S_OK;
}

HRESULT JIStream::ToAny(ZelOmxAny& value) const {
  if (!_Document) {
    value = ZelOmxAny();
    return E_FAIL;
  }
  value = AnyOf(Element(_Element));
  return S_OK;
}

// Equal means the same place in the same parsed document, not the same content: two parses of one
// text give unequal streams.
bool operator==(const JIStream& a, const JIStream& b) {
  return a._Document == b._Document && std::memcmp(a._Element, b._Element, sizeof a._Element) == 0;
}

HRESULT ParseToAny(std::string_view utf8, ZelOmxAny& value) {
  JIStream stream;
  if (FAILED(stream.Parse(utf8))) {
    value = ZelOmxAny();
    return E_FAIL;
  }
  return stream.ToAny(value);
}

}  // namespace JSON

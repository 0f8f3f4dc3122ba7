// The stand-in's dynamic values (ZelOmxAny.h) and their JSON text, written with RapidJSON.
#include "ZelOmxAny.h"

#include "ZelRapidJsonWriter.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

struct ZelOmxAny::Entries {
  std::vector<std::pair<ZelUnicodeString, ZelOmxAny>> keyed;
  std::vector<ZelOmxAny> items;
  // Key -> position in `keyed`, kept once a map is large enough for a scan to cost.
  std::unordered_map<std::string, std::size_t> index;

  static constexpr std::size_t IndexFrom = 16;

  std::size_t Position(const ZelUnicodeString& key) const {
    if (!index.empty()) {
      auto found = index.find(key.Str());
      return found == index.end() ? keyed.size() : found->second;
    }
    for (std::size_t i = 0; i < keyed.size(); ++i)
      if (keyed[i].first == key) return i;
    return keyed.size();
  }
  void Add(const ZelUnicodeString& key, ZelOmxAny value) {
    keyed.emplace_back(key, std::move(value));
    if (!index.empty()) {
      index.emplace(key.Str(), keyed.size() - 1);
    } else if (keyed.size() >= IndexFrom) {
      index.reserve(keyed.size() * 2);
      for (std::size_t i = 0; i < keyed.size(); ++i) index.emplace(keyed[i].first.Str(), i);
    }
  }
};

namespace {

const ZelUnicodeString& EmptyText() {
  static const ZelUnicodeString empty;
  return empty;
}

const ZelOmxAny& NullValue() {
  static const ZelOmxAny null;
  return null;
}

constexpr std::uint32_t kTimeFlagsSet = (1u << 16) | (1u << 20);
constexpr std::uint32_t kTimeFlagsCleared = (0x7u << 17) | (0x3FFu << 21);

// Appends RapidJSON's output, keeping it valid JavaScript: the writer already escapes
// quotes, backslashes and control characters; this escapes the two line separators that
// JSON allows raw in strings and ES5 does not (U+2028 is E2 80 A8, U+2029 is E2 80 A9 in
// UTF-8). Those bytes only ever occur inside strings, so a byte scan is exact.
void AppendJavaScriptSafe(std::string& out, std::string_view json) {
  std::size_t done = 0;
  for (std::size_t at = json.find('\xE2'); at != std::string_view::npos; at = json.find('\xE2', at + 1)) {
    if (at + 2 >= json.size() || json[at + 1] != '\x80') continue;
    const char last = json[at + 2];
    if (last != '\xA8' && last != '\xA9') continue;
    out.append(json, done, at - done);
    out.append(last == '\xA8' ? "\\u2028" : "\\u2029");
    done = at + 3;
  }
  out.append(json, done, std::string_view::npos);
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

}  // namespace

ZelOmxAny::ZelOmxAny(const ZelUnicodeString& text)
    : _Kind(Kind::Text), _Text(std::make_shared<const ZelUnicodeString>(text)) {}

ZelOmxAny::ZelOmxAny(ZelUnicodeString&& text)
    : _Kind(Kind::Text), _Text(std::make_shared<const ZelUnicodeString>(std::move(text))) {}

namespace {

// The bytes of texts made together by CreateStrings, freed with the last value that holds one
// of them. A value holds its place in the bytes; its ZelUnicodeString is made only when
// GetString asks for it, once, and kept here (two threads may ask at once).
struct TextBlock {
  std::string bytes;
  std::mutex lock;
  std::unordered_map<std::uint64_t, std::unique_ptr<const ZelUnicodeString>> made;

  const ZelUnicodeString& Text(std::uint64_t place, std::string_view text) {
    std::lock_guard hold(lock);
    std::unique_ptr<const ZelUnicodeString>& entry = made[place];
    if (!entry) entry = std::make_unique<const ZelUnicodeString>(text);
    return *entry;
  }
};

// A text's place in its block, in the value's number: the top bit marks a text of a block,
// then 31 bits of offset and 32 bits of length (a block holds at most 2 GiB of texts).
constexpr std::uint64_t kInBlock = std::uint64_t{1} << 63;
constexpr std::size_t kMostOffset = (std::size_t{1} << 31) - 1;

std::uint64_t PlaceOf(std::size_t offset, std::size_t length) {
  return kInBlock | (static_cast<std::uint64_t>(offset) << 32) | static_cast<std::uint64_t>(length);
}

TextBlock& BlockOf(const std::shared_ptr<const ZelUnicodeString>& share) {
  // The share's pointer is the block itself (see CreateStrings); it is never read as a text.
  return *const_cast<TextBlock*>(reinterpret_cast<const TextBlock*>(share.get()));
}

std::string_view BytesAt(const TextBlock& block, std::uint64_t place) {
  return std::string_view(block.bytes).substr((place >> 32) & kMostOffset, place & 0xFFFFFFFFu);
}

}  // namespace

void ZelOmxAny::CreateStrings(std::span<const std::string_view> texts, std::span<ZelOmxAny> values) {
  const std::size_t count = std::min(texts.size(), values.size());
  if (count == 0) return;
  auto block = std::make_shared<TextBlock>();
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += texts[i].size();
  block->bytes.reserve(std::min(total, kMostOffset));
  const std::shared_ptr<const ZelUnicodeString> share(block, reinterpret_cast<const ZelUnicodeString*>(block.get()));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = texts[i];
    ZelOmxAny& value = values[i];
    value = ZelOmxAny();
    value._Kind = Kind::Text;
    const std::size_t offset = block->bytes.size();
    if (ZelUnicodeString::IsValidUtf8(text) && text.size() <= kMostOffset && offset + text.size() <= kMostOffset) {
      block->bytes.append(text);
      value._Number = static_cast<std::int64_t>(PlaceOf(offset, text.size()));
      value._Text = share;
    } else {
      // Invalid UTF-8 (replaced as a text replaces it) or beyond what a place can say: a text
      // of its own.
      value._Text = std::make_shared<const ZelUnicodeString>(text);
    }
  }
}

ZelOmxAny ZelOmxAny::CreateBoolean(bool value) {
  ZelOmxAny v;
  v._Kind = Kind::Boolean;
  v._Number = value ? 1 : 0;
  return v;
}

ZelOmxAny ZelOmxAny::CreateInteger(std::int64_t value) {
  ZelOmxAny v;
  v._Kind = Kind::Integer;
  v._Number = value;
  return v;
}

ZelOmxAny ZelOmxAny::CreateTime(std::int64_t seconds) {
  ZelOmxAny v;
  v._Kind = Kind::Time;
  v._Number = seconds;
  v._Header = (v._Header | kTimeFlagsSet) & ~kTimeFlagsCleared;
  return v;
}

ZelOmxAny ZelOmxAny::CreateMap() {
  ZelOmxAny v;
  v._Kind = Kind::Map;
  return v;
}

ZelOmxAny ZelOmxAny::CreateSequence() {
  ZelOmxAny v;
  v._Kind = Kind::Sequence;
  return v;
}

const ZelUnicodeString& ZelOmxAny::GetString() const {
  if (_Kind != Kind::Text || !_Text) return EmptyText();
  if (_Number == 0) return *_Text;
  TextBlock& block = BlockOf(_Text);
  const auto place = static_cast<std::uint64_t>(_Number);
  return block.Text(place, BytesAt(block, place));
}

std::string_view ZelOmxAny::GetStringView() const {
  if (_Kind != Kind::Text || !_Text) return {};
  if (_Number == 0) return _Text->Utf8();
  return BytesAt(BlockOf(_Text), static_cast<std::uint64_t>(_Number));
}

ZelOmxAny::Entries& ZelOmxAny::Writable(Kind kind) {
  if (_Kind != kind) {
    _Kind = kind;
    _Number = 0;
    _Text.reset();
    _Entries.reset();
  }
  if (!_Entries)
    _Entries = std::make_shared<Entries>();
  else if (_Entries.use_count() > 1)
    _Entries = std::make_shared<Entries>(*_Entries);
  return *_Entries;
}

HRESULT ZelOmxAny::SetKey(const ZelUnicodeString& key, ZelOmxAny value) {
  Entries& entries = Writable(Kind::Map);
  const std::size_t at = entries.Position(key);
  if (at < entries.keyed.size()) {
    entries.keyed[at].second = std::move(value);
    return S_FALSE;
  }
  entries.Add(key, std::move(value));
  return S_OK;
}

const ZelOmxAny* ZelOmxAny::Find(const ZelUnicodeString& key) const {
  if (_Kind != Kind::Map || !_Entries) return nullptr;
  const std::size_t at = _Entries->Position(key);
  return at < _Entries->keyed.size() ? &_Entries->keyed[at].second : nullptr;
}

HRESULT ZelOmxAny::Locate(const ZelUnicodeString& key, ZelOmxAny& value) const {
  const ZelOmxAny* found = Find(key);
  if (!found) return E_FAIL;
  value = *found;
  return S_OK;
}

const ZelUnicodeString& ZelOmxAny::GetKeyAt(int position) const {
  if (_Kind != Kind::Map || !_Entries || position < 1 || position > Size()) return EmptyText();
  return _Entries->keyed[static_cast<std::size_t>(position - 1)].first;
}

void ZelOmxAny::AppendItem(ZelOmxAny value) { Writable(Kind::Sequence).items.push_back(std::move(value)); }

int ZelOmxAny::Size() const {
  if (!_Entries) return 0;
  if (_Kind == Kind::Map) return static_cast<int>(_Entries->keyed.size());
  if (_Kind == Kind::Sequence) return static_cast<int>(_Entries->items.size());
  return 0;
}

const ZelOmxAny& ZelOmxAny::GetValueAt(int position) const {
  if (position < 1 || position > Size()) return NullValue();
  const std::size_t at = static_cast<std::size_t>(position - 1);
  return _Kind == Kind::Map ? _Entries->keyed[at].second : _Entries->items[at];
}

std::string ZelOmxAny::ToJSON() const {
  ZelOmxTextStream stream(ZelOmxTextStream::JSON);
  stream.Write(*this);
  return stream.GetText();
}

bool operator==(const ZelOmxAny& a, const ZelOmxAny& b) {
  if (a._Kind != b._Kind) return false;
  switch (a._Kind) {
    case ZelOmxAny::Kind::Null:
      return true;
    case ZelOmxAny::Kind::Boolean:
    case ZelOmxAny::Kind::Integer:
    case ZelOmxAny::Kind::Time:
      return a._Number == b._Number;
    case ZelOmxAny::Kind::Text:
      return a.GetStringView() == b.GetStringView();
    case ZelOmxAny::Kind::Map:
    case ZelOmxAny::Kind::Sequence:
      break;
  }
  if (a._Entries == b._Entries) return true;
  const int size = a.Size();
  if (size != b.Size()) return false;
  for (int i = 1; i <= size; ++i) {
    if (a._Kind == ZelOmxAny::Kind::Map && a.GetKeyAt(i) != b.GetKeyAt(i)) return false;
    if (!(a.GetValueAt(i) == b.GetValueAt(i))) return false;
  }
  return true;
}

namespace {

bool Print(JsonWriter& writer, const ZelOmxAny& value, int depth) {
  if (depth + 1 >= ZelOmxTextStream::MaxDepth) {  // the reader counts the value inside too
    writer.Null();
    return false;
  }
  bool ok = true;
  switch (value.GetKind()) {
    case ZelOmxAny::Kind::Null:
      writer.Null();
      break;
    case ZelOmxAny::Kind::Boolean:
      writer.Bool(value.GetBoolean());
      break;
    case ZelOmxAny::Kind::Integer:
      writer.Int64(value.GetInteger());
      break;
    case ZelOmxAny::Kind::Time:
      writer.Int64(value.GetTime());
      break;
    case ZelOmxAny::Kind::Text: {
      const std::string_view text = value.GetStringView();
      writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
      break;
    }
    case ZelOmxAny::Kind::Map: {
      writer.StartObject();
      const int size = value.Size();
      for (int i = 1; i <= size; ++i) {
        const std::string& key = value.GetKeyAt(i).Str();
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        ok = Print(writer, value.GetValueAt(i), depth + 1) && ok;
      }
      writer.EndObject();
      break;
    }
    case ZelOmxAny::Kind::Sequence: {
      writer.StartArray();
      const int size = value.Size();
      for (int i = 1; i <= size; ++i) ok = Print(writer, value.GetValueAt(i), depth + 1) && ok;
      writer.EndArray();
      break;
    }
  }
  return ok;
}

}  // namespace

HRESULT ZelOmxTextStream::Write(const ZelOmxAny& value) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  const bool ok = Print(writer, value, 0);
  AppendJavaScriptSafe(_Text, std::string_view(buffer.GetString(), buffer.GetSize()));
  return ok ? S_OK : E_FAIL;
}

#include "ZelPLMBasePLMIDResolver.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "ZelQDMNavPLMServices.h"

namespace {
// The mode of the server request: resolve through the session and the server.
constexpr int kResolveThroughServer = 3;

HRESULT Answer(HRESULT requestStatus, ZelPLMIDStatusMode mode) {
  return mode == ZelPLMIDStatusMode::ServerStatus ? requestStatus : S_OK;
}

// The value of each upper-case hexadecimal digit, 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> kUpperHex = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  return table;
}();

// The identifier of a canonical text (32 upper-case hexadecimal digits); false for any other.
bool ReadCanonical(std::string_view text, ZelPLMID_Any& physicalId) {
  if (text.size() != 32) return false;
  ZelPLMID_Any::Bytes bytes{};
  std::uint8_t invalid = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t high = kUpperHex[static_cast<unsigned char>(text[2 * i])];
    const std::uint8_t low = kUpperHex[static_cast<unsigned char>(text[2 * i + 1])];
    invalid |= static_cast<std::uint8_t>(high | low);
    bytes[i] = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
  }
  if (invalid & 0xF0) return false;
  physicalId = ZelPLMID_Any(bytes);
  return true;
}

// The cache's lookups and insertions, the same for both kinds of cache.
const ZelPLMID* Cached(const ZelPLMIDCache& cache, std::string_view text) { return cache.Find(text); }
const ZelPLMID* Cached(const ZelPLMIDWorkingMap& cache, std::string_view text) {
  return cache.Find(ZelUnicodeString(text));
}
void Remember(ZelPLMIDCache& cache, std::string_view text, const ZelPLMID_Any& physicalId, const ZelPLMID& plmid) {
  (void)cache.Insert(text, plmid);
  (void)cache.InsertCanonical(physicalId, plmid);
}
void Remember(ZelPLMIDWorkingMap& cache, std::string_view text, const ZelPLMID_Any& physicalId,
              const ZelPLMID& plmid) {
  (void)cache.Insert(ZelUnicodeString(text), plmid);
  (void)cache.Insert(physicalId.ToString(), plmid);
}

template <class Cache>
HRESULT GetPLMIDsOver(Cache& cache, ZelPLMIDWorkingMap& working, ZelPLMIDStatusMode mode) {
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> request;
  // The texts sent (the working map's keys and slots, which stay where they are), each with
  // the physical identifier it reads to: the answer is filed under the text that was given,
  // whatever its case or form.
  struct Sent {
    const ZelUnicodeString* text;
    ZelPLMID* slot;
    ZelPLMID_Any physicalId;
  };
  std::vector<Sent> sent;
  sent.reserve(static_cast<std::size_t>(working.Size()));

  for (auto& [text, plmid] : working) {
    if (const ZelPLMID* cached = Cached(cache, text.Utf8())) {
      plmid = *cached;
      continue;
    }
    plmid = ZelPLMID_Null;
    ZelPLMID_Any physicalId;
    // A text that is no physical identifier cannot name an object: null, not asked for.
    if (FAILED(physicalId.FromString(text)) || physicalId.IsEmpty()) continue;
    (void)request.Insert(physicalId, ZelPLMID_Null);
    sent.push_back({&text, &plmid, physicalId});
  }
  if (request.IsEmpty()) return S_OK;

  const HRESULT rc = ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(kResolveThroughServer, request);
  // A failed request tells nothing about the objects: the texts stay null for this call
  // only and are asked for again next time.
  if (FAILED(rc)) return Answer(rc, mode);

  for (const auto& [text, slot, physicalId] : sent) {
    const ZelPLMID* resolved = request.Find(physicalId);
    const ZelPLMID plmid = resolved ? *resolved : ZelPLMID_Null;
    *slot = plmid;
    Remember(cache, text->Utf8(), physicalId, plmid);
  }
  return Answer(rc, mode);
}

// One PLMID per text, in order: from the cache, or from one request for all the texts it
// does not know. No map of the texts is made: a text given twice is sent twice to the
// request map, which keeps one entry per identifier.
template <class Cache, class Texts>
HRESULT CompleteOver(Cache& cache, const Texts& texts, ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode) {
  const std::size_t count = static_cast<std::size_t>(std::size(texts));
  std::vector<ZelPLMID> found(count);
  std::size_t at = 0;
  // The steady state: every text is already in the cache.
  for (auto text = std::begin(texts); at < count; ++at, ++text) {
    const ZelPLMID* cached = Cached(cache, std::string_view(*text));
    if (!cached) break;
    found[at] = *cached;
  }
  HRESULT rc = S_OK;
  if (at < count) {
    ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> request;
    struct Sent {
      std::size_t position;
      ZelPLMID_Any physicalId;
    };
    std::vector<Sent> sent;
    for (auto text = std::begin(texts) + static_cast<std::ptrdiff_t>(at); at < count; ++at, ++text) {
      const std::string_view view(*text);
      if (const ZelPLMID* cached = Cached(cache, view)) {
        found[at] = *cached;
        continue;
      }
      ZelPLMID_Any physicalId;
      // A text that is no physical identifier cannot name an object: null, not asked for.
      if (FAILED(physicalId.FromString(view)) || physicalId.IsEmpty()) continue;
      (void)request.Insert(physicalId, ZelPLMID_Null);
      sent.push_back({at, physicalId});
    }
    if (!request.IsEmpty()) {
      rc = ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(kResolveThroughServer, request);
      // A failed request tells nothing about the objects: the texts stay null for this
      // call only and are asked for again next time.
      if (SUCCEEDED(rc)) {
        auto first = std::begin(texts);
        for (const Sent& entry : sent) {
          const ZelPLMID* resolved = request.Find(entry.physicalId);
          const ZelPLMID plmid = resolved ? *resolved : ZelPLMID_Null;
          found[entry.position] = plmid;
          Remember(cache, std::string_view(*(first + static_cast<std::ptrdiff_t>(entry.position))),
                   entry.physicalId, plmid);
        }
      }
      rc = Answer(rc, mode);
      if (FAILED(rc)) return rc;
    }
  }
  plmids.Reserve(plmids.Size() + static_cast<int>(count));
  for (const ZelPLMID& plmid : found) plmids.Append(plmid);
  return rc;
}

// The texts of a list as views.
std::vector<std::string_view> ViewsOf(const ZelListValZelUnicodeString& identifiers) {
  std::vector<std::string_view> views;
  views.reserve(static_cast<std::size_t>(identifiers.Size()));
  for (const ZelUnicodeString& text : identifiers) views.push_back(text.Utf8());
  return views;
}

}  // namespace

const ZelPLMID* ZelPLMIDCache::Find(std::string_view text) const {
  ZelPLMID_Any physicalId;
  if (ReadCanonical(text, physicalId)) {
    const auto found = _Canonical.find(physicalId);
    return found == _Canonical.end() ? nullptr : &found->second;
  }
  if (_OtherTexts.empty()) return nullptr;
  const auto found = _OtherTexts.find(text);
  return found == _OtherTexts.end() ? nullptr : &found->second;
}

HRESULT ZelPLMIDCache::Insert(std::string_view text, const ZelPLMID& plmid) {
  ZelPLMID_Any physicalId;
  if (ReadCanonical(text, physicalId)) return InsertCanonical(physicalId, plmid);
  return _OtherTexts.try_emplace(std::string(text), plmid).second ? S_OK : S_FALSE;
}

HRESULT ZelPLMIDCache::InsertCanonical(const ZelPLMID_Any& physicalId, const ZelPLMID& plmid) {
  return _Canonical.try_emplace(physicalId, plmid).second ? S_OK : S_FALSE;
}

HRESULT ZelPLMBasePLMIDResolver::GetPLMIDs(ZelPLMIDCache& cache, ZelPLMIDWorkingMap& working,
                                          ZelPLMIDStatusMode mode) {
  return GetPLMIDsOver(cache, working, mode);
}

HRESULT ZelPLMBasePLMIDResolver::GetPLMIDs(ZelPLMIDWorkingMap& cache, ZelPLMIDWorkingMap& working,
                                          ZelPLMIDStatusMode mode) {
  return GetPLMIDsOver(cache, working, mode);
}

HRESULT ZelPLMBasePLMIDResolver::PLMIDCompletion(ZelPLMIDCache& cache,
                                                const ZelListValZelUnicodeString& identifiers,
                                                ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode) {
  return CompleteOver(cache, ViewsOf(identifiers), plmids, mode);
}

HRESULT ZelPLMBasePLMIDResolver::PLMIDCompletion(ZelPLMIDCache& cache,
                                                std::span<const std::string_view> identifiers,
                                                ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode) {
  return CompleteOver(cache, identifiers, plmids, mode);
}

HRESULT ZelPLMBasePLMIDResolver::PLMIDCompletion(ZelPLMIDWorkingMap& cache,
                                                const ZelListValZelUnicodeString& identifiers,
                                                ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode) {
  return CompleteOver(cache, ViewsOf(identifiers), plmids, mode);
}

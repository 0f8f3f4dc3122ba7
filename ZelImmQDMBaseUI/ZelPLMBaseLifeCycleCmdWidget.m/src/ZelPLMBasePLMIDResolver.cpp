// Resolution of physical-identifier texts into PLM identifiers (ZelPLMBasePLMIDResolver.h):
// the bounded cache and the one server request for the texts it does not know.
#include "ZelPLMBasePLMIDResolver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <mutex>
#include <cstdint>
#include <utility>
#include <vector>

#include "ZelPLMBaseModuleSwitches.h"
#include "ZelQDMNavPLMServices.h"

#include <sys/mman.h>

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
bool Cached(const ZelPLMIDCache& cache, std::string_view text, ZelPLMID& plmid) { return cache.Find(text, plmid); }
bool Cached(const ZelPLMIDWorkingMap& cache, std::string_view text, ZelPLMID& plmid) {
  const ZelPLMID* found = cache.Find(ZelUnicodeString(text));
  if (found) plmid = *found;
  return found != nullptr;
}
void LookUp(const ZelPLMIDCache& cache, std::span<const std::string_view> texts, ZelPLMID* found, bool* known,
            std::vector<ZelPLMIDCache::Unknown>* unknown) {
  cache.FindAll(texts, found, known, unknown);
}
void LookUp(const ZelPLMIDWorkingMap& cache, std::span<const std::string_view> texts, ZelPLMID* found,
            bool* known, std::vector<ZelPLMIDCache::Unknown>* /*unknown*/) {
  for (std::size_t i = 0; i < texts.size(); ++i) known[i] = Cached(cache, texts[i], found[i]);
}
void Prepare(ZelPLMIDCache& cache, std::size_t count) { cache.Reserve(count); }
void Prepare(ZelPLMIDWorkingMap&, std::size_t) {}
void Prefetch(const ZelPLMIDCache& cache, const ZelPLMID_Any& physicalId) { cache.Prefetch(physicalId); }
void Prefetch(const ZelPLMIDWorkingMap&, const ZelPLMID_Any&) {}
// `canonical`: the text is the identifier's canonical text, so that filing it under the
// identifier files it under both.
void Remember(ZelPLMIDCache& cache, std::string_view text, bool canonical, const ZelPLMID_Any& physicalId,
              const ZelPLMID& plmid) {
  (void)cache.InsertCanonical(physicalId, plmid);
  if (!canonical) (void)cache.Insert(text, plmid);
}
void Remember(ZelPLMIDWorkingMap& cache, std::string_view text, bool /*canonical*/, const ZelPLMID_Any& physicalId,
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
    if (Cached(cache, text.Utf8(), plmid)) continue;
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
    ZelPLMID_Any read;
    Remember(cache, text->Utf8(), ReadCanonical(text->Utf8(), read), physicalId, plmid);
  }
  return Answer(rc, mode);
}

// One PLMID per text, in order: from the cache, or from one request for all the texts it
// does not know. No map of the texts is made: a text given twice is sent twice to the
// request map, which keeps one entry per identifier.
template <class Cache>
HRESULT CompleteOver(Cache& cache, std::span<const std::string_view> texts, ZelListValZelPLMID& plmids,
                     ZelPLMIDStatusMode mode) {
  const std::size_t count = texts.size();
  std::vector<ZelPLMID> found(count);
  const std::unique_ptr<bool[]> known = std::make_unique<bool[]>(count);
  // The identifiers of the canonical texts that the cache does not know, read by the lookup.
  std::vector<ZelPLMIDCache::Unknown> unknown;
  LookUp(cache, texts, found.data(), known.get(), &unknown);
  const std::size_t missing = static_cast<std::size_t>(std::count(known.get(), known.get() + count, false));
  HRESULT rc = S_OK;
  if (missing > 0) {
    ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> request;
    request.Reserve(static_cast<int>(missing));
    struct Sent {
      std::size_t position;
      ZelPLMID_Any physicalId;
      bool entered;  // made the request's next entry (not an identifier given before)
      bool canonical;
    };
    std::vector<Sent> sent;
    sent.reserve(missing);
    std::size_t nextUnknown = 0;
    for (std::size_t at = 0; at < count; ++at) {
      if (known[at]) continue;
      ZelPLMID_Any physicalId;
      if (nextUnknown < unknown.size() && unknown[nextUnknown].position == at)
        physicalId = unknown[nextUnknown++].physicalId;
      const bool canonical = !physicalId.IsEmpty();
      // A text that is no physical identifier cannot name an object: null, not asked for.
      if (!canonical && (FAILED(physicalId.FromString(texts[at])) || physicalId.IsEmpty())) continue;
      const bool entered = request.Insert(physicalId, ZelPLMID_Null) == S_OK;
      sent.push_back({at, physicalId, entered, canonical});
    }
    if (!request.IsEmpty()) {
      rc = ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(kResolveThroughServer, request);
      // A failed request tells nothing about the objects: the texts stay null for this
      // call only and are asked for again next time.
      if (SUCCEEDED(rc)) {
        Prepare(cache, sent.size());
        // The request keeps its entries in the order they were made: each answer is read
        // in that order, and searched for only for an identifier given twice.
        auto next = request.begin();
        constexpr std::size_t kAhead = 16;  // the cache lines of the answers ahead are fetched meanwhile
        for (std::size_t k = 0; k < sent.size(); ++k) {
          const Sent& entry = sent[k];
          if (k + kAhead < sent.size()) Prefetch(cache, sent[k + kAhead].physicalId);
          const ZelPLMID* resolved = nullptr;
          if (entry.entered && next != request.end() && next->first == entry.physicalId) {
            resolved = &next->second;
            ++next;
          } else {
            resolved = request.Find(entry.physicalId);
          }
          const ZelPLMID plmid = resolved ? *resolved : ZelPLMID_Null;
          found[entry.position] = plmid;
          Remember(cache, texts[entry.position], entry.canonical, entry.physicalId, plmid);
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

namespace {
constexpr std::size_t kLargePage = std::size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_PLMID_TABLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_PLMID_TABLE_SANITIZED 1
#endif
#endif

// The last large table freed, kept for the next cache that asks for one of the same size: a
// completion by a new owner (a new command's cache) makes a table of tens of megabytes for a
// large list, and a block fresh from the kernel costs a page fault and a zeroed page for
// every 4 kB of it, several times what clearing a block already mapped costs. One block is
// kept at most; a table of another size frees it. Under the address sanitizer every table is
// a block of its own, so that a use after its cache is gone is reported.
class SpareTable {
 public:
  void* Take(std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(_Guard);
    if (!_Block) return nullptr;
    if (_Bytes != bytes) {
      std::free(std::exchange(_Block, nullptr));
      return nullptr;
    }
    return std::exchange(_Block, nullptr);
  }
  // True when the block is kept (the caller no longer owns it).
  bool Keep(void* block, std::size_t bytes) {
#if defined(ZEL_PLMID_TABLE_SANITIZED)
    (void)block;
    (void)bytes;
    return false;
#else
    const std::lock_guard<std::mutex> lock(_Guard);
    if (_Block) std::free(_Block);
    _Block = block;
    _Bytes = bytes;
    return true;
#endif
  }

 private:
  std::mutex _Guard;
  void* _Block = nullptr;
  std::size_t _Bytes = 0;
};
SpareTable& TheSpareTable() {
  static SpareTable* spare = new SpareTable;  // never destroyed: caches may go during exit
  return *spare;
}

std::size_t RoundedToLargePages(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

template <class T>
T* ZelPLMIDCache::LargePageAllocator<T>::allocate(std::size_t count) {
  const std::size_t bytes = count * sizeof(T);
  if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
  const std::size_t rounded = RoundedToLargePages(bytes);
  if (void* spare = TheSpareTable().Take(rounded)) return static_cast<T*>(spare);
  void* block = std::aligned_alloc(kLargePage, rounded);
  if (!block) throw std::bad_alloc();
  (void)madvise(block, rounded, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
  return static_cast<T*>(block);
}

template <class T>
void ZelPLMIDCache::LargePageAllocator<T>::deallocate(T* block, std::size_t count) noexcept {
  if (count * sizeof(T) < kLargePage) {
    ::operator delete(block, std::align_val_t(alignof(T)));
    return;
  }
  if (!TheSpareTable().Keep(block, RoundedToLargePages(count * sizeof(T)))) std::free(block);
}

// The one table that uses it (every owner's destructor frees through it).
template struct ZelPLMIDCache::LargePageAllocator<ZelPLMIDCache::Line>;

std::uint64_t ZelPLMIDCache::HashOf(const ZelPLMID_Any::Bytes& key) {
  // The host's hash of an id: every byte reaches every bit, as open addressing needs.
  return std::hash<ZelPLMID_Any>()(ZelPLMID_Any(key));
}

namespace {
bool SameKey(const ZelPLMID_Any::Bytes& a, const ZelPLMID_Any::Bytes& b) {
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&a1, a.data() + 8, 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&b1, b.data() + 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}
}  // namespace

ZelPLMIDCache::ZelPLMIDCache() : _Most(std::clamp(ZelPLMBaseModuleSwitches::PLMIDCacheMostEntries(), LeastCap, MostCap)) {}

void ZelPLMIDCache::SetMostEntries(std::size_t most) { _Most = std::clamp(most, LeastCap, MostCap); }

const ZelPLMIDCache::Slot* ZelPLMIDCache::Probe(const ZelPLMID_Any::Bytes& key, std::uint64_t hash) const {
  if (_Lines.empty()) return nullptr;
  const std::size_t mask = _Lines.size() - 1;
  // At most half full, so a free slot ends nearly every search; a search visits each line once
  // at most whatever the table holds.
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  for (std::size_t visited = 0; visited < _Lines.size(); ++visited, at = (at + 1) & mask) {
    for (const Slot& slot : _Lines[at]._Slots) {
      if (!slot._State) return nullptr;
      if (SameKey(slot._Key, key)) return &slot;
    }
  }
  return nullptr;
}

ZelPLMIDCache::Slot* ZelPLMIDCache::FreeSlot(std::uint64_t hash) {
  if (_Lines.empty()) return nullptr;
  const std::size_t mask = _Lines.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  for (std::size_t visited = 0; visited < _Lines.size(); ++visited, at = (at + 1) & mask)
    for (Slot& slot : _Lines[at]._Slots)
      if (!slot._State) return &slot;
  return nullptr;
}

ZelPLMID ZelPLMIDCache::ValueOf(const Slot& slot) const {
  switch ((slot._State >> 1) & 3) {
    case static_cast<std::uint32_t>(ZelPLMID::Form::Simple):
      return ZelPLMID::MakeSimple(ZelPLMID_Any(slot._Key));
    case static_cast<std::uint32_t>(ZelPLMID::Form::Composite):
      return ZelPLMID::MakeComposite(ZelPLMID_Any(slot._Key));
    case kOtherForm:
      return _OtherPLMIDs[slot._State >> 3];
    default:
      return ZelPLMID_Null;
  }
}

bool ZelPLMIDCache::Find(std::string_view text, ZelPLMID& plmid) const {
  ZelPLMID_Any physicalId;
  if (ReadCanonical(text, physicalId)) {
    const Slot* slot = Probe(physicalId.GetBytes(), HashOf(physicalId.GetBytes()));
    if (slot) plmid = ValueOf(*slot);
    return slot != nullptr;
  }
  if (_OtherTexts.empty()) return false;
  const auto found = _OtherTexts.find(text);
  if (found == _OtherTexts.end()) return false;
  plmid = found->second;
  return true;
}

void ZelPLMIDCache::FindAll(std::span<const std::string_view> texts, ZelPLMID* found, bool* known,
                            std::vector<Unknown>* unknown) const {
  // A window of texts read ahead: their slots are being fetched while the current text is
  // answered.
  constexpr std::size_t kAhead = 16;
  struct Ahead {
    ZelPLMID_Any::Bytes key;
    std::uint64_t hash;
    bool canonical;
  };
  Ahead window[kAhead];
  const std::size_t count = texts.size();
  const auto readAhead = [&](std::size_t i) {
    Ahead& ahead = window[i % kAhead];
    ZelPLMID_Any physicalId;
    ahead.canonical = ReadCanonical(texts[i], physicalId);
    if (!ahead.canonical) return;
    ahead.key = physicalId.GetBytes();
    ahead.hash = HashOf(ahead.key);
    if (!_Lines.empty()) __builtin_prefetch(&_Lines[static_cast<std::size_t>(ahead.hash) & (_Lines.size() - 1)]);
  };
  for (std::size_t i = 0; i < count && i < kAhead; ++i) readAhead(i);
  for (std::size_t i = 0; i < count; ++i) {
    const Ahead current = window[i % kAhead];
    if (i + kAhead < count) readAhead(i + kAhead);
    if (current.canonical) {
      const Slot* slot = Probe(current.key, current.hash);
      known[i] = slot != nullptr;
      if (slot)
        found[i] = ValueOf(*slot);
      else if (unknown) {
        if (unknown->empty()) unknown->reserve(count - i);  // at most the texts left
        unknown->push_back({i, ZelPLMID_Any(current.key)});
      }
      continue;
    }
    known[i] = false;
    if (_OtherTexts.empty()) continue;
    const auto other = _OtherTexts.find(texts[i]);
    if (other == _OtherTexts.end()) continue;
    known[i] = true;
    found[i] = other->second;
  }
}

HRESULT ZelPLMIDCache::Insert(std::string_view text, const ZelPLMID& plmid) {
  ZelPLMID_Any physicalId;
  if (ReadCanonical(text, physicalId)) return InsertCanonical(physicalId, plmid);
  if (_OtherTexts.contains(text)) return S_FALSE;
  if (static_cast<std::size_t>(Size()) >= _Most) Evict();
  return _OtherTexts.try_emplace(std::string(text), plmid).second ? S_OK : S_FALSE;
}

HRESULT ZelPLMIDCache::InsertCanonical(const ZelPLMID_Any& physicalId, const ZelPLMID& plmid) {
  const ZelPLMID_Any::Bytes& key = physicalId.GetBytes();
  if (Probe(key, HashOf(key))) return S_FALSE;
  if (static_cast<std::size_t>(Size()) >= _Most) Evict();
  Reserve(1);
  if (static_cast<std::size_t>(Size()) >= _Most || _OtherPLMIDs.size() >= MostCap) return S_FALSE;
  Place(key, plmid);
  return S_OK;
}

void ZelPLMIDCache::Place(const ZelPLMID_Any::Bytes& key, const ZelPLMID& plmid) {
  Slot* free = FreeSlot(HashOf(key));
  if (!free) return;
  Slot& slot = *free;
  const ZelPLMID_Any physicalId(key);
  slot._Key = key;
  ZelPLMID_Any of;
  std::uint32_t form = kOtherForm;
  if (plmid.IsNull()) {
    form = static_cast<std::uint32_t>(ZelPLMID::Form::Null);
  } else if (SUCCEEDED(plmid.GetPhysicalId(of)) && of == physicalId) {
    form = static_cast<std::uint32_t>(plmid.GetForm());
  }
  std::uint32_t other = 0;
  if (form == kOtherForm) {
    other = static_cast<std::uint32_t>(_OtherPLMIDs.size());
    _OtherPLMIDs.push_back(plmid);
  }
  slot._State = 1u | form << 1 | other << 3;
  ++_Used;
}

void ZelPLMIDCache::Reserve(std::size_t count) {
  const std::size_t size = static_cast<std::size_t>(Size());
  const std::size_t wanted = _Used + std::min(count, size < _Most ? _Most - size : std::size_t{0});
  std::size_t lines = _Lines.empty() ? 8 : _Lines.size();
  while (wanted * 2 > lines * kSlotsPerLine) lines *= 2;
  if (lines > _Lines.size()) Grow(lines);
}

void ZelPLMIDCache::Grow(std::size_t lines) {
  decltype(_Lines) old = std::exchange(_Lines, decltype(_Lines)(lines));
  for (const Line& line : old)
    for (const Slot& slot : line._Slots)
      if (slot._State)
        if (Slot* free = FreeSlot(HashOf(slot._Key))) *free = slot;
}

void ZelPLMIDCache::Evict() {
  ++_Evictions;
  // The kept identifiers' entries, read before the table is emptied.
  std::vector<std::pair<ZelPLMID_Any::Bytes, ZelPLMID>> kept;
  if (_Kept) {
    std::vector<ZelPLMID_Any> identifiers;
    _Kept(identifiers);
    const std::size_t most = _Most / 2;
    for (const ZelPLMID_Any& identifier : identifiers) {
      if (kept.size() >= most) break;
      const Slot* slot = Probe(identifier.GetBytes(), HashOf(identifier.GetBytes()));
      if (!slot || ((slot->_State >> 1) & 3) == static_cast<std::uint32_t>(ZelPLMID::Form::Null)) continue;
      kept.emplace_back(slot->_Key, ValueOf(*slot));
    }
  }
  for (Line& line : _Lines)
    for (Slot& slot : line._Slots) slot._State = 0;
  _Used = 0;
  _OtherPLMIDs.clear();
  _OtherTexts.clear();
  // Kept identifiers named twice are placed once.
  for (const auto& [key, plmid] : kept)
    if (!Probe(key, HashOf(key))) Place(key, plmid);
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

// Resolution of physical-identifier texts into PLM identifiers, with a cache.
//
// Objects reach the module as texts: the "SelectedObject" arguments of a lifecycle command
// and the object identifiers of page messages. Both the lifecycle command and the panel
// controller resolve them the same way, each over a cache of its own that lives as long as
// its owner; this class is that one resolution, called by both:
//
//   - a text already in the cache is answered from it, without a server request;
//   - a text that does not read as a physical identifier gets the null PLMID at once, and is
//     neither sent to the server nor cached;
//   - every other text is sent in one request for all of them; texts that read to the same
//     physical identifier (the same identifier twice, or in upper and lower case) share one
//     request entry and each gets the PLMID the server gave for it;
//   - when the request succeeds, each sent text is cached under the very text it was given
//     (and under the identifier's canonical text), the null PLMID of an identifier the server
//     left unresolved included, so that it is not asked for again;
//   - when the request fails nothing is cached: a passing failure does not make objects
//     missing for the life of the owner.
//
// The owners differ only in what they answer: the controller passes on the status of the
// server request (ZelPLMIDStatusMode::ServerStatus), the command always answers success
// (ZelPLMIDStatusMode::AlwaysSuccess).
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ZelListVal.h"
#include "ZelOmxMaps.h"
#include "ZelPLMID.h"
#include "ZelStatus.h"
#include "ZelUnicodeString.h"

// Identifier text -> PLMID: the working map of one resolution (GetPLMIDs).
using ZelPLMIDWorkingMap = ZelOmxOMap<ZelUnicodeString, ZelPLMID>;

// Identifier text -> PLMID: an owner's cache. A canonical text (32 upper-case hexadecimal
// digits) is filed under its 16 bytes in an open-addressing table of small slots, so that a
// lookup is the text's digits read and one probe, whatever the cache's size; a lookup of
// many texts at once fetches the slots of the texts a few places ahead while it answers
// the current one, so that a large cache read in random order waits for memory once per
// window rather than once per text. Any other form of an identifier that was given (lower
// case, hyphens) is filed under its exact text. Inserting a text the cache already holds
// keeps the first PLMID (S_FALSE).
//
// The cache holds at most MostEntries() entries (the module's setting PLMIDCacheMostEntries,
// ZelPLMBaseModuleSwitches). An insertion into a full cache first evicts every entry except
// those of the identifiers the owner names as kept (SetKept: the objects its panel lists),
// at most half of the cap of them, so that each eviction frees at least half the table and
// evictions cost a constant per insertion. Unresolved identifiers (filed as null) are never
// kept: they last until the next eviction at most.
class ZelPLMIDCache {
 public:
  // The identifiers whose entries an eviction keeps, appended to the list it is given.
  using KeptIdentifiers = std::function<void(std::vector<ZelPLMID_Any>&)>;

  ZelPLMIDCache();
  // The most entries (clamped to LeastCap .. MostCap); a smaller cap takes effect at the next
  // insertion.
  void SetMostEntries(std::size_t most);
  std::size_t MostEntries() const { return _Most; }
  static constexpr std::size_t LeastCap = 16;
  // Bounded so that every position the slots pack stays within its 29 bits.
  static constexpr std::size_t MostCap = std::size_t{1} << 28;
  void SetKept(KeptIdentifiers kept) { _Kept = std::move(kept); }
  // Evictions so far (what a test of the bound observes).
  std::size_t Evictions() const { return _Evictions; }

  bool Find(std::string_view text, ZelPLMID& plmid) const;
  bool Find(const ZelUnicodeString& text, ZelPLMID& plmid) const { return Find(text.Utf8(), plmid); }
  // A canonical text that the cache does not know: its position and its identifier.
  struct Unknown {
    std::size_t position;
    ZelPLMID_Any physicalId;
  };
  // Looks up every text: `known[i]` tells whether `texts[i]` is cached, `found[i]` is then
  // its PLMID (both arrays hold texts.size() entries). When `unknown` is given, each
  // canonical text that is not cached is appended to it, in order, so that the caller need
  // not read the text again.
  void FindAll(std::span<const std::string_view> texts, ZelPLMID* found, bool* known,
               std::vector<Unknown>* unknown = nullptr) const;
  HRESULT Insert(std::string_view text, const ZelPLMID& plmid);
  HRESULT Insert(const ZelUnicodeString& text, const ZelPLMID& plmid) { return Insert(text.Utf8(), plmid); }
  // Files the PLMID under the identifier's canonical text.
  HRESULT InsertCanonical(const ZelPLMID_Any& physicalId, const ZelPLMID& plmid);
  // Starts fetching the line where the identifier is, or would be, filed (a hint only).
  void Prefetch(const ZelPLMID_Any& physicalId) const {
    if (!_Lines.empty())
      __builtin_prefetch(&_Lines[static_cast<std::size_t>(HashOf(physicalId.GetBytes())) & (_Lines.size() - 1)]);
  }
  // Makes room for `count` more canonical entries at once (as many as the cap leaves).
  void Reserve(std::size_t count);
  int Size() const { return static_cast<int>(_Used + _OtherTexts.size()); }
  bool IsEmpty() const { return _Used == 0 && _OtherTexts.empty(); }

 private:
  // One canonical entry in 20 bytes, three to a cache line: the identifier, and its PLMID
  // as the form alone when the PLMID stands for that same identifier (the usual answer),
  // else as a position in _OtherPLMIDs.
  struct Slot {
    ZelPLMID_Any::Bytes _Key;
    std::uint32_t _State;  // 0: free; else 1 | form << 1 | position in _OtherPLMIDs << 3
  };
  static constexpr std::uint32_t kOtherForm = 3;
  static constexpr std::size_t kSlotsPerLine = 3;
  // A search reads the slots of the identifier's home line in order, then those of the
  // following lines, until the identifier or a free slot; at most half of the slots are
  // used, so that nearly every search reads one line.
  struct alignas(64) Line {
    Slot _Slots[kSlotsPerLine];
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
  };
  static std::uint64_t HashOf(const ZelPLMID_Any::Bytes& key);
  const Slot* Probe(const ZelPLMID_Any::Bytes& key, std::uint64_t hash) const;
  // The free slot of a new identifier; null only if the table has none (every search visits
  // each line at most once).
  Slot* FreeSlot(std::uint64_t hash);
  ZelPLMID ValueOf(const Slot& slot) const;
  void Grow(std::size_t lines);
  // A full cache: every entry goes but those of the kept identifiers (at most half the cap).
  void Evict();
  void Place(const ZelPLMID_Any::Bytes& key, const ZelPLMID& plmid);

  // Large tables ask for huge pages: a lookup in random order then costs no page-table walk.
  template <class T>
  struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count);
    void deallocate(T* block, std::size_t count) noexcept;
    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
  };
  std::vector<Line, LargePageAllocator<Line>> _Lines;  // a power of two in size
  std::size_t _Used = 0;
  std::vector<ZelPLMID> _OtherPLMIDs;
  boost::unordered_flat_map<std::string, ZelPLMID, TextHash, std::equal_to<>> _OtherTexts;
  std::size_t _Most;
  std::size_t _Evictions = 0;
  KeptIdentifiers _Kept;
};

enum class ZelPLMIDStatusMode {
  // Answer the status of the server request (S_OK when none was needed); a completion
  // appends its PLMIDs only when that status is not a failure.
  ServerStatus,
  // Answer S_OK whatever the request gave; a completion always appends (null PLMIDs for
  // what could not be resolved).
  AlwaysSuccess,
};

class ZelPLMBasePLMIDResolver {
 public:
  // Sets the PLMID of every key of `working` from `cache` or from one server request;
  // keys that cannot be resolved get the null PLMID. No key is added to `working`.
  [[nodiscard]] static HRESULT GetPLMIDs(ZelPLMIDCache& cache, ZelPLMIDWorkingMap& working, ZelPLMIDStatusMode mode);

  // Appends to `plmids` one PLMID per text of `identifiers`, in the same order (a repeated
  // text gives the same PLMID in each position). Answers as GetPLMIDs; with ServerStatus
  // nothing is appended when the answer is a failure.
  [[nodiscard]] static HRESULT PLMIDCompletion(ZelPLMIDCache& cache, const ZelListValZelUnicodeString& identifiers,
                                               ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode);
  // The same over texts that the caller holds elsewhere (views into a parsed message).
  [[nodiscard]] static HRESULT PLMIDCompletion(ZelPLMIDCache& cache, std::span<const std::string_view> identifiers,
                                               ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode);

  // The same resolution over an ordered map of texts as the cache (the lifecycle command's).
  [[nodiscard]] static HRESULT GetPLMIDs(ZelPLMIDWorkingMap& cache, ZelPLMIDWorkingMap& working, ZelPLMIDStatusMode mode);
  [[nodiscard]] static HRESULT PLMIDCompletion(ZelPLMIDWorkingMap& cache, const ZelListValZelUnicodeString& identifiers,
                                               ZelListValZelPLMID& plmids, ZelPLMIDStatusMode mode);
};

// Resolution of identifier texts into PLMIDs over a cache: what the server is asked and what
// each text resolves to, over successive resolutions with the same cache.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ModuleFixture.h"
#include "ZelPLMBasePLMIDResolver.h"
#include "ZelPLMWorld.h"

namespace {

constexpr const char* kService = "GetPLMIDFromPhysicalID";
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

// Tokens of the table: a world object's name (its canonical text), "a" (A in lower case),
// "a-" (A in the hyphenated lower-case form), "unknown" (a well-formed id the server does
// not know), "gone" (the deleted object's id), "junk" (no physical id), "zero" (the empty id).
ZelUnicodeString TextOf(const std::string& token) {
  if (token == "a") return ZelUnicodeString("0a0000000000000000000000000000a1");
  if (token == "a-") return ZelUnicodeString("0a000000-0000-0000-0000-0000000000a1");
  if (token == "unknown") return ZelUnicodeString("0F0000000000000000000000000000FF");
  if (token == "gone") return ZelPLMWorld::GetPhysicalIdText("Gone");
  if (token == "junk") return ZelUnicodeString("not-an-id 100%s");
  if (token == "zero") return ZelUnicodeString("00000000000000000000000000000000");
  return ZelPLMWorld::GetPhysicalIdText(token);
}

struct Call {
  std::vector<std::string> ids;
  // Expected PLMIDs: a world object name, or "" for the null PLMID. Empty with `appended`
  // false: nothing appended.
  std::vector<std::string> expected;
  int requests;     // server requests this call makes
  int identifiers;  // identifiers they carry
  HRESULT failure = S_OK;  // the server fails the request with this status
};

struct Case {
  const char* name;
  ZelPLMIDStatusMode mode;
  std::vector<Call> calls;
  HRESULT lastStatus;
};

const Case kCases[] = {
    {"EmptyListAsksNothing", ZelPLMIDStatusMode::ServerStatus, {{{}, {}, 0, 0}}, S_OK},
    {"OneRequestForAllUnknown", ZelPLMIDStatusMode::ServerStatus,
     {{{"A", "B", "unknown"}, {"A", "B", ""}, 1, 3}}, S_OK},
    {"AllCachedAsksNothing", ZelPLMIDStatusMode::ServerStatus,
     {{{"A", "B"}, {"A", "B"}, 1, 2}, {{"B", "A"}, {"B", "A"}, 0, 0}}, S_OK},
    {"OnlyTheUncachedAreAsked", ZelPLMIDStatusMode::ServerStatus,
     {{{"A"}, {"A"}, 1, 1}, {{"A", "C", "B"}, {"A", "C", "B"}, 1, 2}}, S_OK},
    {"DuplicatesShareOneEntry", ZelPLMIDStatusMode::ServerStatus,
     {{{"A", "B", "A"}, {"A", "B", "A"}, 1, 2}}, S_OK},
    {"UnresolvedAreCachedAsNull", ZelPLMIDStatusMode::ServerStatus,
     {{{"unknown", "gone"}, {"", ""}, 1, 2}, {{"gone", "unknown"}, {"", ""}, 0, 0}}, S_OK},
    {"OtherTextFormsResolveAndAreCachedAsGiven", ZelPLMIDStatusMode::ServerStatus,
     {{{"a", "a-"}, {"A", "A"}, 1, 1}, {{"a-", "a", "A"}, {"A", "A", "A"}, 0, 0}}, S_OK},
    {"CaseFormsOfOneIdInOneCallShareOneEntry", ZelPLMIDStatusMode::ServerStatus,
     {{{"A", "a"}, {"A", "A"}, 1, 1}}, S_OK},
    {"TextsThatAreNoIdAreNullAndNotSent", ZelPLMIDStatusMode::ServerStatus,
     {{{"junk", "zero"}, {"", ""}, 0, 0}, {{"junk", "B"}, {"", "B"}, 1, 1}}, S_OK},
    {"FailedRequestAppendsNothingAndCachesNothing", ZelPLMIDStatusMode::ServerStatus,
     {{{"A", "B"}, {}, 1, 2, E_FAIL}, {{"A", "B"}, {"A", "B"}, 1, 2}}, S_OK},
    {"FailedRequestReportsItsStatus", ZelPLMIDStatusMode::ServerStatus,
     {{{"A"}, {"A"}, 1, 1}, {{"A", "B"}, {}, 1, 1, kAccessDenied}}, kAccessDenied},
    {"AlwaysSuccessGivesNullsOnFailureAndAsksAgain", ZelPLMIDStatusMode::AlwaysSuccess,
     {{{"A", "B"}, {"", ""}, 1, 2, E_FAIL}, {{"A", "B"}, {"A", "B"}, 1, 2}}, S_OK},
};

class PLMIDResolution : public ModuleTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PLMIDResolution, AsksTheServerOnlyForWhatItDoesNotKnow) {
  const Case& c = GetParam();
  ZelPLMIDCache cache;
  HRESULT status = S_OK;
  for (std::size_t n = 0; n < c.calls.size(); ++n) {
    const Call& call = c.calls[n];
    SCOPED_TRACE("call " + std::to_string(n + 1));
    ZelPLMWorld::SetFailure(kService, call.failure);
    const int requestsBefore = ZelPLMWorld::GetServerRequestCount(kService);
    const int identifiersBefore = ZelPLMWorld::GetServerIdentifierCount(kService);

    ZelListValZelUnicodeString ids;
    for (const std::string& token : call.ids) ids.Append(TextOf(token));
    ZelListValZelPLMID plmids;
    status = ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, ids, plmids, c.mode);

    EXPECT_EQ(ZelPLMWorld::GetServerRequestCount(kService) - requestsBefore, call.requests);
    EXPECT_EQ(ZelPLMWorld::GetServerIdentifierCount(kService) - identifiersBefore, call.identifiers);
    ASSERT_EQ(plmids.Size(), static_cast<int>(call.expected.size()));
    for (int i = 1; i <= plmids.Size(); ++i) {
      const std::string& name = call.expected[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(plmids[i], name.empty() ? ZelPLMID_Null : ZelPLMWorld::GetPLMID(name)) << "position " << i;
    }
    ZelPLMWorld::SetFailure(kService, S_OK);
  }
  EXPECT_EQ(status, c.lastStatus);
}

INSTANTIATE_TEST_SUITE_P(Resolver, PLMIDResolution, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return row.param.name; });

TEST_F(ModuleTest, ResolverSetsTheWorkingMapWithoutAddingKeys) {
  ZelPLMIDCache cache;
  ZelPLMIDWorkingMap working;
  (void)working.Insert(ZelUnicodeString("0a0000000000000000000000000000a1"), ZelPLMID_Null);
  EXPECT_EQ(ZelPLMBasePLMIDResolver::GetPLMIDs(cache, working, ZelPLMIDStatusMode::ServerStatus), S_OK);
  ASSERT_EQ(working.Size(), 1);
  EXPECT_EQ(working.begin()->second, ZelPLMWorld::GetPLMID("A"));
  // The canonical text is known as well: no request for it.
  ZelListValZelPLMID plmids;
  ZelListValZelUnicodeString canonical{ZelPLMWorld::GetPhysicalIdText("A")};
  const int before = ZelPLMWorld::GetServerRequestCount(kService);
  EXPECT_EQ(ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, canonical, plmids, ZelPLMIDStatusMode::ServerStatus), S_OK);
  EXPECT_EQ(ZelPLMWorld::GetServerRequestCount(kService), before);
  EXPECT_EQ(plmids[1], ZelPLMWorld::GetPLMID("A"));
}

// The cache on its own: each kind of PLMID filed under an identifier comes back as it was,
// from a single lookup and from a batch lookup, while the table grows over many entries.
ZelPLMID_Any IdNumber(unsigned n, unsigned char first = 0xB0) {
  ZelPLMID_Any::Bytes bytes{};
  bytes[0] = first;
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(15 - i)] = static_cast<unsigned char>(n >> (8 * i));
  return ZelPLMID_Any(bytes);
}

TEST(PLMIDCacheTest, GivesBackWhatWasFiledWhateverItsFormAndTheCacheSize) {
  constexpr unsigned kCount = 5000;
  // Entry n files: 0 the null PLMID, 1 the simple PLMID of its own id, 2 the composite one,
  // 3 the simple PLMID of another id.
  const auto filed = [](unsigned n) {
    const ZelPLMID_Any id = IdNumber(n);
    switch (n % 4) {
      case 0: return ZelPLMID_Null;
      case 1: return ZelPLMID::MakeSimple(id);
      case 2: return ZelPLMID::MakeComposite(id);
      default: return ZelPLMID::MakeSimple(IdNumber(n, 0xC0));
    }
  };
  ZelPLMIDCache cache;
  // The empty identifier is an identifier like any other for the cache.
  EXPECT_EQ(cache.InsertCanonical(ZelPLMID_Any(), ZelPLMID::MakeComposite(IdNumber(7))), S_OK);
  for (unsigned n = 0; n < kCount; ++n) ASSERT_EQ(cache.InsertCanonical(IdNumber(n), filed(n)), S_OK) << n;
  EXPECT_EQ(cache.InsertCanonical(IdNumber(3), ZelPLMID_Null), S_FALSE);  // the first PLMID stays
  EXPECT_EQ(cache.Insert(std::string_view("b000000000000000000000000000002a"), ZelPLMID_Null), S_OK);
  EXPECT_EQ(cache.Size(), static_cast<int>(kCount) + 2);

  // Every entry and, between them, identifiers never filed; a lower-case text is its own entry.
  std::vector<std::string> texts;
  std::vector<std::pair<bool, ZelPLMID>> expected;
  for (unsigned n = 0; n < kCount; ++n) {
    texts.push_back(IdNumber(n).ToString().Str());
    expected.emplace_back(true, filed(n));
    texts.push_back(IdNumber(n, 0xD0).ToString().Str());
    expected.emplace_back(false, ZelPLMID_Null);
  }
  texts.push_back(ZelPLMID_Any().ToString().Str());
  expected.emplace_back(true, ZelPLMID::MakeComposite(IdNumber(7)));
  texts.push_back("b000000000000000000000000000002a");
  expected.emplace_back(true, ZelPLMID_Null);
  texts.push_back("b000000000000000000000000000002b");
  expected.emplace_back(false, ZelPLMID_Null);

  const std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<ZelPLMID> found(views.size());
  const auto known = std::make_unique<bool[]>(views.size());
  cache.FindAll(std::span<const std::string_view>(views), found.data(), known.get());
  for (std::size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    ZelPLMID one;
    EXPECT_EQ(cache.Find(views[i], one), expected[i].first);
    EXPECT_EQ(known[i], expected[i].first);
    if (!expected[i].first) continue;
    EXPECT_EQ(one, expected[i].second);
    EXPECT_EQ(found[i], expected[i].second);
  }
}

// A large table is kept for the next cache once its owner is gone: the next cache of the same
// size starts empty all the same, and files and finds as a first one does.
TEST(PLMIDCacheTest, ANewCacheAfterALargeOneKnowsNothingOfIt) {
  constexpr unsigned kCount = 60000;  // a table of several megabytes
  std::vector<std::string> texts;
  for (unsigned n = 0; n < kCount; ++n) texts.push_back(IdNumber(n).ToString().Str());
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  for (int owner = 0; owner < 3; ++owner) {
    SCOPED_TRACE(owner);
    ZelPLMIDCache cache;
    cache.Reserve(kCount);
    EXPECT_EQ(cache.Size(), 0);
    std::vector<ZelPLMID> found(views.size());
    const auto known = std::make_unique<bool[]>(views.size());
    cache.FindAll(std::span<const std::string_view>(views), found.data(), known.get());
    EXPECT_EQ(std::count(known.get(), known.get() + views.size(), true), 0);
    // Each owner files every other identifier from another start.
    for (unsigned n = static_cast<unsigned>(owner % 2); n < kCount; n += 2)
      ASSERT_EQ(cache.InsertCanonical(IdNumber(n), ZelPLMID::MakeSimple(IdNumber(n))), S_OK) << n;
    for (unsigned n = 0; n < kCount; n += 997) {
      ZelPLMID one;
      EXPECT_EQ(cache.Find(views[n], one), n % 2 == static_cast<unsigned>(owner % 2)) << n;
    }
  }
}

}  // namespace

// The bound: a full cache evicts every entry but the kept identifiers' resolved ones, so that
// whatever is filed, it never holds more than its cap, and a kept list longer than the cap
// neither overfills it nor makes each insertion evict again.
struct BoundCase {
  const char* name;
  unsigned kept;      // identifiers 0..kept-1 are kept (resolved), the one after them too (null)
  unsigned filed;     // fresh identifiers filed after them
  bool otherForms;    // every other one filed under a text of another form
};

class PLMIDCacheBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(PLMIDCacheBound, HoldsAtMostItsCapAndKeepsTheKeptObjects) {
  const BoundCase& c = GetParam();
  constexpr std::size_t kCap = 64;
  ZelPLMIDCache cache;
  cache.SetMostEntries(kCap);
  ASSERT_EQ(cache.MostEntries(), kCap);
  cache.SetKept([&c](std::vector<ZelPLMID_Any>& kept) {
    for (unsigned n = 0; n <= c.kept; ++n) kept.push_back(IdNumber(n));
  });
  for (unsigned n = 0; n < c.kept; ++n) ASSERT_EQ(cache.InsertCanonical(IdNumber(n), ZelPLMID::MakeSimple(IdNumber(n))), S_OK);
  (void)cache.InsertCanonical(IdNumber(c.kept), ZelPLMID_Null);
  for (unsigned n = 0; n < c.filed; ++n) {
    const ZelPLMID_Any id = IdNumber(n, 0xE0);
    if (c.otherForms && n % 2)
      (void)cache.Insert(std::string_view(id.ToString().Str() + "-x"), ZelPLMID::MakeSimple(id));
    else
      (void)cache.InsertCanonical(id, ZelPLMID::MakeSimple(id));
    ASSERT_LE(static_cast<std::size_t>(cache.Size()), kCap) << n;
  }
  // Each eviction frees at least half the table.
  EXPECT_LE(cache.Evictions(), (c.kept + 1 + c.filed) / (kCap / 2) + 1);
  EXPECT_GE(cache.Evictions(), 1u);
  // The kept objects (up to half the cap) stay; the unresolved one does not.
  unsigned stayed = 0;
  for (unsigned n = 0; n < c.kept; ++n) {
    ZelPLMID plmid;
    if (cache.Find(IdNumber(n).ToString().Str(), plmid)) {
      EXPECT_EQ(plmid, ZelPLMID::MakeSimple(IdNumber(n)));
      ++stayed;
    }
  }
  EXPECT_EQ(stayed, std::min<unsigned>(c.kept, kCap / 2));
  ZelPLMID unresolved;
  EXPECT_FALSE(cache.Find(IdNumber(c.kept).ToString().Str(), unresolved));
}

const BoundCase kBoundCases[] = {
    {"FewKept", 5, 10000, false},
    {"OtherTextForms", 5, 10000, true},
    {"MoreKeptThanTheCapHolds", 1000, 10000, false},
};
INSTANTIATE_TEST_SUITE_P(Cache, PLMIDCacheBound, ::testing::ValuesIn(kBoundCases),
                         [](const ::testing::TestParamInfo<BoundCase>& row) { return row.param.name; });

TEST(PLMIDCacheTest, CapIsClampedToItsRange) {
  ZelPLMIDCache cache;
  EXPECT_EQ(cache.MostEntries(), std::size_t{1} << 20);  // the setting's default
  cache.SetMostEntries(0);
  EXPECT_EQ(cache.MostEntries(), ZelPLMIDCache::LeastCap);
  cache.SetMostEntries(std::size_t{1} << 40);
  EXPECT_EQ(cache.MostEntries(), ZelPLMIDCache::MostCap);
}

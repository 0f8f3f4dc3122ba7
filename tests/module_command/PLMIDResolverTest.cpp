// Resolution of identifier texts into PLMIDs over a cache: what the server is asked and what
// each text resolves to, over successive resolutions with the same cache.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace

/*
 * Checks how identifiers are read, printed and used as keys. ZelPLMID_Any holds the physical
 * identifier that FromString reads and ToString prints; ZelPLMID wraps one as a simple or
 * composite identity, or is null. The tests go from text to identifier, from there to identity and
 * back, and then use both types as map keys.
 */
#include <gtest/gtest.h>

#include "ZelBinary.h"
#include "ZelOmxMaps.h"
#include "ZelPLMID.h"

namespace {

struct TextCase {
  const char* text;
  HRESULT status;
  const char* canonical;  // ToString after FromString
};

// Hyphens are dropped and lower case is printed as upper case. A text that is short, holds another
// character or is empty fails and leaves the identifier all zero.
const TextCase kTexts[] = {
    {"0123456789ABCDEF0123456789ABCDEF", S_OK, "0123456789ABCDEF0123456789ABCDEF"},
    {"0123456789abcdef0123456789abcdef", S_OK, "0123456789ABCDEF0123456789ABCDEF"},
    {"01234567-89ab-cdef-0123-456789abcdef", S_OK, "0123456789ABCDEF0123456789ABCDEF"},
    {"0123456789ABCDEF0123456789ABCDE", E_INVALIDARG, "00000000000000000000000000000000"},
    {"0123456789ABCDEF0123456789ABCDEG", E_INVALIDARG, "00000000000000000000000000000000"},
    {"01234567-89ab-cdef-0123x456789abcdef", E_INVALIDARG, "00000000000000000000000000000000"},
    {" 123456789ABCDEF0123456789ABCDEF", E_INVALIDARG, "00000000000000000000000000000000"},
    {"", E_INVALIDARG, "00000000000000000000000000000000"},
};

class PhysicalIdText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PhysicalIdText, ReadsAndPrintsTheCanonicalText) {
  const TextCase& c = GetParam();
  ZelPLMID_Any id = ZelPLMID_Any(ZelPLMID_Any::Bytes{0xFF});  // FromString must overwrite it
  EXPECT_EQ(id.FromString(c.text), c.status);
  EXPECT_EQ(id.ToString(), c.canonical);
  // The identifier is empty exactly when reading failed, so no part of a bad text may remain in
  // it.
  EXPECT_EQ(id.IsEmpty(), FAILED(c.status));
}

INSTANTIATE_TEST_SUITE_P(Texts, PhysicalIdText, ::testing::ValuesIn(kTexts));

TEST(PLMID, SimpleCompositeAndNullAnswerAsTheCallersExpect) {
  ZelPLMID_Any id;
  ASSERT_EQ(id.FromString("00112233445566778899AABBCCDDEEFF"), S_OK);

  struct Row {
    ZelPLMID plmid;
    HRESULT simpleStatus;
    int simpleFlag;
    HRESULT physicalStatus;
  } rows[] = {
      {ZelPLMID::MakeSimple(id), S_OK, 1, S_OK},
      {ZelPLMID::MakeComposite(id), S_OK, 0, S_OK},
      {ZelPLMID_Null, E_FAIL, 0, E_FAIL},
      {ZelPLMID::MakeSimple(ZelPLMID_Any()), E_FAIL, 0, E_FAIL},  // the empty id makes no identity
  };
  for (const Row& row : rows) {
    // Starts at a value no row expects, which shows that the flag is written even when IsSimple
    // fails.
    int flag = 7;
    ZelPLMID_Simple simple;
    EXPECT_EQ(row.plmid.IsSimple(flag, simple), row.simpleStatus);
    EXPECT_EQ(flag, row.simpleFlag);
    ZelPLMID_Any physical;
    EXPECT_EQ(row.plmid.GetPhysicalId(physical), row.physicalStatus);
    if (row.simpleFlag == 1) {
      ZelPLMID_Any fromSimple;
      ASSERT_EQ(simple.GetPhysicalId(fromSimple), S_OK);
      ZelDbBinary uuid(0);
      ASSERT_EQ(fromSimple.GetZelUuid(uuid), S_OK);
      EXPECT_EQ(uuid.GetHexaValue(), "00112233445566778899AABBCCDDEEFF");
    }
  }
  ZelDbBinary none(0);
  // An empty identifier has no uuid to give, and a ZelPLMID_Simple that was not filled has no
  // physical identifier.
  EXPECT_EQ(ZelPLMID_Any().GetZelUuid(none), E_FAIL);
  ZelPLMID_Simple unfilled;
  EXPECT_EQ(unfilled.GetPhysicalId(id), E_FAIL);
}

// Insert answers S_OK for a new key and S_FALSE for one already there, which shows which values
// count as equal.
TEST(PLMID, KeysTheHostsMaps) {
  ZelPLMID_Any a, b;
  ASSERT_EQ(a.FromString("0000000000000000000000000000000A"), S_OK);
  ASSERT_EQ(b.FromString("0000000000000000000000000000000a"), S_OK);
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> byPhysical;
  EXPECT_EQ(byPhysical.Insert(a, ZelPLMID_Null), S_OK);
  EXPECT_EQ(byPhysical.Insert(b, ZelPLMID_Null), S_FALSE);  // the same identifier in another case
  ZelOmxOMap<ZelPLMID, int> ordered;
  EXPECT_EQ(ordered.Insert(ZelPLMID::MakeSimple(a), 1), S_OK);
  EXPECT_EQ(ordered.Insert(ZelPLMID::MakeComposite(a), 2), S_OK);  // not the same identity
  EXPECT_EQ(ordered.Insert(ZelPLMID::MakeSimple(b), 3), S_FALSE);
  ZelOmxOHMap<ZelPLMID, int> hashed;
  // Null is a usable key, and a default ZelPLMID equals it.
  EXPECT_EQ(hashed.Insert(ZelPLMID_Null, 1), S_OK);
  EXPECT_EQ(hashed.Insert(ZelPLMID(), 1), S_FALSE);
}

}  // namespace

/*
 * Checks the map and list classes against their expected contents. The maps are filled, changed,
 * copied and moved, then compared through Dump or Find, with a plain vector of pairs as the model
 * in one of the size tests. The same steps run on maps of several sizes, because small and large
 * ones are searched differently. The list tests cover positions counted from 1, reads outside the
 * list and the references that pointer lists hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ZelListVal.h"
#include "ZelOmxMaps.h"
#include "ZelPlatformReset.h"

namespace {

// A name and a number: written as appends (GCC 12 at -O3 warns falsely on `"k" + std::string`).
std::string Numbered(std::string_view name, int number) {
  std::string text(name);
  text += std::to_string(number);
  return text;
}

struct InsertStep {
  const char* key;
  const char* value;
  // Nonzero overwrites the value of an existing key; with 0 the first value stays and Insert
  // answers S_FALSE.
  int replace;
  HRESULT status;
};

// Writes the entries as key=value; in the map's own iteration order, so one comparison checks
// contents and order.
template <class Map>
std::string Dump(const Map& map) {
  std::string out;
  for (const auto& [k, v] : map) out += k.Str() + "=" + v.Str() + ";";
  return out;
}

TEST(Maps, InsertRuleAndIterationOrder) {
  const InsertStep steps[] = {{"b", "1", 0, S_OK},    {"a", "2", 0, S_OK},
                              {"b", "3", 0, S_FALSE}, {"c", "4", 0, S_OK},
                              {"a", "5", 1, S_OK}};
  ZelOmxOHMap<ZelString, ZelString> hashed;
  ZelOmxOMap<ZelString, ZelString> ordered;
  for (const InsertStep& s : steps) {
    EXPECT_EQ(hashed.Insert(s.key, s.value, s.replace, 0), s.status) << s.key;
    EXPECT_EQ(ordered.Insert(s.key, s.value, s.replace, 0), s.status) << s.key;
  }
  EXPECT_EQ(Dump(hashed), "b=1;a=5;c=4;");  // insertion order, first value kept
  EXPECT_EQ(Dump(ordered), "a=5;b=1;c=4;");  // key order
  ZelString value("stale");
  // A failed Locate leaves the caller's value as it was.
  EXPECT_EQ(hashed.Locate("x", value), E_FAIL);
  EXPECT_EQ(value, "stale");
  EXPECT_EQ(hashed.Remove("b"), S_OK);
  EXPECT_EQ(hashed.Remove("b"), E_FAIL);
  // A key removed and inserted again goes to the end, so b now follows c.
  EXPECT_EQ(hashed.Insert("b", "6"), S_OK);
  EXPECT_EQ(Dump(hashed), "a=5;c=4;b=6;");
  EXPECT_EQ(hashed.Locate("c", value), S_OK);
  EXPECT_EQ(value, "4");
}

// A hashed map searched entry by entry while small and through its index once larger reads
// the same across that change: finds, replacement in place, removal keeping the order.
class HashedMapSizes : public ::testing::TestWithParam<int> {};

TEST_P(HashedMapSizes, ReadsTheSameBelowAndAboveTheScannedSize) {
  const int count = GetParam();
  ZelOmxOHMap<ZelString, ZelString> map;
  std::vector<std::pair<std::string, std::string>> expected;
  for (int i = 0; i < count; ++i) {
    const std::string key = Numbered("k", i);
    EXPECT_EQ(map.Insert(ZelString(key), ZelString("v")), S_OK);
    expected.emplace_back(key, "v");
  }
  for (int i = 0; i < count; i += 3) {  // replaced in place, and kept when not asked to
    const std::string key = Numbered("k", i);
    EXPECT_EQ(map.Insert(ZelString(key), ZelString("r"), 1), S_OK);
    EXPECT_EQ(map.Insert(ZelString(key), ZelString("x")), S_FALSE);
    expected[static_cast<std::size_t>(i)].second = "r";
  }
  // Going down keeps index i equal to key number i in the vector, since the erasures so far were
  // above it. For 9 entries, k0, k3 and k6 are replaced, then k8, k4 and k0 removed, which leaves
  // k1, k2, k3, k5, k6 and k7 before new.
  for (int i = count - 1; i >= 0; i -= 4) {  // removed from the end backwards, order kept
    EXPECT_EQ(map.Remove(ZelString(Numbered("k", i))), S_OK);
    expected.erase(expected.begin() + i);
  }
  EXPECT_EQ(map.Insert(ZelString("new"), ZelString("n")), S_OK);
  expected.emplace_back("new", "n");
  std::string want;
  for (const auto& [k, v] : expected) want += k + "=" + v + ";";
  EXPECT_EQ(Dump(map), want);
  for (const auto& [k, v] : expected) {
    const ZelString* found = map.Find(ZelString(k));
    ASSERT_NE(found, nullptr) << k;
    EXPECT_EQ(found->Str(), v);
  }
  EXPECT_EQ(map.Find(ZelString(Numbered("k", count))), nullptr);
  EXPECT_EQ(map.Size(), static_cast<int>(expected.size()));
}

// Copies and moves of a map, small or indexed, find what the map held; each goes on
// independently (a copy's changes do not reach the original), and a map moved from is empty
// and usable again.
TEST_P(HashedMapSizes, CopiesAndMovesFindTheirOwnEntries) {
  const int count = GetParam();
  const auto filled = [count] {
    ZelOmxOHMap<ZelString, ZelString> map;
    for (int i = 0; i < count; ++i) (void)map.Insert(ZelString(Numbered("k", i)), ZelString(std::to_string(i)));
    return map;
  };
  const auto holdsAll = [count](const ZelOmxOHMap<ZelString, ZelString>& map) {
    for (int i = 0; i < count; ++i) {
      const ZelString* found = map.Find(ZelString(Numbered("k", i)));
      if (!found || found->Str() != std::to_string(i)) return false;
    }
    // The size is compared too, so an extra entry also makes this false.
    return map.Size() == count;
  };
  ZelOmxOHMap<ZelString, ZelString> original = filled();
  ZelOmxOHMap<ZelString, ZelString> copy(original);
  (void)copy.Insert(ZelString("extra"), ZelString("e"));
  EXPECT_TRUE(holdsAll(original));
  EXPECT_EQ(original.Find(ZelString("extra")), nullptr);

  ZelOmxOHMap<ZelString, ZelString> moved(std::move(original));
  EXPECT_TRUE(holdsAll(moved));
  EXPECT_EQ(original.Size(), 0);  // NOLINT(bugprone-use-after-move): moved from is empty
  // The emptied map takes entries again, and k0 must not come back from its former contents.
  for (int i = 0; i < 20; ++i) (void)original.Insert(ZelString(Numbered("n", i)), ZelString("n"));
  EXPECT_NE(original.Find(ZelString("n19")), nullptr);
  EXPECT_EQ(original.Find(ZelString("k0")), nullptr);
  EXPECT_TRUE(holdsAll(moved));

  ZelOmxOHMap<ZelString, ZelString> assigned;
  (void)assigned.Insert(ZelString("old"), ZelString("o"));
  // Assignment replaces the old contents: holdsAll would fail on the size if the key old were
  // still there.
  assigned = moved;
  EXPECT_TRUE(holdsAll(assigned));
  assigned = std::move(copy);
  EXPECT_NE(assigned.Find(ZelString("extra")), nullptr);
  EXPECT_EQ(assigned.Remove(ZelString("k0")), count > 0 ? S_OK : E_FAIL);
  EXPECT_EQ(assigned.Find(ZelString("k0")), nullptr);
  // With one entry, the last key is k0, which was just removed.
  if (count > 1) {
    EXPECT_NE(assigned.Find(ZelString(Numbered("k", count - 1))), nullptr);
  }
  EXPECT_TRUE(holdsAll(moved));
}

INSTANTIATE_TEST_SUITE_P(Maps, HashedMapSizes, ::testing::Values(1, 8, 9, 12, 100));

TEST(Lists, OneBasedWithSafeEdges) {
  ZelListValZelString list{"a", "b"};
  EXPECT_EQ(list[1], "a");
  EXPECT_EQ(list[2], "b");
  // Read through a const reference, positions outside 1 to 2 give an empty string.
  const ZelListValZelString& view = list;
  for (int outside : {0, 3, -1}) EXPECT_EQ(view[outside], "");
  EXPECT_EQ(list.Locate("b"), 2);
  EXPECT_EQ(list.Locate("z"), 0);
  // Position 5 does not exist, so this removes nothing.
  list.RemovePosition(5);
  list.RemovePosition(1);
  EXPECT_EQ(list.Size(), 1);
  EXPECT_EQ(list[1], "b");
}

TEST(Lists, PointerListsHoldOneReferenceEach) {
  ZelResetPlatform();
  const long live = ZelBaseUnknown::LiveObjects();
  {
    ZelBaseUnknown_var object = ZelNew<ZelBaseUnknown>();
    ZelListPtrZelBaseUnknown list;
    list.Append(object.Get());
    list.Append(object);
    list.Append(static_cast<ZelBaseUnknown*>(nullptr));
    // One reference from the variable and two from the entries; the null entry adds none.
    EXPECT_EQ(object->GetRefCount(), 3u);
    // Position 3 holds the null that was appended, position 4 is past the end, and both read as
    // null.
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list[4], nullptr);
    list.RemovePosition(1);
    EXPECT_EQ(object->GetRefCount(), 2u);
    ZelListPtrZelBaseUnknown copy = list;
    EXPECT_EQ(object->GetRefCount(), 3u);
  }
  // The block above has ended, so the variable and both lists have given up their references and
  // the object is gone.
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), live);
}

}  // namespace

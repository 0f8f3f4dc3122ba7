// The session's query objects come from pools of blocks and keep a plain count: a destroyed
// one is still reported when used while the objects made since are alive (its block is not
// handed out again at once), and a
// count taken on another thread than the object's is reported (every build but Release).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PLMWorldFixture.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelQDMNavQueryServices.h"

#if defined(ZEL_POISON_DESTROYED)
namespace {

ZelIQDMNavObjAttrRead_var NewQuery() {
  ZelIQDMNavObjAttrRead_var query;
  (void)ZelQDMNavQueryServices::CreateEmptyQueryObj(ZelPLMWorld::GetPLMID("PartRef"), query.Put());
  return query;
}

struct DeadQueryCase {
  const char* label;
  int madeSince;  // query objects made (and held) after the dead one was dropped
  void (*use)(ZelBaseUnknown* dead);
};

class DeadQueryObjectTest : public PLMWorldTest, public ::testing::WithParamInterface<DeadQueryCase> {};

TEST_P(DeadQueryObjectTest, UseOfADroppedQueryObjectReportsAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ZelBaseUnknown* dead = NewQuery().Get();  // the handle, the only holder, ends here
        std::vector<ZelIQDMNavObjAttrRead_var> later;
        for (int i = 0; i < GetParam().madeSince; ++i) later.push_back(NewQuery());
        GetParam().use(dead);
      },
      "on a destroyed object|heap-use-after-free");
}

const DeadQueryCase kDeadQueries[] = {
    {"AddRef", 0, [](ZelBaseUnknown* dead) { (void)dead->AddRef(); }},
    {"AddRefAfterAnother", 1, [](ZelBaseUnknown* dead) { (void)dead->AddRef(); }},
    {"ReleaseAfterOthers", 500, [](ZelBaseUnknown* dead) { (void)dead->Release(); }},
    {"QueryInterfaceAfterOthers", 1000,
     [](ZelBaseUnknown* dead) {
       ZelBaseUnknown* out = nullptr;
       (void)dead->QueryInterface(ZelIQDMNavObjAttrRead::ClassId(), &out);
     }},
};

INSTANTIATE_TEST_SUITE_P(Uses, DeadQueryObjectTest, ::testing::ValuesIn(kDeadQueries),
                         [](const auto& row) { return std::string(row.param.label); });

TEST_F(PLMWorldTest, ACountTakenOnAnotherThreadReportsAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZelIQDMNavObjAttrRead_var query = NewQuery();
  ASSERT_TRUE(query);
  EXPECT_DEATH(
      {
        std::thread other([&query] { ZelIQDMNavObjAttrRead_var copy = query; });
        other.join();
      },
      "AddRef on another thread");
}

}  // namespace
#endif

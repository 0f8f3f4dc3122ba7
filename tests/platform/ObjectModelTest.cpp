/*
 * Checks reference counting, interface queries and meta classes of the object model. A query on
 * ZelTestImpl reaches ZelITestGreeter through a registered tie, which counts its holders in its
 * own state and forwards Greet to the implementation, and ZelITestAction through an adapter that
 * answers the object itself. The fixture registers both creators before each test and afterwards
 * compares the live objects with the start. The destructors here share g_Destroyed, so a test
 * resets it before counting. The last part makes calls on destroyed objects in a child process
 * that has to die.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <latch>
#include <thread>

#include "ZelBaseUnknown.h"
#include "ZelBoxing.h"
#include "ZelHostTestFixture.h"
#include "ZelObjectModeler.h"

namespace {

int g_Destroyed = 0;

class ZelITestGreeter : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelITestGreeter)
 public:
  virtual int Greet(int value) = 0;
};
ZEL_DEFINE_INTERFACE(ZelITestGreeter, ZelBaseUnknown)
ZEL_DECLARE_VAR(ZelITestGreeter)

class ZelITestAction : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelITestAction)
};
ZEL_DEFINE_INTERFACE(ZelITestAction, ZelBaseUnknown)

ZelMetaObjectSlot g_ImplMeta;
ZelMetaObjectSlot g_TieMeta;
ZelTieBookkeeping g_Ties;

// An implementation that offers ZelITestGreeter only through a tie, and ZelITestAction
// through an adapter: it derives from neither.
class ZelTestImpl : public ZelBaseUnknown {
 public:
  ~ZelTestImpl() override { ++g_Destroyed; }
  static const ZelMetaClass* ClassMetaObject() {
    return g_ImplMeta.GetOrCreate([] {
      return fct_RetrieveMetaObject("ZelTestImpl", 1, ZelBaseUnknown::MetaObject(), "Null",
                                    "ZelTests", sizeof(ZelTestImpl));
    });
  }
  const ZelMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
  int Greet(int value) {
    _Last = value;
    return value * 2;
  }
  int _Last = 0;
};

// A tie written as a module writes one: every count goes through the Tie_ functions.
class TIEZelITestGreeterZelTestImpl : public ZelITestGreeter {
 public:
  static const ZelMetaClass* MetaObject() {
    return g_TieMeta.GetOrCreate([] {
      return Tie_InitMetaObject(ZelITestGreeter::ClassId(), "ZelITestGreeter",
                                ZelITestGreeter::MetaObject(), ZelTestImpl::ClassMetaObject(), 6);
    });
  }
  ~TIEZelITestGreeterZelTestImpl() override { Tie_Destruct(6, _State, &g_Ties); }
  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override {
    return Tie_Query(this, MetaObject(), 1, iid, out);
  }
  using ZelITestGreeter::QueryInterface;
  ULONG AddRef() override { return Tie_AddRef(_State._Implementation, 6, _State); }
  // Tie_Release answers true when the last holder is gone. Nothing in the tie may be read after
  // the delete, so that path returns a plain 0 and only the other one reads _Count.
  ULONG Release() override {
    if (!Tie_Release(_State._Implementation, 6, _State)) return _State._Count.load();
    delete this;
    return 0;
  }
  const ZelMetaClass* GetMetaObject() const override { return MetaObject(); }
  // The cast is valid only because SetUp registers CreateTie for ZelTestImpl; with another class
  // behind the tie it would be undefined behaviour.
  int Greet(int value) override { return static_cast<ZelTestImpl*>(_State._Implementation)->Greet(value); }
  ZelTieState _State;
};

IUnknown* CreateTie(ZelBaseUnknown* implementation, ZelBaseUnknown* other) {
  auto* tie = new TIEZelITestGreeterZelTestImpl;
  if (FAILED(Tie_Construct(tie, tie->_State, TIEZelITestGreeterZelTestImpl::MetaObject(),
                           implementation, "ZelTestImpl", 1, &g_Ties, nullptr, other))) {
    // No caller has seen the pointer yet, so the tie is deleted here and the failure passed on as
    // null.
    delete tie;
    return nullptr;
  }
  return tie;
}

IUnknown* CreateAdapter(ZelBaseUnknown* object, ZelBaseUnknown* other) {
  return ToCreateBOA(object, other, ZelTestImpl::ClassMetaObject(), ZelITestAction::ClassId(), nullptr);
}

class ObjectModel : public ZelHostTest {
 protected:
  void SetUp() override {
    ZelHostTest::SetUp();
    ZelFillDictionary::Register(ZelTestImpl::ClassMetaObject(), ZelITestGreeter::MetaObject(),
                                CreateTie, nullptr, 1);
    ZelFillDictionary::Register(ZelTestImpl::ClassMetaObject(), ZelITestAction::MetaObject(),
                                CreateAdapter, nullptr, 1);
    // Taken after the registrations, so anything they create belongs to the baseline and not to
    // the test.
    _Live = ZelBaseUnknown::LiveObjects();
    g_Destroyed = 0;
  }
  void TearDown() override {
    EXPECT_EQ(ZelBaseUnknown::LiveObjects(), _Live);
    EXPECT_EQ(g_Ties._Alive.load(), 0);
    ZelHostTest::TearDown();
  }
  long _Live = 0;
};

using ZelTestImpl_var = ZelVar<ZelTestImpl>;

// One way of using a handle. The function gets the only handle on a new object and an empty second
// one, keep, that outlives it. The count then tells who still holds the object: 0 when keep does,
// 1 when nobody does.
struct HandleCase {
  const char* name;
  std::function<void(ZelTestImpl_var& object, ZelBaseUnknown_var& keep)> use;
  int destroyedBeforeKeepGoes;  // how many objects are gone once `object` has gone
};

// Reassignment expects 2 because the first object goes inside the lambda and its replacement goes
// with the handle at the end of the block.
TEST_F(ObjectModel, HandlesReleaseExactlyOnce) {
  const HandleCase cases[] = {
      {"copy", [](ZelTestImpl_var& o, ZelBaseUnknown_var&) { ZelTestImpl_var copy = o; }, 1},
      {"kept copy", [](ZelTestImpl_var& o, ZelBaseUnknown_var& keep) { keep = o; }, 0},
      {"move", [](ZelTestImpl_var& o, ZelBaseUnknown_var& keep) { keep = std::move(o); }, 0},
      {"self assignment", [](ZelTestImpl_var& o, ZelBaseUnknown_var&) {
         ZelTestImpl_var& same = o;
         // The count is 1 here, so an assignment that released before it added would destroy the
         // object it is about to keep.
         o = same;
       }, 1},
      {"reassignment", [](ZelTestImpl_var& o, ZelBaseUnknown_var&) {
         o = ZelNew<ZelTestImpl>();  // the first object goes at once
         EXPECT_EQ(g_Destroyed, 1);
       }, 2},
      {"null", [](ZelTestImpl_var& o, ZelBaseUnknown_var&) { o = nullptr; }, 1},
      {"detach and adopt", [](ZelTestImpl_var& o, ZelBaseUnknown_var& keep) {
         // Detach gives the reference up without releasing it and Adopt takes it over without
         // adding one, so the count stays at 1.
         keep = ZelBaseUnknown_var::Adopt(o.Detach());
       }, 0},
      {"query ZelBaseUnknown", [](ZelTestImpl_var& o, ZelBaseUnknown_var& keep) {
         keep = o.QueryInterface<ZelBaseUnknown>();
       }, 0},
      {"query through tie", [](ZelTestImpl_var& o, ZelBaseUnknown_var& keep) {
         ZelITestGreeter_var greeter = o.QueryInterface<ZelITestGreeter>();
         ASSERT_TRUE(greeter);
         // The local greeter ends with the lambda. From then on keep holds the tie, and the tie
         // keeps the implementation alive after the first handle has gone.
         keep = greeter;
       }, 0},
      {"tie released first", [](ZelTestImpl_var& o, ZelBaseUnknown_var&) {
         ZelITestGreeter_var greeter = o.QueryInterface<ZelITestGreeter>();
         // Both handles on the tie end before the object's own handle does, so the tie must have
         // given back its hold for the count of 1 to come out.
         ZelITestGreeter_var second = greeter;
       }, 1},
      {"adapter", [](ZelTestImpl_var& o, ZelBaseUnknown_var& keep) {
         ZelBaseUnknown* raw = nullptr;
         ASSERT_EQ(o->QueryInterface(ZelITestAction::ClassId(), &raw), S_OK);
         keep = ZelBaseUnknown_var::Adopt(raw);
       }, 0},
      {"weak", [](ZelTestImpl_var& o, ZelBaseUnknown_var&) {
         ZelBaseUnknown_WR weak = o.Get();
         EXPECT_TRUE(weak.Get());
         // The weak handle adds no reference, so clearing the one strong handle ends the object at
         // once.
         o = nullptr;
         EXPECT_FALSE(weak.IsAlive());
         EXPECT_FALSE(weak.Get());
       }, 1},
  };
  for (const HandleCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_Destroyed = 0;
    ZelBaseUnknown_var keep;
    {
      ZelTestImpl_var object = ZelNew<ZelTestImpl>();
      EXPECT_EQ(object->GetRefCount(), 1u);
      c.use(object, keep);
    }
    EXPECT_EQ(g_Destroyed, c.destroyedBeforeKeepGoes);
    keep = nullptr;
    EXPECT_EQ(ZelBaseUnknown::LiveObjects(), _Live);
  }
}

// An object whose destructor hands itself to a handle, as a destructor that unregisters
// itself from a list of handles does.
class ZelTestSelfHandling : public ZelBaseUnknown {
 public:
  ~ZelTestSelfHandling() override {
    // Takes and drops a reference while the object is already being destroyed. That release must
    // not start another delete, or this destructor would run again.
    ZelBaseUnknown_var self(this);
    ++g_Destroyed;
  }
};

TEST_F(ObjectModel, DestructorTakingAHandleOnItselfDestroysOnce) {
  g_Destroyed = 0;
  { ZelVar<ZelTestSelfHandling> object = ZelNew<ZelTestSelfHandling>(); }
  EXPECT_EQ(g_Destroyed, 1);
}

TEST_F(ObjectModel, TieForwardsToTheImplementation) {
  ZelTestImpl_var object = ZelNew<ZelTestImpl>();
  ZelITestGreeter_var greeter = object.QueryInterface<ZelITestGreeter>();
  ASSERT_TRUE(greeter);
  // Tie and implementation are separate objects, so their addresses differ; IsEqual below still
  // treats them as one, asked from either side.
  EXPECT_NE(static_cast<ZelBaseUnknown*>(greeter.Get()), static_cast<ZelBaseUnknown*>(object.Get()));
  EXPECT_STREQ(greeter->IsA(), "TIEZelITestGreeterZelTestImpl");
  EXPECT_EQ(greeter->Greet(21), 42);
  EXPECT_EQ(object->_Last, 21);
  EXPECT_EQ(greeter->GetImpl(), object.Get());
  EXPECT_TRUE(greeter->IsEqual(object));
  EXPECT_TRUE(object->IsEqual(greeter));
  // From the tie: its own interface answers the tie, another one goes to the implementation.
  ZelBaseUnknown* raw = nullptr;
  ASSERT_EQ(greeter->QueryInterface(ZelITestGreeter::ClassId(), &raw), S_OK);
  EXPECT_EQ(raw, static_cast<ZelBaseUnknown*>(greeter.Get()));
  // The unnamed handle takes over the reference that the query returned and releases it at the end
  // of the statement. Without it the count would stay too high and TearDown would report a live
  // object.
  ZelBaseUnknown_var::Adopt(raw);
  ASSERT_EQ(greeter->QueryInterface("ZelITestAction", &raw), S_OK);
  EXPECT_EQ(raw, object.Get());
  ZelBaseUnknown_var::Adopt(raw);
  EXPECT_EQ(g_Ties._Alive.load(), 1);
  // A value boxed behind a tie-like wrapper still unboxes through GetImpl.
  EXPECT_FALSE(ZelBoxingOfint::IsBoxed(greeter));
}

TEST_F(ObjectModel, AdapterAnswersTheObjectItself) {
  ZelTestImpl_var object = ZelNew<ZelTestImpl>();
  ZelBaseUnknown* raw = nullptr;
  ASSERT_EQ(object->QueryInterface("ZelITestAction", &raw), S_OK);
  EXPECT_EQ(raw, object.Get());
  // The adapter makes no second object: the query adds one reference, 1 to 2, which the adopting
  // handle then gives back.
  EXPECT_EQ(object->GetRefCount(), 2u);
  ZelBaseUnknown_var::Adopt(raw);
  EXPECT_EQ(object->GetRefCount(), 1u);
  // A failed query also clears the out pointer, which still held the earlier answer.
  EXPECT_EQ(object->QueryInterface("NoSuchInterface", &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_FALSE(ZelNew<ZelBaseUnknown>().QueryInterface<ZelITestGreeter>());
}

TEST_F(ObjectModel, MetaClassesWalkTheirBases) {
  const ZelMetaClass* base = fct_RetrieveMetaObject("ZelTestBase", 1, nullptr, "Null", "ZelTests", 8);
  const ZelMetaClass* derived = fct_RetrieveMetaObject("ZelTestDerived", 1, base, "ZelNull", "ZelTests", 16);
  // The name alone decides. A second request with another version, base and size returns the first
  // meta class unchanged, so the size below is still 16 and the late type still ZelNull.
  EXPECT_EQ(fct_RetrieveMetaObject("ZelTestDerived", 9, nullptr, "x", "y", 1), derived);
  EXPECT_TRUE(derived->IsAKindOf("ZelTestBase"));
  EXPECT_TRUE(derived->IsAKindOf("ZelTestDerived"));
  EXPECT_FALSE(base->IsAKindOf("ZelTestDerived"));
  EXPECT_FALSE(derived->IsAKindOf(static_cast<const char*>(nullptr)));
  EXPECT_STREQ(derived->GetLateType(), "ZelNull");
  EXPECT_EQ(derived->GetSize(), 16u);
  EXPECT_EQ(ZelFindMetaObject("ZelTestDerived"), derived);
  EXPECT_EQ(ZelFindMetaObject("ZelTestNever"), nullptr);
}

TEST_F(ObjectModel, TwoThreadsCreatingOneMetaClassGetTheSameObject) {
  for (int round = 0; round < 20; ++round) {
    // Each round needs a fresh name and slot, since a name that already has a meta class would be
    // answered without a race.
    const std::string name = "ZelTestRace" + std::to_string(round);
    ZelMetaObjectSlot slot;
    const ZelMetaClass* seen[2] = {};
    std::latch start(2);
    auto ask = [&](int i) {
      // Holds each thread until the other has arrived, so that the two requests overlap as far as
      // possible. Each thread writes its own element of seen, and the joins come before the reads.
      start.arrive_and_wait();
      seen[i] = slot.GetOrCreate([&] {
        return fct_RetrieveMetaObject(name.c_str(), 1, nullptr, "Null", "ZelTests", 1);
      });
    };
    std::thread first(ask, 0), second(ask, 1);
    first.join();
    second.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(ZelFindMetaObject(name.c_str()), seen[0]);
  }
}

}  // namespace

// A destroyed counted object is poisoned in every build but Release: whatever still calls it
// through a pointer that lost its reference stops the process with a report. (The sanitizer
// build reports the freed block itself.)
#if defined(ZEL_POISON_DESTROYED)
namespace {

// The label becomes the suffix of the test name, so it must be unique and made of letters and
// digits. The call is a plain function pointer, so the lambdas cannot capture.
struct DeadUseCase {
  const char* label;
  void (*use)(ZelBaseUnknown* dead);
};

class DestroyedObjectTest : public ::testing::TestWithParam<DeadUseCase> {};

TEST_P(DestroyedObjectTest, UseOfADestroyedObjectReportsAndAborts) {
  // Runs the test binary afresh for the child process instead of going on from a fork, which
  // matters once other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Either phrase will do: the first belongs to the poison report, the second to the address
  // sanitizer. A call that simply returns fails the test.
  EXPECT_DEATH(
      {
        ZelBaseUnknown* dead = ZelNew<ZelBaseUnknown>().Get();  // the handle, the only holder, ends here
        GetParam().use(dead);
      },
      "on a destroyed object|heap-use-after-free");
}

const DeadUseCase kDeadUses[] = {
    {"AddRef", [](ZelBaseUnknown* dead) { (void)dead->AddRef(); }},
    {"Release", [](ZelBaseUnknown* dead) { (void)dead->Release(); }},
    {"QueryInterface",
     [](ZelBaseUnknown* dead) {
       ZelBaseUnknown* out = nullptr;
       (void)dead->QueryInterface(ZelBaseUnknown::ClassId(), &out);
     }},
    {"CheckAlive", [](ZelBaseUnknown* dead) { dead->CheckAlive("a call that lost its hold"); }},
};

INSTANTIATE_TEST_SUITE_P(Uses, DestroyedObjectTest, ::testing::ValuesIn(kDeadUses),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace
#endif

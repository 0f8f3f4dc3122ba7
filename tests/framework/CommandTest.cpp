/*
 * Exercises how commands pass notifications to their fathers, how callbacks join publishers and
 * subscribers, and how long a command lives. Helper commands write the names they are reached
 * under to a shared log, so the tests can compare order as well as count. The lifetime tests use a
 * flag outside the object, set by its destructor, since the object itself cannot be asked once it
 * is gone. RunAsTask marks the border they care about: an object released inside a task must last
 * until that task is over.
 */
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "ZelCommand.h"

namespace {

// Notes each notification it sees and answers as told.
class AnsweringCommand : public ZelCommand {
 public:
  // The log is borrowed and must outlive the command; the tests declare it before the commands
  // that write to it.
  AnsweringCommand(const char* name, ZelNotifPropagationMode answer, std::vector<std::string>* log,
                   ZelCommand* father = nullptr)
      : ZelCommand(father, name), _Answer(answer), _Log(log) {}
  ZelNotifPropagationMode AnalyseNotification(ZelCommand*, ZelNotification* n) override {
    _Log->push_back(std::string(GetName().c_str()) + (n ? "" : ":null"));
    return _Answer;
  }

 private:
  ZelNotifPropagationMode _Answer;
  std::vector<std::string>* _Log;
};

// One row: what child and father answer, who is reached in which order, and what the send returns.
// S_OK means some command stopped the notification, S_FALSE that it passed the last father
// unstopped.
struct PropagationCase {
  ZelNotifPropagationMode childAnswer;
  ZelNotifPropagationMode fatherAnswer;
  std::vector<std::string> reached;
  HRESULT result;
};

class PropagationTest : public FrameworkTest,
                        public ::testing::WithParamInterface<PropagationCase> {};

TEST_P(PropagationTest, DeliveredSynchronouslyUpTheFathersWhileAnswerIsZero) {
  const PropagationCase& c = GetParam();
  std::vector<std::string> log;
  // The grandfather propagates in each row, so a notification that gets this far runs off the end
  // of the chain and gives S_FALSE.
  auto grand = ZelNew<AnsweringCommand>("grand", ZelNotifPropagate, &log);
  auto father = ZelNew<AnsweringCommand>("father", c.fatherAnswer, &log, grand);
  auto child = ZelNew<AnsweringCommand>("child", c.childAnswer, &log, father);
  EXPECT_EQ(child->SendNotification(child, ZelNew<ZelNotification>(-1)), c.result);
  // Everything happened before SendNotification returned.
  EXPECT_EQ(log, c.reached);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PropagationTest,
    ::testing::Values(PropagationCase{ZelNotifDontPropagate, ZelNotifPropagate, {"child"}, S_OK},
                      PropagationCase{ZelNotifPropagate, ZelNotifDontPropagate, {"child", "father"}, S_OK},
                      PropagationCase{ZelNotifPropagate, ZelNotifPropagate,
                                      {"child", "father", "grand"}, S_FALSE}));

TEST_F(FrameworkTest, SendNotificationRefusesMissingTargetOrNotificationAndSurvivesAFatherLoop) {
  std::vector<std::string> log;
  auto a = ZelNew<AnsweringCommand>("a", ZelNotifPropagate, &log);
  auto b = ZelNew<AnsweringCommand>("b", ZelNotifPropagate, &log, a);
  a->SetFather(b);  // a loop: each command is reached once
  EXPECT_EQ(a->SendNotification(nullptr, ZelNew<ZelNotification>()), E_INVALIDARG);
  EXPECT_EQ(a->SendNotification(a, nullptr), E_INVALIDARG);
  EXPECT_EQ(a->SendNotification(a, ZelNew<ZelNotification>()), S_FALSE);
  // The two refused sends left no entry; "a" and "b" both come from the third, which ended after
  // one round of the loop.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  a->SetFather(nullptr);
}

TEST_F(FrameworkTest, FatherGoneIsNoLongerReached) {
  std::vector<std::string> log;
  // A child does not keep its father alive: the inner block drops the father's one reference, and
  // GetFather must then give null instead of a stale pointer.
  auto child = ZelNew<AnsweringCommand>("child", ZelNotifPropagate, &log);
  {
    auto father = ZelNew<AnsweringCommand>("father", ZelNotifPropagate, &log);
    child->SetFather(father);
  }
  EXPECT_EQ(child->GetFather(), nullptr);
  child->SendNotification(child, ZelNew<ZelNotification>());
  EXPECT_EQ(log, (std::vector<std::string>{"child"}));
}

// A subscriber class with a callback method in the host's form.
class Listener : public ZelEventSubscriber {
 public:
  void OnEvent(ZelCallbackEvent event, void*, ZelNotification*, ZelSubscriberData data,
               ZelCallback) {
    heard.push_back(std::string(event) + (data ? ":data" : ""));
  }
  std::vector<std::string> heard;
};

TEST_F(FrameworkTest, CallbacksReachTheirSubscribersInOrderAndGoWithEitherSide) {
  auto publisher = ZelNew<ZelEventSubscriber>();
  auto first = ZelNew<Listener>();
  int marker = 0;
  // Two callbacks with the same publisher, event and method are separate registrations with
  // separate ids, so removing id1 must leave id2 in place. Zero is not a valid id.
  const ZelCallback id1 = first->AddCallback(publisher, "E", &Listener::OnEvent);
  const ZelCallback id2 = first->AddCallback(publisher, "E", &Listener::OnEvent, &marker);
  // Not dispatched here, but it still counts: the final CountCallbacks() without an event name is
  // zero only if this one went too.
  first->AddCallback(publisher, "Other", &Listener::OnEvent);
  EXPECT_NE(id1, 0);
  EXPECT_NE(id1, id2);
  publisher->DispatchCallbacks("E");
  EXPECT_EQ(first->heard, (std::vector<std::string>{"E", "E:data"}));

  first->RemoveCallback(publisher, id1);
  first->heard.clear();
  publisher->DispatchCallbacks("E");
  EXPECT_EQ(first->heard, (std::vector<std::string>{"E:data"}));

  // A subscriber that goes away takes its callbacks with it.
  {
    auto second = ZelNew<Listener>();
    second->AddCallback(publisher, "E", &Listener::OnEvent);
    EXPECT_EQ(publisher->CountCallbacks("E"), 2);
  }
  // What is left for "E" is id2; id1 was removed by hand and the second listener's callback went
  // with it.
  EXPECT_EQ(publisher->CountCallbacks("E"), 1);

  // Removing everything between two objects works from either side.
  publisher->RemoveSubscriberCallbacks(first);
  EXPECT_EQ(publisher->CountCallbacks(), 0);
}

TEST_F(FrameworkTest, CallbackRemovedByAnEarlierOneIsNotCalledAndReleaseDuringCallbackIsSafe) {
  auto publisher = ZelNew<ZelEventSubscriber>();
  // owner holds the subscriber's one reference, while raw lets the callback reach it without
  // adding another.
  ZelEventSubscriber_var owner = ZelNew<ZelEventSubscriber>();
  ZelEventSubscriber* raw = owner.Get();
  int calls = 0;
  // Captured by reference, because the id is known only after the first handler has been added; by
  // the time of the dispatch it is filled in.
  ZelCallback second = 0;
  owner->AddCallbackHandler(publisher, "E", [&](auto...) {
    ++calls;
    // Must come before owner is cleared, since raw may be used only while the subscriber is held.
    // The second handler would raise calls to 2, so the count of 1 shows it was skipped although
    // its dispatch was under way.
    raw->RemoveCallback(publisher, second);
    owner = nullptr;  // the subscriber's last outside reference goes during its callback
  });
  second = owner->AddCallbackHandler(publisher, "E", [&](auto...) { ++calls; });
  publisher->DispatchCallbacks("E");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(publisher->CountCallbacks(), 0);  // the subscriber is gone, and its callbacks
}

// Asks for its own destruction inside a call and checks it is still there afterwards.
class SelfEnding : public ZelCommand {
 public:
  explicit SelfEnding(bool* destroyed) : _Destroyed(destroyed) {}
  ~SelfEnding() override { *_Destroyed = true; }
  // Reads the flag right after the request: destruction at once would already have set it.
  void Finish() {
    RequestDelayedDestruction();
    survivedCall = !*_Destroyed;
  }
  bool survivedCall = false;

 private:
  bool* _Destroyed;
};

TEST_F(FrameworkTest, DelayedDestructionRunsAfterTheRequestingTask) {
  bool destroyed = false;
  bool aliveAfterCall = false;
  RunAsTask([&] {
    // The reference goes from ZelNew through a raw pointer into creator, so clearing creator gives
    // up the test's hold while object can still be read inside the task.
    SelfEnding* object = ZelNew<SelfEnding>(&destroyed).Detach();
    // Only the loop's hold remains once its creator lets go inside the same task.
    ZelVar<SelfEnding> creator = ZelVar<SelfEnding>::Adopt(object);
    object->Finish();
    creator = nullptr;
    aliveAfterCall = object->survivedCall && !destroyed;
  });
  EXPECT_TRUE(aliveAfterCall);
  EXPECT_TRUE(destroyed);
}

// Start takes a hold of its own, so the command outlives the block that made it. Cancel ends it,
// but the hold lasts until the task is over, which is why raw may still be asked HasEnded after
// Cancel.
TEST_F(FrameworkTest, StartedCommandIsHeldUntilItEnds) {
  bool destroyed = false;
  SelfEnding* raw = nullptr;
  {
    auto command = ZelNew<SelfEnding>(&destroyed);
    raw = command.Get();
    EXPECT_EQ(command->Start(), S_OK);
    EXPECT_EQ(command->Start(), S_FALSE);  // already running
  }
  EXPECT_FALSE(destroyed);  // the host holds it while it runs
  bool aliveInTask = false;
  RunAsTask([&] {
    raw->Cancel();
    aliveInTask = !destroyed && raw->HasEnded();
  });
  EXPECT_TRUE(aliveInTask);
  EXPECT_TRUE(destroyed);
}

}  // namespace

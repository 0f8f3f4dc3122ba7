/*
 * Checks what the host reports when its selection, sets of paths, windows, frame, message boxes
 * and session change. Where events matter, a Listener subscribes to the publisher first, then the
 * test acts and compares what was heard with the exact list expected. A ZelJournalRecorder, opened
 * before the actions it has to cover, gives a second account of the same changes, and the two can
 * differ in number because the journal is not batched. Work that relies on a later turn of the
 * event loop runs through RunAsTask, and its effects are read after that returns.
 */
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "ZelApplicationFrame.h"
#include "ZelCSO.h"
#include "ZelDlgNotify.h"
#include "ZelHostControls.h"
#include "ZelSession.h"

namespace {

// Notes what it heard: event names, and the window named by window events.
class Listener : public ZelEventSubscriber {
 public:
  // The cast gives null for missing data or another kind of notification, so such an event is
  // noted by its name alone; a window event becomes the name, a space and for example "Window2".
  void OnEvent(ZelCallbackEvent event, void*, ZelNotification* data, ZelSubscriberData,
               ZelCallback) {
    std::string text = event;
    if (auto* w = dynamic_cast<ZelFrmWindowNotification*>(data))
      text += std::string(" ") + w->GetWindow()->GetName().c_str();
    heard.push_back(text);
  }
  std::vector<std::string> heard;
};

// Detach hands the new element's only reference to the caller, so the result must go straight to
// an adopting call such as AddElement(ZelAdopt, ...), or it would stay alive after the test.
ZelPathElement* NewElement(ZelBaseUnknown* object) {
  return ZelNew<ZelPathElement>(object).Detach();
}

TEST_F(FrameworkTest, SelectionChangesReachTheCallbacksOncePerBatch) {
  ZelCSO* cso = ZelFrmEditor::GetCurrentEditor()->GetCSO();
  auto listener = ZelNew<Listener>();
  listener->AddCallback(cso, ZelCSOChangeNotification::ClassName(), &Listener::OnEvent);
  auto a = ZelNew<ZelBaseUnknown>();
  auto b = ZelNew<ZelBaseUnknown>();
  ZelJournalRecorder journal;

  // Flag 1 closes the batch inside the call, so the listener has already heard it here, without
  // any turn of the loop.
  cso->AddElement(ZelAdopt, NewElement(a), 1);
  EXPECT_EQ(listener->heard.size(), 1u);

  // A batch: flag 0 before the last element, flag 1 for it.
  RunAsTask([&] {
    cso->AddElement(ZelAdopt, NewElement(b), 0);
    // NewElement builds a second, distinct element on the same object, so the selection recognises
    // a duplicate by its path, not by the element's address.
    cso->AddElement(ZelAdopt, NewElement(a), 0);  // already held: the set does not change
    EXPECT_EQ(listener->heard.size(), 1u);
    auto c = ZelNew<ZelBaseUnknown>();
    cso->AddElement(ZelAdopt, NewElement(c), 1);
    EXPECT_EQ(listener->heard.size(), 2u);
  });
  // Still 2 once the task has ended: a batch closed by flag 1 leaves nothing pending for the next
  // turn.
  EXPECT_EQ(listener->heard.size(), 2u);
  EXPECT_EQ(cso->GetSize(), 3);

  // A batch left open is notified on the next loop turn.
  RunAsTask([&] { cso->Empty(0); });
  EXPECT_EQ(listener->heard.size(), 3u);
  cso->Empty(1);  // already empty: nothing changes, nothing is raised
  EXPECT_EQ(listener->heard.size(), 3u);

  // The journal has one entry per real change, with the size after it: four entries against three
  // notifications, because "add2" and "add3" belong to one batch. The duplicate add and the second
  // Empty leave no entry.
  std::vector<std::string> operations;
  for (const auto& e : journal.OfKind("cso")) operations.push_back(e.Text("operation") + e.Text("size"));
  EXPECT_EQ(operations, (std::vector<std::string>{"add1", "add2", "add3", "empty0"}));
}

TEST_F(FrameworkTest, SelectionTakesOverPlainPathElementsAndSharesHandles) {
  ZelCSO* cso = ZelFrmEditor::GetCurrentEditor()->GetCSO();
  auto object = ZelNew<ZelBaseUnknown>();
  ZelPathElement_var shared = ZelNew<ZelPathElement>(object.Get());
  // Without ZelAdopt the selection takes a reference of its own, so the count goes from 1 to 2,
  // and Empty brings it back to 1.
  cso->AddElement(shared, 1);
  EXPECT_EQ(shared->GetRefCount(), 2u);  // ours and the selection's
  cso->Empty(1);
  EXPECT_EQ(shared->GetRefCount(), 1u);
  cso->AddElement(ZelAdopt, static_cast<ZelPathElement*>(nullptr), 1);
  EXPECT_EQ(cso->GetSize(), 0);

  auto so = ZelNew<ZelSO>();
  so->AddElement(ZelNew<ZelPathElement>(object.Get()));
  so->AddElement(ZelNew<ZelPathElement>(ZelNew<ZelBaseUnknown>().Get()));
  cso->AddSO(so, 1);
  EXPECT_EQ(cso->GetSize(), 2);
  // Elements are numbered from 1, so 3 is past the end of a selection of two and gives null.
  EXPECT_EQ(cso->GetElement(1)->GetLeaf(), object.Get());
  EXPECT_EQ(cso->GetElement(3), nullptr);
  // The element in the selection came from the set and is another object than shared; removal
  // succeeds because both describe the same path.
  EXPECT_EQ(cso->RemoveElement(shared, 1), S_OK);  // the same path as element 1
  EXPECT_EQ(cso->GetSize(), 1);
}

TEST_F(FrameworkTest, SetOfPathsKeepsEachPathOnceThroughRemovals) {
  auto parent = ZelNew<ZelBaseUnknown>();
  auto leaf = ZelNew<ZelBaseUnknown>();
  auto so = ZelNew<ZelSO>();
  // Starts from an element without an object and appends the given ones from root to leaf, so
  // {parent, leaf} and {leaf} end on the same object but are different paths.
  auto path = [&](std::initializer_list<ZelBaseUnknown*> objects) {
    ZelPathElement_var element = ZelNew<ZelPathElement>(nullptr);
    for (ZelBaseUnknown* o : objects) element->AddChildElement(o);
    return element;
  };
  EXPECT_TRUE(so->AddElement(path({leaf})));
  EXPECT_TRUE(so->AddElement(path({parent, leaf})));  // same leaf, another path
  EXPECT_FALSE(so->AddElement(path({parent, leaf})));
  EXPECT_FALSE(so->AddElement(path({leaf})));
  // Positions count from 1: this takes out {leaf}, the first one added, which is why {leaf} is
  // accepted again below while {parent, leaf} stays.
  so->RemovePosition(1);
  EXPECT_EQ(so->GetSize(), 1);
  EXPECT_TRUE(so->AddElement(path({leaf})));  // removed, so it may come back once
  EXPECT_FALSE(so->AddElement(path({leaf})));
  // RemoveAll must also forget which paths were held; {parent, leaf} was still in the set, and
  // would be refused below if a trace of it remained.
  so->RemoveAll();
  EXPECT_TRUE(so->AddElement(path({parent, leaf})));
  EXPECT_EQ(so->GetSize(), 1);
}

TEST_F(FrameworkTest, WindowEventsReachTheLayoutCallbacks) {
  ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  ASSERT_NE(layout->GetCurrentWindow(), nullptr);
  ZelFrmWindow* first = layout->GetCurrentWindow();
  EXPECT_EQ(first->GetName(), "Window1");
  ASSERT_NE(first->GetViewer(), nullptr);
  EXPECT_NE(first->GetViewer()->GetVizViewer(), nullptr);

  auto listener = ZelNew<Listener>();
  listener->AddCallback(layout, ZelFrmWindow::WINDOW_ACTIVATED(), &Listener::OnEvent);
  listener->AddCallback(layout, ZelFrmWindow::WINDOW_DELETED(), &Listener::OnEvent);
  ZelJournalRecorder journal;

  ZelFrmWindow* second = layout->CreateFrmWindow("Window2");
  EXPECT_EQ(layout->GetCurrentWindow(), second);
  layout->ActivateWindow(first);
  layout->DeleteWindow(first);  // the current one: Window2 becomes current first
  EXPECT_EQ(layout->GetCurrentWindow(), second);
  layout->DeleteWindow(second);
  EXPECT_EQ(layout->GetCurrentWindow(), nullptr);
  EXPECT_EQ(layout->DeleteWindow(second), E_INVALIDARG);

  const std::string A = ZelFrmWindow::WINDOW_ACTIVATED();
  const std::string D = ZelFrmWindow::WINDOW_DELETED();
  // Creating Window2 activates it, ActivateWindow brings Window1 back, and deleting the current
  // Window1 activates Window2 before the deletion is announced. Deleting the last window raises no
  // activation, as none is left to take over.
  EXPECT_EQ(listener->heard,
            (std::vector<std::string>{A + " Window2", A + " Window1", A + " Window2",
                                      D + " Window1", D + " Window2"}));
  // The journal also notes "created", before the activation that creation causes; the listener did
  // not subscribe to that event.
  std::vector<std::string> ops;
  for (const auto& e : journal.OfKind("window")) ops.push_back(e.Text("operation") + " " + e.Text("window"));
  EXPECT_EQ(ops, (std::vector<std::string>{"created Window2", "activated Window2",
                                           "activated Window1", "activated Window2",
                                           "deleted Window1", "deleted Window2"}));
}

TEST_F(FrameworkTest, FrameCanBeAbsentAndReportsTheBusyCursor) {
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->GetMainWindow(), nullptr);
  ASSERT_NE(frame->GetApplicationDocument(), nullptr);
  EXPECT_EQ(frame->GetCurrentWorkbench(), "PLMWorkbench");
  ZelJournalRecorder journal;
  frame->SetBusyCursor();
  ASSERT_EQ(journal.OfKind("busy.cursor").size(), 1u);
  EXPECT_EQ(journal.OfKind("busy.cursor")[0].Text("on"), "true");
  // The main window can be missing while the frame is still there, so callers have to check the
  // two separately.
  ZelSetMainWindowPresent(false);
  EXPECT_EQ(frame->GetMainWindow(), nullptr);
  ZelSetFramePresent(false);
  EXPECT_EQ(ZelApplicationFrame::GetFrame(), nullptr);
  // The reset brings back both the frame and its main window. The frame is fetched again here,
  // since the earlier pointer dates from before the reset.
  ZelResetPlatform();
  ASSERT_NE(ZelApplicationFrame::GetFrame(), nullptr);
  EXPECT_NE(ZelApplicationFrame::GetFrame()->GetMainWindow(), nullptr);
}

// One scripted user: queued answers are used up first, then the provider is asked if there is one,
// and otherwise the answer is 1.
struct BoxCase {
  std::vector<int> queued;
  bool provider;
  std::vector<int> answers;  // of three boxes in a row
};

// FrameworkTest already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second copy of that base.
class BoxAnswerTest : public FrameworkTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxAnswerTest, ScriptedUserAnswers) {
  const BoxCase& c = GetParam();
  for (int answer : c.queued) ZelQueueBoxAnswer(answer);
  if (c.provider)
    ZelSetBoxAnswerProvider([](const ZelShownBox& box) {
      // The answer depends on the style, so a style lost on its way to the provider would show up
      // as Cancel instead of No.
      return box.style == 0x12200200 ? ZelDlgNotify::kAnswerNo : ZelDlgNotify::kAnswerCancel;
    });
  ZelJournalRecorder journal;
  std::vector<int> answers;
  ZelDialog* parent = ZelApplicationFrame::GetFrame()->GetMainWindow();
  RunAsTask([&] {
    for (int i = 0; i < 3; ++i) {
      auto box = ZelNew<ZelDlgNotify>(parent, "Notif", 0x12200200);
      answers.push_back(box->DisplayBlocked("Save changes?", "Information"));
      // Asked for only once the answer has been read; the fixture expects no counted object to be
      // left alive after the test.
      box->RequestDelayedDestruction();
    }
  });
  EXPECT_EQ(answers, c.answers);
  const auto boxes = journal.OfKind("box");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].Text("name"), "Notif");
  // The style is journaled in decimal, here "304087552".
  EXPECT_EQ(boxes[0].Text("style"), std::to_string(0x12200200));
  EXPECT_EQ(boxes[0].Text("title"), "Information");
  EXPECT_EQ(boxes[0].Text("text"), "Save changes?");
  EXPECT_EQ(boxes[2].Text("answer"), std::to_string(c.answers[2]));
}

// In the second row 2 and 3 come from the queue and the third box falls back to 1. In the third
// row the queue gives 1, then the provider answers No, which is 2, twice.
INSTANTIATE_TEST_SUITE_P(Answers, BoxAnswerTest,
                         ::testing::Values(BoxCase{{}, false, {1, 1, 1}},
                                           BoxCase{{2, 3}, false, {2, 3, 1}},
                                           BoxCase{{1}, true, {1, 2, 2}}));

TEST_F(FrameworkTest, BoxTextsAreJournaledWholeThroughNul) {
  // The explicit length 12 keeps what follows the NUL; built from the literal alone, the first
  // string would end at "before".
  const std::string text("before\0after", 12), title("Info\0rmation", 12);
  ZelJournalRecorder journal;
  RunAsTask([&] {
    auto box = ZelNew<ZelDlgNotify>(ZelApplicationFrame::GetFrame()->GetMainWindow(), "Notif", 0);
    (void)box->DisplayBlocked(ZelUnicodeString(std::string_view(text)), ZelUnicodeString(std::string_view(title)));
    box->RequestDelayedDestruction();
  });
  const auto boxes = journal.OfKind("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text("text"), text);
  EXPECT_EQ(boxes[0].Text("title"), title);
}

TEST_F(FrameworkTest, SessionRefreshReachesSubscribersThroughItsRefreshEvents) {
  ZelSession* session = ZelSession::GetPtrSession();
  ASSERT_NE(session, nullptr);
  ZelIRefreshEvents_var events = ZelQueryInterface<ZelIRefreshEvents>(session);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->GetPublisher(), session);
  auto listener = ZelNew<Listener>();
  listener->AddCallback(session, events->GetRefreshEvent(), &Listener::OnEvent);
  // Letting go of the interface before the refresh shows that the subscription hangs on the
  // session, not on this handle.
  events = nullptr;
  ZelJournalRecorder journal;
  ZelRaiseSessionRefresh();
  EXPECT_EQ(listener->heard, (std::vector<std::string>{ZelIRefreshEvents::REFRESH_EVENT()}));
  EXPECT_EQ(journal.OfKind("session.refresh").size(), 1u);
  // After this the second refresh must go unheard, so the count below stays at 1.
  session->RemoveSubscriberCallbacks(listener);
  ZelRaiseSessionRefresh();
  EXPECT_EQ(listener->heard.size(), 1u);

  ZelSetRefreshEventsOffered(false);
  EXPECT_FALSE(ZelQueryInterface<ZelIRefreshEvents>(session));
  ZelSetSessionPresent(false);
  EXPECT_EQ(ZelSession::GetPtrSession(), nullptr);
}

}  // namespace

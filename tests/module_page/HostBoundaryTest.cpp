// The host boundary: an exception thrown while the module serves a page message never
// reaches the host. The host gets a status (E_OUTOFMEMORY for std::bad_alloc, E_FAIL for any
// other exception) and one trace, and the panel serves the next message as before.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelDlgNotify.h"
#include "ZelPanelTestFixture.h"

namespace {

struct ThrowCase {
  const char* label;
  void (*raise)();
  HRESULT status;
  const char* trace;  // the boundary's trace
};

const ThrowCase kThrows[] = {
    {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY,
     "ZelPLMBaseLifeCycleCmdController::ComponentAction: exception caught at the host boundary "
     "(std::bad_alloc), status 0x8007000E\n"},
    {"runtime_error", [] { throw std::runtime_error("no answer"); }, E_FAIL,
     "ZelPLMBaseLifeCycleCmdController::ComponentAction: exception caught at the host boundary "
     "(no answer), status 0x80004005\n"},
    {"not_an_exception", [] { throw 7; }, E_FAIL,
     "ZelPLMBaseLifeCycleCmdController::ComponentAction: exception caught at the host boundary "
     "(unknown exception), status 0x80004005\n"},
};

class HostBoundaryTest : public ZelPanelTest, public ::testing::WithParamInterface<ThrowCase> {
 protected:
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference","alias":"Bolt","operations":[0]}])", R"(["Bolt"])"));
    OpenManagedPanel();
    ClearJournal();
  }

  // A page message as the host delivers it: through the component's controller interface.
  HRESULT Deliver(const std::string& text) {
    ZelICAfrComponentController_var controller;
    if (FAILED(Component()->GetController(controller.Put())) || !controller) return S_FALSE;
    ZelListValZelBaseUnknown_var items;
    items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(text)));
    ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
        ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(Component()), items);
    return controller->ComponentAction(event);
  }
};

// The box of the page's error message waits for an answer that throws.
TEST_P(HostBoundaryTest, ExceptionInAHandlerReachesTheHostAsAStatusAndATrace) {
  ZelSetBoxAnswerProvider([](const ZelShownBox&) -> int {
    GetParam().raise();
    return ZelDlgNotify::kAnswerOK;
  });
  EXPECT_EQ(Deliver(R"(onDisplayErrorMessage={"severity":"error","message":"m"})"), GetParam().status);
  EXPECT_TRUE(Traced(GetParam().trace));

  // The same through the host's own delivery of the page's post: nothing escapes its loop.
  ClearJournal();
  Post(R"(onDisplayErrorMessage={"severity":"error","message":"m"})");
  EXPECT_TRUE(Traced(GetParam().trace));

  // The panel serves the next message.
  ZelSetBoxAnswerProvider(nullptr);
  ClearJournal();
  EXPECT_EQ(Deliver("onLogLineToTRAMOXOUTPUT=still served"), S_OK);
  EXPECT_TRUE(Traced("still served\n"));
  EXPECT_EQ(Texts("box", "text").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Exceptions, HostBoundaryTest, ::testing::ValuesIn(kThrows),
                         [](const auto& row) { return std::string(row.param.label); });

}  // namespace

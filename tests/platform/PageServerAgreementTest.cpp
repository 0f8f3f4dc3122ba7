// The agreement check as the host runs it: right after the URL viewer has delivered a page's
// message to the panel's controller, and only once the page's requests changed the server.
#include <gtest/gtest.h>

#include "../webpanel/WebPanelFixture.h"
#include "PageServerFixture.h"

namespace {

class PageMessageAgreement : public WebPanelTest {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    if (IsSkipped()) return;
    ZelWebSetEngine(ZelWebEngine::Embedded);  // the page only posts texts
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(kPageServerWorld, error), S_OK) << error;
    ASSERT_EQ(ZelWebServer::RegisterServer(kTestServer, std::string(ZEL_TEST_DATA) + "/webpanel/pages"), S_OK);
  }

  // The kinds of the journal's events from `first` on, those of the check and of the delivery.
  std::vector<std::string> Seen() const {
    std::vector<std::string> kinds;
    for (const ZelJournalEvent& event : _Journal.Events())
      if (event.kind == "page.message" || event.kind == "session.stale") {
        // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "literal" + std::string chains.
        std::string seen = event.kind;
        if (event.Has("at")) {
          seen += ' ';
          seen += event.Text("attribute");
          seen += ' ';
          seen += event.Text("at");
        }
        kinds.push_back(std::move(seen));
      }
    return kinds;
  }

  ZelJournalRecorder _Journal;
};

TEST_F(PageMessageAgreement, EachDeliveredMessageIsFollowedByTheCheck) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Agree", "state.html");
  ASSERT_TRUE(viewer);
  // No traffic yet: a message is delivered and nothing is compared.
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('first=1')")), S_OK);
  RunUntilIdle();
  // The page changes the server, then tells the host nothing of it.
  ZelPageServerAnswer(ZelWebRequest{"POST", std::string(kServerBase) + "/resources/lifecycle/Bolt/maturity", {},
                                    R"({"target": "FROZEN"})"});
  EXPECT_EQ(Seen(), std::vector<std::string>{"page.message"});
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('second=2'); zelHost.postMessage('third=3')")),
            S_OK);
  RunUntilIdle();
  EXPECT_EQ(Seen(), (std::vector<std::string>{"page.message", "page.message", "session.stale cestamp message",
                                              "session.stale current message", "session.stale modified message",
                                              "page.message"}));
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"first=1", "second=2", "third=3"}));
}

}  // namespace

// A page that loads another document as its top document (location.href, assign, replace):
// the page is still heard from a document of its own site, never from one of another site,
// whose texts the host journals as refused. Chromium's frames and navigations are
// ChromiumPanelTest's; these run on the engine the suite runs with.
#include <string>
#include <vector>

#include "WebPanelFixture.h"

namespace {

constexpr const char* kOtherServer = "https://other.test:8443/x";

struct NavigationCase {
  const char* name;
  const char* script;                  // run in framed.html once it has loaded
  std::vector<std::string> heard;      // the page's texts the controller got
  std::vector<std::string> refused;    // "origin|document|text" of the refused ones
};

const std::string kNext = "from-next " + std::string(kTestServer) + "/webapps/App/next.html";

const NavigationCase kNavigations[] = {
    {"HrefOfItsOwnSite", "location.href = 'next.html'", {"top", kNext}, {}},
    {"AssignOfItsOwnSite", "location.assign('next.html')", {"top", kNext}, {}},
    {"ReplaceOfItsOwnSite", "location.replace('next.html')", {"top", kNext}, {}},
    {"AnotherSite", "leave()", {"top"}, {"https://other.test:8443|top|from-away"}},
    {"AnotherSiteThenBack",
     "location.assign('https://other.test:8443/x/webapps/App/away.html'); location.href = 'next.html'",
     {"top", kNext}, {}},
};

class PageNavigationTest : public WebPanelTest, public ::testing::WithParamInterface<NavigationCase> {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    if (OnChromium()) GTEST_SKIP() << "the browser's navigations are ChromiumPanelTest's";
    ASSERT_EQ(ZelWebServer::RegisterServer(kOtherServer, std::string(ZEL_TEST_DATA) + "/webpanel/pages"), S_OK);
  }
};

TEST_P(PageNavigationTest, OnlyDocumentsOfThePagesOwnSiteAreHeard) {
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Framed", "framed.html");
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(GetParam().script)), S_OK);
  ZelEventLoop::Get().RunUntilIdle();

  EXPECT_EQ(_Controller->Messages(), GetParam().heard);
  std::vector<std::string> refused;
  for (const ZelJournalEvent& e : journal.OfKind("page.refused"))
    refused.push_back(e.Text("origin") + "|" + e.Text("document") + "|" + e.Text("text"));
  EXPECT_EQ(refused, GetParam().refused);
  EXPECT_TRUE(journal.OfKind("page.error").empty());
}

INSTANTIATE_TEST_SUITE_P(Navigation, PageNavigationTest, ::testing::ValuesIn(kNavigations),
                         [](const auto& row) { return std::string(row.param.name); });

// A document that cannot be read leaves the page as it was, with a page error.
TEST_F(WebPanelTest, ANavigationToNoDocumentKeepsThePage) {
  if (OnChromium()) GTEST_SKIP() << "the browser's navigations are ChromiumPanelTest's";
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Framed", "framed.html");
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("location.href = 'missing.html'")), S_OK);
  ZelEventLoop::Get().RunUntilIdle();
  std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text("error").rfind("cannot open " + PageUrl("missing.html") + ": ", 0), 0u)
      << errors[0].Text("error");
  EXPECT_EQ(Evaluate(viewer, "document.title"), "Framed");
}

}  // namespace

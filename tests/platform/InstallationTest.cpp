#include <gtest/gtest.h>

#include <string>

#include "ZelHostControls.h"
#include "ZelHostTestFixture.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMWorld.h"
#include "ZelWebServer.h"

namespace {

// The host finds its pages and resources where its installation says, and nowhere else: with
// none, a path-only URL resolves to no file (never to a path below the file system's root) and
// catalog texts are their defaults.
class Installation : public ZelHostTest {};

TEST_F(Installation, WithoutOneNothingIsServedOrRead) {
  ZelSetHostInstallation({});
  ZelResetPlatform();
  std::string file, reason;
  EXPECT_EQ(ZelWebServer::ResolveUrl("/webapps/App/Page.html", file, reason), E_FAIL);
  EXPECT_EQ(file, "");
  EXPECT_EQ(reason, "the host has no local web root");
  ZelWebServer::SetLocalWebRoot("");
  EXPECT_EQ(ZelWebServer::ResolveUrl("/webapps/App/Page.html", file, reason), E_FAIL);
  EXPECT_EQ(file, "");

  // A world's PLM server has no pages to serve either.
  std::string error;
  ASSERT_EQ(ZelPLMWorld::LoadText(R"({"connections":[{"parameters":{"ENV_SERVERPROTOCOL":"https",)"
                                  R"("ENV_SERVERNAME":"plm.example","ENV_SERVERPORT":"443","ENV_URI":"space"}}]})",
                                  error),
            S_OK)
      << error;
  EXPECT_EQ(ZelWebServer::ResolveUrl("https://plm.example:443/space/webapps/App/Page.html", file, reason), E_FAIL);

  EXPECT_EQ(ZelGetCatalogDirectory(), "");
  EXPECT_EQ(ZelMsgCatalog::BuildMessage("ZelTestCatalog", "Plain", "the default"), "the default");
}

TEST_F(Installation, StandsAcrossResetsAndServesItsFolders) {
  ZelSetHostInstallation({"/opt/host/webapps", "/opt/host/resources"});
  ZelResetPlatform();
  std::string file, reason;
  EXPECT_EQ(ZelWebServer::ResolveUrl("/webapps/App/Page.html?x=1", file, reason), S_OK) << reason;
  EXPECT_EQ(file, "/opt/host/webapps/App/Page.html");
  EXPECT_EQ(ZelGetCatalogDirectory(), "/opt/host/resources/msgcatalog");
  // A session's own root stands before the installation's until the next reset.
  ZelWebServer::SetLocalWebRoot("/tmp/pages");
  EXPECT_EQ(ZelWebServer::GetLocalWebRoot(), "/tmp/pages");
  ZelResetPlatform();
  EXPECT_EQ(ZelWebServer::GetLocalWebRoot(), "/opt/host/webapps");
}

}  // namespace

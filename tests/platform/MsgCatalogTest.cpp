/*
 * Checks how message text is looked up and filled in. BuildMessage takes a catalog, a key,
 * optional parameters and a default text, and answers the default when the lookup finds nothing.
 * The fixture points the lookup at the test data, while single tests overlay texts or change the
 * directory; ZelResetPlatform drops both kinds of setting.
 */
#include <gtest/gtest.h>

#include "ZelEnvironment.h"
#include "ZelHostControls.h"
#include "ZelHostTestFixture.h"
#include "ZelMsgCatalog.h"
#include "ZelPlatformReset.h"

namespace {

class MsgCatalog : public ZelHostTest {
 protected:
  void SetUp() override {
    ZelHostTest::SetUp();
    ZelSetCatalogResourcePath(ZEL_TEST_DATA "/platform/data");
  }
};

struct MessageCase {
  const char* catalog;
  const char* key;
  ZelListValZelUnicodeString parameters;
  const char* defaultText;
  const char* expected;
};

// Parameters go in once: with A/p2 as the first, its own /p2 stays as written, and /p3 stays
// because only two were given. Keys match by case, so plain does not find Plain. A default text
// gets its parameters filled in too.
TEST_F(MsgCatalog, CatalogTextOrDefaultWithParameters) {
  const MessageCase cases[] = {
      {"ZelTestCatalog", "Plain", {}, "default", "Objects are no longer Accessible"},
      {"ZelTestCatalog", "WithParameters", {"A/p2", "B"}, "", "A/p2 of B: A/p2 again, /p3 unknown"},
      {"ZelTestCatalog", "Escapes", {}, "", "say \"hi\"\\n\tend"},
      {"ZelTestCatalog", "Unicode", {}, "", "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"ZelTestCatalog", "Repeated", {}, "", "second"},
      {"ZelTestCatalog", "Indented", {}, "", "ok"},
      {"ZelTestCatalog", "Broken", {}, "default", "default"},
      {"ZelTestCatalog", "NoSemicolon", {}, "default", "default"},
      {"ZelTestCatalog", "plain", {}, "default", "default"},
      {"ZelTestCatalog", "Missing", {"x"}, "default /p1", "default x"},
      {"NoSuchCatalog", "Plain", {}, "Objects are no longer Accessible", "Objects are no longer Accessible"},
      {"../platform/data/msgcatalog/ZelTestCatalog", "Plain", {}, "outside", "outside"},
      {"", "Plain", {}, "", ""},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(std::string(c.catalog) + "/" + c.key);
    EXPECT_EQ(ZelMsgCatalog::BuildMessage(c.catalog, c.key, c.parameters, c.defaultText), c.expected);
  }
  EXPECT_EQ(ZelMsgCatalog::BuildMessage("NoSuchCatalog", "Plain", "three-argument form"),
            "three-argument form");
}

TEST_F(MsgCatalog, SetTextStandsUntilReset) {
  ZelSetCatalogText("ZelTestCatalog", "Plain", "set by the test");
  ZelSetCatalogText("Other", "K", "/p1!");
  EXPECT_EQ(ZelMsgCatalog::BuildMessage("ZelTestCatalog", "Plain", "d"), "set by the test");
  EXPECT_EQ(ZelMsgCatalog::BuildMessage("Other", "K", {"x"}, "d"), "x!");
  ZelResetPlatform();
  EXPECT_EQ(ZelMsgCatalog::BuildMessage("Other", "K", "d"), "d");
}

TEST_F(MsgCatalog, ResourceDirectoryFromEnvironment) {
  // Drops the path from SetUp, so that the variable decides. Its trailing slash is not doubled in
  // the result.
  ZelResetPlatform();
  ZelSetEnv("ZEL_RESOURCE_PATH", ZEL_TEST_DATA "/platform/data/");
  EXPECT_EQ(ZelGetCatalogDirectory(), ZEL_TEST_DATA "/platform/data/msgcatalog");
  EXPECT_EQ(ZelMsgCatalog::BuildMessage("ZelTestCatalog", "Repeated", "d"), "second");
  ZelResetPlatform();
  EXPECT_EQ(ZelGetCatalogDirectory(), ZEL_TEST_RESOURCE_FOLDER "/msgcatalog");
}

TEST(MsgCatalogFormat, ParseReportsMalformedLines) {
  ZelOmxOHMap<ZelString, ZelUnicodeString> entries;
  // The literal is split after the byte order mark because A is a hex digit and would join the
  // last escape.
  EXPECT_EQ(ZelMsgCatalog::ParseCatalogText("\xEF\xBB\xBF" "A = \"1\";\r\n# note\nB=\"2\";", entries), S_OK);
  EXPECT_EQ(entries.Size(), 2);
  // Three bad lines give S_FALSE, add nothing and leave the two earlier entries in place.
  EXPECT_EQ(ZelMsgCatalog::ParseCatalogText("C = \"bad\\q\";\nD = 3;\n= \"x\";", entries), S_FALSE);
  EXPECT_EQ(entries.Size(), 2);
}

}  // namespace

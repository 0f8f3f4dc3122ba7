// The panel's identifier cache under a page that names a million fresh identifiers in every
// message: the cache's count stays within its cap message after message, and the object the
// panel last selected stays resolved through every eviction.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelHostControls.h"
#include "ZelPLMBasePLMIDResolver.h"
#include "ZelPanelTestFixture.h"

namespace {

class IdentifierCacheBoundTest : public ZelPanelTest {
 protected:
  // The message as the URL viewer delivers a posted text: a block of its bytes.
  void Deliver(const std::string& text) {
    ZelListValZelBaseUnknown_var items;
    ZelSetA2X(0);
    items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(text)));
    ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
        ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(Component().Get()), std::move(items));
    (void)_Controller->ComponentAction(event);
    ZelEventLoop::Get().RunUntilIdle();
  }
};

// Well-formed identifiers that no object has: the server leaves them unresolved.
std::string FreshIdentifiers(int message, int count) {
  std::string json = R"(onDisplayMessageQTV={"message":"","ID":[)";
  json.reserve(static_cast<std::size_t>(count) * 35 + 64);
  char id[40];
  for (int i = 0; i < count; ++i) {
    std::snprintf(id, sizeof id, "%s\"F1E5%012X%016X\"", i ? "," : "", message, i);
    json += id;
  }
  return json + "]}";
}

TEST_F(IdentifierCacheBoundTest, MillionFreshIdentifiersPerMessageStayWithinTheCap) {
  constexpr int kMessages = 5;
  constexpr int kPerMessage = 1000000;
  LoadWorld(TestWorld(R"([{"name":"A","kind":"reference"}])"));
  OpenPanel();
  Post(R"(onAddToCSO={"objects_name":[{"id":")" + std::string(ZelPLMWorld::GetPhysicalIdText("A").Utf8()) +
       R"("}]})");
  _Journal.reset();  // a million identifiers a message: the test looks at the cache alone
  const ZelPLMIDCache& cache = _Controller->GetPLMIDCache();
  ASSERT_EQ(cache.Size(), 1);
  for (int message = 1; message <= kMessages; ++message) {
    Deliver(FreshIdentifiers(message, kPerMessage));
    SCOPED_TRACE("message " + std::to_string(message));
    EXPECT_LE(static_cast<std::size_t>(cache.Size()), cache.MostEntries());
    EXPECT_GE(cache.Evictions(), static_cast<std::size_t>(message - 1));
    ZelPLMID selected;
    EXPECT_TRUE(cache.Find(ZelPLMWorld::GetPhysicalIdText("A"), selected));
    EXPECT_EQ(selected, ZelPLMWorld::GetPLMID("A"));
  }
}

}  // namespace

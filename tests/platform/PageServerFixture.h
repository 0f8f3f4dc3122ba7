// A host with a small PLM world served at https://plm.example:443/plm, whose page's requests
// are handed to the page server as the page engines hand them.
#pragma once

#include <string>
#include <vector>

#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelPLMWorld.h"
#include "ZelPageServer.h"
#include "ZelPageServerRouter.h"

// The objects differ on purpose: Bolt may leave IN_WORK under the "Part" policy, Nut names the
// "Frozen" policy whose one state leads nowhere, Sketch has no cestamp, and Shelved is not loaded.
// The connection's parameters spell the address in kServerBase; change both together, or the paths
// given to Ask no longer lie below this world's server.
inline constexpr const char* kPageServerWorld = R"({
  "objects": [
    {"name": "Bolt", "id": "B0170000000000000000000000000001", "kind": "reference", "type": "Part",
     "attributes": {"current": "IN_WORK", "cestamp": "CE.1", "owner": "alice"}},
    {"name": "Nut", "id": "B0170000000000000000000000000002", "kind": "reference", "type": "Part",
     "policy": "Frozen", "attributes": {"current": "FROZEN", "cestamp": "CE.B7"}},
    {"name": "Sketch", "id": "B0170000000000000000000000000003", "kind": "reference", "type": "Document",
     "attributes": {"current": "IN_WORK"}},
    {"name": "Shelved", "id": "B0170000000000000000000000000004", "kind": "reference", "type": "Part",
     "loaded": false, "attributes": {"current": "IN_WORK"}}
  ],
  "policies": {
    "Part": {"IN_WORK": ["FROZEN", "RELEASED"], "FROZEN": ["IN_WORK", "RELEASED"], "RELEASED": []},
    "Frozen": {"FROZEN": []}
  },
  "connections": [{"repository": "", "state": 0, "parameters": {"ENV_SERVERPROTOCOL": "https",
    "ENV_SERVERNAME": "plm.example", "ENV_SERVERPORT": "443", "ENV_URI": "plm"}}]
})";

inline constexpr const char* kServerBase = "https://plm.example:443/plm";
// Must stay equal to Bolt's "id" in the world above: tests put it into a path and then read the
// result back under the name Bolt.
inline constexpr const char* kBoltId = "B0170000000000000000000000000001";

class PageServerTest : public ZelHostTest {
 protected:
  PageServerTest() : ZelHostTest(ZelTestTraces::Silent) {}

  void SetUp() override {
    ZelHostTest::SetUp();
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(kPageServerWorld, error), S_OK) << error;
  }
  void TearDown() override {
    _Journal.Clear();
    ZelHostTest::TearDown();
  }

  // The page asks `url` (below the server's base unless absolute).
  static ZelWebResponse Ask(const std::string& method, const std::string& path, const std::string& body = {}) {
    const std::string url = path.rfind("https://", 0) == 0 || path.rfind("http://", 0) == 0 ? path : kServerBase + path;
    return ZelPageServerAnswer(ZelWebRequest{method, url, {}, body});
  }
  static void Routes(const std::string& json) {
    std::string error;
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(ZelPageServer::SetRoutes(json, error), S_OK) << error;
  }
  static std::string Server(const char* name, const char* attribute) {
    // A missing attribute reads as "", so a test that expects "" cannot tell absence from an empty
    // value.
    return ZelPLMWorld::GetServerAttribute(name, attribute).value_or(ZelUnicodeString()).Str();
  }
  static std::string Session(const char* name, const char* attribute) {
    return ZelPLMWorld::GetAttribute(name, attribute).value_or(ZelUnicodeString()).Str();
  }
  // "field=value ..." of the events of a kind, in order.
  std::vector<std::string> Events(const char* kind, std::vector<const char*> fields) const {
    std::vector<std::string> out;
    for (const ZelJournalEvent& event : _Journal.OfKind(kind)) {
      std::string line;
      for (const char* field : fields) {
        // A field the event lacks is left out, not written as empty: an answer without a problem
        // gives "status=200 source=route", while a body that is present but empty gives "body=".
        if (!event.Has(field)) continue;
        if (!line.empty()) line += ' ';
        line.append(field).append("=").append(event.Text(field));
      }
      out.push_back(line);
    }
    return out;
  }

  ZelJournalRecorder _Journal;
};

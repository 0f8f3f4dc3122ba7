// Fixture of the lifecycle command tests: a clean host with a small PLM world before each
// test, the host journal recorded, and no counted object left alive after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelPLMWorld.h"

// Objects A, B and C are references on the server and in the session; Gone was deleted on
// the server. Their physical ids differ only in the last digit.
inline constexpr std::string_view kModuleWorld = R"({
  "objects": [
    {"name": "A", "id": "0A0000000000000000000000000000A1", "alias": "Bracket", "kind": "reference",
     "operations": [1, 2, 6, 10]},
    {"name": "B", "id": "0A0000000000000000000000000000B2", "alias": "Bolt", "kind": "reference",
     "operations": [1, 2, 6, 10]},
    {"name": "C", "id": "0A0000000000000000000000000000C3", "alias": "Nut", "kind": "reference",
     "operations": [1]},
    {"name": "Gone", "id": "0A0000000000000000000000000000D4", "alias": "Old", "kind": "reference",
     "deleted": true},
    {"name": "CA1", "id": "0C0000000000000000000000000000A1", "alias": "Change Action 1"}
  ],
  "connections": [
    {"repository": "", "state": 0,
     "parameters": {"ENV_SERVERPROTOCOL": "https", "ENV_SERVERNAME": "plm.example",
                    "ENV_SERVERPORT": "443", "ENV_URI": "space"}}
  ],
  "securityContext": "Designer.Company.Standard",
  "changeActions": {"multiChange": false, "current": "CA1", "unique": null}
})";

class ModuleTest : public ZelHostTest {
 protected:
  ModuleTest() : ZelHostTest(ZelTestTraces::Collect) {}
  void SetUp() override {
    ZelHostTest::SetUp();
    LoadWorld(kModuleWorld);
    _Journal.Clear();
  }

  static void LoadWorld(std::string_view json) {
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(json, error), S_OK) << error;
  }

  ZelJournalRecorder _Journal;
};

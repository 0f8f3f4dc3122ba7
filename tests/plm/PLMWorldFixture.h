// A small PLM world (world.json) loaded fresh for each test, with the journal recorded.
// `_Live` counts the objects alive once the world is loaded.
#pragma once

#include <string>

#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelIPLMComponent.h"
#include "ZelPLMID.h"
#include "ZelPLMWorld.h"

class PLMWorldTest : public ZelHostTest {
 protected:
  void SetUp() override {
    ZelHostTest::SetUp();
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadFile(ZEL_TEST_DATA "/plm/world.json", error), S_OK) << error;
    _Live = ZelBaseUnknown::LiveObjects();
    _Journal.Clear();
  }

  // The PLMID that a component's identificator stands for (null when none).
  static ZelPLMID PLMIDOf(ZelBaseUnknown* object) {
    ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(object);
    if (!component) return ZelPLMID_Null;
    ZelIAdpPLMIdentificator_var identificator;
    if (FAILED(component->GetAdpID(identificator.Put()))) return ZelPLMID_Null;
    ZelPLMID plmid;
    (void)ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid);
    return plmid;
  }

  long _Live = 0;
  ZelJournalRecorder _Journal;
};

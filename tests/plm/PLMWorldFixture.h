// A small PLM world (world.json) loaded fresh for each test, with the journal recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ZelBaseUnknown.h"
#include "ZelHostJournal.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelIPLMComponent.h"
#include "ZelPLMID.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"

class PLMWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZelResetPlatform();
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadFile(ZEL_TEST_DATA "/plm/world.json", error), S_OK) << error;
    _Live = ZelBaseUnknown::LiveObjects();
    _Journal.Clear();
  }
  void TearDown() override {
    ZelResetPlatform();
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

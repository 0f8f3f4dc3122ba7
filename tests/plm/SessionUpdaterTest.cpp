/*
 * Drives the session updater through batches of records and checks its return statuses, its
 * journal and the world. Values recorded in a batch stay invisible until Apply, after which
 * GetAttribute shows them. Calls flattens the session.update events into short lines, so that a
 * test can compare a sequence of calls as one list. The list starts at the test's own Create,
 * because the fixture clears the journal after loading the world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PLMWorldFixture.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelPLMSpaceServices.h"

namespace {

// "call plmid-alias detail status" per session-updater call, in order.
std::vector<std::string> Calls(const ZelJournalRecorder& journal) {
  std::vector<std::string> out;
  for (const ZelJournalEvent& e : journal.OfKind("session.update")) {
    // A field that is present but empty still adds its separator: the null PLMID has an empty
    // alias, hence the two spaces before its "[current=" in the expected lines.
    std::string line = e.Text("call");
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about literal + string here.
    if (e.Has("alias")) line.append(" ").append(e.Text("alias"));
    if (e.Has("attributes")) line.append(" [").append(e.Text("attributes")).append("]");
    if (e.Has("flags")) line.append(" flags=").append(e.Text("flags"));
    if (e.Has("space")) line.append(" ").append(e.Text("space"));
    if (e.Has("count")) line.append(" ").append(e.Text("count")).append("/").append(e.Text("applied"));
    line.append(" ").append(e.Text("status"));
    out.push_back(line);
  }
  return out;
}

TEST_F(PLMWorldTest, ASessionUpdateRecordsAndAppliesValuesThatTheObjectThenShows) {
  ZelIPLMUpdateSessionAfterShortTransaction_var updater;
  ASSERT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(0, updater.Put()), S_OK);
  ZelOmxKeyValueBlock block;
  block.SetValue("current", ZelOmxAny(ZelUnicodeString("RELEASED")));
  block.SetValue("modified", ZelOmxAny::CreateTime(2));

  // Created with 0, the updater refuses a record before Start; the refused call is journaled but
  // does not join the batch.
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("PartRef"), ZelPLMTypeH(), block), E_FAIL);
  EXPECT_EQ(updater->Start(), S_OK);
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("PartRef"), ZelPLMTypeH(), block), S_OK);
  // A null PLMID is passed over with S_FALSE, which is a success code, and is not among the
  // records that Apply counts.
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMID_Null, ZelPLMTypeH(), block), S_FALSE);
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("Deleted"), ZelPLMTypeH(), block), S_OK);
  EXPECT_EQ(updater->Record(ZelPLMWorld::GetPLMID("Doc"), 0), S_OK);
  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "current"), ZelUnicodeString("IN_WORK"));
  EXPECT_EQ(updater->Apply(), S_OK);

  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "current"), ZelUnicodeString("RELEASED"));
  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "modified"), ZelUnicodeString("2"));
  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "owner"), ZelUnicodeString("alice"));
  EXPECT_FALSE(ZelPLMWorld::GetAttribute("Deleted", "current"));
  EXPECT_EQ(updater->Apply(), E_FAIL);  // a batch is applied once

  // "Apply 3/2" means three records accepted (PartRef, Deleted, Doc) and two applied, as Deleted
  // takes no values. The second Apply finds the batch empty, hence 0/0 with -2147467259, which is
  // E_FAIL.
  EXPECT_EQ(Calls(_Journal), (std::vector<std::string>{
                                 "Create 0",
                                 "RecordWithAttributes Bracket [current=RELEASED,modified=2] -2147467259",
                                 "Start 0",
                                 "RecordWithAttributes Bracket [current=RELEASED,modified=2] 0",
                                 "RecordWithAttributes  [current=RELEASED,modified=2] 1",
                                 "RecordWithAttributes Old Nut [current=RELEASED,modified=2] 0",
                                 "Record Datasheet flags=0 0",
                                 "Apply 3/2 0",
                                 "Apply 0/0 -2147467259",
                             }));
}

TEST_F(PLMWorldTest, TheScopeOfAnUpdateIsJournaledInOrder) {
  ZelIPLMUpdateSessionAfterShortTransaction_var updater;
  // Created with 2, this updater takes records without a Start, unlike the one created with 0
  // above.
  ASSERT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(2, updater.Put()), S_OK);
  ZelIPLMResolutionSpace_var space;
  ASSERT_EQ(ZelPLMSpaceServices::GetResolutionSpace(0, ZelPLMSpaceServices::Space3D, space.Put()), S_OK);
  EXPECT_EQ(updater->SetResolutionSpace(space), S_OK);
  EXPECT_EQ(updater->RecordWithCEStamp(ZelPLMWorld::GetPLMID("PartRef"), ZelPLMCEStamp()), S_OK);
  EXPECT_EQ(updater->End(), S_OK);
  // End does not close the updater to records: this one still returns S_OK, while a second End
  // gives S_FALSE.
  EXPECT_EQ(updater->RecordWithCEStamp(ZelPLMWorld::GetPLMID("Doc"), ZelPLMCEStamp()), S_OK);
  EXPECT_EQ(updater->End(), S_FALSE);

  EXPECT_EQ(Calls(_Journal), (std::vector<std::string>{"Create 0", "SetResolutionSpace 3D 0",
                                                       "RecordWithCEStamp Bracket 0", "End 0",
                                                       "RecordWithCEStamp Datasheet 0", "End 1"}));
  // Index 4 is the record made after the first End (Create is 0, that End is 3); its "ended" field
  // tells it from the earlier one.
  EXPECT_EQ(_Journal.OfKind("session.update")[4].Text("ended"), "true");
}

TEST_F(PLMWorldTest, SessionUpdaterCallsCanBeMadeToFail) {
  ZelPLMWorld::SetFailure("session.Create", E_FAIL);
  ZelIPLMUpdateSessionAfterShortTransaction_var updater;
  EXPECT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(0, updater.Put()), E_FAIL);
  EXPECT_FALSE(updater);

  ZelPLMWorld::ClearFailures();
  ZelPLMWorld::SetFailure("session.Start", E_FAIL);
  ASSERT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(0, updater.Put()), S_OK);
  EXPECT_EQ(updater->Start(), E_FAIL);
  // No failure is set for Record itself: it fails because the failed Start left no batch open.
  EXPECT_EQ(updater->Record(ZelPLMWorld::GetPLMID("Doc"), 0), E_FAIL);
}

}  // namespace

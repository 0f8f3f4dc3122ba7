/*
 * Checks the host's session updater, which collects records for objects and carries them into the
 * session in one Apply. The tests follow a batch through Create, Start, the record calls and
 * Apply, comparing the statuses, the attributes the objects then show and the calls written to the
 * journal. Others cover the scope ended with End, failures set on purpose, and a batch of 40
 * objects that must come out the same with and without a journal recorder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PLMWorldFixture.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelPLMSpaceServices.h"

namespace {

// "call plmid-alias detail status" per session-updater call, in order.
std::vector<std::string> Calls(const ZelJournalRecorder& journal) {
  // Fields an event lacks are left out, so lines differ in shape. A field that is present but
  // empty still adds its space: the record for a null PLMID reads "RecordWithAttributes  [..."
  // with two spaces. Statuses are in decimal: -2147467259 is E_FAIL and 1 is S_FALSE.
  std::vector<std::string> out;
  for (const ZelJournalEvent& e : journal.OfKind("session.update")) {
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

  // Recording before Start is refused, but the call is journaled all the same.
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("PartRef"), ZelPLMTypeH(), block), E_FAIL);
  EXPECT_EQ(updater->Start(), S_OK);
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("PartRef"), ZelPLMTypeH(), block), S_OK);
  // A null PLMID is passed over with S_FALSE and does not join the batch, nor does it spoil it.
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMID_Null, ZelPLMTypeH(), block), S_FALSE);
  // A deleted object is accepted here; it is left out later, when the batch is applied.
  EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("Deleted"), ZelPLMTypeH(), block), S_OK);
  EXPECT_EQ(updater->Record(ZelPLMWorld::GetPLMID("Doc"), 0), S_OK);
  // Recorded values stay in the updater until Apply, so the object still shows its old state.
  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "current"), ZelUnicodeString("IN_WORK"));
  EXPECT_EQ(updater->Apply(), S_OK);

  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "current"), ZelUnicodeString("RELEASED"));
  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "modified"), ZelUnicodeString("2"));
  // The block did not name owner, and an attribute it does not name keeps its value.
  EXPECT_EQ(ZelPLMWorld::GetAttribute("PartRef", "owner"), ZelUnicodeString("alice"));
  EXPECT_FALSE(ZelPLMWorld::GetAttribute("Deleted", "current"));
  EXPECT_EQ(updater->Apply(), E_FAIL);  // a batch is applied once

  // "Apply 3/2" means three records held and two applied: PartRef, Deleted and Doc were recorded,
  // and Deleted was skipped. The refused call and the null PLMID are not counted. The second Apply
  // finds the batch empty, hence 0/0.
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
  ASSERT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(2, updater.Put()), S_OK);
  ZelIPLMResolutionSpace_var space;
  ASSERT_EQ(ZelPLMSpaceServices::GetResolutionSpace(0, ZelPLMSpaceServices::Space3D, space.Put()), S_OK);
  EXPECT_EQ(updater->SetResolutionSpace(space), S_OK);
  // No Start comes before this record, and it succeeds on an updater created with 2.
  EXPECT_EQ(updater->RecordWithCEStamp(ZelPLMWorld::GetPLMID("PartRef"), ZelPLMCEStamp()), S_OK);
  EXPECT_EQ(updater->End(), S_OK);
  EXPECT_EQ(updater->RecordWithCEStamp(ZelPLMWorld::GetPLMID("Doc"), ZelPLMCEStamp()), S_OK);
  // A second End is no error: S_FALSE says that there was nothing left to end.
  EXPECT_EQ(updater->End(), S_FALSE);

  EXPECT_EQ(Calls(_Journal), (std::vector<std::string>{"Create 0", "SetResolutionSpace 3D 0",
                                                       "RecordWithCEStamp Bracket 0", "End 0",
                                                       "RecordWithCEStamp Datasheet 0", "End 1"}));
  // Index 4 is the record for Datasheet, made after the first End. Calls does not print the ended
  // field, so it is checked here.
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
  // No failure is set for Record: it is refused because the failed Start left the updater not
  // started.
  EXPECT_EQ(updater->Record(ZelPLMWorld::GetPLMID("Doc"), 0), E_FAIL);
}

// A batch larger than the distances the updater reads ahead, with what a batch may hold: an
// object named twice, a deleted one, one the world does not know, plain records. Applied with
// the journal watched and unwatched, it leaves the same attributes on every object.
std::vector<std::string> AppliedBatch(bool watched) {
  constexpr int kParts = 40;
  std::string json = R"({"objects":[)";
  for (int i = 1; i <= kParts; ++i) {
    json += (i > 1 ? R"(,{"name":"P)" : R"({"name":"P)") + std::to_string(i) + R"(","kind":"reference")" +
            R"(,"attributes":{"current":"IN_WORK","owner":"o)" + std::to_string(i) + "\"}" +
            (i % 7 == 0 ? R"(,"deleted":true)" : "") + "}";
  }
  json += "]}";
  std::string error;
  // The load replaces the whole world, so a second run starts from the same state as the first.
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(ZelPLMWorld::LoadText(json, error, "batch world"), S_OK) << error;
  // The recorder exists only when asked for and lasts until the function returns, so it watches
  // the whole batch.
  std::optional<ZelJournalRecorder> journal;
  if (watched) journal.emplace();

  ZelIPLMUpdateSessionAfterShortTransaction_var updater;
  EXPECT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(0, updater.Put()), S_OK);
  EXPECT_EQ(updater->Start(), S_OK);
  ZelPLMID_Any unknown;
  EXPECT_EQ(unknown.FromString("0123456789abcdef0123456789abcdef"), S_OK);
  // Records go from P40 down to P1, against the order of the file, so objects are not met in the
  // order they were loaded.
  for (int i = kParts; i >= 1; --i) {
    const ZelPLMID plmid = ZelPLMWorld::GetPLMID("P" + std::to_string(i));
    if (i % 5 == 0) {
      EXPECT_EQ(updater->Record(plmid, 0), S_OK);
      continue;
    }
    ZelOmxKeyValueBlock block;
    block.SetValue("current", ZelOmxAny(ZelUnicodeString("RELEASED " + std::to_string(i))));
    if (i % 3 == 0) block.SetValue("modified", ZelOmxAny::CreateTime(i));
    EXPECT_EQ(updater->RecordWithAttributes(plmid, ZelPLMTypeH(), std::move(block)), S_OK);
    // P3 is recorded here with an owner and again at i = 3 with current and modified. Both records
    // must hold: the later one may not wipe out the owner "again".
    if (i == 22) {
      EXPECT_EQ(updater->RecordWithAttributes(ZelPLMID::MakeSimple(unknown), ZelPLMTypeH(), ZelOmxKeyValueBlock()), S_OK);
      ZelOmxKeyValueBlock again;
      again.SetValue("owner", ZelOmxAny(ZelUnicodeString("again")));
      EXPECT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("P3"), ZelPLMTypeH(), std::move(again)), S_OK);
    }
  }
  EXPECT_EQ(updater->Apply(), S_OK);

  std::vector<std::string> shown;
  for (int i = 1; i <= kParts; ++i) {
    const std::string name = "P" + std::to_string(i);
    std::string line = name;
    for (const char* attribute : {"current", "owner", "modified"}) {
      const auto value = ZelPLMWorld::GetAttribute(name, attribute);
      line.append(" ").append(value ? value->Str() : std::string("-"));
    }
    shown.push_back(line);
  }
  return shown;
}

// The host alone: no recorder watches the journal unless the batch asks for one.
class SessionBatchTest : public ZelHostTest {};

TEST_F(SessionBatchTest, ABatchAppliesTheSameWhetherTheJournalIsWatchedOrNot) {
  // If something were already watching, both runs would be watched and the comparison would prove
  // nothing.
  ASSERT_FALSE(ZelHostJournal::IsObserved());
  const std::vector<std::string> unwatched = AppliedBatch(false);
  const std::vector<std::string> watched = AppliedBatch(true);
  EXPECT_EQ(unwatched, watched);
  // Two equal lists could both be empty; the size rules that out and keeps the indexes below in
  // range.
  ASSERT_EQ(unwatched.size(), 40u);
  EXPECT_EQ(unwatched[0], "P1 RELEASED 1 o1 -");
  // 3 is divisible by 3, so P3 also has a modified time; P1 has none and shows "-".
  EXPECT_EQ(unwatched[2], "P3 RELEASED 3 again 3");
  // 5 is divisible by 5: a plain record without values, so P5 shows what was loaded.
  EXPECT_EQ(unwatched[4], "P5 IN_WORK o5 -");
  EXPECT_EQ(unwatched[6], "P7 IN_WORK o7 -");  // deleted on the server: nothing applied
}

}  // namespace

// The page server's built-in lifecycle API, the server's state kept apart from the host
// session's, and the agreement check between the two.
#include <gtest/gtest.h>

#include "PageServerFixture.h"
#include "ZelCommandHeader.h"
#include "ZelEventLoop.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"

namespace {

// The server takes an object's id or its name in the path: requests built on this use Bolt's id,
// others below say Bolt.
const std::string kBolt = std::string("/resources/lifecycle/") + kBoltId;

// Bodies are compared as whole text, so the order of members counts as well as their values. Bolt
// and Nut have the same type but not the same answer: IN_WORK offers Bolt two moves, while Nut is
// FROZEN under its own policy and has none left.
TEST_F(PageServerTest, TheApiReadsAnObjectWithTheStatesItsPolicyAllows) {
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/resources/lifecycle/B0170000000000000000000000000001", 200,
       R"({"id":"B0170000000000000000000000000001","type":"Part","attributes":{"current":"IN_WORK","cestamp":"CE.1","owner":"alice"},"transitions":["FROZEN","RELEASED"]})"},
      {"/resources/lifecycle/Nut", 200,  // by name too; its own policy
       R"({"id":"B0170000000000000000000000000002","type":"Part","attributes":{"current":"FROZEN","cestamp":"CE.B7"},"transitions":[]})"},
      {"/resources/lifecycle/Sketch", 200,  // no policy for its type
       R"({"id":"B0170000000000000000000000000003","type":"Document","attributes":{"current":"IN_WORK"},"transitions":[]})"},
      {"/resources/lifecycle/Nothing", 404, R"({"error":"no object Nothing on the server"})"},
  };
  for (const Case& c : cases) {
    const ZelWebResponse response = Ask("GET", c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
  }
  ZelPLMWorld::SetDeletedOnServer("Sketch", true);
  EXPECT_EQ(Ask("GET", "/resources/lifecycle/Sketch").status, 404);
  // Sketch is deleted on the server by now, yet the answer is 405 and not 404: the refused method
  // wins over the missing object.
  EXPECT_EQ(Ask("DELETE", "/resources/lifecycle/Sketch").status, 405);
}

TEST_F(PageServerTest, AMaturityChangeIsCheckedAgainstThePolicyAndStampsTheObject) {
  // 90,500 ms are 90 whole seconds and a half that the date drops: from the clock's start at
  // 1767225600, the changes below are dated 1767225690.
  ZelEventLoop::Get().AdvanceClock(90'500);
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* answer;
  } cases[] = {
      {"/resources/lifecycle/Bolt/maturity", R"({"target": "FROZEN"})", 200,
       R"({"id":"B0170000000000000000000000000001","attributes":{"current":"FROZEN","cestamp":"CE.2","owner":"alice","modified":"1767225690"}})"},
      {"/resources/lifecycle/Bolt/maturity", R"({"target": "WITHDRAWN"})", 409,
       R"({"error":"the policy does not let Bolt move from \"FROZEN\" to \"WITHDRAWN\""})"},
      {"/resources/lifecycle/Nut/maturity", R"({"target": "IN_WORK"})", 409,
       R"({"error":"the policy does not let Nut move from \"FROZEN\" to \"IN_WORK\""})"},
      {"/resources/lifecycle/Bolt/maturity", R"(["RELEASED"])", 400,
       R"({"error":"the body is a JSON object {\"target\": STATE}"})"},
      {"/resources/lifecycle/Bolt/maturity", R"({"target": 3})", 400,
       R"({"error":"the body's \"target\" is the state to move to, a text"})"},
      {"/resources/lifecycle/Bolt/maturity", R"({"target": "RELEASED"})", 200,
       R"({"id":"B0170000000000000000000000000001","attributes":{"current":"RELEASED","cestamp":"CE.3","owner":"alice","modified":"1767225690"}})"},
  };
  // The rows run in order on one world and build on each other. The first takes Bolt from IN_WORK
  // to FROZEN and from CE.1 to CE.2; the four refusals must change nothing, so the last row still
  // starts from FROZEN and gets CE.3. Another accepted move of Bolt in between would shift that
  // stamp.
  for (const Case& c : cases) {
    const ZelWebResponse response = Ask("POST", c.path, c.body);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(response.body, c.answer) << c.body;
  }
  EXPECT_EQ(Session("Bolt", "current"), "IN_WORK");
  EXPECT_EQ(Server("Nut", "cestamp"), "CE.B7");
}

TEST_F(PageServerTest, AnEvolutionIsCreatedOnTheServerWithAnIdOfItsOwnEveryRunAlike) {
  const ZelWebResponse first = Ask("POST", kBolt + "/evolution");
  EXPECT_EQ(first.status, 201);
  const ZelWebResponse second = Ask("POST", kBolt + "/evolution");
  EXPECT_EQ(second.status, 201);
  EXPECT_NE(first.body, second.body);
  // The ids depend on the source and the count only.
  ZelResetPlatform();
  // After the reset and a fresh load the count starts over, so this request must repeat the first
  // answer to the letter, id and date included.
  std::string error;
  ASSERT_EQ(ZelPLMWorld::LoadText(kPageServerWorld, error), S_OK);
  EXPECT_EQ(Ask("POST", kBolt + "/evolution").body, first.body);
  // The body opens with {"id":" which is 7 characters long, and an id has 32 hexadecimal digits,
  // so this cuts out the id without parsing the JSON.
  const std::string id = first.body.substr(7, 32);
  // State, stamp and owner are Bolt's own; the modified date is added and shows the clock's start,
  // as nothing here advances the clock.
  EXPECT_EQ(first.body, R"({"id":")" + id +
                            R"(","from":"B0170000000000000000000000000001","attributes":{"current":"IN_WORK","cestamp":"CE.1","owner":"alice","modified":"1767225600"}})");
  // Readable on the server, unknown to the session; its type's policy applies.
  const ZelWebResponse read = Ask("GET", "/resources/lifecycle/" + id);
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find(R"("transitions":["FROZEN","RELEASED"])"), std::string::npos);
  EXPECT_FALSE(ZelPLMWorld::HasObject(id));
  EXPECT_EQ(Ask("POST", "/resources/lifecycle/" + id + "/maturity", R"({"target":"RELEASED"})").status, 200);
}

// The host's session updater, as the module drives it for a page message.
void ApplyThroughTheSession(const char* name, const char* current, bool reload) {
  // An ASSERT that fails here ends this helper but not the test that called it, whose later
  // expectations then run on a session that was not updated.
  ZelIPLMUpdateSessionAfterShortTransaction_var updater;
  ASSERT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(0, updater.Put()), S_OK);
  ASSERT_EQ(updater->Start(), S_OK);
  // A reload names the object and carries no values, so current is not read on this branch and may
  // be null.
  if (reload) {
    ASSERT_EQ(updater->Record(ZelPLMWorld::GetPLMID(name), 0), S_OK);
  } else {
    ZelOmxKeyValueBlock block;
    block.SetValue("current", ZelOmxAny(ZelUnicodeString(current)));
    ASSERT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID(name), ZelPLMTypeH(), block), S_OK);
  }
  ASSERT_EQ(updater->Apply(), S_OK);
}

TEST_F(PageServerTest, TheSessionChangesOnlyThroughTheHostsServices) {
  EXPECT_EQ(Server("Bolt", "current"), "IN_WORK");  // loading sets both alike
  Ask("POST", kBolt + "/maturity", R"({"target": "FROZEN"})");
  EXPECT_EQ(Server("Bolt", "current"), "FROZEN");
  EXPECT_EQ(Session("Bolt", "current"), "IN_WORK");

  // Apply of recorded values sets the session's, whatever the server has.
  ApplyThroughTheSession("Bolt", "RELEASED", false);
  EXPECT_EQ(Session("Bolt", "current"), "RELEASED");
  EXPECT_EQ(Server("Bolt", "current"), "FROZEN");
  // A reload takes the server's state, all of it.
  ApplyThroughTheSession("Bolt", nullptr, true);
  EXPECT_EQ(Session("Bolt", "current"), "FROZEN");
  // The stamp shows that a reload brings more than the state: the move to FROZEN had taken the
  // server from CE.1 to CE.2, and the values applied above did not include it.
  EXPECT_EQ(Session("Bolt", "cestamp"), "CE.2");

  // A refresh of the session does the same for every object.
  Ask("POST", kBolt + "/maturity", R"({"target": "RELEASED"})");
  // Nut is put out of step from the other side, session IN_WORK against server FROZEN, so the
  // refresh has two objects to correct.
  ApplyThroughTheSession("Nut", "IN_WORK", false);
  ZelRaiseSessionRefresh();
  EXPECT_EQ(Session("Bolt", "current"), "RELEASED");
  EXPECT_EQ(Session("Nut", "current"), "FROZEN");

  // A test's own change is the server's and the session's alike.
  ZelPLMWorld::SetAttribute("Sketch", "current", ZelUnicodeString("OBSOLETE"));
  EXPECT_EQ(Server("Sketch", "current"), "OBSOLETE");
  EXPECT_EQ(Session("Sketch", "current"), "OBSOLETE");
  EXPECT_TRUE(ZelPageServer::CheckAgreement(true).empty());
}

TEST_F(PageServerTest, TheHostsRefreshCommandReloadsTheSessionWhateverStandsForIt) {
  struct Case {
    const char* header;
    const char* module;
    const char* className;
  } cases[] = {
      {"PLMRefresh", "Scenario", "recording:PLMRefresh"},       // as a scenario declares it
      {"Refresher", "ZelAuthoringBaseUI", "ZelAuthCmdRefresh"},  // the host's command under another header
  };
  for (const Case& c : cases) {
    Ask("POST", kBolt + "/maturity", R"({"target": "FROZEN"})");
    ZelCommandClassRegistry::RegisterRecording(c.module, c.className);
    ZelCommandHeader* header = ZelCommandHeader::Register(c.header, c.module, c.className);
    ASSERT_NE(header, nullptr);
    // Registering the class and the header must not reload anything by itself; the change has to
    // come from StartCommand.
    EXPECT_EQ(Session("Bolt", "current"), "IN_WORK") << c.header;
    header->StartCommand();
    EXPECT_EQ(Session("Bolt", "current"), "FROZEN") << c.header;
    // The refresh left Bolt FROZEN in the session, so without a fresh world the second row would
    // fail its check for IN_WORK.
    ZelResetPlatform();
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(kPageServerWorld, error), S_OK);
  }
}

TEST_F(PageServerTest, AnObjectThePageDeletedLeavesTheSessionWhenReloaded) {
  // {id} takes its value from the path, here Bolt, and the effect uses it again, so the request
  // deletes Bolt on the server while the session keeps it.
  Routes(R"({"routes": [{"method": "DELETE", "path": "/parts/{id}", "status": 204, "effect": {"delete": ["{id}"]}}]})");
  Ask("DELETE", "/parts/Bolt");
  // The deletion counts as one difference, not as one for each attribute Bolt had.
  EXPECT_EQ(ZelPageServer::CheckAgreement().size(), 1u);
  ApplyThroughTheSession("Bolt", nullptr, true);
  EXPECT_FALSE(ZelPLMWorld::IsLoaded("Bolt"));
  EXPECT_TRUE(ZelPageServer::CheckAgreement(true).empty());
}

TEST_F(PageServerTest, WhatTheApiAnswersCarriedToTheSessionAsTheModuleDoesLeavesNothingStale) {
  ZelEventLoop::Get().AdvanceClock(12'345);
  ASSERT_EQ(Ask("POST", kBolt + "/maturity", R"({"target": "RELEASED"})").status, 200);
  // One move changes current, cestamp and modified. The block below has to carry all three, or the
  // one left out would stay stale.
  ASSERT_EQ(ZelPageServer::CheckAgreement().size(), 3u);
  // onMaturityModification's values as the module records them: texts, and the date the page
  // posts in milliseconds as a time value of seconds.
  ZelIPLMUpdateSessionAfterShortTransaction_var updater;
  ASSERT_EQ(ZelIPLMUpdateSessionAfterShortTransaction::Create(0, updater.Put()), S_OK);
  ASSERT_EQ(updater->Start(), S_OK);
  ZelOmxKeyValueBlock block;
  block.SetValue("current", ZelOmxAny(ZelUnicodeString(Server("Bolt", "current"))));
  block.SetValue("cestamp", ZelOmxAny(ZelUnicodeString(Server("Bolt", "cestamp"))));
  // The value needs 64 bits: 1767225612 seconds become 1767225612000 ms. Without the division
  // below, the session would get a date a thousand times too large and disagree with the server.
  const std::int64_t postedMs = std::stoll(Server("Bolt", "modified")) * 1000;  // what the page posts
  block.SetValue("modified", ZelOmxAny::CreateTime(postedMs / 1000));
  ASSERT_EQ(updater->RecordWithAttributes(ZelPLMWorld::GetPLMID("Bolt"), ZelPLMTypeH(), block), S_OK);
  ASSERT_EQ(updater->Apply(), S_OK);
  EXPECT_TRUE(ZelPageServer::CheckAgreement(true).empty());
  EXPECT_EQ(Session("Bolt", "modified"), "1767225612");
}

std::vector<std::string> Lines(const std::vector<ZelPageServer::Stale>& stale) {
  std::vector<std::string> lines;
  // An attribute the session lacks leaves nothing after the slash, as in "Sketch owner carol/".
  for (const auto& s : stale) lines.push_back(s.object + " " + s.attribute + " " + s.server + "/" + s.session);
  return lines;
}

TEST_F(PageServerTest, DifferencesAreJournaledOnceWhileTheyLastAndAllAtTheEnd) {
  // No traffic: nothing to compare, nothing journaled.
  ZelPLMWorld::SetAttribute("Bolt", "owner", ZelUnicodeString("bob"));
  EXPECT_TRUE(ZelPageServer::CheckAgreement().empty());
  EXPECT_TRUE(ZelPageServer::CheckAgreement(true).empty());

  Routes(R"({"routes": [{"method": "POST", "path": "/lost/{id}", "effect": {"set": {"{id}": {"current": "RELEASED"},
    "Shelved": {"current": "RELEASED"}, "Sketch": {"owner": "carol"}}, "delete": ["Nut"]}}]})");
  Ask("POST", "/lost/Bolt");
  const std::vector<std::string> expected = {"Bolt current RELEASED/IN_WORK", "Sketch owner carol/",
                                             "Nut deleted true/false"};
  EXPECT_EQ(Lines(ZelPageServer::CheckAgreement()), expected);  // Shelved is not in the session
  // The same list comes back although nothing new is journaled: the result tells what differs now,
  // the journal when a difference appeared.
  EXPECT_EQ(Lines(ZelPageServer::CheckAgreement()), expected);
  // Bolt's session value goes from IN_WORK to FROZEN while the server has RELEASED. That is a new
  // difference for the same attribute, so it is journaled again.
  ApplyThroughTheSession("Bolt", "FROZEN", false);  // a message that carried the wrong state
  ZelPageServer::CheckAgreement();
  // This sets both sides to carol, so Sketch drops out of the entries at the end.
  ZelPLMWorld::SetAttribute("Sketch", "owner", ZelUnicodeString("carol"));
  ZelPageServer::CheckAgreement(true);
  // Six entries: three from the first check, none from the second, one for Bolt's changed value,
  // and two from the check with true, which repeats what still differs even when it was journaled
  // before.
  EXPECT_EQ(Events("session.stale", {"object", "attribute", "server", "session", "at"}),
            (std::vector<std::string>{
                "object=Bolt attribute=current server=RELEASED session=IN_WORK at=message",
                "object=Sketch attribute=owner server=carol session= at=message",
                "object=Nut attribute=deleted server=true session=false at=message",
                "object=Bolt attribute=current server=RELEASED session=FROZEN at=message",
                "object=Bolt attribute=current server=RELEASED session=FROZEN at=end",
                "object=Nut attribute=deleted server=true session=false at=end",
            }));
}

}  // namespace

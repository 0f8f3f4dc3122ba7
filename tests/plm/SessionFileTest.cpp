/*
 * Feeds broken and sound JSON to the PLM world loader and checks what the world holds afterwards.
 * Broken texts run as a parameterized table through LoadText, and unreadable paths go through
 * LoadFile; both must fail with an error that names the source and leave the fixture's world in
 * place. A sound text must instead discard that world completely. The checks on PartRef and the
 * server URL rely on the world.json that SetUp loads first.
 */
#include <gtest/gtest.h>

#include <string>

#include "PLMWorldFixture.h"
#include "ZelQDMNavPLMServices.h"

namespace {

struct BadFile {
  const char* json;
  // The start of the expected error, not always its full text: the first row stops after "not
  // valid JSON: ", so further detail may follow.
  const char* message;
};

const BadFile kBadFiles[] = {
    {"{\"objects\": [", "bad.json: not valid JSON: "},
    {"[]", "bad.json: (top level): expected an object, found an array"},
    {"{\"object\": []}", "bad.json: object: unknown member"},
    {"{\"objects\": [{\"name\": \"A\"}, {\"name\": \"B\", \"kind\": \"part\"}]}",
     "bad.json: objects[1].kind: unknown kind \"part\" (reference, instance, occurrence or other)"},
    {"{\"objects\": [{\"name\": \"A\"}, {\"name\": \"A\"}]}", "bad.json: objects[1].name: name \"A\" given twice"},
    {"{\"objects\": [{\"alias\": \"A\"}]}", "bad.json: objects[0]: member \"name\" missing"},
    {"{\"objects\": [{\"name\": \"A\", \"id\": \"12\"}]}",
     "bad.json: objects[0].id: not a physical id (32 hexadecimal digits, not all zero): \"12\""},
    {"{\"objects\": [{\"name\": \"A\"}, {\"name\": \"I\", \"kind\": \"instance\", \"reference\": \"A\"}]}",
     "bad.json: objects[1].reference: names an object that is not a reference"},
    {"{\"objects\": [{\"name\": \"A\", \"operations\": [1, \"2\"]}]}",
     "bad.json: objects[0].operations[1]: expected an integer, found a string"},
    {"{\"objects\": [{\"name\": \"A\", \"deleted\": 1}]}", "bad.json: objects[0].deleted: expected true or false, found a number"},
    {"{\"objects\": [{\"name\": \"A\", \"failures\": {\"GetPLMID\": \"E_BAD\"}}]}",
     "bad.json: objects[0].failures.GetPLMID: unknown status \"E_BAD\""},
    {"{\"objects\": [{\"name\": \"A\", \"menu\": [{\"starter\": \"S\", \"container\": \"C\"}]}]}",
     "bad.json: objects[0].menu[0]: a menu item is exactly one of \"starter\", \"container\", \"separator\""},
    {"{\"selection\": [\"Nobody\"]}", "bad.json: selection[0]: no object named \"Nobody\""},
    {"{\"objects\": [{\"name\": \"A\", \"loaded\": false}], \"selection\": [[\"A\"]]}",
     "bad.json: selection[0]: names an object that is not loaded in the session"},
    {"{\"connections\": [{\"parameters\": {\"ENV_HOST\": \"x\"}}]}", "bad.json: connections[0].parameters.ENV_HOST: unknown member"},
    {"{\"failures\": {\"GetEverything\": \"E_FAIL\"}}", "bad.json: failures.GetEverything: unknown operation"},
    {"{\"access\": {\"Cmd\": \"yes\"}}", "bad.json: access.Cmd: expected true or false, found a string"},
    {"{\"lifecycleControls\": [{\"second\": 5000000000}]}", "bad.json: lifecycleControls[0].second: status out of range"},
    {"{\"changeActions\": {\"current\": \"Nobody\"}}", "bad.json: changeActions.current: no object named \"Nobody\""},
    {"{\"upsMessage\": \"a\", \"upsMessage\": \"b\"}", "bad.json: upsMessage: member given twice"},
};

class BadSessionFile : public PLMWorldTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSessionFile, IsRefusedWithItsMessageAndTheWorldStaysAsItWas) {
  std::string error;
  // The third argument is the label that opens the error, which is why the table's messages start
  // with bad.json. Failure statuses are negative, so S_FALSE (1) would not pass as a refusal.
  EXPECT_LT(ZelPLMWorld::LoadText(GetParam().json, error, "bad.json"), 0);
  EXPECT_EQ(error.rfind(GetParam().message, 0), 0u) << error;
  EXPECT_TRUE(ZelPLMWorld::HasObject("PartRef"));
  EXPECT_EQ(ZelPLMWorld::GetServerBaseUrl(), "https://plm.example:443/space");
}

INSTANTIATE_TEST_SUITE_P(Files, BadSessionFile, ::testing::ValuesIn(kBadFiles));

TEST_F(PLMWorldTest, AFileThatCannotBeReadIsNamed) {
  // The second path is the directory that holds world.json: it exists, yet it cannot be read as a
  // file.
  for (const char* path : {ZEL_TEST_DATA "/plm/no-such-world.json", ZEL_TEST_DATA "/plm"}) {
    std::string error;
    EXPECT_LT(ZelPLMWorld::LoadFile(path, error), 0);
    EXPECT_EQ(error, std::string(path) + ": cannot read the file");
  }
  EXPECT_TRUE(ZelPLMWorld::HasObject("PartRef"));
}

TEST_F(PLMWorldTest, AGoodTextReplacesTheWholeWorld) {
  std::string error;
  // Statuses are given in two forms: the text 0x80070057 is E_INVALIDARG, and the signed number
  // -2147467259 is 0x80004005, E_FAIL. The first is set on the object Only, the second on the
  // world as a whole.
  ASSERT_EQ(ZelPLMWorld::LoadText(R"({
      "objects": [{"name": "Only", "kind": "reference", "failures": {"GetPLMID": "0x80070057"}}],
      "failures": {"GetPLMIDFromPhysicalID": -2147467259}
    })", error), S_OK) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(ZelPLMWorld::HasObject("PartRef"));
  EXPECT_EQ(ZelPLMWorld::GetServerBaseUrl(), "");
  EXPECT_EQ(ZelPLMWorld::GetAttribute("Only", "current"), std::nullopt);
  // An object without an id gets one of its own, stable for its name.
  EXPECT_FALSE(ZelPLMWorld::GetPhysicalId("Only").IsEmpty());

  ZelPLMID plmid;
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMID(ZelPLMWorld::GetComponent("Only").Get(), plmid, 1, 0), E_INVALIDARG);
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> ids;
  // The key is an id this world holds, so the E_FAIL below comes from the configured failure and
  // not from an unknown id.
  ids.Insert(ZelPLMWorld::GetPhysicalId("Only"), ZelPLMID_Null);
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, ids), E_FAIL);
}

}  // namespace

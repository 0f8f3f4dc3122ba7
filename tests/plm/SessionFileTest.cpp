/*
 * Checks how a PLM world is loaded from JSON: bad input is refused with a message that gives the
 * place and the member at fault, and the world loaded before stays in use, while good input
 * replaces it whole. The refusals are rows of a table run by one parameterized test, and the
 * fixture loads world.json afresh before each row. The remaining tests take paths that cannot be
 * read and a good text, whose failure statuses are then seen through service calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "PLMWorldFixture.h"
#include "ZelQDMNavPLMServices.h"

namespace {

struct BadFile {
  const char* json;
  // Matched from its start, so it may stop early: rows ending in "not valid JSON: " leave the
  // parser's own wording open.
  const char* message;
};

// A message is file:line:column, then the member's path, then the problem. A bad value is placed
// at the value: in the fourth row "part" begins at column 51. An unknown or repeated member is
// placed at its name, a missing one at the object that lacks it. Text that ends too soon is placed
// just past its end: the first row has 13 characters and reports column 14. Ids are compared
// without regard to case, so 0A... and 0a... are the same id given twice.
const BadFile kBadFiles[] = {
    {"{\"objects\": [", "bad.json:1:14: not valid JSON: "},
    {"[]", "bad.json:1:1: (top level): expected an object, found an array"},
    {"{\"object\": []}", "bad.json:1:2: object: unknown member"},
    {"{\"objects\": [{\"name\": \"A\"}, {\"name\": \"B\", \"kind\": \"part\"}]}",
     "bad.json:1:51: objects[1].kind: unknown kind \"part\" (reference, instance, occurrence or other)"},
    {"{\"objects\": [{\"name\": \"A\"}, {\"name\": \"A\"}]}", "bad.json:1:38: objects[1].name: name \"A\" given twice"},
    {"{\"objects\": [{\"alias\": \"A\"}]}", "bad.json:1:14: objects[0]: member \"name\" missing"},
    {"{\"objects\": {\"name\": \"A\"}}", "bad.json:1:13: objects: expected an array, found an object"},
    {"{\"objects\": [7]}", "bad.json:1:14: objects[0]: expected an object, found a number"},
    {"{\"objects\": [{\"name\": \"A\", \"id\": \"0A000000000000000000000000000001\"}, "
     "{\"name\": \"B\", \"id\": \"0a000000000000000000000000000001\"}]}",
     "bad.json:1:91: objects[1].id: physical id \"0A000000000000000000000000000001\" given twice"},
    // The name is checked before the id.
    {"{\"objects\": [{\"name\": \"A\", \"id\": \"0A000000000000000000000000000001\"}, {\"name\": \"A\", \"id\": \"12\"}]}",
     "bad.json:1:80: objects[1].name: name \"A\" given twice"},
    {"{\"objects\": [{\"name\": \"A\", \"id\": \"12\"}]}",
     "bad.json:1:34: objects[0].id: not a physical id (32 hexadecimal digits, not all zero): \"12\""},
    {"{\"objects\": [{\"name\": \"A\"}, {\"name\": \"I\", \"kind\": \"instance\", \"reference\": \"A\"}]}",
     "bad.json:1:76: objects[1].reference: names an object that is not a reference"},
    // An object may name one given after it; of several problems the first reported is the
    // first of every object's name, id and kind, then the first of the other members in the
    // order of the file.
    {"{\"objects\": [{\"name\": \"I\", \"kind\": \"instance\", \"reference\": \"A\"}, {\"name\": \"A\", \"kind\": \"part\"}]}",
     "bad.json:1:89: objects[1].kind: unknown kind \"part\""},
    {"{\"objects\": [{\"name\": \"A\", \"deleted\": 1}, {\"name\": \"A\"}]}",
     "bad.json:1:52: objects[1].name: name \"A\" given twice"},
    {"{\"objects\": [{\"name\": \"I\", \"kind\": \"instance\", \"reference\": \"Nobody\"}, {\"name\": \"B\", \"deleted\": 1}]}",
     "bad.json:1:61: objects[0].reference: no object named \"Nobody\""},
    {"{\"objects\": [{\"name\": \"I\", \"kind\": \"instance\", \"reference\": \"A\", \"deleted\": 1}, {\"name\": \"A\"}]}",
     "bad.json:1:61: objects[0].reference: names an object that is not a reference"},
    {"{\"objects\": [{\"name\": \"I\", \"kind\": \"instance\", \"deleted\": 1, \"reference\": \"Nobody\"}]}",
     "bad.json:1:59: objects[0].deleted: expected true or false, found a number"},
    {"{\"objects\": [{\"name\": \"O\", \"kind\": \"occurrence\", \"shows\": \"O\"}]}",
     "bad.json:1:59: objects[0].shows: an occurrence cannot show itself"},
    {"{\"objects\": [{\"name\": \"A\", \"operations\": [1, \"2\"]}]}",
     "bad.json:1:46: objects[0].operations[1]: expected an integer, found a string"},
    {"{\"objects\": [{\"name\": \"A\", \"deleted\": 1}]}", "bad.json:1:39: objects[0].deleted: expected true or false, found a number"},
    {"{\"objects\": [{\"name\": \"A\", \"failures\": {\"GetPLMID\": \"E_BAD\"}}]}",
     "bad.json:1:53: objects[0].failures.GetPLMID: unknown status \"E_BAD\""},
    {"{\"objects\": [{\"name\": \"A\", \"menu\": [{\"starter\": \"S\", \"container\": \"C\"}]}]}",
     "bad.json:1:37: objects[0].menu[0]: a menu item is exactly one of \"starter\", \"container\", \"separator\""},
    {"{\"selection\": [\"Nobody\"]}", "bad.json:1:16: selection[0]: no object named \"Nobody\""},
    {"{\"objects\": [{\"name\": \"A\", \"loaded\": false}], \"selection\": [[\"A\"]]}",
     "bad.json:1:61: selection[0]: names an object that is not loaded in the session"},
    {"{\"connections\": [{\"parameters\": {\"ENV_HOST\": \"x\"}}]}", "bad.json:1:34: connections[0].parameters.ENV_HOST: unknown member"},
    {"{\"failures\": {\"GetEverything\": \"E_FAIL\"}}", "bad.json:1:32: failures.GetEverything: unknown operation"},
    {"{\"access\": {\"Cmd\": \"yes\"}}", "bad.json:1:20: access.Cmd: expected true or false, found a string"},
    {"{\"lifecycleControls\": [{\"second\": 5000000000}]}", "bad.json:1:35: lifecycleControls[0].second: status out of range"},
    {"{\"changeActions\": {\"current\": \"Nobody\"}}", "bad.json:1:31: changeActions.current: no object named \"Nobody\""},
    {"{\"upsMessage\": \"a\", \"upsMessage\": \"b\"}", "bad.json:1:21: upsMessage: member given twice"},
    {"{\"objects\": [{\"name\": \"A\", \"policy\": \"Part\"}], \"policies\": {\"Other\": {}}}",
     "bad.json:1:38: objects[0].policy: no policy named \"Part\""},
    {"{\"policies\": {\"Part\": {\"IN_WORK\": \"FROZEN\"}}}",
     "bad.json:1:35: policies.Part.IN_WORK: expected an array, found a string"},
    // Places count lines from 1 and characters (not bytes) from 1 on their line.
    {"{\n  \"objects\": [{\"name\": \"\xC3\xA9\xC3\xA9\", \"alias\": \"\u00e9\u00e9\", \"kind\": 7}]\n}",
     "bad.json:2:53: objects[0].kind: expected a string, found a number"},
    {"{\"upsMessage\": \"\xE2\x82\xAC\", \n\"\xC3\xA9\": 1}", "bad.json:2:1: \xC3\xA9: unknown member"},
    {"{\"upsMessage\": \"\xE2\x82\xAC\xFF\"}", "bad.json:1:18: not valid JSON: "},
    {"{\"upsMessage\": \"\xE2\x82\xAC\x01\"}", "bad.json:1:18: not valid JSON: "},
    {"{\"upsMessage\": \"\xE2\x82\xAC\"\n  \"modifiedText\": null}", "bad.json:2:3: not valid JSON: "},
};

// WithParamInterface adds the row to the existing fixture, so SetUp has already loaded a good
// world that a refused text could damage.
class BadSessionFile : public PLMWorldTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSessionFile, IsRefusedWithItsMessageAndTheWorldStaysAsItWas) {
  std::string error;
  // The third argument is the name that opens the message; no file of that name is read.
  EXPECT_LT(ZelPLMWorld::LoadText(GetParam().json, error, "bad.json"), 0);
  // rfind with position 0 looks at the start of the text alone, so this is a "starts with" test.
  // An empty error fails it, as rfind then returns npos.
  EXPECT_EQ(error.rfind(GetParam().message, 0), 0u) << error;
  // One object and one setting outside the objects stand for the whole world: neither may be lost
  // to a text that fails partway.
  EXPECT_TRUE(ZelPLMWorld::HasObject("PartRef"));
  EXPECT_EQ(ZelPLMWorld::GetServerBaseUrl(), "https://plm.example:443/space");
}

// With no name generator given, tests are named by row index, so a row put in the middle renames
// those after it.
INSTANTIATE_TEST_SUITE_P(Files, BadSessionFile, ::testing::ValuesIn(kBadFiles));

TEST_F(PLMWorldTest, AFileThatCannotBeReadIsNamed) {
  // The second path is an existing directory. On Linux a directory can be opened for reading and
  // fails at the read itself, so checking the open would not be enough.
  for (const char* path : {ZEL_TEST_DATA "/plm/no-such-world.json", ZEL_TEST_DATA "/plm"}) {
    std::string error;
    EXPECT_LT(ZelPLMWorld::LoadFile(path, error), 0);
    EXPECT_EQ(error, std::string(path) + ": cannot read the file");
  }
  EXPECT_TRUE(ZelPLMWorld::HasObject("PartRef"));
}

TEST_F(PLMWorldTest, AGoodTextReplacesTheWholeWorld) {
  std::string error;
  // A status can be written as hexadecimal text or as a signed number: 0x80070057 is E_INVALIDARG
  // and -2147467259 is E_FAIL. The first belongs to one object, the second to the whole world.
  ASSERT_EQ(ZelPLMWorld::LoadText(R"({
      "objects": [{"name": "Only", "kind": "reference", "failures": {"GetPLMID": "0x80070057"}}],
      "failures": {"GetPLMIDFromPhysicalID": -2147467259}
    })", error), S_OK) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(ZelPLMWorld::HasObject("PartRef"));
  EXPECT_EQ(ZelPLMWorld::GetServerBaseUrl(), "");
  // An attribute the text does not give has no value at all, which is not the same as an empty
  // text.
  EXPECT_EQ(ZelPLMWorld::GetAttribute("Only", "current"), std::nullopt);
  // An object without an id gets one of its own, stable for its name.
  EXPECT_FALSE(ZelPLMWorld::GetPhysicalId("Only").IsEmpty());

  ZelPLMID plmid;
  // The status set on the object comes back from the service unchanged, which shows that the
  // hexadecimal text was read as a number.
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMID(ZelPLMWorld::GetComponent("Only").Get(), plmid, 1, 0), E_INVALIDARG);
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> ids;
  // The id is the key and the null PLMID a placeholder for the answer.
  ids.Insert(ZelPLMWorld::GetPhysicalId("Only"), ZelPLMID_Null);
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, ids), E_FAIL);
}

}  // namespace

// What the page receives from the host: the object map, one object or a list of objects with
// their names and data, the context menus and the completion calls, read back from the
// recording page as it got them.
#include <gtest/gtest.h>

#include "ZelBoxing.h"
#include "ZelHostControls.h"
#include "ZelListVal.h"
#include "ZelPanelTestFixture.h"

namespace {

// Texts that break a naive JavaScript literal or would run as code.
const char* const kHostile[] = {
    "O'Brien",
    "say \"hi\"",
    "back\\slash\\",
    "two\nlines\r\tand a tab",
    "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",
    "');alert(1);//",
    "\");alert(1);//",
    "x\\');alert(1);//",
};

// JsLiteral has to supply the quotes around the alias, because the raw text stops right after the
// colon. A name with quotes, backslashes or line breaks therefore reaches the world as valid JSON
// and comes out as the same text.
std::string ObjectsWithAlias(const std::string& alias) {
  return R"([{"name":"Bolt","kind":"reference","alias":)" + JsLiteral(alias) + R"(,"operations":[1,5]}])";
}

class PageCallsTest : public ZelPanelTest {
 protected:
  // Selects world objects in the order given, which is the order the tests expect in the page's
  // list. The data is keyed by PLMID, so an object without an entry there is sent without extra
  // members.
  void GiveSelection(std::initializer_list<const char*> names,
                     const ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data = ZelOmxOHMap<ZelPLMID, ZelOmxAny>()) {
    ZelListValZelBaseUnknown_var selection;
    for (const char* name : names) selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent(name)));
    (void)_Controller->SetSelection(selection, data);
  }
  // Positions count from 1: in an addItem call, 1 is the physical id and 2 the name.
  std::string Arg(const ZelOmxAny& args, int position) { return args.GetValueAt(position).GetString().Str(); }
  // A missing key gives "<absent>", so that a member sent as an empty text can be told from one
  // that was never sent.
  std::string Member(const ZelOmxAny& object, const char* key) {
    const ZelOmxAny* value = object.Find(ZelUnicodeString(key));
    return value ? value->GetString().Str() : std::string("<absent>");
  }
};

class HostileNameTest : public PageCallsTest, public ::testing::WithParamInterface<const char*> {};

// A selection of exactly one object is sent through addItem; two objects go through addItems
// instead.
TEST_P(HostileNameTest, OneObjectArrivesWithItsNameUnchanged) {
  LoadWorld(TestWorld(ObjectsWithAlias(GetParam())));
  OpenPanel();
  GiveSelection({"Bolt"});
  Post("pageLoaded");
  const ZelOmxAny received = Received();
  const auto items = CallsOf(received, "addItem");
  ASSERT_EQ(items.size(), 1u) << received.ToJSON();
  EXPECT_EQ(Arg(items[0], 1), ZelPLMWorld::GetPhysicalIdText("Bolt").Str());
  EXPECT_EQ(Arg(items[0], 2), GetParam());
  EXPECT_EQ(Pwned(), 0);
}

// Bolt carries the hostile text as both key and value of its data, while Nut carries it as its
// name, so one list call covers all three places.
TEST_P(HostileNameTest, DataKeysAndValuesArriveUnchanged) {
  LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference","alias":"Bolt"},
                          {"name":"Nut","kind":"reference","alias":)" + JsLiteral(GetParam()) + "}]"));
  OpenPanel();
  ZelOmxAny boltData = ZelOmxAny::CreateMap();
  boltData.SetKey(ZelUnicodeString(GetParam()), ZelOmxAny(ZelUnicodeString(GetParam())));
  boltData.SetKey("rev", ZelOmxAny::CreateInteger(3));  // not a text: sent as ''
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data;
  // Only Bolt gets an entry, which is why Nut's object is expected to hold two members.
  data.Insert(ZelPLMWorld::GetPLMID("Bolt"), boltData);
  GiveSelection({"Bolt", "Nut"}, data);
  Post("pageLoaded");
  const ZelOmxAny received = Received();
  const auto lists = CallsOf(received, "addItems");
  ASSERT_EQ(lists.size(), 1u) << received.ToJSON();
  const ZelOmxAny& entries = lists[0].GetValueAt(1);
  ASSERT_EQ(entries.Size(), 2);
  EXPECT_EQ(Member(entries.GetValueAt(1), "physicalId"), ZelPLMWorld::GetPhysicalIdText("Bolt").Str());
  EXPECT_EQ(Member(entries.GetValueAt(1), "name"), "Bolt");
  EXPECT_EQ(Member(entries.GetValueAt(1), GetParam()), GetParam());
  EXPECT_EQ(Member(entries.GetValueAt(1), "rev"), "");
  EXPECT_EQ(Member(entries.GetValueAt(2), "name"), GetParam());
  EXPECT_EQ(entries.GetValueAt(2).Size(), 2);  // physicalId and name only
  EXPECT_EQ(Pwned(), 0);
}

// The action is unknown, yet its completion call still has to reach the page, with the name given
// in onDone as first argument.
TEST_P(HostileNameTest, CompletionNameArrivesUnchanged) {
  LoadWorld(TestWorld("[]"));
  OpenPanel();
  ZelOmxAny request = ZelOmxAny::CreateMap();
  request.SetKey("action", ZelOmxAny(ZelUnicodeString("NoSuchAction")));
  request.SetKey("onDone", ZelOmxAny(ZelUnicodeString(GetParam())));
  // The JSON is posted without percent escapes. None of the hostile texts holds a percent sign, so
  // decoding the payload leaves them alone.
  Post("dispatchWinAction=" + request.ToJSON());
  const auto calls = CallsOf(Received(), "dispatchWebAction");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Arg(calls[0], 1), GetParam());
  EXPECT_EQ(Pwned(), 0);
}

TEST_P(HostileNameTest, ServerUrlArgumentArrivesUnchanged) {
  LoadWorld(TestWorld("[]"));
  // The text after "-Url" is expected as the first argument of InitMap. It is set before the panel
  // opens and the page loads.
  ZelSetProcessArguments(std::vector<std::string>{"host", "-Url", GetParam()});
  OpenPanel();
  Post("pageLoaded");
  const auto calls = CallsOf(Received(), "InitMap");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Arg(calls[0], 1), GetParam());
  EXPECT_EQ(Pwned(), 0);
}

// Four tests over eight texts give 32 cases. They keep gtest's numbered names, since these texts
// are not valid test names.
INSTANTIATE_TEST_SUITE_P(Texts, HostileNameTest, ::testing::ValuesIn(kHostile));

}  // namespace

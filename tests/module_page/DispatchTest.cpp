// Page messages as the page posts them: the split into name and payload, the eight decoded
// escapes, and the two-stage dispatch to the handlers, observed through what each handler
// visibly does.
#include <gtest/gtest.h>

#include <cstdio>

#include "ZelApplicationFrame.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelHostControls.h"
#include "ZelPLMBasePageTextCodecs.h"
#include "ZelPanelTestFixture.h"

namespace {

class DispatchTest : public ZelPanelTest {
 protected:
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference","alias":"Bolt","operations":[0]}])", R"(["Bolt"])"));
    OpenManagedPanel();
    ClearJournal();
  }

  // What the handlers did, in order, one short text per visible effect.
  std::vector<std::string> Effects() const {
    std::vector<std::string> effects;
    for (const ZelJournalEvent& event : _Journal->Events()) {
      const std::string text = event.Text("text");
      if (event.kind == "page.script" && event.Text("script").rfind("InitMap(", 0) == 0) {
        effects.push_back("InitMap");
      } else if (event.kind == "panel.delete") {
        effects.push_back("close");
      } else if (event.kind == "busy.cursor") {
        effects.push_back("busy");
      } else if (event.kind == "panel.title") {
        effects.push_back("title:" + event.Text("title"));
      } else if (event.kind == "box") {
        char style[16];
        std::snprintf(style, sizeof style, "%#x", static_cast<unsigned>(std::stoll(event.Text("style"))));
        effects.push_back("box:" + text + ":" + style);
      } else if (event.kind == "trace") {
        if (text == "ReceiveNotification onDisplayErrorMessage************************\n")
          effects.push_back("errorTrace");
        else if (text == "ReceiveNotification dispatchWinAction************************\n")
          effects.push_back("winAction");
        else if (text.rfind("_sendErrorSel ", 0) != 0 && text.rfind("WebToWinAction", 0) != 0)
          effects.push_back("trace:" + text);
      }
    }
    return effects;
  }
};

struct MessageCase {
  const char* text;
  std::vector<std::string> effects;
};

class MessageDispatchTest : public DispatchTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageDispatchTest, HandlersThatRun) {
  Post(GetParam().text);
  EXPECT_EQ(Effects(), GetParam().effects) << GetParam().text;
}

const MessageCase kMessages[] = {
    // First stage: recognised by the payload, whatever the name, with or without "=".
    {"pageLoaded", {"InitMap", "title:Test - Bolt"}},
    {"x=pageLoaded", {"InitMap", "title:Test - Bolt"}},
    {"=pageLoaded", {"InitMap", "title:Test - Bolt"}},
    {"x=PageLoaded", {}},
    {"transferStart", {"busy"}},
    {"anything=transferStart", {"busy"}},
    {"transferStart=1", {}},
    // First stage: every test is made, in order.
    {"ClosePanel=pageLoaded", {"InitMap", "title:Test - Bolt", "close"}},
    {"ClosePanel=1", {"close"}},
    {"ClosePanel", {}},  // no "=": the name is empty, the whole text is the payload
    {"closepanel=1", {}},
    {"pageClosed=1", {}},  // only a box while recording
    // Second stage: exact, case-sensitive names.
    {"onLogToTRAMOXOUTPUT=x=y=z", {"trace:x=y=z"}},
    {"onLogLineToTRAMOXOUTPUT=100% done", {"trace:100% done\n"}},
    {"onLoglinetoTRAMOXOUTPUT=1", {}},
    // The eight upper-case escapes of the payload are decoded, nothing else, and never the name.
    {"onLogLineToTRAMOXOUTPUT=%3A%2F%7B%2C%7D%22%5B%5D", {"trace::/{,}\"[]\n"}},
    {"onLogLineToTRAMOXOUTPUT=%3a %25 %20 %253A %3%41", {"trace:%3a %25 %20 %253A %3%41\n"}},
    {"onLog%2CToTRAMOXOUTPUT=1", {}},
    {"setNewDialogTitle=%7B%22data%22%3A%7B%22newTitle%22%3A%22a=b%22%7D%7D", {"title:a=b"}},
    {"setNewDialogTitle=not json", {"title:"}},
    {"onDisplayErrorMessage=%7B%22severity%22%3A%22error%22%2C%22message%22%3A%22m%22%7D",
     {"errorTrace", "box:m:0x8100000"}},
    {R"(onDisplayErrorMessage={"severity":"Error","message":"m"})", {"errorTrace", "box:m:0x8004000"}},
    {R"(invalidSelection={"severity":"error","message":"bad"})", {"box:bad:0x8100000", "close"}},
    {"invalidSelection=", {"box::0x8004000", "close"}},
    {"dispatchWinAction={}", {"winAction"}},
    {"", {}},
    {"unknownMessage=pageClosed", {}},
};

INSTANTIATE_TEST_SUITE_P(Texts, MessageDispatchTest, ::testing::ValuesIn(kMessages));

// A page text that holds a NUL reaches its trace whole: every byte of it, between the trace's
// own texts.
struct NulTraceCase {
  const char* label;
  std::string message;
  std::vector<std::string> traces;
};

class NulTraceTest : public DispatchTest, public ::testing::WithParamInterface<NulTraceCase> {};

TEST_P(NulTraceTest, TracedWhole) {
  Post(GetParam().message);
  for (const std::string& trace : GetParam().traces) EXPECT_TRUE(Traced(trace)) << GetParam().label;
}

const NulTraceCase kNulTraces[] = {
    {"log", std::string("onLogToTRAMOXOUTPUT=a\0b", 23), {std::string("a\0b", 3)}},
    {"log_line", std::string("onLogLineToTRAMOXOUTPUT=a\0b", 27), {std::string("a\0b\n", 4)}},
    {"message_box", R"(onDisplayErrorMessage={"severity":"error","message":"m\u0000n"})",
     {std::string("_sendErrorSel 1 m\0n\n", 20)}},
    {"web_action", R"(dispatchWinAction={"action":"a\u0000b","data":{},"onDone":"c\u0000d"})",
     {std::string("WebToWinAction action to call: a\0b\n", 35), std::string("WebToWinAction call back c\0d\n", 29)}},
};

INSTANTIATE_TEST_SUITE_P(Texts, NulTraceTest, ::testing::ValuesIn(kNulTraces),
                         [](const auto& row) { return std::string(row.param.label); });

// The byte-block decoder keeps the block's exact length; the text decoder takes the text.
struct DecodeCase {
  std::string text;
  std::string name;
  std::string payload;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, NameAndPayload) {
  const DecodeCase& c = GetParam();
  for (bool byteBlock : {false, true}) {
    ZelUnicodeString name("untouched"), payload("untouched");
    const ZelBaseUnknown_var item =
        byteBlock ? ZelBoxingOfZelBinary::Box(ZelBinary(c.text.data(), c.text.size()))
                  : ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(std::string_view(c.text)));
    const HRESULT rc = byteBlock
                           ? ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(item, name, payload)
                           : ZelPLMBaseLifeCycleCmdController::DecodeTextMessage(item, name, payload);
    EXPECT_EQ(rc, c.text.empty() ? E_FAIL : S_OK);
    EXPECT_EQ(name.Str(), c.name) << c.text;
    EXPECT_EQ(payload.Str(), c.payload) << c.text;
  }
  // Read in place, the same name and payload; the payload stays in the message's bytes
  // exactly when there is nothing to decode or replace in it.
  if (c.text.empty()) return;
  ZelUnicodeString name, decoded;
  const std::string_view payload = ZelPLMBasePageTextCodecs::SplitMessageInPlace(c.text, name, decoded);
  EXPECT_EQ(name.Str(), c.name) << c.text;
  EXPECT_EQ(payload, c.payload) << c.text;
  const std::size_t equal = c.text.find('=');
  const std::string_view rest = std::string_view(c.text).substr(equal == std::string::npos ? 0 : equal + 1);
  const bool asSent = rest.find('%') == std::string_view::npos && ZelUnicodeString::IsValidUtf8(rest);
  EXPECT_EQ(payload.data() == rest.data(), asSent) << c.text;
}

const DecodeCase kDecodes[] = {
    {"onCtxMenuClick=%7B%22action%22%3A%22Cmd1%22%7D", "onCtxMenuClick", R"({"action":"Cmd1"})"},
    {"pageClosed=1", "pageClosed", "1"},
    {R"(refreshsession=[{"objectId":{"attributes":[]}}])", "refreshsession", R"([{"objectId":{"attributes":[]}}])"},
    {"a%2Cb=%2C", "a%2Cb", ","},
    {"n=a=b==", "n", "a=b=="},
    {"pageLoaded", "", "pageLoaded"},
    {"=", "", ""},
    {"%253A=%253A", "%253A", "%253A"},
    {"x=%22%2522%22", "x", "\"%2522\""},
    {"x=%%22%2%", "x", "%\"%2%"},  // a percent sign at the end, or before an escape
    {"x=%7B%7D%5B%5D%2C%3A%2F%22%7b", "x", "{}[],:/\"%7b"},
    {"", "untouched", "untouched"},
    {std::string("nul\0byte=a\0b", 12), std::string("nul\0byte", 8), std::string("a\0b", 3)},
    // Invalid UTF-8 becomes U+FFFD, whether next to an escape or in the name.
    {"x=\xC3%2F\xFF%7B\xE2\x82", "x", "\xEF\xBF\xBD/\xEF\xBF\xBD{\xEF\xBF\xBD"},
    {"\xFFn=%2\xC3\xA9", "\xEF\xBF\xBDn", "%2\xC3\xA9"},
    {"big=" + std::string(5000, 'a') + "%2C\xFF", "big", std::string(5000, 'a') + ",\xEF\xBF\xBD"},
};

INSTANTIATE_TEST_SUITE_P(Texts, DecodeTest, ::testing::ValuesIn(kDecodes));

TEST(DecodeFailureTest, NullOrForeignItemsDecodeNothing) {
  ZelUnicodeString name("n"), payload("p");
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdController::DecodeTextMessage(nullptr, name, payload), E_FAIL);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(nullptr, name, payload), E_FAIL);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdController::DecodeTextMessage(ZelBoxingOfint::Box(1), name, payload), E_FAIL);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(
                ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString("a=b")), name, payload),
            E_FAIL);
  EXPECT_EQ(name.Str(), "n");
  EXPECT_EQ(payload.Str(), "p");
}

// Only the message event of the host's user-interface runtime is served.
TEST_F(DispatchTest, MessageEventOfTheOtherRuntimeIsIgnored) {
  ZelICAfrComponent_var component = Component();
  auto send = [&](const char* eventId, ZelBaseUnknown_var item) {
    ZelListValZelBaseUnknown_var items;
    items.Append(item);
    items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString("transferStart")));  // never read
    ZelCAfrComponentControllerArg_var event =
        ZelNew<ZelCAfrComponentControllerArg>(ZelString(), ZelString(eventId), ZelBaseUnknown_var(component), items);
    return _Controller->ComponentAction(event);
  };
  const ZelBaseUnknown_var text = ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString("onLogToTRAMOXOUTPUT=text"));
  const ZelBaseUnknown_var bytes = ZelBoxingOfZelBinary::Box(ZelBinary(std::string("onLogToTRAMOXOUTPUT=bytes")));
  ZelSetA2X(0);
  EXPECT_EQ(send("JSMessage", text), S_OK);
  EXPECT_EQ(send("JavaScriptNotification", bytes), S_OK);
  ZelSetA2X(1);
  EXPECT_EQ(send("JSMessage", text), S_OK);
  EXPECT_EQ(send("JavaScriptNotification", bytes), S_OK);
  EXPECT_EQ(send("NavigationCompleteNotification", text), S_OK);
  EXPECT_EQ(send("jsmessage", text), S_OK);
  EXPECT_EQ(Effects(), (std::vector<std::string>{"trace:bytes", "trace:text"}));
  EXPECT_EQ(_Controller->ComponentAction(nullptr), E_FAIL);
}

// Under the other runtime the page's posts arrive as text events and are served the same.
TEST_F(DispatchTest, TextEventsServedUnderTheOtherRuntime) {
  ZelSetA2X(1);
  Post("anything=transferStart");
  EXPECT_EQ(Effects(), std::vector<std::string>{"busy"});
}

}  // namespace

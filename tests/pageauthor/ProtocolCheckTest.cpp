// The protocol check of a run (`"protocolCheck": true`, --check-protocol, --strict-protocol):
// each departure of the page from the protocol is one page.protocol event, the module's
// behaviour is the same with or without the check, and bad payloads give bounded findings.
#include <nlohmann/json.hpp>

#include "PageAuthorFixture.h"
#include "ZelHostJournal.h"
#include "ZelHostProtocol.h"
#include "ZelHostTranscript.h"

namespace pageauthor {
namespace {

// A page that speaks the protocol slightly wrong: a misspelt message name, a payload without
// its required member, and no addItems although the host sends it several objects.
const char* kSloppyPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sloppy</title></head>
<body><script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function authorMisspells() { zelHost.postMessage('onMaturityModificaton={"objectId":[]}'); }
function authorForgetsTheAction() { zelHost.postMessage('onCtxMenuClick={"objectIds":["B0170000000000000000000000000001"]}'); }
function authorClose() { zelHost.postMessage('ClosePanel='); }
@ANNOUNCE@
</script></body></html>
)";

std::string Page(const std::string& announce) {
  std::string page = kSloppyPage;
  page.replace(page.find("@ANNOUNCE@"), 10, announce);
  return page;
}

std::string Scenario(bool member, const std::string& steps) {
  return R"({
  "world": ")" + kWorld + R"(",
  "webroot": "site",)" + (member ? "\n  \"protocolCheck\": true," : "") + R"(
)" + kMaturityStart + steps + R"(
  ]
}
)";
}

const char* kSloppySteps = R"(,
    { "do": "page", "call": "authorMisspells" },
    { "do": "page", "call": "authorForgetsTheAction" },
    { "do": "page", "call": "authorClose" },
    { "expect": "panel.delete" })";

std::vector<nlohmann::json> Events(const std::string& transcript, const std::string& kind) {
  std::vector<nlohmann::json> events;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json event = nlohmann::json::parse(line);
    if (event["kind"] == kind) events.push_back(std::move(event));
  }
  return events;
}

std::string Without(const std::string& transcript, const std::string& kind) {
  std::string kept;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"kind\":\"" + kind + "\"") == std::string::npos) kept += line + "\n";
  return kept;
}

struct SloppyCase {
  const char* name;
  const char* engine;
  bool member;  // "protocolCheck": true, else --check-protocol
};

class SloppyPage : public AuthorTest, public ::testing::WithParamInterface<SloppyCase> {};

TEST_P(SloppyPage, YieldsExactlyItsThreeFindingsAndFailsOnlyWhenStrict) {
  const SloppyCase& c = GetParam();
  NeedEngine(c.engine);
  if (IsSkipped()) return;
  WriteFile(Path("site/") + kPanelPage, Page("window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });"));
  WriteFile(Path("checked.json"), Scenario(c.member, kSloppySteps));
  WriteFile(Path("plain.json"), Scenario(false, kSloppySteps));

  std::vector<std::string> checked{"run", Path("checked.json"), "--quiet", "--engine", c.engine, "--transcript", Path("checked.jsonl")};
  if (!c.member) checked.push_back("--check-protocol");
  const Answer answer = Zelhost(checked);
  ASSERT_EQ(answer.status, 0) << answer.err;
  const std::string transcript = ReadFile(Path("checked.jsonl"));
  const auto findings = Events(transcript, "page.protocol");
  ASSERT_EQ(findings.size(), 3u) << transcript;
  struct Expected {
    const char* what;
    const char* message;
    const char* path;
    const char* problem;
  };
  const Expected expected[] = {
      {"function", "addItems", "", "a function addItems in the page"},
      {"message", "onMaturityModificaton", "", "did you mean \"onMaturityModification\"?"},
      {"payload", "onCtxMenuClick", "$", "the member \"action\" (required)"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(findings[i]["panel"], "ChangeMaturityCmd");
    EXPECT_EQ(findings[i]["what"], expected[i].what) << findings[i];
    EXPECT_EQ(findings[i]["message"], expected[i].message) << findings[i];
    EXPECT_EQ(findings[i]["path"], expected[i].path) << findings[i];
    EXPECT_NE(std::string(findings[i]["problem"]).find(expected[i].problem), std::string::npos) << findings[i];
  }

  // The module does the same without the check: only the findings are added.
  const Answer plain = Zelhost({"run", Path("plain.json"), "--quiet", "--engine", c.engine, "--transcript", Path("plain.jsonl")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Without(transcript, "page.protocol"), ReadFile(Path("plain.jsonl")));

  // Strict: the same run fails, saying why.
  const Answer strict = Zelhost({"run", Path("plain.json"), "--quiet", "--engine", c.engine, "--strict-protocol"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("3 page.protocol findings"), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find("onCtxMenuClick at $: expected the member \"action\" (required)"), std::string::npos) << strict.err;
}

INSTANTIATE_TEST_SUITE_P(Engines, SloppyPage,
                         ::testing::Values(SloppyCase{"EmbeddedMember", "embedded", true},
                                           SloppyCase{"EmbeddedOption", "embedded", false},
                                           SloppyCase{"ChromiumOption", "chromium", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A page must announce itself within the time-out of the host's clock after it loaded (or,
// when the run ends first, by the end of the run).
struct AnnounceCase {
  const char* name;
  const char* announce;  // the page's script
  std::int64_t clockMs;  // how long the scenario lets time pass (0: not at all)
  const char* problem;   // of the one finding; empty: none
};

class Announcement : public AuthorTest, public ::testing::WithParamInterface<AnnounceCase> {};

TEST_P(Announcement, IsAFindingWhenItDoesNotComeInTime) {
  const AnnounceCase& c = GetParam();
  WriteFile(Path("site/") + kPanelPage, Page(c.announce));
  const std::string clock = c.clockMs ? ",\n    { \"do\": \"clock\", \"ms\": " + std::to_string(c.clockMs) + " }" : "";
  WriteFile(Path("page.json"), Scenario(true, clock + R"(,
    { "do": "note", "text": "the end" })"));
  const Answer answer = Zelhost({"run", Path("page.json"), "--quiet", "--transcript", Path("page.jsonl")});
  ASSERT_EQ(answer.status, 0) << answer.err;
  const std::string transcript = ReadFile(Path("page.jsonl"));
  std::vector<nlohmann::json> findings;  // the page lacks addItems as well: that is not looked at here
  for (auto& finding : Events(transcript, "page.protocol"))
    if (finding["what"] == "announcement") findings.push_back(std::move(finding));
  if (std::string(c.problem).empty()) {
    EXPECT_TRUE(findings.empty()) << transcript;
    return;
  }
  ASSERT_EQ(findings.size(), 1u) << transcript;
  EXPECT_EQ(findings[0]["what"], "announcement");
  EXPECT_EQ(findings[0]["message"], "pageLoaded");
  EXPECT_NE(std::string(findings[0]["problem"]).find(c.problem), std::string::npos) << findings[0];
  // A time-out finding comes while the clock moves, before the scenario's next step.
  if (c.clockMs) {
    EXPECT_LT(transcript.find("page.protocol"), transcript.find("the end")) << transcript;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TimeOut, Announcement,
    ::testing::Values(
        AnnounceCase{"Never", "", 0, "by the end of the run"},
        AnnounceCase{"NeverWhileTimePasses", "", 6000, "within 5000 ms of the host's clock after it loaded"},
        AnnounceCase{"TooLate", "setTimeout(function () { zelHost.postMessage('pageLoaded'); }, 8000);", 10000,
                     "within 5000 ms"},
        AnnounceCase{"InTime", "setTimeout(function () { zelHost.postMessage('x=pageLoaded'); }, 1000);", 10000, ""},
        AnnounceCase{"AtOnce", "zelHost.postMessage('pageLoaded');", 0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Bad, huge or malformed texts: findings that say what is wrong, at most a few per text, and
// no crash (the parse is iterative, the schemas have no regular expressions).
struct BadTextCase {
  const char* name;
  std::string text;
  const char* what;
  const char* path;
  const char* problem;
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

class BadText : public ::testing::TestWithParam<BadTextCase> {};

TEST_P(BadText, GivesBoundedFindingsThatSayWhatIsWrong) {
  const BadTextCase& c = GetParam();
  std::string problem;
  const ZelHostProtocol* protocol = ZelHostProtocol::Get(problem);
  ASSERT_NE(protocol, nullptr) << problem;
  const auto findings = protocol->CheckText(c.text);
  ASSERT_FALSE(findings.empty());
  EXPECT_LE(findings.size(), ZelHostProtocol::kMostFindingsPerText);
  EXPECT_EQ(findings[0].what, c.what);
  EXPECT_EQ(findings[0].path, c.path);
  EXPECT_NE(findings[0].problem.find(c.problem), std::string::npos) << findings[0].problem;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadText,
    ::testing::Values(
        BadTextCase{"NotJson", "onCtxMenuClick={action:'Hdr'}", "payload", "$", "JSON (Missing a name for object member. at byte 1)"},
        BadTextCase{"Truncated", R"(setNewDialogTitle={"data":{"newTitle":"T")", "payload", "$", "JSON ("},
        BadTextCase{"TrailingText", R"(onAddToCSO={"objects_name":[]} and more)", "payload", "$", "JSON (The document root must not be followed"},
        BadTextCase{"ControlCharacter", std::string("setNewDialogTitle={\"data\":{\"newTitle\":\"a\0b\"}}", 41), "payload", "$", "JSON ("},
        BadTextCase{"NeverClosedNesting", "onAddToCSO=" + Repeat("[", 1000000), "payload", "$", "JSON ("},
        BadTextCase{"DeepNesting", "onAddToCSO=" + Repeat("[", 100000) + Repeat("]", 100000), "payload", "$", "an object, not an array"},
        BadTextCase{"ManyBadEntries", R"(onAddToCSO={"objects_name":[)" + Repeat(R"({"session_object":true},)", 10000) + "{}]}",
                    "payload", "$.objects_name[0]", "the member \"id\" (required)"},
        BadTextCase{"ManyMoreBadEntries", R"(onAddToCSO={"objects_name":[)" + Repeat(R"({"session_object":true},)", 100000) + "{}]}",
                    "payload", "$", "not searched for where"},
        BadTextCase{"Huge", "refreshsession=[" + Repeat(" ", ZelHostProtocol::kLargestChecked) + "]", "payload", "$", "not checked"},
        BadTextCase{"NoEquals", "hello", "message", "", "this text has no \"=\""},
        BadTextCase{"Empty", "", "message", "", "this text has no \"=\""},
        BadTextCase{"CaseDiffers", "PageClosed=1", "message", "", "did you mean \"pageClosed\"?"},
        BadTextCase{"HandshakeWithEquals", "pageLoaded=", "message", "", "\"pageLoaded\" alone: post the text \"pageLoaded\", without \"=\""},
        BadTextCase{"EntryWithoutItsMember",
                    R"(onMaturityModification={"objectId":[{"attributes":[{"name":"current","value":"X"}]}]})", "payload",
                    "$.objectId[0].attributes", "an entry with \"name\": \"physicalid\" in this array (its only entry has not)"},
        BadTextCase{"EntriesWithoutTheirMember",
                    R"(refreshsession=[{"objectId":{"attributes":[{"name":"a","value":"1"},{"name":"b","value":"2"}]}}])", "payload",
                    "$[0].objectId.attributes", "an entry with \"name\": \"physicalid\" in this array (none of its 2 entries has)"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pageauthor

// The check looks at the page's and panels' events only, and says so to the journal: alone it
// wants none of the other kinds' fields, and beside a transcript that does not observe the
// selection nobody wants the selection's names.
TEST(ProtocolCheckFields, LeavesOutWhatItDoesNotLookAt) {
  std::string problem;
  const ZelHostProtocol* protocol = ZelHostProtocol::Get(problem);
  ASSERT_NE(protocol, nullptr) << problem;
  ZelHostProtocolCheck check(*protocol);
  EXPECT_TRUE(ZelHostJournal::Wants("page.message", "text"));
  EXPECT_TRUE(ZelHostJournal::Wants("panel.delete", "panel"));
  EXPECT_FALSE(ZelHostJournal::Wants("session.update", "plmid"));
  EXPECT_FALSE(ZelHostJournal::Wants("cso", "objects"));
  ZelHostTranscript transcript;
  EXPECT_FALSE(ZelHostJournal::Wants("cso", "objects"));
  EXPECT_TRUE(ZelHostJournal::Wants("cso", "size"));
}

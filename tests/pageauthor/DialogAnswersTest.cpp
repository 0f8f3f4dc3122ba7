// A page that asks its user at load (confirm, prompt) and posts what it was answered: the
// scenario's "dialogs" member sets the answers, each dialog is a page.dialog event, and both
// engines give the page the same answers.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

struct DialogCase {
  const char* name;
  const char* dialogs;  // the scenario's "dialogs" member, or "" for none
  const char* posted;   // what the page posts of its answers
  const char* confirmAnswer;
  const char* promptAnswer;
};

const DialogCase kDialogCases[] = {
    {"defaults", "", "true,Bolt", "true", "Bolt"},
    {"set", R"("dialogs": {"confirm": false, "prompt": "Nut"},)", "false,Nut", "false", "Nut"},
    {"cancelled", R"("dialogs": {"prompt": null},)", "true,null", "true", "null"},
};

class DialogAnswers : public AuthorTest, public ::testing::WithParamInterface<std::tuple<DialogCase, const char*>> {};

TEST_P(DialogAnswers, TheScenarioAnswersThePageAtOnce) {
  const auto& [c, engine] = GetParam();
  NeedEngine(engine);
  if (IsSkipped()) return;
  WriteFile(Path("site/") + kPanelPage, R"(<!DOCTYPE html>
<html><head><title>Asks</title></head><body>
<script>
var sure = confirm('Change the maturity?');
var name = prompt('Which part?', 'Bolt');
zelHost.postMessage('onLogLineToTRAMOXOUTPUT=' + sure + ',' + name);
zelHost.postMessage('pageLoaded');
</script>
</body></html>
)");
  WriteFile(Path("page.json"), std::string(R"({
  "world": ")") + kWorld + R"(",
  "webroot": "site",
  )" + c.dialogs + "\n" + kMaturityStart + R"(,
    { "expect": "page.dialog", "kind": "confirm", "message": "Change the maturity?", "answer": ")" + c.confirmAnswer + R"(" },
    { "expect": "page.dialog", "kind": "prompt", "message": "Which part?", "answer": ")" + c.promptAnswer + R"(" },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=)" + c.posted + R"(" },
    { "expect": "page.message", "text": "pageLoaded" }
  ]
}
)");
  const Answer answer = Zelhost({"run", Path("page.json"), "--quiet", "--engine", engine});
  EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
}

INSTANTIATE_TEST_SUITE_P(Engines, DialogAnswers,
                         ::testing::Combine(::testing::ValuesIn(kDialogCases), ::testing::Values("embedded", "chromium")),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param);
                         });

// A "dialogs" member the reader does not know is refused with its place.
TEST_F(AuthorTest, AnUnknownDialogAnswerIsRefused) {
  WriteFile(Path("page.json"), std::string(R"({
  "world": ")") + kWorld + R"(",
  "dialogs": {"alert": false},
)" + kMaturityStart + R"(
  ]
}
)");
  const Answer answer = Zelhost({"run", Path("page.json"), "--quiet"});
  EXPECT_EQ(answer.status, 2) << answer.out << answer.err;
  EXPECT_NE(answer.err.find("page.json:3:"), std::string::npos) << answer.err;
  EXPECT_NE(answer.err.find("alert"), std::string::npos) << answer.err;
}

}  // namespace
}  // namespace pageauthor

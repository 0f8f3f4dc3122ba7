// The scenario reader refuses what it cannot hold exactly — numbers out of their range,
// members given twice — and points every refusal at the byte where the defect is.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ZelHostScenario.h"

namespace {

const std::string kHeader =
    R"({"id":"H","class":"widget","widget":"W","operation":1,"name":"N","panel":"P"})";

struct BadScenario {
  const char* name;
  std::string text;
  int line, column;  // where the defect is
};
void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.name; }

// Each text is a good scenario but for one defect; its place is given by line and column.
const BadScenario kBad[] = {
    {"OperationOutOfRange",
     R"({"world":{"objects":[]},"headers":[{"id":"H","class":"widget","widget":"W","operation":4294967297,"name":"N","panel":"P"}],"steps":[]})",
     1, 88},
    {"FailureStatusOutOfRange",
     R"({"world":{"objects":[]},"steps":[{"do":"failure","operation":"server","status":1099511627776}]})", 1, 80},
    {"MemberGivenTwice", "{\"world\":{\"objects\":[]},\n\"steps\":[],\n\"steps\":[]}", 3, 1},
    {"InvalidUtf8Byte", "{\"world\":{\"objects\":[]},\n\"description\":\"ab\xff\",\"steps\":[]}", 2, 18},
    {"ControlCharacter", "{\"world\":{\"objects\":[]},\n\"description\":\"ab\x01\",\"steps\":[]}", 2, 18},
    {"UnclosedString", "{\"world\":{\"objects\":[]},\n\"steps\":[],\n\"description\":\"abc", 3, 15},
    // Columns count characters: two of two and three bytes before the defect.
    {"ControlCharacterAfterNonAscii", "{\"world\":{\"objects\":[]},\n\"description\":\"\xC3\xA9\xE2\x82\xAC\x01\",\"steps\":[]}", 2,
     18},
    // A list of names refused at its first item that is no name.
    {"NameThatIsNoText", R"({"world":{"objects":[]},"steps":[{"do":"cso","objects":["A","B",7]}]})", 1, 65},
    {"MemberGivenTwiceAfterNonAscii", "{\"world\":{\"objects\":[]},\"description\":\"\xC3\xA9\xC3\xA9\",\"steps\":[],\"steps\":[]}", 1,
     55},
};

class ScenarioReaderLimits : public ::testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioReaderLimits, RefusesWithThePlaceOfTheDefect) {
  const BadScenario& c = GetParam();
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  EXPECT_FALSE(ZelHostReadScenario(c.text, "bad.json", ".", scenario, error));
  EXPECT_EQ(error.place.line, c.line) << error.Text();
  EXPECT_EQ(error.place.column, c.column) << error.Text();
}

INSTANTIATE_TEST_SUITE_P(Reader, ScenarioReaderLimits, ::testing::ValuesIn(kBad),
                         [](const auto& row) { return std::string(row.param.name); });

// The same scenario without its defect is read: each row's refusal comes from its defect.
TEST(ScenarioReaderLimitsBase, TheScenarioWithoutDefectIsRead) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  const std::string text = R"({"world":{"objects":[]},"headers":[)" + kHeader +
                           R"(],"description":"ab","steps":[{"do":"failure","operation":"server","status":1}]})";
  EXPECT_TRUE(ZelHostReadScenario(text, "good.json", ".", scenario, error)) << error.Text();
}

// A scenario whose page step gives an argument nested so that the document holds `levels`
// levels of objects and arrays (the top level, "steps", the step, "args" and the argument's).
std::string NestedScenario(int levels) {
  const int inner = levels - 4;
  return R"({"world":{"objects":[]},"steps":[{"do":"page","call":"f","args":[)" + std::string(inner, '[') +
         std::string(inner, ']') + "]}]}";
}

TEST(ScenarioReaderLimitsBase, SixtyFourLevelsAreReadAndSixtyFiveRefused) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  EXPECT_TRUE(ZelHostReadScenario(NestedScenario(64), "deep.json", ".", scenario, error)) << error.Text();
  ZelHostScenario deeper;
  EXPECT_FALSE(ZelHostReadScenario(NestedScenario(65), "deep.json", ".", deeper, error));
  EXPECT_EQ(error.place.line, 1);
  EXPECT_EQ(error.place.column, 126) << error.Text();  // the 65th opening bracket (the argument's 61st)
  EXPECT_NE(error.Text().find("nesting too deep"), std::string::npos) << error.Text();
}

}  // namespace

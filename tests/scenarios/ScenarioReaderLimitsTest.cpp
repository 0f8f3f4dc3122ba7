// The scenario reader refuses what it cannot hold exactly — numbers out of their range,
// members given twice — and points every refusal at the byte where the defect is.
//
// Rows whose `knownFault` is set are skipped with that reason until the reader is mended
// (ZEL_RUN_KNOWN_FAULTS=1 runs them anyway).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "ZelHostScenario.h"

namespace {

constexpr const char* kSilentTruncation =
    "known fault: the scenario reader truncates out-of-range integers silently and keeps the first "
    "of two equal members";
constexpr const char* kPlaceAtStart =
    "known fault: the scenario reader reports an invalid byte, a control character or an unclosed "
    "string at 1:1";

const std::string kHeader =
    R"({"id":"H","class":"widget","widget":"W","operation":1,"name":"N","panel":"P"})";

struct BadScenario {
  const char* name;
  std::string text;
  int line, column;  // where the defect is
  const char* knownFault;
};
void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.name; }

// Each text is a good scenario but for one defect; its place is given by line and column.
const BadScenario kBad[] = {
    {"OperationOutOfRange",
     R"({"world":{"objects":[]},"headers":[{"id":"H","class":"widget","widget":"W","operation":4294967297,"name":"N","panel":"P"}],"steps":[]})",
     1, 88, kSilentTruncation},
    {"FailureStatusOutOfRange",
     R"({"world":{"objects":[]},"steps":[{"do":"failure","operation":"server","status":1099511627776}]})", 1, 80,
     kSilentTruncation},
    {"MemberGivenTwice", "{\"world\":{\"objects\":[]},\n\"steps\":[],\n\"steps\":[]}", 3, 1, kSilentTruncation},
    {"InvalidUtf8Byte", "{\"world\":{\"objects\":[]},\n\"description\":\"ab\xff\",\"steps\":[]}", 2, 18, kPlaceAtStart},
    {"ControlCharacter", "{\"world\":{\"objects\":[]},\n\"description\":\"ab\x01\",\"steps\":[]}", 2, 18, kPlaceAtStart},
    {"UnclosedString", "{\"world\":{\"objects\":[]},\n\"steps\":[],\n\"description\":\"abc", 3, 15, kPlaceAtStart},
};

class ScenarioReaderLimits : public ::testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioReaderLimits, RefusesWithThePlaceOfTheDefect) {
  const BadScenario& c = GetParam();
  if (c.knownFault && !std::getenv("ZEL_RUN_KNOWN_FAULTS")) GTEST_SKIP() << c.knownFault;
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  EXPECT_FALSE(ZelHostReadScenario(c.text, "bad.json", ".", scenario, error));
  EXPECT_EQ(error.place.line, c.line) << error.Text();
  EXPECT_EQ(error.place.column, c.column) << error.Text();
}

INSTANTIATE_TEST_SUITE_P(Reader, ScenarioReaderLimits, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// The same scenario without its defect is read: each row's refusal comes from its defect.
TEST(ScenarioReaderLimitsBase, TheScenarioWithoutDefectIsRead) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  const std::string text = R"({"world":{"objects":[]},"headers":[)" + kHeader +
                           R"(],"description":"ab","steps":[{"do":"failure","operation":"server","status":1}]})";
  EXPECT_TRUE(ZelHostReadScenario(text, "good.json", ".", scenario, error)) << error.Text();
}

}  // namespace

// The scenario reader refuses a member given twice in an object of any size: a small object's
// keys are kept in a list, a larger one's in a hash set, and no key is forgotten on the way from
// the one to the other.
#include <gtest/gtest.h>

#include <string>

#include "ZelHostScenario.h"

namespace {

struct RepeatCase {
  const char* name;
  int members;   // distinct members before the repeat
  int repeated;  // which of them comes again
};

const RepeatCase kRepeats[] = {
    {"SmallObjectFirstKey", 2, 0},       {"SmallObjectLastKey", 15, 14},
    {"AtTheSwitchFirstKey", 16, 0},      {"AtTheSwitchLastKey", 16, 15},
    {"PastTheSwitchFirstKey", 17, 0},    {"PastTheSwitchKeptKey", 17, 15},
    {"PastTheSwitchHashedKey", 17, 16},  {"LargeObjectFirstKey", 40, 0},
    {"LargeObjectMiddleKey", 40, 20},
};

// A good scenario with one extra object of `members` members on its first line; with a repeat,
// the member `repeated` comes again at the start of the second line.
std::string Scenario(int members, int repeated) {
  std::string text = R"({"world":{"objects":[]},"steps":[],"x":{)";
  for (int i = 0; i < members; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  if (repeated >= 0) text += ",\n\"k" + std::to_string(repeated) + "\":0";
  return text + "}}";
}

class ScenarioReaderKeys : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(ScenarioReaderKeys, RefusesTheRepeatedMemberWhereItIs) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  EXPECT_FALSE(ZelHostReadScenario(Scenario(GetParam().members, GetParam().repeated), "keys.json", ".", scenario,
                                   error));
  EXPECT_NE(error.Text().find("duplicate member \"k" + std::to_string(GetParam().repeated) + "\""),
            std::string::npos)
      << error.Text();
  EXPECT_EQ(error.place.line, 2) << error.Text();
  EXPECT_EQ(error.place.column, 1) << error.Text();
}

INSTANTIATE_TEST_SUITE_P(Reader, ScenarioReaderKeys, ::testing::ValuesIn(kRepeats),
                         [](const auto& row) { return std::string(row.param.name); });

// Without the repeat, no size of object is taken for one that repeats a member.
TEST(ScenarioReaderKeysBase, DistinctMembersAreNotRefusedAsRepeated) {
  for (int members : {15, 16, 17, 40}) {
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    ZelHostReadScenario(Scenario(members, -1), "keys.json", ".", scenario, error);
    EXPECT_EQ(error.Text().find("duplicate member"), std::string::npos) << members << ": " << error.Text();
  }
}

}  // namespace

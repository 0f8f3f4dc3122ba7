#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "ZelCommandClassRegistration.h"
#include "ZelPlatformReset.h"

namespace {

using Type = ZelCommandArgumentType;

// The constructor ignores its arguments; these tests need one to be present and do not call it.
ZelCommandConstructor MakesCommand() {
  return [](const ZelCommandArguments&) { return ZelCommand_var(ZelNew<ZelCommand>(ZelString("Made"))); };
}

// Declarations a module could get wrong: each is refused whole, and nothing is declared.
struct BadDeclaration {
  // Becomes part of the test's name, so it must be unique and hold just letters, digits or
  // underscores, as GoogleTest demands.
  const char* name;
  const char* className;
  std::vector<ZelCommandParameter> parameters;
  bool withConstructor;
};

class RefusedDeclaration : public ::testing::TestWithParam<BadDeclaration> {};

TEST_P(RefusedDeclaration, IsNotRecorded) {
  const BadDeclaration& c = GetParam();
  const std::uint64_t before = ZelCommandClassDeclarations::Count();
  EXPECT_EQ(ZelCommandClassDeclarations::Declare({"TestModule", c.className, c.parameters,
                                                  c.withConstructor ? MakesCommand() : ZelCommandConstructor(), ""}),
            E_INVALIDARG);
  EXPECT_EQ(ZelCommandClassDeclarations::Count(), before);
  ZelCommandClassDeclaration found;
  EXPECT_FALSE(ZelCommandClassDeclarations::Find(c.className, found));
}

// Each row breaks one rule and is otherwise well formed, so a refusal points at that rule.
// "ParameterTwice" repeats a name with a different type, and "DefaultOfAnotherType" gives an
// integer parameter a text default.
INSTANTIATE_TEST_SUITE_P(
    Framework, RefusedDeclaration,
    ::testing::Values(BadDeclaration{"EmptyName", "", {}, true},
                      BadDeclaration{"NoConstructor", "RefusedNoConstructor", {}, false},
                      BadDeclaration{"ParameterTwice", "RefusedTwice", {{"a", Type::Text}, {"a", Type::Integer}}, true},
                      BadDeclaration{"EmptyParameter", "RefusedEmptyParameter", {{"", Type::Text}}, true},
                      BadDeclaration{"DefaultOfAnotherType", "RefusedDefault", {{"n", Type::Integer, "one"}}, true}),
    [](const ::testing::TestParamInfo<BadDeclaration>& row) { return std::string(row.param.name); });

// Declarations are the process's: a reset of the platform (a new session) keeps them. A class
// declared again is refused whole, the first declaration staying, and the refusal names both
// places; so is a registration built against another contract, with both stamps.
TEST_F(FrameworkTest, DeclarationsStandAcrossResetsAndAreMadeOnce) {
  const std::size_t refusals = ZelCommandClassDeclarations::Refusals().size();
  const ZelCommandClassRegistration first("TestModule", "OnceCmd", {{"a", Type::Text}}, MakesCommand());
  ASSERT_EQ(first.GetStatus(), S_OK);
  const int firstLine = __LINE__ - 2;
  ZelResetPlatform();
  ZelCommandClassDeclaration found;
  ASSERT_TRUE(ZelCommandClassDeclarations::Find("OnceCmd", found));
  EXPECT_EQ(found._Parameters.size(), 1u);
  EXPECT_EQ(ZelCommandClassDeclarations::Declare({"OtherModule", "OnceCmd", {}, MakesCommand(), "elsewhere"}), E_FAIL);
  EXPECT_EQ(ZelCommandClassRegistration("TestModule", "StampedCmd", {}, MakesCommand(), "zelcontract-other").GetStatus(),
            E_FAIL);
  EXPECT_FALSE(ZelCommandClassDeclarations::Find("StampedCmd", found));
  ASSERT_TRUE(ZelCommandClassDeclarations::Find("OnceCmd", found));
  EXPECT_EQ(found._Module, "TestModule");
  EXPECT_EQ(found._Parameters.size(), 1u);
  const std::vector<std::string> refused = ZelCommandClassDeclarations::Refusals();
  ASSERT_EQ(refused.size(), refusals + 2);
  EXPECT_EQ(refused[refusals], "the command class \"OnceCmd\" is registered twice: CommandClassRegistrationTest.cpp:" +
                                   std::to_string(firstLine) + " and elsewhere");
  EXPECT_NE(refused[refusals + 1].find("was built against the contract zelcontract-other; this host's contract is " ZEL_CONTRACT_STAMP),
            std::string::npos)
      << refused[refusals + 1];
}

// Complete: the defaults fill what is left out, in the declaration's order; arguments that do
// not fit leave the given ones as they were.
TEST_F(FrameworkTest, CompletedArgumentsFollowTheDeclaration) {
  const ZelCommandClassDeclaration declaration{
      "TestModule", "CompletedCmd",
      {{"widget", Type::Text}, {"operation", Type::Integer, 1}, {"updateCSO", Type::Boolean, false}}, MakesCommand(), ""};
  ZelCommandArguments arguments;
  arguments.Set("updateCSO", true);
  arguments.Set("widget", std::string("LCM_MATURITY"));
  std::string problem;
  ASSERT_TRUE(ZelCommandClassDeclarations::Complete(declaration, arguments, problem)) << problem;
  ASSERT_EQ(arguments.Values().size(), 3u);
  EXPECT_EQ(arguments.Values()[0].first, "widget");
  EXPECT_EQ(arguments.Text("widget"), "LCM_MATURITY");
  EXPECT_EQ(arguments.Integer("operation"), 1);
  EXPECT_TRUE(arguments.Boolean("updateCSO"));
  // Reading an argument as another type gives the empty value, never another argument's.
  EXPECT_EQ(arguments.Integer("widget"), 0);
  EXPECT_EQ(arguments.Text("operation"), "");

  ZelCommandArguments wrong;
  wrong.Set("widget", std::int64_t{5});
  EXPECT_FALSE(ZelCommandClassDeclarations::Complete(declaration, wrong, problem));
  EXPECT_EQ(problem, "constructor argument \"widget\" of command class \"CompletedCmd\" must be a text");
  EXPECT_EQ(wrong.Values().size(), 1u);
  ZelCommandArguments none;
  EXPECT_FALSE(ZelCommandClassDeclarations::Complete(declaration, none, problem));
  EXPECT_EQ(problem, "command class \"CompletedCmd\" needs the constructor argument \"widget\" (text)");
  EXPECT_TRUE(none.Values().empty());
}

}  // namespace

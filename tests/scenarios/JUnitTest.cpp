// The JUnit file of zelhost run --junit as CI servers read it: valid against the JUnit schema
// (schemas/junit.xsd, libxml2's schema support), each case with the class name of its
// scenario's folder and file, its time, its account as output and, when it failed, the cause
// under the failure; the suite with its start time.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ZelHostJUnit.h"
#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelTrace.h"

namespace {

struct ClassNameCase {
  const char* file;
  const char* classname;
};

// The rows fix the naming rules: folders and file are joined by dots, empty, "." and ".." parts
// vanish, and the .json ending goes. A dot left inside a name becomes an underscore, since a dot
// would read as one more level: /tmp/x//run.v2.json gives tmp.x.run_v2. An empty path still needs
// a class name, so it gets zelhost.
const ClassNameCase kClassNames[] = {
    {"tests/scenarios/demo.json", "tests.scenarios.demo"},
    {"./bad/unknown-kind.json", "bad.unknown-kind"},
    {"/tmp/x//run.v2.json", "tmp.x.run_v2"},
    {"../up/a.json", "up.a"},
    {"plain", "plain"},
    {"", "zelhost"},
};

class ClassName : public ::testing::TestWithParam<ClassNameCase> {};

TEST_P(ClassName, IsTheFoldersAndTheFile) { EXPECT_EQ(ZelHostJUnitClassName(GetParam().file), GetParam().classname); }

// The rows carry no name of their own, so GoogleTest numbers these cases by their position in the
// table.
INSTANTIATE_TEST_SUITE_P(JUnit, ClassName, ::testing::ValuesIn(kClassNames));

// A missing attribute and an empty one both give the empty text. xmlGetProp hands out a copy that
// the caller must free, so the text is taken from it first.
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Looks at direct children only and skips the text nodes between elements; a null node gives an
// empty list. The pointers still belong to the document and end with xmlFreeDoc.
std::vector<xmlNode*> Children(xmlNode* node, const char* name) {
  std::vector<xmlNode*> found;
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(child->name)) == name) found.push_back(child);
  return found;
}

std::string Content(xmlNode* node) {
  if (!node) return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return text;
}

// Whether `text` has the shape: '9' a digit, '+' one or more digits, any other character itself.
bool Shaped(const std::string& text, const std::string& shape) {
  std::size_t at = 0;
  // Checks the end of the text before reading, so a text shorter than its shape is refused and not
  // read past its end.
  auto digit = [&] { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  // With "+.999", the text "12.345" matches: '+' takes 1 and 2, '.' takes itself and each '9' one
  // digit. '+' takes every digit it can and gives none back, so a '9' straight after it would
  // never match.
  for (const char c : shape) {
    if (c == '9' || c == '+') {
      if (!digit()) return false;
      ++at;
      while (c == '+' && digit()) ++at;
    } else if (at >= text.size() || text[at++] != c) {
      return false;
    }
  }
  // Characters left over after the shape make the text a mismatch.
  return at == text.size();
}

// The schema's complaints about a document (empty: valid).
std::string SchemaProblems(xmlDoc* document) {
  std::string problems;
  xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(ZEL_TEST_DATA "/scenarios/schemas/junit.xsd");
  xmlSchema* schema = xmlSchemaParse(parser);
  if (!schema) {
    xmlSchemaFreeParserCtxt(parser);
    return "the schema does not load";
  }
  xmlSchemaValidCtxt* validator = xmlSchemaNewValidCtxt(schema);
  // The handler appends each complaint to `problems` through the user pointer. Its error parameter
  // is `auto` so that the lambda converts to libxml2's handler type whether or not that type
  // declares the error const.
  xmlSchemaSetValidStructuredErrors(
      validator, [](void* into, auto* error) { *static_cast<std::string*>(into) += error->message; }, &problems);
  // A nonzero result without a message, such as an internal error of the validator, must not pass
  // as the empty text that means valid.
  if (xmlSchemaValidateDoc(validator, document) != 0 && problems.empty()) problems = "not valid";
  xmlSchemaFreeValidCtxt(validator);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  return problems;
}

TEST(JUnit, ReadsAsCiServersReadIt) {
  // The process id keeps test programs running at the same time out of each other's folder.
  const std::string dir = ::testing::TempDir() + "/zelhost-junit-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string headers = R"("headers": [{"id": "A", "class": "recording"}])";
  std::ofstream(dir + "/passes.json") << "{" + headers + R"(, "steps": [{"do": "start", "header": "A"}, {"expect": "command.start", "header": "A"}]})";
  // Same start as in passes.json, but the command.start it causes is now forbidden, so this
  // scenario runs and fails.
  std::ofstream(dir + "/fails.json") << "{" + headers + R"(, "steps": [{"do": "start", "header": "A"}, {"expectNo": "command.start"}]})";
  std::ofstream(dir + "/bad.json") << R"({"steps": [{"do": "jump"}]})";
  const std::string junit = dir + "/out.xml";
  const std::vector<std::string> args{"zelhost", "run", dir + "/passes.json", dir + "/fails.json", dir + "/bad.json", "--junit", junit};
  // These pointers lead into the strings of `args`, which must stay unchanged until ZelHostMain
  // returns.
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ZelSetTraceEcho(false);
  // One scenario passes, one fails and one is bad; the bad one decides the exit status of the
  // whole run.
  EXPECT_EQ(ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err), ZelHostExitBad);
  ZelSetTraceEcho(true);
  std::fclose(out);
  std::fclose(err);

  xmlDoc* document = xmlReadFile(junit.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(SchemaProblems(document), "");
  xmlNode* suites = xmlDocGetRootElement(document);
  const std::vector<xmlNode*> suite = Children(suites, "testsuite");
  ASSERT_EQ(suite.size(), 1u);
  EXPECT_TRUE(Shaped(Attribute(suite[0], "timestamp"), "9999-99-99T99:99:99")) << Attribute(suite[0], "timestamp");
  std::map<std::string, xmlNode*> cases;
  for (xmlNode* c : Children(suite[0], "testcase")) cases[Attribute(c, "classname")] = c;
  // The class name of x.json in this folder ends in "x"; cutting that one character leaves the
  // folder's prefix with its final dot, for example "tmp.d." from /tmp/d/x.json. Adding a
  // scenario's bare name then gives its key in `cases`.
  const std::string folder = ZelHostJUnitClassName(dir + "/x.json").substr(0, ZelHostJUnitClassName(dir + "/x.json").size() - 1);
  for (const char* name : {"passes", "fails", "bad"}) {
    // Must come before the lookups with [], which would insert a null node for a missing name.
    ASSERT_TRUE(cases.count(folder + name)) << folder + name;
    EXPECT_TRUE(Shaped(Attribute(cases[folder + name], "time"), "+.999")) << Attribute(cases[folder + name], "time");
  }
  // The account of each run as its output; a failure with its whole message.
  const std::string passed = Content(Children(cases[folder + "passes"], "system-out").at(0));
  EXPECT_NE(passed.find("== 1. the user starts A"), std::string::npos) << passed;
  // The account must hold no colour codes: XML 1.0 does not allow the escape character.
  EXPECT_EQ(passed.find('\x1B'), std::string::npos);
  const std::vector<xmlNode*> failure = Children(cases[folder + "fails"], "failure");
  ASSERT_EQ(failure.size(), 1u);
  EXPECT_NE(Content(failure[0]).find("expected no command.start after the previous expectation, but 1 came"), std::string::npos)
      << Content(failure[0]);
  // A scenario that cannot be run is reported as an error, not as a failure.
  EXPECT_EQ(Children(cases[folder + "bad"], "error").size(), 1u);
  xmlFreeDoc(document);
  std::filesystem::remove_all(dir);
}

// The schema is a real check: a case without its time, or with two failures, is refused.
TEST(JUnit, SchemaRefusesWhatCiServersRefuse) {
  // Each document is well-formed and breaks the schema in one place, so the refusal comes from the
  // schema and not from the parser; the last one has a timestamp that is no date and time.
  for (const char* xml : {
           R"(<testsuites><testsuite name="s" tests="1"><testcase name="c" classname="k"/></testsuite></testsuites>)",
           R"(<testsuites><testsuite name="s" tests="1"><testcase name="c" classname="k" time="1"><failure/><failure/></testcase></testsuite></testsuites>)",
           R"(<testsuites><testsuite name="s" tests="1" timestamp="yesterday"/></testsuites>)",
       }) {
    xmlDoc* document = xmlReadMemory(xml, static_cast<int>(std::string(xml).size()), "x.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(document, nullptr);
    EXPECT_NE(SchemaProblems(document), "") << xml;
    xmlFreeDoc(document);
  }
}

}  // namespace

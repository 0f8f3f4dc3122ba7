// What zelhost writes besides the transcript, with hostile texts: the one markup escaper of the
// report and the JUnit file (well-formed for any bytes; the JUnit file read back by an XML
// parser), the report's bound on a long run, and the console's escapes in the names it prints.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>
#include <utf8.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ZelHostControls.h"
#include "ZelHostJUnit.h"
#include "ZelHostMain.h"
#include "ZelHostMarkup.h"
#include "ZelHostReport.h"
#include "ZelHostRunner.h"
#include "ZelTrace.h"

namespace {

using namespace std::string_literals;

// Feeds one table of awkward texts through the outputs: row by row to the markup function, and
// joined into one long string to the JUnit writer and the HTML report, so a row added to the table
// reaches those tests too. The JUnit test goes through a file on disk and a parser, while the
// report tests first keep events in a run and then render it in memory. The console test calls
// ZelHostMain with temporary streams and searches what it printed.
struct MarkupCase {
  const char* name;
  std::string text;
  ZelHostMarkupForm form;
  std::string markup;
};

// Control characters become visible escapes, while bytes that are not UTF-8 become U+FFFD, one per
// byte in these rows: the cut sequence E2 82 gives two, the surrogate ED A0 80 three. Line form
// also escapes line breaks and tabs; Block form keeps the line break. The NUL row needs the s
// suffix, since a plain literal would end at the NUL, and "a\xFF" "b" is split because b would
// otherwise be read as a hex digit.
const MarkupCase kMarkup[] = {
    {"MarkupCharacters", "<a href=\"x\">&'</a>", ZelHostMarkupForm::Line, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"},
    {"TerminalSequence", "\x1B[31mred\x1B[0m", ZelHostMarkupForm::Line, "\\x1B[31mred\\x1B[0m"},
    {"NulKeepsWhatFollows", "before\0after"s, ZelHostMarkupForm::Line, "before\\x00after"},
    {"LineBreakInALine", "one\ntwo\tthree\r", ZelHostMarkupForm::Line, "one\\ntwo\\tthree\\r"},
    {"LineBreakInABlock", "one\ntwo", ZelHostMarkupForm::Block, "one\ntwo"},
    {"InvalidByte", "a\xFF" "b", ZelHostMarkupForm::Line, "a\xEF\xBF\xBD" "b"},
    {"LoneSurrogate", "\xED\xA0\x80", ZelHostMarkupForm::Line, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"CutSequence", "x\xE2\x82", ZelHostMarkupForm::Line, "x\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"Overlong", "\xC0\xAF", ZelHostMarkupForm::Line, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"C1Control", "\xC2\x85|\xC2\x9B", ZelHostMarkupForm::Line, "\\u0085|\\u009B"},
    {"Noncharacters", "\xEF\xBF\xBE\xEF\xBF\xBF", ZelHostMarkupForm::Line, "\\uFFFE\\uFFFF"},
    {"DeleteControl", "\x7F", ZelHostMarkupForm::Line, "\\x7F"},
    {"ValidTextAsItIs", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ZelHostMarkupForm::Line, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, IsWellFormedForAnyBytes) {
  const MarkupCase& c = GetParam();
  EXPECT_EQ(ZelHostMarkup(c.text, c.form), c.markup);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Outputs, Markup, ::testing::ValuesIn(kMarkup),
                         [](const ::testing::TestParamInfo<MarkupCase>& row) { return std::string(row.param.name); });

// Every hostile text at once, as a scenario's name and message.
std::string Hostile() {
  std::string text;
  // The space ends a sequence that its row leaves cut, so that x E2 82 cannot run into the bytes
  // of the next row. The NUL inside one row is kept, because std::string appends by length.
  for (const MarkupCase& c : kMarkup) text += c.text + " ";
  return text;
}

std::string TempName(const std::string& name) {
  // The process id keeps test programs that run at the same time from writing to one another's
  // file.
  return (std::filesystem::temp_directory_path() / ("zel-outputs-" + std::to_string(getpid()) + "-" + name)).string();
}

std::string Read(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string text;
  // A file that cannot be opened reads as empty; the text only goes into an assertion's message.
  if (!file) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

std::string Attribute(xmlNode* node, const char* name) {
  // xmlGetProp returns a copy that the caller must free, or null when the attribute is absent,
  // which reads here as an empty text.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Answers the first child element of that name, passing over the text nodes between elements. A
// null node gives null, so lookups can be chained and checked once at the end.
xmlNode* Child(xmlNode* node, const char* name) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(child->name)) == name) return child;
  return nullptr;
}

// The JUnit file of hostile names and messages is read back by an XML parser, its texts whole.
TEST(Outputs, JUnitOfHostileTextsIsWellFormedXml) {
  const std::string path = TempName("junit.xml");
  ZelHostOutcome failed;
  failed.file = "scenario " + Hostile();
  failed.status = ZelHostExitFailed;
  // The s suffix keeps the NUL and the words after it, which the body check below looks for.
  failed.message = "first line " + Hostile() + "\nsecond line after a NUL:\0 still here"s;
  ZelHostOutcome passed;
  passed.file = "passed\x1B[2J.json";
  ASSERT_TRUE(ZelHostWriteJUnit(path, {failed, passed}));
  // The parser may not use the network and prints nothing itself; malformed XML shows as a null
  // document, and the assertion then prints the file.
  xmlDoc* document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(document, nullptr) << Read(path);
  xmlNode* suite = Child(xmlDocGetRootElement(document), "testsuite");
  xmlNode* first = Child(suite, "testcase");
  ASSERT_NE(first, nullptr);
  const std::string name = Attribute(first, "name");
  // XML 1.0 has no way to carry the character 1B, not even as a character reference, so the name
  // must hold the escape as ordinary text.
  EXPECT_NE(name.find("\\x1B[31mred"), std::string::npos) << name;
  EXPECT_NE(name.find("\xEF\xBF\xBD"), std::string::npos) << name;
  EXPECT_TRUE(utf8::is_valid(name.begin(), name.end()));
  xmlNode* failure = Child(first, "failure");
  ASSERT_NE(failure, nullptr);
  // This too is an allocated copy, freed once the text is in the string.
  xmlChar* content = xmlNodeGetContent(failure);
  const std::string body = reinterpret_cast<const char*>(content);
  xmlFree(content);
  // The failure's body keeps its line break as a real one, while the NUL beside it is escaped.
  EXPECT_NE(body.find("\nsecond line after a NUL:\\x00 still here"), std::string::npos) << body;
  // The same message as an attribute must stay on one line. A parser turns a literal line break in
  // an attribute into a space, so one found here would have come from a character reference.
  EXPECT_EQ(Attribute(failure, "message").find('\n'), std::string::npos);
  // The next sibling may be white space between the elements, so step on to the next element.
  xmlNode* second = first->next;
  while (second && second->type != XML_ELEMENT_NODE) second = second->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Attribute(second, "name"), "passed\\x1B[2J.json");
  xmlFreeDoc(document);
  std::filesystem::remove(path);
}

ZelJournalEvent Text(const std::string& kind, const std::string& text) { return {kind, {{"text", text}}}; }

// The report of hostile texts: UTF-8 throughout, no control character but the line break, the
// texts escaped and whole.
TEST(Outputs, ReportOfHostileTextsIsCleanText) {
  ZelHostReportRun run;
  run.file = "run\x1B]0;title\x07.json";
  run.status = ZelHostExitFailed;
  run.message = Hostile() + "\nafter\0NUL"s;
  ZelHostReportKeep(run, {Text("trace", Hostile()), Text("box", "box\0text after NUL"s), Text("page.error", "</script><script>x()")});
  const std::string html = ZelHostReportHtml({run});
  EXPECT_TRUE(utf8::is_valid(html.begin(), html.end()));
  for (const char c : html) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_FALSE(byte < 0x20 && c != '\n') << "control character " << int{byte};
  }
  EXPECT_NE(html.find("box\\x00text after NUL"), std::string::npos);
  EXPECT_NE(html.find("after\\x00NUL"), std::string::npos);
  EXPECT_NE(html.find("run\\x1B]0;title\\x07.json"), std::string::npos);
  // The search includes the call x(), so that a script element of the report's own does not match.
  EXPECT_EQ(html.find("<script>x()"), std::string::npos);
}

// A long run: its first and last events in full, those between counted by kind with the
// transcript named; the expectations met and the failure among them still shown.
TEST(Outputs, ReportOfALongRunIsBounded) {
  std::vector<ZelJournalEvent> events;
  // Odd numbers are traces and even ones boxes: five of each.
  for (int i = 1; i <= 10; ++i) events.push_back(Text(i % 2 ? "trace" : "box", "event " + std::to_string(i)));
  ZelHostReportRun run;
  run.file = "long.json";
  run.status = ZelHostExitFailed;
  run.message = "it failed here";
  // Event 5 lies in the part left out, yet the failure's message must still be in the report.
  run.failedAt = 5;
  run.transcript = "long.jsonl";
  // The last numbers place one expectation among the first events, one in the part left out and
  // one among the last.
  run.met = {{1, "held early", 1}, {2, "held in the middle", 4}, {3, "held late", 9}};
  // The bound counts events at each end: with 3, events 1 to 3 and 8 to 10 are kept out of ten.
  ZelHostReportKeep(run, events, 3);
  EXPECT_EQ(run.first.size(), 3u);
  EXPECT_EQ(run.last.size(), 3u);
  const std::string html = ZelHostReportHtml({run});
  for (int shown : {1, 2, 3, 8, 9, 10}) EXPECT_NE(html.find("id=\"e" + std::to_string(shown) + "\""), std::string::npos) << shown;
  for (int left : {4, 5, 6, 7}) EXPECT_EQ(html.find("id=\"e" + std::to_string(left) + "\""), std::string::npos) << left;
  // Of the four left out, 4 and 6 are boxes, 5 and 7 are traces.
  EXPECT_NE(html.find("events #4 to #7 are not shown (4 of 10): box 2; trace 2; the whole run is in long.jsonl"),
            std::string::npos);
  EXPECT_NE(html.find("trace (5)"), std::string::npos);  // the filter counts every event
  for (const char* text : {"held early", "held in the middle", "held late", "it failed here"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  // The expectation met in the gap stands in its place, ahead of the first event after the gap.
  EXPECT_LT(html.find("held in the middle"), html.find("id=\"e8\""));
  // Within the bound, every event.
  ZelHostReportKeep(run, events, 5);
  EXPECT_EQ(run.first.size(), 10u);
  EXPECT_EQ(ZelHostReportHtml({run}).find("not shown"), std::string::npos);
}

// The console prints every name with its control characters escaped.
TEST(Outputs, ConsoleEscapesTheNamesItPrints) {
  // One name and several names are both tried. In the second list the literal is split after \x9B,
  // because the digit 1 would otherwise belong to the escape.
  for (const std::vector<const char*>& files :
       {std::vector<const char*>{"/nonexistent/evil\x1B[2J.json"},
        std::vector<const char*>{"/nonexistent/evil\x1B[2J.json", "/nonexistent/other\x9B" "1m.json"}}) {
    std::vector<const char*> argv{"zelhost", "run"};
    argv.insert(argv.end(), files.begin(), files.end());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    ZelSetTraceEcho(false);
    // The files do not exist, so the run ends as bad input and the names appear in what is printed
    // about them.
    EXPECT_EQ(ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err), ZelHostExitBad);
    ZelSetTraceEcho(true);
    std::string printed;
    for (std::FILE* file : {out, err}) {
      std::fflush(file);
      std::rewind(file);
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) printed.append(buffer, n);
      std::fclose(file);
    }
    // Both streams were gathered into one text, so a raw control byte on either of them fails
    // here.
    EXPECT_EQ(printed.find('\x1B'), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\x9B'), std::string::npos) << printed;
    EXPECT_NE(printed.find("evil\\x1B[2J.json"), std::string::npos) << printed;
  }
}

}  // namespace

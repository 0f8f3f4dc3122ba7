// The likely causes of a failed expectation (ZelHostCauses.h).
#include "ZelHostCauses.h"

#include <algorithm>
#include <cctype>

#include "ZelHostAccount.h"

namespace {

// Ignores the case of the text but not of the word, so callers must pass the word in lower case.
// It finds parts of words: "fail" matches "FAILED" and "failure". The lambda takes an unsigned
// char because tolower is undefined for negative values.
bool Speaks(const std::string& text, const char* word) {
  std::string lower(text.size(), ' ');
  std::transform(text.begin(), text.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(word) != std::string::npos;
}

// Page scripts count only when they carry an error, and console lines only at the levels "error"
// and "warning".
bool IsCause(const ZelJournalEvent& event) {
  const std::string& k = event.kind;
  if (k == "trace") return Speaks(event.Text("text"), "error") || Speaks(event.Text("text"), "fail");
  return k == "page.error" || k == "page.protocol" || k == "session.noUpdater" || k == "page.refused" ||
         k == "page.dropped" || k == "panel.error" || (k == "page.script" && event.Has("error")) ||
         (k == "page.console" && (event.Text("level") == "error" || event.Text("level") == "warning"));
}

std::string Line(const ZelJournalEvent& event) {
  // Describe gives nothing for a trace, so its line is built here, without the line feeds at its
  // end.
  if (event.kind == "trace") {
    std::string text = event.Text("text");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return "trace             " + text;
  }
  const std::string line = ZelHostAccount::Describe(event);
  const auto start = line.find_first_not_of(' ');
  return start == std::string::npos ? event.kind : line.substr(start);
}

}  // namespace

// `from` is an index starting at 0, while the printed numbers start at 1, as in the account. A
// `from` at or past the end gives an empty result.
std::string ZelHostCauses(const std::vector<ZelJournalEvent>& events, std::size_t from, std::size_t limit) {
  std::string lines;
  std::size_t found = 0;
  for (std::size_t i = from; i < events.size(); ++i) {
    if (!IsCause(events[i])) continue;
    // Counting goes on past the limit so that the rest can be reported: 11 causes with a limit of
    // 8 give 8 lines and "and 3 more".
    if (++found <= limit) lines += "\n    #" + std::to_string(i + 1) + " " + Line(events[i]);
  }
  if (found == 0) return {};
  if (found > limit) lines += "\n    ... and " + std::to_string(found - limit) + " more";
  return "\n  seen since then, which may be the cause:" + lines;
}

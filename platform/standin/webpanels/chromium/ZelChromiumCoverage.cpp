// The Chromium page's share of the scripts' line coverage (ZelWebCoverage.h): the browser's
// precise coverage (Profiler) of the scripts it parsed (Debugger, which never pauses here),
// turned into counts per line of the files the web roots served.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelChromiumRequests.h"
#include "ZelWebCoverage.h"
#include "ZelWebCoverageStore.h"
#include "ZelWebServer.h"

using namespace zelchromium;

namespace {

struct Range {
  std::int64_t start = 0, end = 0, count = 0;
};

// Per line of the source (0-based), the count of the innermost range that holds its first
// character that is not white space; lines of white space only are left out.
std::map<int, std::int64_t> LineCounts(std::string_view source, const std::vector<Range>& ranges) {
  std::map<int, std::int64_t> lines;
  int line = 0;
  for (std::size_t start = 0; start <= source.size(); ++line) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::size_t first = start;
    while (first < end && (source[first] == ' ' || source[first] == '\t' || source[first] == '\r')) ++first;
    if (first < end) {
      // V8 counts in UTF-16 units; the sources here are mostly ASCII, and a line's place is
      // found from its byte offset, which is exact for them.
      const auto offset = static_cast<std::int64_t>(first);
      const Range* inner = nullptr;
      for (const Range& r : ranges) {
        if (r.start <= offset && offset < r.end && (!inner || r.end - r.start <= inner->end - inner->start)) inner = &r;
      }
      if (inner) lines[line] = inner->count;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

void ZelChromiumPage::StartCoverage(std::vector<std::pair<std::string, std::string>>& setUp) {
  _Coverage = ZelWebIsCoverageOn();
  if (!_Coverage) return;
  setUp.push_back({"Debugger.enable", "{}"});
  // The page's own "debugger;" statements must not stop it.
  setUp.push_back({"Debugger.setSkipAllPauses", Params().Bool("skip", true).Text()});
  setUp.push_back({"Profiler.enable", "{}"});
  setUp.push_back({"Profiler.startPreciseCoverage", Params().Bool("callCount", true).Bool("detailed", true).Text()});
}

void ZelChromiumPage::ScriptParsed(simdjson::dom::element params) {
  const std::string url(StringAt(params, "url"));
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;  // the host's own, eval'd code
  std::string file, reason;
  for (const std::string& form : PlatformForms(url)) {
    if (SUCCEEDED(ZelWebServer::ResolveUrl(form, file, reason))) break;
    file.clear();
  }
  std::int64_t startLine = 0;
  if (params["startLine"].get(startLine) != simdjson::SUCCESS) startLine = 0;
  _Scripts[std::string(StringAt(params, "scriptId"))] = {file.empty() ? url : file, static_cast<int>(startLine)};
}

void ZelChromiumPage::CollectCoverage() {
  // Also while the page closes (it is closed for its host already, not yet for the browser).
  if (!_Coverage || !_Browser || !_Broken.empty() || !_Ended.empty() || _Scripts.empty()) return;
  const auto call = [this](std::string_view method, const std::string& params) {
    return _Browser->Call(method, params, _Session);
  };
  const ZelChromiumBrowser::Reply reply = call("Profiler.takePreciseCoverage", "{}");
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  simdjson::dom::array scripts;
  if (!reply.ok || parser.parse(reply.result).get(result) != simdjson::SUCCESS || result["result"].get(scripts) != simdjson::SUCCESS)
    return;
  for (simdjson::dom::element script : scripts) {
    const auto known = _Scripts.find(std::string(StringAt(script, "scriptId")));
    if (known == _Scripts.end()) continue;
    std::vector<Range> ranges;
    simdjson::dom::array functions;
    if (script["functions"].get(functions) != simdjson::SUCCESS) continue;
    for (simdjson::dom::element function : functions) {
      simdjson::dom::array list;
      if (function["ranges"].get(list) != simdjson::SUCCESS) continue;
      for (simdjson::dom::element item : list) {
        Range r;
        if (item["startOffset"].get(r.start) != simdjson::SUCCESS || item["endOffset"].get(r.end) != simdjson::SUCCESS ||
            item["count"].get(r.count) != simdjson::SUCCESS)
          continue;
        ranges.push_back(r);
      }
    }
    const ZelChromiumBrowser::Reply source =
        call("Debugger.getScriptSource", Params().Str("scriptId", known->first).Text());
    simdjson::dom::parser sourceParser;
    simdjson::dom::element text;
    if (!source.ok || sourceParser.parse(source.result).get(text) != simdjson::SUCCESS) continue;
    std::map<int, std::int64_t> lines;
    for (const auto& [line, count] : LineCounts(StringAt(text, "scriptSource"), ranges))
      lines[known->second.startLine + line + 1] = count;
    ZelWebAddCoverage(known->second.file, lines);
  }
  _Scripts.clear();
}

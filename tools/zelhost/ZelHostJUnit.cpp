// The JUnit XML writer (ZelHostJUnit.h): its texts through the markup escaper shared with
// the report (ZelHostMarkup.h).
#include "ZelHostJUnit.h"

#include <cstdio>
#include <fstream>

#include "ZelHostMarkup.h"

bool ZelHostWriteJUnit(const std::string& path, const std::vector<ZelHostOutcome>& outcomes) {
  int failures = 0, errors = 0;
  double total = 0;
  for (const auto& o : outcomes) {
    failures += o.status == ZelHostExitFailed ? 1 : 0;
    errors += o.status == ZelHostExitBad ? 1 : 0;
    total += o.seconds;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", total);
  file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<testsuites tests=\"" << outcomes.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
       << "\" time=\"" << time << "\">\n"
       << "  <testsuite name=\"zelhost\" tests=\"" << outcomes.size() << "\" failures=\"" << failures << "\" errors=\""
       << errors << "\" time=\"" << time << "\">\n";
  for (const auto& o : outcomes) {
    std::snprintf(time, sizeof time, "%.3f", o.seconds);
    file << "    <testcase classname=\"zelhost\" name=\"" << ZelHostMarkup(o.file) << "\" time=\"" << time << "\"";
    if (o.status == ZelHostExitOk) {
      file << "/>\n";
      continue;
    }
    const char* element = o.status == ZelHostExitBad ? "error" : "failure";
    const std::string first = o.message.substr(0, o.message.find('\n'));
    file << ">\n      <" << element << " message=\"" << ZelHostMarkup(first) << "\">" << ZelHostMarkup(o.message, ZelHostMarkupForm::Block) << "</"
         << element << ">\n    </testcase>\n";
  }
  file << "  </testsuite>\n</testsuites>\n";
  file.close();
  return static_cast<bool>(file);
}

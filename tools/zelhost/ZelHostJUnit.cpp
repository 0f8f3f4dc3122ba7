// The JUnit XML writer (ZelHostJUnit.h).
#include "ZelHostJUnit.h"

#include <cstdio>
#include <fstream>

namespace {

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default:
        // XML 1.0 has no other control characters, not even as references.
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          escaped += hex;
        } else {
          escaped += static_cast<char>(c);
        }
    }
  }
  return escaped;
}

}  // namespace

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
    file << "    <testcase classname=\"zelhost\" name=\"" << XmlEscaped(o.file) << "\" time=\"" << time << "\"";
    if (o.status == ZelHostExitOk) {
      file << "/>\n";
      continue;
    }
    const char* element = o.status == ZelHostExitBad ? "error" : "failure";
    const std::string first = o.message.substr(0, o.message.find('\n'));
    file << ">\n      <" << element << " message=\"" << XmlEscaped(first) << "\">" << XmlEscaped(o.message) << "</"
         << element << ">\n    </testcase>\n";
  }
  file << "  </testsuite>\n</testsuites>\n";
  file.close();
  return static_cast<bool>(file);
}

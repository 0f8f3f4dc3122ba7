// The JUnit XML writer (ZelHostJUnit.h): its texts through the markup escaper shared with
// the report (ZelHostMarkup.h).
#include "ZelHostJUnit.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "ZelHostMarkup.h"

namespace {

// Writes the outcomes of a run as one JUnit suite. A first pass over them collects the counts,
// total time and start that the opening elements need, and a second writes one test case each.
// Names, messages and output pass through ZelHostMarkup, in its Block form where they become
// element content.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string ZelHostJUnitTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char stamp[32];
  // The fixed time keeps the attribute well formed when the clock's value cannot be converted.
  if (!gmtime_r(&now, &utc) || !std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc)) return "1970-01-01T00:00:00";
  return stamp;
}

// Cuts the path at its slashes and joins the segments that say something: "../a.b//demo.json"
// gives "a_b.demo".
std::string ZelHostJUnitClassName(const std::string& file) {
  std::string stem = file;
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".json") == 0) stem.resize(stem.size() - 5);
  std::string name;
  std::string segment;
  auto close = [&] {
    // "." and ".." say nothing of where the file is; empty segments come from "//".
    if (!segment.empty() && segment != "." && segment != "..") {
      for (char& c : segment) c = c == '.' ? '_' : c;
      name += (name.empty() ? "" : ".") + segment;
    }
    segment.clear();
  };
  for (const char c : stem) {
    if (c == '/') {
      close();
    } else {
      segment += c;
    }
  }
  // The last segment has no slash after it, so it is closed here.
  close();
  // A path with no usable segment, such as "..", still needs a class name.
  return name.empty() ? "zelhost" : name;
}

bool ZelHostWriteJUnit(const std::string& path, const std::vector<ZelHostOutcome>& outcomes) {
  int failures = 0, errors = 0;
  double total = 0;
  std::string started;
  for (const auto& o : outcomes) {
    failures += o.status == ZelHostExitFailed ? 1 : 0;
    errors += o.status == ZelHostExitBad ? 1 : 0;
    total += o.seconds;
    // The suite starts with the first outcome that has a start time; the current time serves only
    // if none has.
    if (started.empty()) started = o.started;
  }
  if (started.empty()) started = ZelHostJUnitTimestamp();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::string counts = "tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"" + std::to_string(errors) + "\"";
  file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<testsuites name=\"zelhost\" " << counts << " time=\"" << Seconds(total) << "\" timestamp=\"" << started << "\">\n"
       << "  <testsuite name=\"zelhost\" " << counts << " skipped=\"0\" time=\"" << Seconds(total) << "\" timestamp=\""
       << started << "\">\n";
  for (const auto& o : outcomes) {
    file << "    <testcase classname=\"" << ZelHostMarkup(ZelHostJUnitClassName(o.file)) << "\" name=\"" << ZelHostMarkup(o.file)
         << "\" file=\"" << ZelHostMarkup(o.file) << "\" time=\"" << Seconds(o.seconds) << "\"";
    // A passing case with nothing to tell is closed at once; all others need a body.
    if (o.status == ZelHostExitOk && o.account.empty() && o.attachments.empty()) {
      file << "/>\n";
      continue;
    }
    file << ">\n";
    if (o.status != ZelHostExitOk) {
      const char* element = o.status == ZelHostExitBad ? "error" : "failure";
      // The attribute takes the message's first line and the element's content the whole of it.
      // Without a line break `find` gives npos, and the whole message is taken.
      const std::string first = o.message.substr(0, o.message.find('\n'));
      file << "      <" << element << " message=\"" << ZelHostMarkup(first) << "\" type=\""
           << (o.status == ZelHostExitBad ? "bad scenario" : "failed") << "\">"
           << ZelHostMarkup(o.message, ZelHostMarkupForm::Block) << "</" << element << ">\n";
    }
    if (!o.account.empty() || !o.attachments.empty()) {
      // The pictures as CI servers pick attachments out of a case's output.
      std::string output = o.account;
      for (const auto& picture : o.attachments) output += "[[ATTACHMENT|" + picture + "]]\n";
      file << "      <system-out>" << ZelHostMarkup(output, ZelHostMarkupForm::Block) << "</system-out>\n";
    }
    file << "    </testcase>\n";
  }
  file << "  </testsuite>\n</testsuites>\n";
  file.close();
  // A failed opening, write or close leaves the stream in a failed state, so this one test answers
  // for all of them.
  return static_cast<bool>(file);
}

// A person's action as the capture in the page's documents tells it (ZelChromiumEnvironment.cpp,
// ZelWebSetUserActionCapture): checked as any text from a page is, then handed to the host.
// The page's own code can call the same channel: what it tells is only ever data of a step
// (a locator, a text, a key), and what is not one of them, or is too long, is dropped.
#include <cstdint>
#include <string>
#include <string_view>

#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelWebDocument.h"
#include "ZelWebEngine.h"

using namespace zelchromium;

namespace {

constexpr std::size_t kLongestLocator = 4096;   // a selector, a text, a name or a test id
constexpr std::size_t kLongestText = 1 << 20;  // a field's text
constexpr std::size_t kMostOptions = 1000;

bool Text(simdjson::dom::element object, std::string_view key, std::size_t longest, std::string& text) {
  std::string_view value;
  if (object[key].get(value) != simdjson::SUCCESS || value.size() > longest) return false;
  text = std::string(value);
  return true;
}

bool ReadLocator(simdjson::dom::element call, ZelWebLocator& locator) {
  simdjson::dom::element given;
  if (call["locator"].get(given) != simdjson::SUCCESS || !given.is_object()) return false;
  std::string kind;
  if (!Text(given, "kind", 16, kind) || !Text(given, "value", kLongestLocator, locator.value) || locator.value.empty())
    return false;
  if (kind == "css") {
    locator.kind = ZelWebLocatorKind::Css;
  } else if (kind == "text") {
    locator.kind = ZelWebLocatorKind::Text;
  } else if (kind == "testId") {
    locator.kind = ZelWebLocatorKind::TestId;
  } else if (kind == "role") {
    locator.kind = ZelWebLocatorKind::Role;
    if (!Text(given, "name", kLongestLocator, locator.name)) return false;
  } else {
    return false;
  }
  bool exact = false;
  locator.exact = given["exact"].get(exact) == simdjson::SUCCESS && exact;
  return true;
}

// The action the call tells, or false when it is none.
bool ReadAction(simdjson::dom::element call, ZelWebUserAction& told) {
  const std::string_view action = StringAt(call, "action");
  ZelWebDocumentAction& a = told.action;
  if (action == "other") {
    told.replayable = false;
    return Text(call, "what", kLongestLocator, told.what) && !told.what.empty();
  }
  if (action == "press") {
    a.kind = ZelWebDocumentActionKind::Press;
    if (!Text(call, "key", 64, a.text) || !ZelWebIsKnownKey(a.text)) return false;
    simdjson::dom::element locator;
    a.hasLocator = call["locator"].get(locator) == simdjson::SUCCESS && !locator.is_null();
    return !a.hasLocator || ReadLocator(call, a.locator);
  }
  if (!ReadLocator(call, a.locator)) return false;
  if (action == "click") {
    a.kind = ZelWebDocumentActionKind::Click;
    return true;
  }
  if (action == "type") {
    a.kind = ZelWebDocumentActionKind::Type;
    return Text(call, "text", kLongestText, a.text);
  }
  if (action == "check") {
    bool checked = true;
    if (call["checked"].get(checked) != simdjson::SUCCESS) return false;
    a.kind = checked ? ZelWebDocumentActionKind::Check : ZelWebDocumentActionKind::Uncheck;
    return true;
  }
  if (action == "select") {
    a.kind = ZelWebDocumentActionKind::Select;
    simdjson::dom::array options;
    if (call["options"].get(options) != simdjson::SUCCESS || options.size() > kMostOptions) return false;
    for (simdjson::dom::element option : options) {
      std::string_view value;
      if (option.get(value) != simdjson::SUCCESS || value.size() > kLongestLocator) return false;
      a.options.emplace_back(value);
    }
    return true;
  }
  return false;
}

}  // namespace

void ZelChromiumPage::UserAction(simdjson::dom::element call, bool top) {
  if (!ZelWebIsCapturingUserActions()) return;
  ZelWebUserAction told;
  if (!ReadAction(call, told)) return;
  told.topDocument = top;
  _Host.PageUserAction(told);
}

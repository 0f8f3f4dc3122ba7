// The Chromium page's console lines and uncaught errors, as the host journals them: the text as
// the embedded engine would give it, with the script and line they come from.
#include "ZelChromiumEnvironment.h"
#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"

using namespace zelchromium;

namespace {

// The script, line and column of a console call or an error: the first frame outside the
// environment.
void SourceOf(simdjson::dom::element stack, std::string& url, int& line, int& column) {
  // When there are no frames, or every frame belongs to the environment, the three outputs keep
  // the values the caller gave them: an empty url and zeros, meaning the place is unknown.
  simdjson::dom::array frames;
  if (stack["callFrames"].get(frames) != simdjson::SUCCESS) return;
  for (simdjson::dom::element frame : frames) {
    const std::string_view at = StringAt(frame, "url");
    if (at == kEnvironmentUrl) continue;
    std::int64_t number = 0;
    // The protocol counts lines and columns from zero and the host is given them from one:
    // lineNumber 0 becomes 1, which keeps 0 free for "unknown".
    if (frame["lineNumber"].get(number) == simdjson::SUCCESS) line = static_cast<int>(number) + 1;
    if (frame["columnNumber"].get(number) == simdjson::SUCCESS) column = static_cast<int>(number) + 1;
    url = std::string(at);
    return;
  }
}
}  // namespace

void ZelChromiumPage::Console(simdjson::dom::element params) {
  std::string level(StringAt(params, "type"));
  if (level == "warning") level = "warn";
  std::string text;
  simdjson::dom::array args;
  if (params["args"].get(args) == simdjson::SUCCESS) {
    bool first = true;
    for (simdjson::dom::element arg : args) {
      std::string piece;
      std::string_view value;
      // This succeeds only for strings, so they go in bare; minify below would put them in quotes.
      // A number usually takes its description, true is written from its value, and undefined,
      // having neither, gives its type.
      if (arg["value"].get(value) == simdjson::SUCCESS) {
        piece = std::string(value);
      } else if (!StringAt(arg, "description").empty()) {
        piece = std::string(StringAt(arg, "description"));
      } else if (!arg["value"].error()) {
        piece = simdjson::minify(arg["value"].value_unsafe());
      } else {
        piece = std::string(StringAt(arg, "type"));
      }
      // The flag, not an empty text, decides on the space, so an empty first argument still
      // counts: "" and "a" give " a".
      text += (first ? "" : " ") + piece;
      first = false;
    }
  }
  std::string url;
  int line = 0, column = 0;
  simdjson::dom::element stack;
  if (params["stackTrace"].get(stack) == simdjson::SUCCESS) SourceOf(stack, url, line, column);
  _Host.PageConsoleAt(level, std::move(text), url, line, column);
}
// The text comes from the first source that yields one: the thrown object's own String(), a thrown
// string, the first line of the description, then the text of the details.
void ZelChromiumPage::Exception(simdjson::dom::element params) {
  simdjson::dom::element details;
  if (params["exceptionDetails"].get(details) != simdjson::SUCCESS) return;
  std::string text;
  simdjson::dom::element exception;
  if (details["exception"].get(exception) == simdjson::SUCCESS) {
    const std::string_view objectId = StringAt(exception, "objectId");
    std::string_view value;
    if (!objectId.empty() && Usable()) {
      // String(exception), as the embedded engine reports it.
      const ZelChromiumBrowser::Reply reply = Call(
          "Runtime.callFunctionOn",
          Params()
              .Str("objectId", objectId)
              .Str("functionDeclaration", "function () { try { return String(this); } catch (e) { return 'Error'; } }")
              .Bool("returnByValue", true)
              .Text());
      // The views read from this parser end with the block, so the answer is copied into text
      // before then.
      simdjson::dom::parser parser;
      simdjson::dom::element result;
      if (reply.ok && parser.parse(reply.result).get(result) == simdjson::SUCCESS &&
          result["result"]["value"].get(value) == simdjson::SUCCESS)
        text = std::string(value);
    }
    // A thrown string has no objectId and is taken here; a thrown 42 is not a string and falls to
    // its description.
    if (text.empty() && exception["value"].get(value) == simdjson::SUCCESS) text = std::string(value);
    if (text.empty()) text = FirstLine(StringAt(exception, "description"));
  }
  if (text.empty()) text = std::string(StringAt(details, "text"));
  std::string url(StringAt(details, "url"));
  int line = 0, column = 0;
  std::int64_t number = 0;
  if (details["lineNumber"].get(number) == simdjson::SUCCESS) line = static_cast<int>(number) + 1;
  if (details["columnNumber"].get(number) == simdjson::SUCCESS) column = static_cast<int>(number) + 1;
  simdjson::dom::element stack;
  // A frame found here replaces line and column along with the url, so the three always name one
  // place; without one, the numbers from the details stay.
  if (url.empty() && details["stackTrace"].get(stack) == simdjson::SUCCESS) SourceOf(stack, url, line, column);
  // Asked only now, after the call into the page, so that a page closed by this time reports
  // nothing.
  if (!IsClosed()) _Host.PageErrorAt(std::move(text), url, line, column);
}

// The two escapers over any text:
// - the JavaScript string literal made with EscapeForJavaScript, between single and between
//   double quotes, evaluated by the page engine (Duktape, through the URL viewer), gives back
//   the same text;
// - a URL parameter value escaped with EscapeForUrl, percent-decoded, gives back the same
//   text, and holds none of the characters that end or split a parameter.
// The input is taken as UTF-8; bytes that are not valid UTF-8 are first made into the text
// the host's Unicode string holds for them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzPanel.h"
#include "ZelHostControls.h"
#include "ZelICAfrUrlViewer.h"

namespace {

ZelICAfrUrlViewer_var PageViewer() {
  // One page for the whole run: a panel without a PLM connection loads the reference page
  // from the local web root.
  static ZelICAfrUrlViewer_var viewer = [] {
    zelfuzz::UseFuzzInstallation();
    ZelResetPlatform();
    ZelSetTraceEcho(false);
    ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
    controller->StartPanel("Escape", "W", ZelOmxOHMap<ZelString, ZelString>(), controller, 0);
    ZelEventLoop::Get().RunUntilIdle();
    ZelICAfrComponent_var component;
    (void)ZelCAfrComponentServices::ZelCAfrGetComponent("EscapeCmd", component.Put());
    if (!component) std::abort();
    ZelListPtr<ZelICAfrComponentElement> elements;
    (void)component->GetElements(elements);
    for (ZelICAfrComponentElement* element : elements)
      if (ZelICAfrUrlViewer_var found = ZelQueryInterface<ZelICAfrUrlViewer>(element)) {
        if (!found->IsPageLoaded()) std::abort();
        // The controller and the component stay alive with the viewer for the whole run.
        static ZelPLMBaseLifeCycleCmdController_var keep = controller;
        return found;
      }
    std::abort();
  }();
  return viewer;
}

// The value the page gets for a script, as text.
std::string Evaluate(const std::string& script) {
  ZelSYPDeferredJSResult_var result = PageViewer()->ExecuteScriptWithResult(ZelUnicodeString(std::string_view(script)));
  if (result->WaitForResult(60000) != S_OK || !result->HasValue()) {
    std::fprintf(stderr, "script failed: %s\n", result->GetError().GetText().ConvertToChar());
    std::abort();
  }
  return result->GetValue().GetText().Str();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ZelUnicodeString text(std::string_view(reinterpret_cast<const char*>(data), size));

  // URL values.
  ZelUnicodeString url = text;
  ZelPLMBaseLifeCycleCmdController::EscapeForUrl(url);
  for (char c : url.Utf8())
    if (c == '&' || c == '=' || c == '#' || c == '?' || c == ' ' || c == '/' || static_cast<unsigned char>(c) >= 0x80)
      std::abort();
  if (PercentDecode(url.Utf8()) != text.Str()) std::abort();

  // JavaScript literals: the page hands back the literal's value (a string, unchanged).
  const ZelUnicodeString escaped = ZelPLMBaseLifeCycleCmdController::EscapeForJavaScript(text);
  // Whatever the engine tolerates, the literal must hold no line terminator of ES5 (line feed,
  // carriage return, U+2028, U+2029) and no quote that is not escaped.
  const std::string_view e = escaped.Utf8();
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i] == '\\') {
      ++i;  // the escaped character
      continue;
    }
    if (e[i] == '\n' || e[i] == '\r' || e[i] == '\'' || e[i] == '"') std::abort();
    if (e.substr(i, 3) == "\xE2\x80\xA8" || e.substr(i, 3) == "\xE2\x80\xA9") std::abort();
  }
  for (const char* quote : {"'", "\""}) {
    const std::string literal = std::string(quote) + escaped.Str() + quote;
    // The value is compared in the page, so that nothing of the text's way back is trusted:
    // the page answers 1 only when the literal equals the text it rebuilds from code units.
    std::string units = "[";
    for (char16_t unit : text.ToUTF16()) units += std::to_string(static_cast<unsigned>(unit)) + ",";
    units += "]";
    const std::string script = "(function(){var u=" + units + ",s='';for(var i=0;i<u.length;i++)"
                               "s+=String.fromCharCode(u[i]);return (" + literal + ")===s?'1':'0';})()";
    if (Evaluate(script) != "1") {
      std::fprintf(stderr, "literal %s does not give back the text\n", literal.c_str());
      std::abort();
    }
  }
  return 0;
}

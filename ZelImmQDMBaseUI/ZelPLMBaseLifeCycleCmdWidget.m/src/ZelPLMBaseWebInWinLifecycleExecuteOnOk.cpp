// The OK-button web-to-win action (ZelPLMBaseWebInWinLifecycleExecuteOnOk.h): the page's
// operation run synchronously and its answer handed to the post-treatment.
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "JSON.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelEnvironment.h"
#include "ZelObjectModeler.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelPLMBasePageMessageLimits.h"
#include "ZelPLMBasePageTextCodecs.h"
#include "ZelTrace.h"

namespace {

bool IsGiven(const JSON::JIStream& object, const char* key) {
  return object.Exist(key) && !object.IsNullValue(key);
}

// The first element of the component, in list order, that is a URL viewer.
ZelICAfrUrlViewer_var FindUrlViewer(ZelICAfrComponent* component) {
  ZelListPtrZelICAfrComponentElement elements;
  component->GetElements(elements);
  for (ZelICAfrComponentElement* element : elements.Items()) {
    if (!element) continue;
    if (ZelICAfrUrlViewer_var viewer = ZelQueryInterface<ZelICAfrUrlViewer>(element)) return viewer;
  }
  return {};
}

// The longest the host's user interface waits for the page's answer, in milliseconds: the
// variable WebInWin_MaxSyncTimeoutMs (a positive decimal number) when set, ten minutes
// otherwise. Read at each request, so that a running host can be given another maximum.
int MaxSyncTimeout() {
  constexpr int kDefaultMs = 10 * 60 * 1000;
  const char* text = ZelGetEnv("WebInWin_MaxSyncTimeoutMs");
  if (!text || !*text) return kDefaultMs;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value <= 0 || value > 0x7FFFFFFF) return kDefaultMs;
  return static_cast<int>(value);
}

// The page's time-out: an integer of 0 to 2^31 - 1 milliseconds, what the host's wait takes.
// A number outside that range is refused with its value; a value that is no integer (a text,
// a fraction) counts as missing.
enum class TimeoutRead { Given, Missing, OutOfRange };

TimeoutRead ReadTimeout(const JSON::JIStream& data, int& timeout, std::string& given) {
  timeout = 0;
  if (!IsGiven(data, "timeout")) return TimeoutRead::Missing;
  std::int64_t whole = 0;
  if (SUCCEEDED(data.ReadInteger("timeout", whole))) {
    if (whole >= 0 && whole <= 0x7FFFFFFF) {
      timeout = static_cast<int>(whole);
      return TimeoutRead::Given;
    }
    given = std::to_string(whole);
    return TimeoutRead::OutOfRange;
  }
  // Integral numbers beyond 64 bits: out of range as well.
  double number = 0;
  if (SUCCEEDED(data.ReadNumber("timeout", number)) && std::isfinite(number) && number == std::trunc(number)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", number);
    given = text;
    return TimeoutRead::OutOfRange;
  }
  return TimeoutRead::Missing;
}

}  // namespace

ZelPLMBaseWebInWinLifecycleExecuteOnOk::ZelPLMBaseWebInWinLifecycleExecuteOnOk(
    const ZelUnicodeString& actionName, ZelPLMBaseWebInWinLifecyclePostTreatments* postTreatment)
    : ZelPLMBaseWebToWinAction(actionName), _PostTreatment(postTreatment) {}

ZelPLMBaseWebInWinLifecycleExecuteOnOk::~ZelPLMBaseWebInWinLifecycleExecuteOnOk() {
  ZelTraceFlush();
  _PostTreatment = nullptr;
}

ZEL_PLMBASE_WEB_TO_WIN_ACTION_BINDING(ZelPLMBaseWebInWinLifecycleExecuteOnOk)

HRESULT ZelPLMBaseWebInWinLifecycleExecuteOnOk::RunAction(ZelICAfrComponent* component,
                                                          JSON::JIStream& data) {

  // A value of another type than the one asked counts as missing.
  ZelUnicodeString operationName;
  int timeout = 0;
  const bool hasOperation =
      IsGiven(data, "ExecuteSync") && SUCCEEDED(data.ReadString("ExecuteSync", operationName));
  if (!hasOperation) ZelTrace("error in parsing data: missing ExecuteSync field\n");
  std::string givenTimeout;
  const TimeoutRead timeoutRead = ReadTimeout(data, timeout, givenTimeout);
  if (timeoutRead != TimeoutRead::Given) {
    if (timeoutRead == TimeoutRead::Missing)
      ZelTrace("error in parsing data: missing timeout field\n");
    else
      ZelTrace("error in parsing data: timeout out of range: %s\n", givenTimeout.c_str());
    ZelTrace("ZelPLMBaseWebInWinLifecycleExecuteOnOk failed\n");
    ZelTraceFlush();
    return E_FAIL;
  }
  if (!hasOperation) {
    ZelTrace("ZelPLMBaseWebInWinLifecycleExecuteOnOk failed\n");
    ZelTraceFlush();
    return E_FAIL;
  }

  // The page names the operation; it reaches executeWebActionSync as a string argument and
  // is never read as code.
  const ZelUnicodeString script =
      ZelUnicodeString("executeWebActionSync(\"") +
      ZelPLMBasePageTextCodecs::EscapeForJavaScript(operationName) + "\");";

  // This call outlives the panel: the post-treatment may close it, a follow-up command may
  // display it again and replace its action list, and the host may destroy the panel's
  // objects in any order afterwards. Everything used below is held here.
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var self(this);
  ZelPLMBaseWebInWinLifecyclePostTreatments_var postTreatment = _PostTreatment;
  ZelICAfrComponent_var heldComponent(component);

  ZelICAfrUrlViewer_var viewer = FindUrlViewer(component);
  if (!viewer) return S_OK;

  // The page chooses how long it may take, the host how long its user interface may freeze.
  if (const int maximum = MaxSyncTimeout(); timeout > maximum) {
    ZelTrace("ZelPLMBaseWebInWinLifecycleExecuteOnOk timeout %d capped to the host maximum %d\n", timeout, maximum);
    timeout = maximum;
  }

  // The operation's name is the page's: written whole, a NUL included.
  ZelPLMBasePageMessageLimits::Trace(
      {"ZelPLMBaseWebInWinLifecycleExecuteOnOk starting synchronized execution of javascript \"",
       operationName.Utf8(), "\" with timeout: ", std::to_string(timeout), "\n"});
  ZelTraceFlush();

  ZelSYPDeferredJSResult_var answer = viewer->ExecuteScriptWithResult(script);
  if (answer) answer->WaitForResult(timeout);

  if (answer && answer->HasError()) {
    ZelPLMBasePageMessageLimits::Trace(
        {"\"", operationName.Utf8(), "\" failed: ", answer->GetError().GetText().Utf8(), "\n"});
  } else if (answer && answer->HasValue()) {
    ZelPLMBasePageMessageLimits::Trace({"\"", operationName.Utf8(), "\" succeeded\n"});
    JSON::JIStream result;
    result.Parse(answer->GetValue().GetText(), true);
    if (postTreatment) (void)postTreatment->ExecuteAction(component, result);
    // The post-treatment may have closed the panel already ("andClose"): the controller
    // closes a panel once, and a component that was deleted meanwhile has no controller.
    ZelPLMBaseWebInWinLifecyclePostTreatments::ClosePanel(component);
  } else {
    ZelPLMBasePageMessageLimits::Trace({"\"", operationName.Utf8(), "\" returned no result\n"});
  }

  ZelTraceFlush();
  viewer = nullptr;
  answer = nullptr;
  ZelTraceFlush();
  return S_OK;
}

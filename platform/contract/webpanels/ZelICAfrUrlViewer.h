// The web viewer element of a component: shows the page its "Url" property names and runs
// JavaScript in it. The page runs in the engine the platform is set to (ZelWebEngine.h: the
// host's embedded ES5 engine, or Chromium) with the environment described in
// docs/page-api.md; the viewer works the same with either.
//
// Navigation. Setting "Url" (or Navigate) schedules the navigation on the event loop, as a
// page task of this viewer; it never happens inside the call, so whoever sets the URL can
// finish wiring the component first. A later URL replaces a navigation still pending. The
// navigation resolves the URL (ZelWebServer.h), loads the HTML file's scripts in document
// order into a fresh engine (the previous page is gone with its timers), runs the load
// events, then raises "NavigationCompleteNotification" to the component's controller; an
// unknown server or a missing file raises "NavigationError" instead, item 1 the reason as a
// boxed Unicode text. The empty URL unloads the page.
//
// Page messages. A text the page posts (zelHost.postMessage) reaches the controller as a
// queued task: a "JavaScriptNotification" event whose item 1 is a boxed ZelBinary of the
// text's UTF-8 bytes while isA2X() answers 0, a "JSMessage" event with a boxed
// ZelUnicodeString otherwise (isA2X is read when the message is delivered). Messages arrive
// in the order they were posted. Texts waiting for delivery may take as many bytes as the
// page's heap (ZelWebServer::MemoryLimit); a text beyond that is dropped and reported
// ("page.error"). Texts still waiting when the component is deleted are dropped.
//
// Scripts. ExecuteScript runs a text in the current page at once (the empty text does
// nothing); its outcome goes to the journal ("page.script"). ExecuteScriptWithResult queues
// the text as a page task and hands back a ZelSYPDeferredJSResult to wait on.
// An engine error never escapes: syntax errors, thrown exceptions, scripts that run past the
// execution budget, and sources with more constants than the engine's compiler accepts
// (about 65,000 in one script) all end as an error text.
#pragma once

#include <cstdint>

#include "ZelBaseUnknown.h"
#include "ZelICAfrComponent.h"
#include "ZelPlatformApi.h"
#include "ZelUnicodeString.h"

// The error of a script: the text of the exception it raised ("TypeError: ...").
class ZEL_PLATFORM_API ZelSYPJSError {
 public:
  ZelSYPJSError() = default;
  explicit ZelSYPJSError(ZelUnicodeString text) : _Text(std::move(text)) {}
  const ZelUnicodeString& GetText() const { return _Text; }

 private:
  ZelUnicodeString _Text;
};

// The value of a script in text form: a string unchanged, "undefined", or the JSON text of
// any other value.
class ZEL_PLATFORM_API ZelSYPJSValue {
 public:
  ZelSYPJSValue() = default;
  explicit ZelSYPJSValue(ZelUnicodeString text) : _Text(std::move(text)) {}
  const ZelUnicodeString& GetText() const { return _Text; }

 private:
  ZelUnicodeString _Text;
};

// The answer of a script run with a result. The page may answer at once (the script's value
// or exception) or later, when the script's value is a thenable (an object with a method
// then(resolve, reject)): resolve(value) gives the value, reject(reason) the error String(reason).
// Only the first answer counts.
class ZEL_PLATFORM_API ZelSYPDeferredJSResult : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelSYPDeferredJSResult)
 public:
  // `page` identifies the page tasks that WaitForResult runs (those of one viewer).
  explicit ZelSYPDeferredJSResult(const void* page) : _Page(page) {}

  // Blocks the user-interface thread until the page has answered or `timeoutMs` of the
  // virtual clock have passed: meanwhile only this page's own tasks run (its timers, its
  // navigation, its scripts); everything else, the page's posted messages included, stays
  // queued until the wait ends. S_OK once answered, S_FALSE on time-out. A negative time-out
  // is 0 (only what is due now runs); one longer than a day of the virtual clock is a day.
  HRESULT WaitForResult(std::int64_t timeoutMs);

  bool IsAnswered() const { return _State != State::Waiting; }
  bool HasError() const { return _State == State::Error; }
  ZelSYPJSError GetError() const { return ZelSYPJSError(HasError() ? _Text : ZelUnicodeString()); }
  bool HasValue() const { return _State == State::Value; }
  ZelSYPJSValue GetValue() const { return ZelSYPJSValue(HasValue() ? _Text : ZelUnicodeString()); }

  // The viewer's side: the first answer is kept, later ones are ignored.
  void SetValue(const ZelUnicodeString& text);
  void SetError(const ZelUnicodeString& text);

 private:
  enum class State { Waiting, Value, Error };
  const void* _Page;
  State _State = State::Waiting;
  ZelUnicodeString _Text;
};
ZEL_DECLARE_VAR(ZelSYPDeferredJSResult)

class ZEL_PLATFORM_API ZelICAfrUrlViewer : public ZelICAfrComponentElement {
  ZEL_DECLARE_INTERFACE(ZelICAfrUrlViewer)
 public:
  // Same as setting the "Url" property.
  virtual HRESULT Navigate(const ZelUnicodeString& url) = 0;
  // The URL of the loaded page (empty when none), and whether a page is loaded.
  virtual ZelUnicodeString GetPageUrl() const = 0;
  virtual bool IsPageLoaded() const = 0;

  // Runs the script in the current page now. S_OK when it ran without error, E_FAIL when it
  // raised one or there is no page; the empty text does nothing and answers S_FALSE.
  virtual HRESULT ExecuteScript(const ZelUnicodeString& script) = 0;
  // Queues the script as a page task; the result is answered once it has run (or once its
  // thenable settled). Without a page when it runs: the error "no page is loaded".
  virtual ZelSYPDeferredJSResult_var ExecuteScriptWithResult(const ZelUnicodeString& script) = 0;
};
ZEL_DECLARE_VAR(ZelICAfrUrlViewer)

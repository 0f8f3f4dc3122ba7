// The Chromium page's document as a person uses it (ZelWebDocument.h): elements found by a
// locator in the page itself, by one script run through the page's environment (so the page's
// clock is the host's while it runs), and the action given through the browser's input
// (Input.dispatchMouseEvent, Input.insertText, Input.dispatchKeyEvent) at the element found.
//
// What the scenario gives (selectors, texts, keys) reaches the page only as JSON values of the
// script's request, never as code.
#include <utf8.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ZelChromiumJson.h"
#include "ZelChromiumLocatorScript.h"
#include "ZelChromiumPage.h"
#include "ZelEventLoop.h"
#include "ZelWebDocument.h"

using namespace zelchromium;

namespace {

// The page's half: finds the elements and reads or prepares them. Answers a JSON text:
//   {state: "ready", x, y} an action can be given at that point (the element has the focus
//                          when it takes keys)
//   {state: "done", outcome} nothing is left to do
//   {state: "wait", why}   not yet possible
//   {state: "failed", why} impossible
//   inspect: {count, found, text, visible, checkable, checked, hasValue, value}
constexpr std::string_view kDocumentScriptHead = R"JS((function (request) {
  'use strict';
)JS";
// The request's op picks one function in operations, and its result goes back as JSON text. "wait"
// is for what may still change (no match, several matches, hidden, disabled, covered by another
// element, option missing), "failed" for what the element or selector can't do at all. target()
// insists on exactly one shown element. A press skips the disabled check. Operations keep nothing
// between calls except the page's own focus and selection, which prepare leaves behind for the
// typing, erasing or key press that follows.
constexpr std::string_view kDocumentScriptRest = R"JS(  function wait(why) { return { state: 'wait', why: why }; }
  function failed(why) { return { state: 'failed', why: why }; }
  function optionName(o) { return norm(o.label || o.textContent); }

  function inspect() {
    var list = locate(request.locator);
    if (list === null) { return { error: 'the CSS selector ' + JSON.stringify(request.locator.value) + ' is not valid' }; }
    var answer = { count: list.length, found: list.slice(0, 3).map(describe) };
    if (list.length === 1) {
      var el = list[0];
      answer.text = textOf(el);
      answer.visible = shown(el);
      answer.checkable = checkable(el);
      answer.checked = answer.checkable && checkedOf(el);
      answer.hasValue = hasValue(el);
      answer.value = answer.hasValue ? String(el.value) : '';
    }
    return answer;
  }

  // The one element the action is for, once it is there and can take it.
  function target() {
    var list = locate(request.locator);
    if (list === null) { return failed('the CSS selector ' + JSON.stringify(request.locator.value) + ' is not valid'); }
    if (list.length === 0) { return wait('no element matches'); }
    if (list.length > 1) { return wait(list.length + ' elements match (' + described(list) + '), one is needed'); }
    var el = list[0];
    if (!shown(el)) { return wait(describe(el) + ' is not shown'); }
    var action = request.action;
    if (action !== 'press' && disabled(el)) { return wait(describe(el) + ' is disabled'); }
    return { el: el };
  }
  function pointAt(el) {
    el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
    var r = el.getBoundingClientRect();
    var x = r.left + r.width / 2, y = r.top + r.height / 2;
    var hit = document.elementFromPoint(x, y);
    if (hit !== el && !(hit && el.contains(hit))) {
      // A label of the element takes its clicks for it.
      var label = hit && hit.closest('label');
      if (!(label && label.control === el)) { return wait(describe(hit) + ' would get the click, not ' + describe(el)); }
    }
    return { state: 'ready', x: x, y: y };
  }

  function prepare() {
    var found = target();
    if (!found.el) { return found; }
    var el = found.el, action = request.action;
    if (action === 'check' || action === 'uncheck') {
      if (!checkable(el)) { return failed(describe(el) + ' is not a checkbox or a radio button'); }
      var want = action === 'check';
      if (checkedOf(el) === want) { return { state: 'done', outcome: 'already ' + (want ? 'checked' : 'unchecked') }; }
      if (!want && radio(el)) { return failed(describe(el) + ' is a radio button: it is unchecked by checking another'); }
      return pointAt(el);
    }
    if (action === 'type') {
      if (!editable(el)) { return failed(describe(el) + ' is not a text field'); }
      if (el.readOnly === true) { return wait(describe(el) + ' is read-only'); }
      el.focus();
      if (document.activeElement !== el) { return wait(describe(el) + ' does not take the focus'); }
      if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
        el.select();
      } else {
        var range = document.createRange();
        range.selectNodeContents(el);
        var selection = getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
      }
      return { state: 'ready' };
    }
    if (action === 'press') {
      el.focus();
      return { state: 'ready' };
    }
    if (action === 'select') {
      if (el.tagName !== 'SELECT') { return failed(describe(el) + ' is not a select'); }
      var options = slice.call(el.options);
      if (request.options.length > 1 && !el.multiple) { return failed(describe(el) + ' takes one option'); }
      for (var i = 0; i < request.options.length; i++) {
        var w = request.options[i];
        if (!options.some(function (o) { return o.value === w || optionName(o) === w; })) {
          return wait('it has no option ' + JSON.stringify(w) + ' (options: ' +
                      options.map(function (o) { return JSON.stringify(optionName(o)); }).join(', ') + ')');
        }
      }
      return { state: 'ready' };
    }
    return pointAt(el);
  }

  // Empties the field typed into with nothing (the field's selection was made by prepare).
  function erase() {
    document.execCommand('delete');
    return { state: 'done', outcome: 'emptied' };
  }

  function select() {
    var el = target().el;
    if (!el) { return failed('the select has gone'); }
    var chosen = [];
    slice.call(el.options).forEach(function (o) {
      o.selected = request.options.some(function (w) { return o.value === w || optionName(o) === w; });
      if (o.selected) { chosen.push(o.value); }
    });
    el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return { state: 'done', outcome: 'selected ' + chosen.join(', ') };
  }

  function checked() {
    var el = target().el;
    return { checked: el ? checkedOf(el) : null };
  }

  var operations = { inspect: inspect, prepare: prepare, erase: erase, select: select, checked: checked };
  return JSON.stringify(operations[request.op]());
}))JS";

// These words are the locator.kind the page's script receives, so they have to match what the
// locator functions compare with. The return after the switch covers a value outside the
// enumeration.
const char* LocatorWord(ZelWebLocatorKind kind) {
  switch (kind) {
    case ZelWebLocatorKind::Css: return "css";
    case ZelWebLocatorKind::Text: return "text";
    case ZelWebLocatorKind::Role: return "role";
    case ZelWebLocatorKind::TestId: return "testId";
  }
  return "css";
}

// The whole locator travels with each request because the page side keeps no handle to an element:
// every operation finds it anew, and may find a different one or none if the page has changed
// since.
std::string LocatorJson(const ZelWebLocator& locator) {
  return Params()
      .Str("kind", LocatorWord(locator.kind))
      .Str("value", locator.value)
      .Str("name", locator.name)
      .Bool("exact", locator.exact)
      .Text();
}

// The keys a press names, as the browser's key events carry them.
struct Key {
  // What a scenario writes, matched exactly and with case: "enter" is not a key. It is also sent
  // as the event's key value, except for Space.
  const char* name;
  const char* code;
  // Sent as windowsVirtualKeyCode.
  int keyCode;
  // What the key types. An empty text makes DoAct send rawKeyDown instead of keyDown.
  const char* text;
};
// The order here is the order in which ZelWebKeyNames lists the keys in messages.
constexpr Key kKeys[] = {
    {"Enter", "Enter", 13, "\r"},       {"Tab", "Tab", 9, ""},
    {"Escape", "Escape", 27, ""},       {"Backspace", "Backspace", 8, ""},
    {"Delete", "Delete", 46, ""},       {"Space", "Space", 32, " "},
    {"ArrowLeft", "ArrowLeft", 37, ""}, {"ArrowUp", "ArrowUp", 38, ""},
    {"ArrowRight", "ArrowRight", 39, ""}, {"ArrowDown", "ArrowDown", 40, ""},
    {"Home", "Home", 36, ""},           {"End", "End", 35, ""},
    {"PageUp", "PageUp", 33, ""},       {"PageDown", "PageDown", 34, ""},
    {"Insert", "Insert", 45, ""},
};
// The bits are those of the modifiers field of Input.dispatchKeyEvent, so they can be combined and
// sent as they are: "Control+Shift+Tab" gives 2 | 8 = 10.
constexpr std::pair<const char*, int> kModifiers[] = {{"Alt", 1}, {"Control", 2}, {"Meta", 4}, {"Shift", 8}};

// A parsed key, ready to be sent. An empty key means that ParseKey has not recognised anything
// yet.
struct Press {
  std::string key, code, text;
  int keyCode = 0;
  int modifiers = 0;
};

// Strips the modifiers from the front one by one, then looks the rest up among the named keys,
// then takes it as a single character. "Control+a" gives modifiers 2, key "a", code "KeyA",
// keyCode 65 and no text. On false, press may be partly filled and is not to be used.
bool ParseKey(const std::string& given, Press& press) {
  std::string rest = given;
  press = Press{};
  // "Control+a", "Shift+Tab"; "+" alone, or after a "+", is the key itself.
  for (std::size_t plus; rest.size() > 1 && (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
    // "Control++" splits at index 7 into "Control" and "+", and the loop stops since one character
    // is left. "a+" has nothing after its plus, so it is not split and fails below as two
    // characters. "++" has an empty modifier, which is unknown.
    const std::string modifier = rest.substr(0, plus);
    bool known = false;
    for (const auto& [name, bit] : kModifiers) {
      if (modifier == name) {
        press.modifiers |= bit;
        known = true;
      }
    }
    if (!known) return false;
    rest = rest.substr(plus + 1);
  }
  for (const Key& key : kKeys) {
    if (rest == key.name) {
      // The key value of the space bar is the character itself, while its code stays "Space".
      press.key = std::string(key.name) == "Space" ? " " : key.name;
      press.code = key.code;
      press.keyCode = key.keyCode;
      press.text = key.text;
      break;
    }
  }
  if (press.key.empty()) {
    // Exactly one code point, not one byte: "é" as a single code point passes with its two bytes,
    // a letter followed by a combining accent does not. Validity is tested first because
    // utf8::distance throws on malformed text.
    if (rest.empty() || !utf8::is_valid(rest.begin(), rest.end()) || utf8::distance(rest.begin(), rest.end()) != 1) return false;
    press.key = rest;
    press.text = rest;
    // A character of several bytes becomes '\0' here and matches neither branch, so it is sent
    // with an empty code and keyCode 0; its key and text still carry it.
    const char c = rest.size() == 1 ? rest[0] : '\0';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // Both cases of a letter share one physical key: 'a' (97) and 'A' (65) both give "KeyA" and
      // 65. Comparing with 'a' alone is enough, as the capitals lie below it and nothing but
      // letters gets here.
      const char upper = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
      press.code = std::string("Key") + upper;
      press.keyCode = upper;
    } else if (c >= '0' && c <= '9') {
      press.code = std::string("Digit") + c;
      press.keyCode = c;
    }
  }
  // With Control, Alt or Meta held a key types nothing.
  if (press.modifiers & 7) press.text.clear();
  return true;
}

}  // namespace

// The locator as messages show it, such as role=button name="Save" exact. For a role, " exact"
// appears only along with a name.
std::string ZelWebLocatorText(const ZelWebLocator& locator) {
  const std::string exact = locator.exact ? " exact" : "";
  switch (locator.kind) {
    case ZelWebLocatorKind::Css: return "css=" + locator.value;
    case ZelWebLocatorKind::Text: return "text=" + Literal(locator.value) + exact;
    case ZelWebLocatorKind::Role:
      return "role=" + locator.value + (locator.name.empty() ? std::string() : " name=" + Literal(locator.name) + exact);
    case ZelWebLocatorKind::TestId: return "testId=" + locator.value;
  }
  return {};
}

std::string ZelWebKeyNames() {
  std::string names;
  for (const Key& key : kKeys) names += (names.empty() ? "" : ", ") + std::string(key.name);
  return names;
}

// Takes whatever ParseKey takes, so combinations such as "Shift+Tab" and single characters are
// known too, not just the names that ZelWebKeyNames lists.
bool ZelWebIsKnownKey(const std::string& key) {
  Press press;
  return ParseKey(key, press);
}

// The answer passes through two layers of JSON: the host's wrapper {ok, text}, opened here, and
// inside text the operation's own result, which the caller parses. False, with error set, when the
// evaluation fails, the wrapper can't be read, or the script ended with ok false.
bool ZelChromiumPage::RunDocumentScript(const std::string& request, std::string& answer, std::string& error) {
  // Joined once and kept. The head opens the function and the rest closes it, so the locator
  // functions between them are local to it and visible to the operations.
  static const std::string script = std::string(kDocumentScriptHead) + std::string(kLocatorFunctions) + std::string(kDocumentScriptRest);
  // The request is JSON and becomes the argument of the call. The whole call is then quoted once
  // more by Literal, because __zelHost.run receives the code as a string.
  const std::string code = script + "(" + request + ")";
  std::string value;
  const std::string expression = "__zelHost.run(" + Number(static_cast<double>(ZelEventLoop::Get().Now())) + "," +
                                 Literal(code) + ",\"zel:document\")";
  if (!Evaluate(expression, value, error)) return false;
  simdjson::dom::parser parser;
  simdjson::dom::element outcome;
  bool ok = false;
  if (parser.parse(value).get(outcome) != simdjson::SUCCESS || outcome["ok"].get(ok) != simdjson::SUCCESS) {
    error = "the page's answer cannot be read";
    return false;
  }
  if (!ok) {
    error = "the page's document cannot be read: " + std::string(StringAt(outcome, "text"));
    return false;
  }
  // On success text holds the operation's JSON; in the failing case above the same field holds the
  // error's message.
  answer = std::string(StringAt(outcome, "text"));
  return true;
}

// One step of an action in the page: the answer's state and its point or reason.
struct ZelChromiumPage::DocumentStep {
  // state is "ready", "wait", "failed" or "done"; why comes with "wait" and "failed", outcome with
  // "done".
  std::string state, why, outcome;
  // The middle of the element in CSS pixels of the viewport, measured after it was scrolled into
  // view; set when a click is to be given there.
  double x = 0, y = 0;
};

// Runs prepare, erase or select and overwrites every field of step, so the same step can be reused
// from prepare to the final operation. True means only that an answer was read: its state may
// still be "wait" or "failed", which the caller has to check.
bool ZelChromiumPage::DocumentOperation(const char* op, const ZelWebDocumentAction& action, DocumentStep& step,
                                        std::string& error) {
  // Two options a and b become ["a","b"], none becomes [].
  std::string options = "[";
  for (std::size_t i = 0; i < action.options.size(); ++i) options += (i ? "," : "") + Literal(action.options[i]);
  options += "]";
  const std::string request = Params()
                                  .Str("op", op)
                                  .Str("action", ZelWebDocumentActionName(action.kind))
                                  .Raw("locator", LocatorJson(action.locator))
                                  .Raw("options", options)
                                  .Text();
  std::string answer;
  if (!RunDocumentScript(request, answer, error)) return false;
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (parser.parse(answer).get(result) != simdjson::SUCCESS) {
    error = "the page's answer cannot be read";
    return false;
  }
  step.state = std::string(StringAt(result, "state"));
  step.why = std::string(StringAt(result, "why"));
  step.outcome = std::string(StringAt(result, "outcome"));
  // Answers for typing, pressing and selecting carry no point, so its absence is no error.
  if (result["x"].get(step.x) != simdjson::SUCCESS) step.x = {};
  if (result["y"].get(step.y) != simdjson::SUCCESS) step.y = {};
  return true;
}

bool ZelChromiumPage::GiveInput(std::string_view method, const std::string& params, std::string& error) {
  const ZelChromiumBrowser::Reply reply = Call(method, params);
  if (!reply.ok) error = "the browser did not take the input (" + std::string(method) + "): " + reply.error;
  return reply.ok;
}

// Moves, presses and releases, stopping at the first event the browser does not take. The move
// comes first so that the page sees the pointer arrive before the button goes down. buttons is the
// set of buttons held after the event: 1 for left while pressed, 0 once released.
bool ZelChromiumPage::ClickAt(double x, double y, std::string& error) {
  const auto mouse = [&](const char* type, const char* button, int buttons) {
    Params params;
    params.Str("type", type).Raw("x", Number(x)).Raw("y", Number(y)).Str("button", button).Int("buttons", buttons);
    if (std::string_view(type) != "mouseMoved") params.Int("clickCount", 1);
    return GiveInput("Input.dispatchMouseEvent", params.Text(), error);
  };
  return mouse("mouseMoved", "none", 0) && mouse("mousePressed", "left", 1) && mouse("mouseReleased", "left", 0);
}

void ZelChromiumPage::SettleInput() {
  // The page's answers to the input (posted texts, console lines, errors) come on the pipe
  // before the answer to a call made after it.
  std::string value, error;
  (void)Evaluate("0", value, error);
}

// S_OK when the action was given or nothing was left to do, S_FALSE when it is not possible yet
// and no input was sent, E_FAIL otherwise; outcome carries the text for each. before, which may be
// empty, runs at most once, just ahead of the input, and not at all when prepare answers "wait" or
// "failed".
HRESULT ZelChromiumPage::DoAct(const ZelWebDocumentAction& action, const std::function<void()>& before,
                               std::string& outcome) {
  outcome.clear();
  if (!Usable()) {
    outcome = Unusable();
    return E_FAIL;
  }
  // Parsed before the page is touched, so that an unknown key fails without moving the focus.
  Press press;
  if (action.kind == ZelWebDocumentActionKind::Press && !ParseKey(action.text, press)) {
    outcome = "no key \"" + action.text + "\" (keys: " + ZelWebKeyNames() + ", or one character, after Shift+, Control+, Alt+ or Meta+)";
    return E_FAIL;
  }
  Entry entry(*this);
  DocumentStep step;
  // Without a locator nothing is prepared, and a key press goes to whatever has the focus.
  if (action.hasLocator) {
    if (!DocumentOperation("prepare", action, step, outcome)) return E_FAIL;
    if (step.state == "wait") {
      outcome = step.why;
      return S_FALSE;
    }
    if (step.state == "failed") {
      outcome = step.why;
      return E_FAIL;
    }
    // For instance a check of a box that is already checked: clicking it would uncheck it. before
    // still runs, as the action counts as carried out.
    if (step.state == "done") {
      if (before) before();
      outcome = step.outcome;
      return S_OK;
    }
  }
  if (before) before();
  std::string error;
  bool given = true;
  switch (action.kind) {
    case ZelWebDocumentActionKind::Click:
      given = ClickAt(step.x, step.y, error);
      outcome = "clicked";
      break;
    case ZelWebDocumentActionKind::Check:
    case ZelWebDocumentActionKind::Uncheck: {
      const bool want = action.kind == ZelWebDocumentActionKind::Check;
      // The click toggles, which gives the wanted state because prepare has just found the
      // opposite one.
      given = ClickAt(step.x, step.y, error);
      if (!given) break;
      SettleInput();
      std::string answer;
      if (!RunDocumentScript(Params().Str("op", "checked").Str("action", ZelWebDocumentActionName(action.kind)).Raw("locator", LocatorJson(action.locator)).Raw("options", "[]").Text(),
                             answer, error)) {
        outcome = error;
        return E_FAIL;
      }
      // Compared as the exact text that JSON.stringify makes, {"checked":true} for a check. The
      // script answers null when target() no longer yields an element, and that counts as a
      // failure too.
      if (answer != std::string("{\"checked\":") + (want ? "true" : "false") + "}") {
        outcome = std::string("the click did not ") + (want ? "check" : "uncheck") + " it (the page kept it " +
                  (want ? "unchecked" : "checked") + ")";
        return E_FAIL;
      }
      outcome = want ? "checked" : "unchecked";
      return S_OK;
    }
    case ZelWebDocumentActionKind::Type:
      // prepare has focused the field and selected its contents, so inserted text replaces what
      // was there. With an empty text there is nothing to insert, and erase deletes the selection
      // instead.
      if (action.text.empty()) {
        given = DocumentOperation("erase", action, step, error);
        outcome = "emptied";
      } else {
        given = GiveInput("Input.insertText", Params().Str("text", action.text).Text(), error);
        outcome = "typed";
      }
      break;
    case ZelWebDocumentActionKind::Select:
      // No browser input here: the script sets the options and dispatches input and change itself.
      // Options not named in the request are deselected.
      given = DocumentOperation("select", action, step, error);
      outcome = step.outcome;
      // prepare found the element, but select locates it again, and it may have gone since, for
      // example through what before did.
      if (given && step.state == "failed") {
        outcome = step.why;
        return E_FAIL;
      }
      break;
    case ZelWebDocumentActionKind::Press: {
      // One key event. The modifiers go along as bits on it; no separate events are sent for the
      // modifier keys themselves.
      const auto key = [&](const char* type) {
        Params params;
        params.Str("type", type).Int("modifiers", press.modifiers).Str("key", press.key).Str("code", press.code);
        params.Int("windowsVirtualKeyCode", press.keyCode);
        if (std::string_view(type) == "keyDown") params.Str("text", press.text).Str("unmodifiedText", press.text);
        return GiveInput("Input.dispatchKeyEvent", params.Text(), error);
      };
      // "Control+a" has no text and goes as rawKeyDown then keyUp, both with modifiers 2; "a" goes
      // as keyDown with text "a". The release is skipped if the browser refused the press.
      given = key(press.text.empty() ? "rawKeyDown" : "keyDown") && key("keyUp");
      outcome = "pressed";
      break;
    }
  }
  if (!given) {
    outcome = error;
    return E_FAIL;
  }
  // Done before returning, so that what the page sent in response to the input has been read ahead
  // of the caller's next step.
  SettleInput();
  return S_OK;
}

// Finding no element or several is still S_OK: state.count tells, and state.found describes up to
// the first three. The other fields are filled for exactly one match and otherwise keep their
// defaults. E_FAIL means that the page could not be asked or the selector is not valid.
HRESULT ZelChromiumPage::DoInspect(const ZelWebLocator& locator, ZelWebElementState& state, std::string& problem) {
  state = ZelWebElementState{};
  if (!Usable()) {
    problem = Unusable();
    return E_FAIL;
  }
  Entry entry(*this);
  std::string answer;
  // No action or options are sent, since inspect does not go through target(): hidden and disabled
  // elements are reported too.
  if (!RunDocumentScript(Params().Str("op", "inspect").Raw("locator", LocatorJson(locator)).Text(), answer, problem))
    return E_FAIL;
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (parser.parse(answer).get(result) != simdjson::SUCCESS) {
    problem = "the page's answer cannot be read";
    return E_FAIL;
  }
  if (!StringAt(result, "error").empty()) {
    problem = std::string(StringAt(result, "error"));
    return E_FAIL;
  }
  std::int64_t count = 0;
  if (result["count"].get(count) != simdjson::SUCCESS) count = {};
  state.count = static_cast<int>(count);
  simdjson::dom::array found;
  if (result["found"].get(found) == simdjson::SUCCESS) {
    for (simdjson::dom::element item : found) {
      std::string_view text;
      if (item.get(text) == simdjson::SUCCESS) state.found.emplace_back(text);
    }
  }
  state.text = std::string(StringAt(result, "text"));
  state.value = std::string(StringAt(result, "value"));
  // The script leaves these out unless exactly one element matches; they are then false.
  if (result["visible"].get(state.visible) != simdjson::SUCCESS) state.visible = {};
  if (result["checkable"].get(state.checkable) != simdjson::SUCCESS) state.checkable = {};
  if (result["checked"].get(state.checked) != simdjson::SUCCESS) state.checked = {};
  if (result["hasValue"].get(state.hasValue) != simdjson::SUCCESS) state.hasValue = {};
  return S_OK;
}

// A person's actions on the document of a panel's page, and what a tester reads of it: click,
// type, check, select and press on an element found by a locator, and the state of the
// elements a locator finds. Only the Chromium engine has a document (ZelWebEngine.h); the
// embedded engine answers E_NOTIMPL.
//
// Locators find elements of the page's top document (frames are not searched):
//   Css     the elements a CSS selector names (querySelectorAll)
//   Text    the innermost elements whose text (textContent, runs of white space as one space,
//           trimmed; a button-like input's value) holds `value`, in any case; `exact`: is it,
//           case and all
//   Role    the elements of an ARIA role (the role attribute, else the element's own role:
//           button, link, checkbox, radio, textbox, combobox, listbox, option, heading, list,
//           listitem, img, table, row, cell, ...) that are shown and not aria-hidden, whose
//           accessible name (aria-labelledby, aria-label, the label of a field, an image's
//           alt, the text, a title) holds `name` (any name when empty), with `exact` as Text
//   TestId  the elements whose data-testid attribute is `value`
//
// An action is done through the browser's input as a person does it: a click is a mouse press
// and release at the element's centre, typing inserts the text into the focused field, a key
// is pressed and released; a select sets the options and fires input and change. It needs
// exactly one element, shown, enabled (typing: editable), and, for a click, not covered by
// another element. Until then a try answers S_FALSE with what it waits for, so the host can
// let its clock move and try again; nothing is done to the page by a try that is not taken.
#pragma once

#include <string>
#include <vector>

#include "ZelICAfrUrlViewer.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"

enum class ZelWebLocatorKind { Css, Text, Role, TestId };

struct ZelWebLocator {
  ZelWebLocatorKind kind = ZelWebLocatorKind::Css;
  std::string value;  // the selector, the text, the role or the test id
  std::string name;   // Role: the accessible name asked for ("" for any)
  bool exact = false;
};

// How a locator is written in messages and in the journal: css=..., text="...",
// role=button name="...", testId=...
ZEL_PLATFORM_API std::string ZelWebLocatorText(const ZelWebLocator& locator);

enum class ZelWebDocumentActionKind { Click, Type, Check, Uncheck, Select, Press };

// The action's name, as the journal and the page's script name it.
inline const char* ZelWebDocumentActionName(ZelWebDocumentActionKind kind) {
  switch (kind) {
    case ZelWebDocumentActionKind::Click: return "click";
    case ZelWebDocumentActionKind::Type: return "type";
    case ZelWebDocumentActionKind::Check: return "check";
    case ZelWebDocumentActionKind::Uncheck: return "uncheck";
    case ZelWebDocumentActionKind::Select: return "select";
    case ZelWebDocumentActionKind::Press: return "press";
  }
  return "click";
}

struct ZelWebDocumentAction {
  ZelWebDocumentActionKind kind = ZelWebDocumentActionKind::Click;
  // Press only: without a locator the key goes to the element that has the focus.
  bool hasLocator = true;
  ZelWebLocator locator;
  std::string text;                  // Type: the field's new text; Press: the key ("Enter", "Control+a")
  std::vector<std::string> options;  // Select: the options, by value or by label
};

// The key names a press takes (besides single characters), joined by ", ": for messages.
ZEL_PLATFORM_API std::string ZelWebKeyNames();
// Whether a press takes that key: modifiers (Shift, Control, Alt, Meta) joined by "+" before
// a key name or one character.
ZEL_PLATFORM_API bool ZelWebIsKnownKey(const std::string& key);

// One try of the action on the viewer's page. S_OK: done, and journaled as page.action just
// before the page got it (`outcome`: what was done, as "checked" or "already checked");
// S_FALSE: not yet possible (`outcome`: what it waits for); E_FAIL: it cannot be done
// (`outcome`: why, such as an element that is not a field); E_NOTIMPL: the page's engine has no
// document.
ZEL_PLATFORM_API HRESULT ZelWebActInViewer(ZelICAfrUrlViewer* viewer, const ZelWebDocumentAction& action,
                                           std::string& outcome);

// What the elements a locator finds show now. The single element's fields are read only when
// exactly one element is found.
struct ZelWebElementState {
  int count = 0;
  std::vector<std::string> found;  // the first elements found, described (<button#close>)
  std::string text;                // as the Text locator reads it
  bool visible = false;
  bool checkable = false;  // a checkbox, a radio button or an element of such a role
  bool checked = false;
  bool hasValue = false;  // an input, a textarea or a select
  std::string value;
};

// Reads the elements of the viewer's page that the locator finds. S_OK with the state; E_FAIL
// with the problem (no page, a selector that is not valid CSS); E_NOTIMPL on the embedded
// engine.
ZEL_PLATFORM_API HRESULT ZelWebInspectInViewer(ZelICAfrUrlViewer* viewer, const ZelWebLocator& locator,
                                               ZelWebElementState& state, std::string& problem);

// A person's own action on a panel's page, as the page saw it while the host captures them
// (ZelWebSetUserActionCapture, ZelWebEngine.h): each trusted click, typing, change of a select
// and key of the person is told with the steadiest locator that finds its element in the page
// then (its test id, else its role and accessible name, else its text, else a CSS path), and
// journaled as page.user. The host's own actions (ZelWebActInViewer) are not told.
struct ZelWebUserAction {
  // False for what no action above can give again (a slider moved, a file chosen): `what`
  // describes it.
  bool replayable = true;
  // Click, Type (`text`: the field's whole text now), Check or Uncheck, Select (`options`:
  // the values chosen), Press (`text`: the key, as ZelWebIsKnownKey takes it; without a
  // locator when the page's body had the focus).
  ZelWebDocumentAction action;
  std::string what;
  // False: in a frame of the page, whose elements no locator finds.
  bool topDocument = true;
};

// A person at the page, scripted, for the tests of interactive runs: each time the host hands
// the browser's news to its pages (ZelWebPumpEngines), the next of these actions is given to the
// page of the latest viewer that has one loaded, through the browser's input as a person's (not
// journaled as page.action, told as page.user while the host captures). An action the page
// cannot take yet is tried again at the next turn; one that cannot be done at all is journaled
// as a page.error and the person closes the panel with the host's close button, as one who gives
// up. Kept by ZelResetPlatform until the actions are taken; an empty list takes them back.
ZEL_PLATFORM_API void ZelWebSetScriptedPerson(std::vector<ZelWebDocumentAction> actions);

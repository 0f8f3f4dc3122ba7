// The host-side effects of a scenario's set-up and steps (ZelHostSteps.h).
#include "ZelHostSteps.h"

#include "ZelApplicationFrame.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCSO.h"
#include "ZelCommandHeader.h"
#include "ZelDlgNotify.h"
#include "ZelHostCommandClasses.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostRunner.h"
#include "ZelSession.h"
#include "ZelStateCommand.h"

#include "ZelCAfrComponentServices.h"
#include "ZelEventLoop.h"
#include "ZelWebDocument.h"
#include "ZelWebEngine.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelPLMWorld.h"

namespace {

// Command classes of the scenario are registered under this module name, one class name per
// header, because each header constructs its command with its own arguments.
constexpr const char* kScenarioModule = "ZelHostScenario";

ZelBaseUnknown_var BoxArgument(const ZelHostJson& value) {
  if (value.IsString()) return ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(std::string_view(value.text)));
  if (value.IsInteger()) return ZelBoxingOfint::Box(static_cast<int>(value.integer));
  if (value.IsBool()) return ZelBoxingOfint::Box(value.boolean ? 1 : 0);
  ZelListValZelUnicodeString list;
  for (const auto& item : value.items) list.Append(ZelUnicodeString(std::string_view(item.text)));
  return ZelBoxingOfZelListOfZelUnicodeString::Box(list);
}

std::vector<std::string> Texts(const ZelHostJson& step, const char* name) {
  std::vector<std::string> texts;
  if (const ZelHostJson* list = step.Find(name))
    for (const auto& item : list->items) texts.push_back(item.text);
  return texts;
}

std::string Text(const ZelHostJson& step, const char* name) {
  const ZelHostJson* value = step.Find(name);
  return value && value->IsString() ? value->text : std::string();
}

// The world's objects, as the session shows them, by name.
// A name the world does not know is a mistake of the scenario (status 2); an object that is
// not in the session is a state of the run (status 1).
bool Objects(const std::vector<std::string>& names, ZelListValZelBaseUnknown_var& objects, std::string& problem,
             int& status) {
  for (const auto& name : names) {
    if (!ZelPLMWorld::HasObject(name)) {
      problem = "the world has no object \"" + name + "\"";
      status = ZelHostExitBad;
      return false;
    }
    ZelBaseUnknown_var object = ZelPLMWorld::GetObject(name);
    if (!object) {
      problem = "object \"" + name + "\" is not loaded in the session";
      return false;
    }
    objects.Append(object);
  }
  return true;
}

// A JSON text made safe as a JavaScript literal: JSON allows U+2028 and U+2029 inside
// strings, ES5 does not.
std::string ScriptLiteral(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (i + 2 < json.size() && static_cast<unsigned char>(json[i]) == 0xE2 && static_cast<unsigned char>(json[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(json[i + 2]) == 0xA8 || static_cast<unsigned char>(json[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += json[i];
  }
  return out;
}

// The URL viewer of a panel's component (the first element that is one).
ZelICAfrUrlViewer_var FindViewer(const std::string& panel) {
  ZelVar<ZelICAfrComponent> component;
  if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(ZelString(panel), component.Put())) || !component) return {};
  ZelListPtrZelICAfrComponentElement elements;
  component->GetElements(elements);
  for (int i = 1; i <= elements.Size(); ++i) {
    if (auto viewer = ZelQueryInterface<ZelICAfrUrlViewer>(elements[i])) return viewer;
  }
  return {};
}

// A text meant for a panel that is gone: the host drops it, and says so.
void Dropped(const std::string& panel, const std::string& text) {
  ZelHostJournal::Report({"page.dropped", {{"panel", panel}, {"message", text.substr(0, text.find('='))}, {"text", text}}});
}

bool PageStep(const ZelHostJson& step, const std::string& panel, std::string& problem) {
  if (panel.empty()) {
    problem = "no panel is open";
    return false;
  }
  ZelICAfrUrlViewer_var viewer = FindViewer(panel);
  const ZelHostJson* posted = step.Find("post");
  if (!viewer && posted) {
    Dropped(panel, posted->text);
    return true;
  }
  if (!viewer) {
    problem = "panel \"" + panel + "\" is not open";
    return false;
  }
  if (!viewer->IsPageLoaded()) {
    problem = "panel \"" + panel + "\" has no page loaded";
    return false;
  }
  std::string script;
  if (const ZelHostJson* post = step.Find("post")) {
    // The page posts the text itself, through the channel every page has.
    ZelHostJson text;
    text.type = ZelHostJson::Type::String;
    text.text = post->text;
    script = "zelHost.postMessage(" + ScriptLiteral(text.Dump()) + ");";
  } else {
    // The function name was checked to be a (dotted) identifier; the arguments are JSON
    // literals, so nothing of the scenario can change what the script does.
    script = Text(step, "call") + "(";
    if (const ZelHostJson* args = step.Find("args")) {
      // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about literal + string here.
      for (std::size_t i = 0; i < args->items.size(); ++i) {
        if (i) script += ',';
        script += ScriptLiteral(args->items[i].Dump());
      }
    }
    script += ");";
  }
  std::string error;
  const int observer = ZelHostJournal::AddObserver([&error](const ZelJournalEvent& event) {
    if (event.kind == "page.script" && event.Has("error")) error = event.Text("error");
  });
  const HRESULT status = viewer->ExecuteScript(ZelUnicodeString(std::string_view(script)));
  ZelHostJournal::RemoveObserver(observer);
  if (FAILED(status)) {
    problem = "the page could not do it: " + (error.empty() ? std::string("the script failed") : error);
    return false;
  }
  return true;
}

// An item of a deliver step as the host raises it, and as the journal describes it.
ZelBaseUnknown_var DeliveredItem(const ZelHostJson& item, std::string& described) {
  if (item.IsNull()) {
    described = "null";
    return {};
  }
  if (item.IsInteger()) {
    described = "integer:" + std::to_string(item.integer);
    return ZelBoxingOfint::Box(static_cast<int>(item.integer));
  }
  if (item.IsObject()) {
    const std::string& text = item.Find("binary")->text;
    described = "binary:" + text;
    return ZelBoxingOfZelBinary::Box(ZelBinary(text));
  }
  described = "text:" + item.text;
  return ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(std::string_view(item.text)));
}

// The host raises component events to the panel's controller, one after the other, with no
// turn of the event loop between them (nothing queued runs in between, not even a delayed
// destruction). Events for a panel that is gone are dropped, and journaled so.
bool DeliverStep(const ZelHostJson& step, const std::string& panel, std::string& problem) {
  if (panel.empty()) {
    problem = "no panel was opened";
    return false;
  }
  const std::string event = Text(step, "event");
  std::vector<std::vector<const ZelHostJson*>> deliveries;
  std::vector<ZelHostJson> textItems;
  if (const ZelHostJson* texts = step.Find("texts")) {
    // A text in the shape the event has from a page: bytes for JavaScriptNotification, a
    // text for every other event.
    textItems.reserve(texts->items.size());
    for (const auto& text : texts->items) {
      ZelHostJson item;
      if (event == "JavaScriptNotification") {
        item.type = ZelHostJson::Type::Object;
        ZelHostJson bytes;
        bytes.type = ZelHostJson::Type::String;
        bytes.text = text.text;
        item.members.emplace_back("binary", std::move(bytes));
      } else {
        item = text;
      }
      textItems.push_back(std::move(item));
    }
    for (const auto& item : textItems) deliveries.push_back({&item});
  } else {
    std::vector<const ZelHostJson*> items;
    for (const auto& item : step.Find("items")->items) items.push_back(&item);
    deliveries.push_back(std::move(items));
  }
  for (const auto& items : deliveries) {
    ZelListValZelBaseUnknown_var values;
    std::vector<std::string> described;
    for (const ZelHostJson* item : items) {
      described.emplace_back();
      values.Append(DeliveredItem(*item, described.back()));
    }
    ZelVar<ZelICAfrComponent> component;
    if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(ZelString(panel), component.Put())) || !component) {
      std::string text;
      for (const auto& d : described) text += (text.empty() ? "" : ", ") + d;
      Dropped(panel, text);
      continue;
    }
    component = nullptr;
    ZelHostJournal::Report({"panel.event", {{"panel", panel}, {"event", event}, {"items", described}}});
    (void)ZelRaisePanelEvent(ZelString(panel), ZelString(event), std::move(values));
  }
  return true;
}

// Tries `attempt` (S_FALSE: not yet) until it answers otherwise or `timeoutMs` of the virtual
// clock have passed, the clock moving one tick between two tries. What the browser has sent
// meanwhile is handled before the clock moves, so a page that answers at once moves no time.
template <typename Attempt>
HRESULT UntilReady(std::int64_t timeoutMs, Attempt attempt) {
  ZelEventLoop& loop = ZelEventLoop::Get();
  for (std::int64_t waited = 0;; waited += kZelHostDocumentTickMs) {
    HRESULT status = attempt();
    if (status != S_FALSE) return status;
    if (ZelWebPumpEngines(0)) {
      loop.RunUntilIdle();
      status = attempt();
      if (status != S_FALSE) return status;
    }
    if (waited >= timeoutMs) return S_FALSE;
    loop.AdvanceClock(kZelHostDocumentTickMs);
    loop.RunUntilIdle();
  }
}

std::string PanelOrLatest(const std::string& named, const std::string& latest) { return named.empty() ? latest : named; }

// The viewer of an open panel with its page loaded, or false with the problem.
bool LoadedViewer(const std::string& panel, ZelICAfrUrlViewer_var& viewer, std::string& problem) {
  if (panel.empty()) {
    problem = "no panel is open";
    return false;
  }
  viewer = FindViewer(panel);
  if (!viewer) {
    problem = "panel \"" + panel + "\" is not open";
    return false;
  }
  if (!viewer->IsPageLoaded()) {
    problem = "panel \"" + panel + "\" has no page loaded";
    return false;
  }
  return true;
}

std::string Quoted(const std::string& text) {
  ZelHostJson json;
  json.type = ZelHostJson::Type::String;
  json.text = text;
  return json.Dump();
}

// What the page shows of the property, as text ("" and false when the locator does not find
// exactly one element), and whether that is what was expected.
bool DomMatches(const ZelHostDomExpectation& e, const ZelWebElementState& state, std::string& observed) {
  const ZelHostJson& expected = *e.expected;
  if (e.property == "count") {
    observed = std::to_string(state.count);
    return state.count == expected.integer;
  }
  if (state.count != 1) {
    observed = state.count == 0 ? "no element" : std::to_string(state.count) + " elements";
    return false;
  }
  if (e.property == "visible" || e.property == "checked") {
    const bool value = e.property == "visible" ? state.visible : state.checked;
    if (e.property == "checked" && !state.checkable) {
      observed = "not a checkbox or a radio button";
      return false;
    }
    observed = value ? "true" : "false";
    return value == expected.boolean;
  }
  if (e.property == "value" && !state.hasValue) {
    observed = "not a field";
    return false;
  }
  const std::string& text = e.property == "text" ? state.text : state.value;
  observed = Quoted(text);
  if (expected.IsString()) return text == expected.text;
  return text.find(expected.Find("contains")->text) != std::string::npos;
}

}  // namespace

bool ZelHostDocumentStep(const ZelHostStep& step, const std::string& panel, std::string& problem, int& status) {
  status = ZelHostExitFailed;
  const std::string name = PanelOrLatest(step.panel, panel);
  std::string outcome;
  const HRESULT done = UntilReady(step.timeoutMs, [&]() -> HRESULT {
    ZelICAfrUrlViewer_var viewer;
    if (!LoadedViewer(name, viewer, outcome)) return E_FAIL;
    return ZelWebActInViewer(viewer.Get(), step.action, outcome);
  });
  if (done == S_OK) return true;
  const std::string locator = step.action.hasLocator ? ZelWebLocatorText(step.action.locator) : std::string("the focused element");
  if (done == S_FALSE) {
    problem = "cannot " + step.what + " " + locator + " within " + std::to_string(step.timeoutMs) + " ms: " + outcome;
  } else {
    problem = "cannot " + step.what + " " + locator + ": " + outcome;
  }
  return false;
}

bool ZelHostDomExpectationMet(const ZelHostExpectation& expectation, const std::string& panel, std::string& problem) {
  const ZelHostDomExpectation& e = expectation.dom;
  const std::string name = PanelOrLatest(e.panel, panel);
  std::string observed, failure;
  ZelWebElementState state;
  const HRESULT read = UntilReady(e.timeoutMs, [&]() -> HRESULT {
    ZelICAfrUrlViewer_var viewer;
    if (!LoadedViewer(name, viewer, failure)) return E_FAIL;
    if (FAILED(ZelWebInspectInViewer(viewer.Get(), e.locator, state, failure))) return E_FAIL;
    return DomMatches(e, state, observed) ? S_OK : S_FALSE;
  });
  const std::string locator = ZelWebLocatorText(e.locator);
  ZelJournalEvent event{"page.dom", {{"panel", name}, {"locator", locator}, {"property", e.property}}};
  if (FAILED(read)) {
    event.fields.emplace_back("error", failure);
  } else {
    event.fields.emplace_back("observed", observed);
    event.fields.emplace_back("met", read == S_OK);
  }
  ZelHostJournal::Report(std::move(event));
  if (read == S_OK) return true;
  if (FAILED(read)) {
    problem = "cannot read " + locator + ": " + failure;
    return false;
  }
  problem = "the page shows " + e.property + " " + observed + " of " + locator + " after " + std::to_string(e.timeoutMs) +
            " ms, not " + e.expected->Dump();
  if (state.count > 1) {
    for (const auto& found : state.found) problem += "\n    " + found;
    if (state.count > static_cast<int>(state.found.size())) problem += "\n    ...";
  }
  return false;
}

bool ZelHostLoadWorld(const ZelHostScenario& scenario, std::string& problem) {
  if (!scenario.worldJson && scenario.worldPath.empty()) return true;
  HRESULT status = S_OK;
  if (scenario.worldJson) {
    status = ZelPLMWorld::LoadText(scenario.worldJson->Dump(), problem, scenario.file + " (world)");
  } else {
    status = ZelPLMWorld::LoadFile(scenario.worldPath, problem);
  }
  if (FAILED(status) && problem.empty()) problem = "the world cannot be loaded";
  return SUCCEEDED(status);
}

bool ZelHostRegisterHeader(const ZelHostHeader& header, std::string& problem) {
  const ZelString className(header.command.kind + ":" + header.id);
  ZelCommandHeader* registered = ZelCommandHeader::Register(ZelString(header.id), ZelString(kScenarioModule), className);
  if (!registered) {
    problem = "cannot be registered";
    return false;
  }
  if (!header.accelerator.empty()) registered->SetAccelerator(ZelUnicodeString(std::string_view(header.accelerator)));
  if (!header.icon.empty()) registered->SetIconName(ZelString(header.icon));
  registered->SetAvailable(header.available);
  static const int kModes[5] = {ZelCmdNormal, ZelCmdCommandSet, ZelCmdEditability, ZelCmdSmallScale, ZelCmdLargeScale};
  for (std::size_t i = 0; i < header.availability.size() && i < 5; ++i) {
    registered->SetAvailability(kModes[i], static_cast<int>(header.availability[i]));
  }
  return ZelHostRegisterCommandClass(header.command, ZelString(kScenarioModule), className, problem);
}

bool ZelHostWindowStep(const std::string& operation, const std::string& window, std::string& problem) {
  ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout();
  if (!layout) {
    problem = "the host has no layout";
    return false;
  }
  const ZelString name(window);
  if (operation == "create") {
    if (layout->FindWindow(name)) {
      problem = "window \"" + window + "\" exists already";
      return false;
    }
    layout->CreateFrmWindow(name, true);
    return true;
  }
  ZelFrmWindow* found = layout->FindWindow(name);
  if (!found) {
    problem = "there is no window \"" + window + "\"";
    return false;
  }
  if (operation == "activate") {
    layout->ActivateWindow(found);
  } else {
    layout->DeleteWindow(found);
  }
  return true;
}

bool ZelHostStartStep(const std::string& header, const ZelHostJson* arguments, std::string& problem, int& status) {
  ZelCommandHeader* found = ZelCommandHeader::GetHeaderFromList(ZelString(header), 0);
  if (!found) {
    problem = "there is no command header \"" + header + "\"";
    status = ZelHostExitBad;
    return false;
  }
  if (ZelAfrCommandHeaderArgs* args = found->GetArgs()) {
    args->RemoveAll();
    if (arguments) {
      for (const auto& [id, value] : arguments->members) args->Set(ZelString(id), BoxArgument(value), 0);
    }
  }
  found->StartCommand();
  return true;
}

bool ZelHostOtherStep(const std::string& what, const ZelHostJson& step, const std::string& panel,
                      const std::string& lastPanel, std::string& problem, int& status) {
  status = ZelHostExitFailed;
  if (what == "answers") {
    if (const ZelHostJson* answers = step.Find("answers"))
      for (const auto& item : answers->items) ZelQueueBoxAnswer(static_cast<int>(item.integer));
    return true;
  }
  if (what == "failure") {
    // The PLM world fails that operation from now on with the status (S_OK: no longer).
    const ZelHostJson* value = step.Find("status");
    std::int32_t code = 0;
    if (value->IsInteger()) {
      code = static_cast<std::int32_t>(value->integer);
    } else {
      ZelHostStatusValue(value->text, &code);
    }
    const std::string object = Text(step, "object");
    if (object.empty()) {
      ZelPLMWorld::SetFailure(Text(step, "operation"), static_cast<HRESULT>(code));
      return true;
    }
    if (!ZelPLMWorld::HasObject(object)) {
      problem = "the world has no object \"" + object + "\"";
      status = ZelHostExitBad;
      return false;
    }
    ZelPLMWorld::SetObjectFailure(object, Text(step, "operation"), static_cast<HRESULT>(code));
    return true;
  }
  if (what == "refresh") {
    ZelSession* session = ZelSession::GetPtrSession();
    if (!session) {
      problem = "the host has no session";
      return false;
    }
    ZelRaiseSessionRefresh();
    return true;
  }
  if (what == "select") {
    ZelListValZelBaseUnknown_var objects;
    const std::vector<std::string> names = Texts(step, "objects");
    if (!Objects(names, objects, problem, status)) return false;
    // A choice that no command waits for is ignored by the host: journaled, not a failure.
    if (!ZelGetWaitingAgent()) {
      ZelHostJournal::Report({"selection.ignored", {{"objects", names}}});
      return true;
    }
    const HRESULT played = names.empty() ? ZelPlayEmptyUserSelection() : ZelPlayUserSelection(objects);
    if (FAILED(played)) {
      problem = "the waiting command refused the selection";
      return false;
    }
    return true;
  }
  if (what == "cso") {
    ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
    ZelCSO* cso = editor ? editor->GetCSO() : nullptr;
    if (!cso) {
      problem = "the host has no current selection";
      return false;
    }
    const std::string operation = Text(step, "operation").empty() ? "set" : Text(step, "operation");
    ZelListValZelBaseUnknown_var objects;
    if (!Objects(Texts(step, "objects"), objects, problem, status)) return false;
    // One change notification for the whole step, as one user gesture makes.
    const bool emptyFirst = operation != "add";
    if (emptyFirst) cso->Empty(objects.Size() == 0 ? 1 : 0);
    for (int i = 1; i <= objects.Size(); ++i) {
      cso->AddElement(ZelNew<ZelPathElement>(objects[i]), i == objects.Size() ? 1 : 0);
    }
    return true;
  }
  if (what == "panelClosed") {
    const std::string name = Text(step, "panel").empty() ? panel : Text(step, "panel");
    if (name.empty() || FAILED(ZelUserClosesPanel(ZelString(name)))) {
      problem = name.empty() ? "no panel is open" : "panel \"" + name + "\" is not open";
      return false;
    }
    return true;
  }
  if (what == "page" || what == "deliver") {
    // A text posted with no panel open is meant for the latest panel, which is gone.
    const bool texts = what == "deliver" || step.Find("post");
    const std::string name = !Text(step, "panel").empty() ? Text(step, "panel") : !panel.empty() || !texts ? panel : lastPanel;
    return what == "page" ? PageStep(step, name, problem) : DeliverStep(step, name, problem);
  }
  problem = "step \"" + what + "\" is not known";
  status = ZelHostExitBad;
  return false;
}

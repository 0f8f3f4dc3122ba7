// A scenario: the world and the host's set-up, the command classes on command headers, and the
// steps to play. Read from a JSON file (format in docs/scenarios.md) and checked completely
// before anything runs, so that a bad scenario is refused with the place of its problem.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ZelHostJson.h"
#include "ZelWebDocument.h"

// A problem of the scenario itself (exit status 2).
struct ZelHostScenarioError {
  std::string file;
  ZelHostJsonPlace place;
  std::string message;
  std::string Text() const;  // "file:line:column: message"
};

// The hooks of the derived lifecycle command.
struct ZelHostHooks {
  // Per-object data attached in the three-argument ManageSelection: object -> (key -> text).
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> selectionData;
  std::vector<std::pair<std::string, std::string>> addOptions;  // ManageOptions adds or replaces
  std::vector<std::string> removeOptions;                      // ManageOptions removes
  // ManageSelectionOnCSO: "notimpl" (the default), "fail", or "targets" (the objects given).
  std::string selectionOnCSO = "notimpl";
  std::vector<std::string> selectionOnCSOTargets;
  bool fillSelection = false;        // ManageSelection puts the agent's components into the selection
  std::int64_t manageSelection = 0;  // HRESULT answered by ManageSelection (three arguments)
  std::int64_t manageControl = 0;    // 1 refuses the selection
  bool clearCSOOnExit = false;
};

struct ZelHostCommandClass {
  // "widget", "webInWin", "derived" (a widget command with the hooks below), "recording", or
  // the name of a class that a loaded module declared (registered true)
  std::string kind;
  bool registered = false;
  // A declared class: its constructor arguments (an object of texts, integers and flags), and
  // the place of "class" for messages.
  const ZelHostJson* arguments = nullptr;
  ZelHostJsonPlace classPlace;
  std::string widget;
  std::int64_t operation = 0;
  std::string name;
  std::string panel;
  std::int64_t lifecycle = 0;
  std::uint64_t behavior = 0;
  bool updateCSO = false;
  // web-in-win
  std::string operationName;
  std::string successCommand;
  std::string failureCommand;
  bool showResults = true;
  std::int64_t controlId = 0;
  ZelHostHooks hooks;
};

struct ZelHostHeader {
  std::string id;
  ZelHostCommandClass command;
  // Menu attributes of the header (context-menu export).
  std::string accelerator;
  std::string icon;
  std::vector<std::int64_t> availability;  // states of the modes 1, 2, 4, 8, 16 (default all 1)
  bool available = true;
  ZelHostJsonPlace place;
};

// A library the scenario loads before its headers are registered, as given and where.
struct ZelHostModule {
  std::string name;
  ZelHostJsonPlace place;
};

struct ZelHostCatalogText {
  std::string catalog, key, text;
};

// One end of the stretch of the run an expectation looks at.
struct ZelHostAnchor {
  enum class At {
    Previous,  // the event that met the last plain expectation before (the run's start if none)
    Start,     // the start of the run
    Here,      // where the expectation stands (the events so far)
    Step,      // a step of the file (a note named by its text is resolved to its step)
  };
  At at = At::Previous;
  int step = 0;  // At::Step: the step's number (1-based, as in the account)
};

// An expectation: {"expect": KIND, fields...}, with "times": N (exactly N matching events)
// or {"expectNo": KIND, fields...} (none), and "after" / "before" anchors.
// What a page.dom expectation reads of the elements a locator finds, and for how long of the
// virtual clock it waits for it.
struct ZelHostDomExpectation {
  ZelWebLocator locator;
  std::string panel;         // empty: the latest panel open
  std::string property;      // "text", "count", "visible", "checked" or "value"
  const ZelHostJson* expected = nullptr;
  std::int64_t timeoutMs = 0;
};

struct ZelHostExpectation {
  std::string kind;
  ZelHostDomExpectation dom;  // kind == "page.dom"
  int times = -1;  // -1: the first matching event (a plain expectation); else exactly this many
  ZelHostAnchor after;                             // default: Previous
  ZelHostAnchor before{ZelHostAnchor::At::Here, 0};  // default: Here
  std::vector<std::pair<std::string, const ZelHostJson*>> fields;  // the fields to match, in order
};

struct ZelHostStep {
  int index = 0;           // 1-based position in "steps": the step's number everywhere
  std::string what;        // the "do" value, or "expect"
  const ZelHostJson* json = nullptr;
  ZelHostJsonPlace place;
  ZelHostExpectation expectation;  // what == "expect"
  // An action on the page's document (click, type, check, press, and select with a locator):
  // done by a person within timeoutMs of the virtual clock.
  bool onDocument = false;
  ZelWebDocumentAction action;
  std::string panel;  // empty: the latest panel open
  std::int64_t timeoutMs = 0;
};

// How long an action on the page's document or a page.dom expectation waits for the page, in
// milliseconds of the virtual clock, when the step gives no "timeout"; and the clock's tick
// between two tries.
inline constexpr std::int64_t kZelHostDocumentTimeoutMs = 5000;
inline constexpr std::int64_t kZelHostDocumentTickMs = 10;

// Steps and the inline world point into `root`: a scenario moves, it is never copied.
struct ZelHostScenario {
  ZelHostScenario() = default;
  ZelHostScenario(const ZelHostScenario&) = delete;
  ZelHostScenario& operator=(const ZelHostScenario&) = delete;
  ZelHostScenario(ZelHostScenario&&) = default;
  ZelHostScenario& operator=(ZelHostScenario&&) = default;

  std::string file;       // as given
  std::string directory;  // relative paths of the scenario are read from here
  ZelHostJson root;
  std::string description;

  // The world: inline (worldJson) or a session file (worldPath, resolved against directory).
  const ZelHostJson* worldJson = nullptr;
  std::string worldPath;
  ZelHostJsonPlace worldPlace;

  // The page server's routes: inline (serverJson, {"routes": [...]}) or a route file of the
  // same content (serverPath, resolved against directory); neither: none of the scenario's.
  const ZelHostJson* serverJson = nullptr;
  std::string serverPath;
  ZelHostJsonPlace serverPlace;
  // A HAR file whose entries answer the page's requests before the routes (resolved against
  // directory); empty: none of the scenario's.
  std::string harPath;
  ZelHostJsonPlace harPlace;

  std::vector<ZelHostModule> modules;  // "modules": libraries to load, relative to directory
  std::vector<ZelHostCatalogText> catalog;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;  // nullopt: undefined
  std::vector<std::string> arguments;  // process arguments, in order
  int isA2X = 0;
  std::string recorder = "none";  // "none" (present, idle), "capture", "replay", "absent"
  bool frame = true;
  // The folder served in place of the project's web root (resolved against directory); empty:
  // the project's. The command line's --webroot wins over it.
  std::string webRoot;
  ZelHostJsonPlace webRootPlace;
  // Whether the page protocol is checked while the scenario runs (page.protocol events).
  bool protocolCheck = false;
  // Whether a page error fails the run at the step that caused it (as --fail-on-page-error).
  bool failOnPageError = false;
  std::string workbench;              // empty: the host's own ("PLMWorkbench")
  bool agentTakesSelection = true;    // an armed agent takes a non-empty current selection
  bool pageAnnounces = true;          // false: the page's own "pageLoaded" is never heard
  // "dialogs": how the page's dialogs are answered (confirm, beforeunload; prompt: a text, or
  // null for cancelled; unset: its default).
  struct Dialogs {
    bool confirm = true;
    bool beforeunload = true;
    std::optional<std::string> prompt;
    bool promptCancelled = false;
  } dialogs;
  std::set<std::string> observe;      // the transcript's details (docs/transcript.md)
  std::vector<ZelHostHeader> headers;
  std::vector<ZelHostStep> steps;
};

// Reads and checks a scenario text. `file` names it in messages; `directory` is where its
// relative paths start.
bool ZelHostReadScenario(const std::string& text, const std::string& file, const std::string& directory,
                         ZelHostScenario& scenario, ZelHostScenarioError& error);
// Reads the file first ("cannot read" is an error of the scenario as well).
bool ZelHostLoadScenario(const std::string& path, ZelHostScenario& scenario, ZelHostScenarioError& error);

// A status by its name (S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_NOTIMPL); false for others.
bool ZelHostStatusValue(const std::string& name, std::int32_t* value);

// "step N" for messages (N: the step's number, as the account shows it).
std::string ZelHostStepName(int index);

// The step kinds that "do" accepts.
const std::vector<std::string>& ZelHostStepKinds();

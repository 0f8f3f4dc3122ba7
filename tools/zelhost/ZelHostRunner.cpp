// The scenario runner (ZelHostRunner.h): the host set up for a scenario, its steps played in
// order, and the outcome of the run.
#include "ZelHostRunner.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "ZelApplicationFrame.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCommandHeader.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostAccount.h"
#include "ZelHostCauses.h"
#include "ZelHostControls.h"
#include "ZelHostModules.h"
#include "ZelHostProtocol.h"
#include "ZelHostSteps.h"
#include "ZelMsgCatalog.h"
#include "ZelPageServer.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"
#include "ZelWebServer.h"

namespace {

// Set by the SIGINT handler and polled by the loop in Hold; volatile sig_atomic_t is the type a
// handler may portably write. Hold clears it first, so an interrupt of an earlier hold does not
// end the next one.
volatile std::sig_atomic_t g_Interrupted = 0;  // Ctrl-C during a hold

// The kind the end of a run journals once more (CheckAgreementAtEnd): an "expectNo" of it
// looks up to the end of the run.
constexpr const char* kCheckedAtEnd = "session.stale";

// Thrown by a step that cannot be done; the run ends with that status and message.
struct StepFailure {
  // ZelHostExitBad where the scenario or its set-up cannot be used, ZelHostExitFailed where the
  // run went wrong; a start or other step may choose its own.
  int status;
  std::string message;
  int step = 0;  // the step that failed; 0: none (the set-up)
};

// The files the module writes into the folder the simulator gives it (its message dump, by
// KSR_QTV_OUT): after each step, each file that is new, has grown or was written anew is
// journaled as "file" with what it gained (a new or rewritten file: its whole text).
class WatchedFolder {
 public:
  WatchedFolder() = default;
  // Not copyable, because the destructor deletes the folder: a copy going away would take it from
  // the one still scanning.
  WatchedFolder(const WatchedFolder&) = delete;
  WatchedFolder& operator=(const WatchedFolder&) = delete;
  ~WatchedFolder() { Remove(); }

  // Makes a fresh folder; false when the system has none to give.
  bool Make() {
    // Also forgets the remembered files, so a second Make starts with nothing seen.
    Remove();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelhost-files-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer that ends in a null
    // character.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // On failure _Folder stays empty, which turns Scan and Remove into no-ops.
    if (!::mkdtemp(path.data())) return false;
    _Folder = path.data();
    return true;
  }
  const std::string& Folder() const { return _Folder; }

  // Reads each regular file whole and compares it with the text kept from the previous scan. Both
  // maps are sorted, so new and changed files are reported in name order, and the removed ones
  // after them.
  void Scan() {
    if (_Folder.empty()) return;
    std::map<std::string, std::string> now;
    std::error_code ec;
    // The walk uses error codes, so a directory that cannot be read ends it instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(_Folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // Names are relative to the folder, with forward slashes, which keeps the random part of the
      // folder's name out of the transcript.
      now[std::filesystem::relative(it->path(), _Folder, ec).generic_string()] = text.str();
    }
    for (const auto& [name, text] : now) {
      const auto before = _Seen.find(name);
      // The comparison is by contents, so a file written again with the same text gives no event.
      if (before != _Seen.end() && before->second == text) continue;
      std::string change = "created", gained = text;
      if (before != _Seen.end()) {
        // Grown means the old text is a true prefix of the new one: "ab" to "abcd" reports "cd",
        // while "ab" to "axcd" is rewritten and reports all of it. A shortened file counts as
        // rewritten too.
        const bool grown = text.size() > before->second.size() && text.compare(0, before->second.size(), before->second) == 0;
        change = grown ? "grown" : "rewritten";
        if (grown) gained = text.substr(before->second.size());
      }
      Report(name, change, text.size(), gained);
    }
    for (const auto& [name, text] : _Seen) {
      if (!now.count(name)) Report(name, "removed", 0, "");
    }
    // Replaced only now, since both loops above need the state of the previous scan.
    _Seen = std::move(now);
  }

 private:
  // size is that of the whole file, while text is only what it gained; a removed file has size 0
  // and an empty text.
  static void Report(const std::string& name, const std::string& change, std::size_t size, const std::string& text) {
    ZelHostJournal::Report({"file", {{"name", name}, {"change", change}, {"size", static_cast<std::int64_t>(size)}, {"text", text}}});
  }
  // Errors are ignored, because this also runs from the destructor, where an exception would end
  // the program.
  void Remove() {
    if (_Folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(_Folder, ec);
    _Folder.clear();
    _Seen.clear();
  }

  std::string _Folder;
  // The relative name of each file and its full contents at the last scan.
  std::map<std::string, std::string> _Seen;
};

// A line of 0 means the place is not known, and the file stands alone: "a.json" instead of
// "a.json:12:5".
std::string Where(const ZelHostScenario& scenario, const ZelHostJsonPlace& place) {
  std::ostringstream out;
  out << scenario.file;
  if (place.line > 0) out << ":" << place.line << ":" << place.column;
  return out.str();
}

// The place of a step: "file:line:col: step N".
std::string StepName(const ZelHostScenario& scenario, const ZelHostStep& step) {
  return Where(scenario, step.place) + ": " + ZelHostStepName(step.index);
}

// ---------------------------------------------------------------------------------------------
// Expectations

bool FieldMatches(const ZelJournalEvent& event, const std::string& name, const ZelHostJson& expected) {
  // The null pointer tells a missing field from an empty one: a missing field matches nothing, not
  // even an expected empty string.
  const auto* field = [&]() -> const ZelJournalValue* {
    for (const auto& f : event.fields)
      if (f.first == name) return &f.second;
    return nullptr;
  }();
  if (!field) return false;
  // Strings, integers and booleans are compared as text, so an expected 5 matches the integer 5
  // and also a field holding the text "5".
  const std::string text = event.Text(name);
  switch (expected.type) {
    case ZelHostJson::Type::String:
      // An integer field may be expected in hexadecimal ("0x8004000": styles, statuses).
      if (std::holds_alternative<std::int64_t>(*field) && expected.text.size() > 2 && expected.text.rfind("0x", 0) == 0) {
        // The digits must reach the end of the text: for "0x12zz" the parse stops at the first z,
        // and the field does not match.
        char* end = nullptr;
        const unsigned long long value = std::strtoull(expected.text.c_str() + 2, &end, 16);
        if (!end || *end != '\0') return false;
        const std::int64_t actual = std::get<std::int64_t>(*field);
        // A 32-bit status is journaled signed: "0x80004005" is E_FAIL, -2147467259.
        const bool status32 = value <= 0xFFFFFFFFull && actual < 0 && actual >= INT32_MIN;
        // The first comparison takes the value as it is, the second as a signed 32-bit number. So
        // "0xFFFFFFFF" matches 4294967295 by the first and -1 by the second.
        return static_cast<std::int64_t>(value) == actual ||
               (status32 && static_cast<std::int32_t>(static_cast<std::uint32_t>(value)) == actual);
      }
      return text == expected.text;
    case ZelHostJson::Type::Integer: return text == std::to_string(expected.integer);
    case ZelHostJson::Type::Bool: return text == (expected.boolean ? "true" : "false");
    case ZelHostJson::Type::Array: {
      // Lists must agree in length and order; a field that is not a list never matches an expected
      // array.
      const auto* list = std::get_if<std::vector<std::string>>(field);
      if (!list || list->size() != expected.items.size()) return false;
      for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i] != expected.items[i].text) return false;
      return true;
    }
    case ZelHostJson::Type::Object: {
      // An object stands for the one operator "contains": a string that must occur in the field's
      // text, or a list of pieces that must each occur, in whatever order. An empty list is met by
      // whatever the field holds.
      const ZelHostJson* contains = expected.Find("contains");
      if (!contains) return false;
      if (contains->IsString()) return text.find(contains->text) != std::string::npos;
      for (const auto& piece : contains->items)
        if (text.find(piece.text) == std::string::npos) return false;
      return true;
    }
    default: return false;
  }
}

// Fields the expectation does not name are ignored, so an expectation without fields is met by the
// kind alone.
bool EventMatches(const ZelJournalEvent& event, const ZelHostExpectation& expectation) {
  if (event.kind != expectation.kind) return false;
  for (const auto& [name, value] : expectation.fields) {
    if (!FieldMatches(event, name, *value)) return false;
  }
  return true;
}

// How many of the expected fields the event has as expected (to find the closest event).
std::size_t MatchingFields(const ZelJournalEvent& event, const ZelHostExpectation& expectation) {
  std::size_t count = 0;
  for (const auto& [name, value] : expectation.fields) count += FieldMatches(event, name, *value) ? 1 : 0;
  return count;
}

// What the expectation asks, as the account and the messages show it:
// `command.start header="RecordHdr", arguments=["Mode=fast"]`.
std::string ExpectationText(const ZelHostExpectation& e) {
  std::string text = e.kind;
  for (std::size_t i = 0; i < e.fields.size(); ++i) {
    const ZelHostJson& value = *e.fields[i].second;
    // A "contains" object is shown by its inner value, as in `text contains "abc"`; other values
    // follow an equals sign.
    const ZelHostJson* contains = value.IsObject() ? value.Find("contains") : nullptr;
    // Appended piece by piece: GCC 12 warns (-Wrestrict) on "literal" + std::string chains.
    text += i ? ", " : " ";
    text += e.fields[i].first;
    if (contains) {
      text += " contains ";
      text += contains->Dump();
    } else {
      text += '=';
      text += value.Dump();
    }
  }
  return text;
}

// Zero gives "0 times", which the message about a count that was not reached uses.
std::string Times(std::size_t n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

// Gives the words for one end of the search window. An empty text makes Expect leave that end out,
// as for Here, the end of the transcript so far.
std::string AnchorText(const ZelHostAnchor& anchor, bool isAfter) {
  switch (anchor.at) {
    case ZelHostAnchor::At::Previous: return isAfter ? "after the previous expectation" : "";
    case ZelHostAnchor::At::Start: return "since the start";
    case ZelHostAnchor::At::Here: return "";
    case ZelHostAnchor::At::Step: {
      std::string text = isAfter ? "after " : "before ";
      text += ZelHostStepName(anchor.step);
      return text;
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

class Runner {
 public:
  // The scenario, the transcript and the options are kept by reference and must outlive the
  // runner. The two anchor tables have one entry more than there are steps, because step numbers
  // index them directly and 0 stands for no step.
  Runner(const ZelHostScenario& scenario, ZelHostTranscript& transcript, ZelHostExpectationListener listener,
         const ZelHostRunOptions& options)
      : _Scenario(scenario), _Transcript(transcript), _Listener(std::move(listener)), _Options(options),
        _AfterFrom(scenario.steps.size() + 1, 0), _BeforeEnd(scenario.steps.size() + 1, 0) {}

  ZelHostRunResult Run() {
    ZelHostRunResult result;
    std::unique_ptr<ZelHostProtocolCheck> check;
    try {
      SetUp();
      if (_Scenario.protocolCheck || _Options.checkProtocol || _Options.strictProtocol) {
        std::string problem;
        const ZelHostProtocol* protocol = ZelHostProtocol::Get(problem);
        if (!protocol) throw StepFailure{ZelHostExitBad, problem};
        check = std::make_unique<ZelHostProtocolCheck>(*protocol);
      }
      // Expectations of what the end of the run journals, after the last action, are checked
      // at that end (CheckAgreementAtEnd).
      std::size_t lastAction = 0;
      for (std::size_t i = 0; i < _Scenario.steps.size(); ++i)
        if (_Scenario.steps[i].what != "expect") lastAction = i + 1;
      std::vector<const ZelHostStep*> atEnd;
      for (const auto& step : _Scenario.steps) {
        if (step.what == "expect" && step.expectation.kind == "page.dom") {
          ExpectDom(step);
          ++result.expectations;
        } else if (step.what == "expect" && static_cast<std::size_t>(step.index) > lastAction &&
                   step.expectation.kind == kCheckedAtEnd) {
          atEnd.push_back(&step);
        } else if (step.what == "expect") {
          Expect(step);
          ++result.expectations;
        } else {
          // Anchors on this step: before it is before its own line, after it is from its
          // line on (what the step made happen).
          _BeforeEnd[step.index] = _Transcript.Events().size();
          _AfterFrom[step.index] = _BeforeEnd[step.index] + 1;
          ReportStep(step);
          Do(step);
          ZelEventLoop::Get().RunUntilIdle();
          SettleBrowser(_BeforeEnd[step.index]);
          _Files.Scan();
          CheckEngine(&step);
          if (_Options.afterStep) _Options.afterStep(step.index, false);
        }
        CheckPageErrors(step);
      }
      // What the last step left queued (delayed destructions, page work) still happens.
      ZelEventLoop::Get().RunUntilIdle();
      _Files.Scan();
      CheckEngine(_Scenario.steps.empty() ? nullptr : &_Scenario.steps.back());
      if (_Options.hold) Hold(result);
      CheckAgreementAtEnd(atEnd, result);
      if (check) check->Finish();
    } catch (const StepFailure& failure) {
      if (_Options.afterStep && failure.step > 0) _Options.afterStep(failure.step, true);
      result.status = failure.status;
      result.message = failure.message;
      result.failedStep = failure.step;
      result.failedAt = _Transcript.Events().size();
    }
    if (_Options.atEnd) _Options.atEnd();
    if (check) {
      result.findings = check->Findings();
      check.reset();
      if (_Options.strictProtocol && result.findings > 0 && result.status == ZelHostExitOk) {
        result.status = ZelHostExitFailed;
        result.message = _Scenario.file + ": the page does not follow the protocol: " + std::to_string(result.findings) +
                         " page.protocol finding" + (result.findings == 1 ? "" : "s") + StrictFindings() +
                         " (--strict-protocol)";
      }
    }
    TearDown();
    return result;
  }

 private:
  void SetUp() {
    _Transcript.SetObserved(_Scenario.observe);
    ZelResetPlatform();
    for (const auto& [name, value] : _Scenario.environment) {
      if (value) {
        ZelSetEnv(name.c_str(), value->c_str());
      } else {
        ZelUnsetEnv(name.c_str());
      }
    }
    std::vector<std::string> arguments{"zelhost"};
    arguments.insert(arguments.end(), _Scenario.arguments.begin(), _Scenario.arguments.end());
    ZelSetProcessArguments(arguments);
    ZelSetA2X(_Scenario.isA2X);
    if (_Scenario.recorder == "absent") {
      ZelSetRecorderPresent(false);
    } else {
      ZelSetRecorderCapture(_Scenario.recorder == "capture");
      ZelSetRecorderReplay(_Scenario.recorder == "replay");
    }
    ZelSetFramePresent(_Scenario.frame);
    if (!_Scenario.workbench.empty()) ZelSetWorkbenchName(ZelString(_Scenario.workbench));
    ZelSetAgentTakesCurrentSelection(_Scenario.agentTakesSelection);
    ZelSetPageAnnounces(_Scenario.pageAnnounces);
    ZelWebSetDialogAnswers({_Scenario.dialogs.confirm, _Scenario.dialogs.beforeunload, _Scenario.dialogs.prompt,
                            _Scenario.dialogs.promptCancelled});
    ZelSetPageCallsObserved(_Scenario.observe.count("calls") > 0);
    if (_Scenario.observe.count("files")) {
      if (!_Files.Make()) throw StepFailure{ZelHostExitFailed, _Scenario.file + ": no folder can be made for the module's files"};
      ZelSetEnv("KSR_QTV_OUT", (_Files.Folder() + "/").c_str());
    }
    for (const auto& text : _Scenario.catalog) {
      ZelSetCatalogText(ZelString(text.catalog), ZelString(text.key), ZelUnicodeString(std::string_view(text.text)));
    }
    UseWebRoot();
    std::string problem;
    // The scenario's modules first: its headers may name the classes they declare.
    for (std::size_t i = 0; i < _Scenario.modules.size(); ++i) {
      const ZelHostModule& module = _Scenario.modules[i];
      if (!ZelHostLoadModule(ZelHostModuleFile(module.name, _Scenario.directory), problem)) {
        throw StepFailure{ZelHostExitBad, Where(_Scenario, module.place) + ": modules[" + std::to_string(i) + "]: " + problem};
      }
    }
    if (!ZelHostLoadWorld(_Scenario, problem)) {
      throw StepFailure{ZelHostExitBad, PlacedProblem(problem, "world", _Scenario.worldJson, _Scenario.worldPlace)};
    }
    for (const auto& header : _Scenario.headers) {
      if (!ZelHostRegisterHeader(header, problem)) {
        throw StepFailure{ZelHostExitBad, Where(_Scenario, header.place) + ": header \"" + header.id + "\": " + problem};
      }
    }
    UsePageServer();
  }

  // The interactive part of a run: the host serves the open panels, as the person uses the
  // page, until none is open. The virtual clock follows the wall clock, so the page's timers
  // run as in a browser of its own.
  void Hold(ZelHostRunResult& result) {
    if (CurrentPanel().empty()) return;
    if (_Options.say)
      _Options.say("zelhost: the panel stays open until the page or you close it (or Ctrl-C); what the page posts is shown as it comes");
    result.heldFrom = ZelEventLoop::Get().Now();
    const int observer = ZelHostJournal::AddObserver([&result](const ZelJournalEvent& event) {
      if (event.kind == "page.message" || event.kind == "page.user") result.held.push_back({event, ZelEventLoop::Get().Now()});
    });
    g_Interrupted = 0;
    struct sigaction interrupt {}, previous {};
    interrupt.sa_handler = [](int) { g_Interrupted = 1; };
    sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGINT, &interrupt, &previous);
    ZelEventLoop& loop = ZelEventLoop::Get();
    auto last = std::chrono::steady_clock::now();
    std::string why;
    while (!CurrentPanel().empty() && !g_Interrupted) {
      if (!ZelWebPumpEngines(50)) ::usleep(50 * 1000);
      const auto now = std::chrono::steady_clock::now();
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      if (ms > 0) {
        last += std::chrono::milliseconds(ms);
        loop.AdvanceClock(ms);
      }
      loop.RunUntilIdle();
      const std::string failure = ZelWebEngineFailure();
      if (failure.rfind("the browser closed the page", 0) == 0) {
        // The person closed the page's tab or window: as the host's own close button.
        ZelWebForgetEngineFailure();
        (void)ZelUserClosesPanel(ZelString(CurrentPanel()));
        loop.RunUntilIdle();
        why = "the page's window was closed";
        result.heldUntilWindowClosed = true;
      } else if (!failure.empty()) {
        ::sigaction(SIGINT, &previous, nullptr);
        ZelHostJournal::RemoveObserver(observer);
        CheckEngine(nullptr);
      }
    }
    ::sigaction(SIGINT, &previous, nullptr);
    ZelHostJournal::RemoveObserver(observer);
    if (g_Interrupted) why = "interrupted";
    if (_Options.say) _Options.say("zelhost: the hold has ended (" + (why.empty() ? std::string("no panel is open") : why) + ")");
  }

  // The findings of the run, one line each (for the message of a strict run).
  std::string StrictFindings() const {
    std::string lines;
    for (const auto& event : _Transcript.Events()) {
      if (event.kind != "page.protocol") continue;
      // An empty name is shown as "(no name)", and an empty path drops its "at" part.
      const std::string message = event.Text("message").empty() ? "(no name)" : event.Text("message");
      const std::string path = event.Text("path").empty() ? "" : " at " + event.Text("path");
      lines += "\n  " + message + path + ": expected " + event.Text("problem");
    }
    // The colon comes only when lines follow, so the caller can put the result straight into its
    // sentence.
    return lines.empty() ? lines : ":" + lines;
  }

  // The author's web root (the command line's, else the scenario's) is served in place of the
  // project's, for the path-only panel URL and for every server of the world. It must hold a
  // page where the panel's URL points, else the run is bad before anything runs.
  void UseWebRoot() {
    // The command line's root replaces the scenario's entirely; the two are not merged. With
    // neither, the server's root is left as it is.
    const bool fromCommandLine = !_Options.webRoot.empty();
    const std::string root = fromCommandLine ? _Options.webRoot : _Scenario.webRoot;
    if (root.empty()) return;
    const std::string where = fromCommandLine ? std::string("--webroot") : Where(_Scenario, _Scenario.webRootPlace) + ": webroot";
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
      throw StepFailure{ZelHostExitBad, where + ": there is no folder " + root};
    }
    const std::string page = root + "/" + kZelHostPanelPagePath;
    if (!std::filesystem::is_regular_file(page, error)) {
      throw StepFailure{ZelHostExitBad, where + ": the web root holds no page at the panel's path: " + page +
                                            " is missing (the panel's URL names /webapps/" + kZelHostPanelPagePath + ")"};
    }
    ZelWebServer::SetLocalWebRoot(root);
  }

  // A problem of an inline member (the world, the server's routes) is placed at the member it
  // names: the member's reader reads the member's own text, given as "<file> (<member>)", and
  // names the member by its path ("objects[0].colour: ..."); the place it gives is in that
  // text, not in the scenario's, and is left out. A problem of a file the member names is
  // given after the member's place.
  std::string PlacedProblem(const std::string& problem, const char* member, const ZelHostJson* inlineJson,
                            const ZelHostJsonPlace& place) const {
    const std::string prefix = _Scenario.file + " (" + member + "):";
    std::string rest = problem;
    if (problem.rfind(prefix, 0) == 0) {
      const std::size_t placeEnd = problem.find(": ", prefix.size());
      if (placeEnd != std::string::npos &&
          problem.find_first_not_of("0123456789:", prefix.size()) == placeEnd + 1)
        rest = problem.substr(placeEnd + 2);
    }
    const std::string fallback = Where(_Scenario, place) + ": " + member + ": " + rest;
    if (!inlineJson || rest == problem) return fallback;
    const auto colon = rest.find(": ");
    if (colon == std::string::npos) return fallback;
    const std::string path = rest.substr(0, colon);
    const ZelHostJson* at = inlineJson;
    for (std::size_t i = 0; i < path.size() && at;) {
      if (path[i] == '.') {
        ++i;
        continue;
      }
      if (path[i] == '[') {
        const auto close = path.find(']', i);
        if (close == std::string::npos || !at->IsArray()) return fallback;
        const std::string digits = path.substr(i + 1, close - i - 1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return fallback;
        const std::size_t index = std::stoul(digits);
        at = index < at->items.size() ? &at->items[index] : nullptr;
        i = close + 1;
        continue;
      }
      const auto end = path.find_first_of(".[", i);
      const std::string name = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
      at = at->IsObject() ? at->Find(name) : nullptr;
      i = end == std::string::npos ? path.size() : end;
    }
    if (!at) return fallback;
    return Where(_Scenario, at->place) + ": " + member + "." + rest;
  }

  // The page server's answers: the scenario's routes (else the command line's route file) and
  // the scenario's HAR file (else the command line's). A problem in any of them makes the run
  // bad before a step is played.
  void UsePageServer() {
    std::string problem;
    if (_Scenario.serverJson) {
      if (FAILED(ZelPageServer::SetRoutes(_Scenario.serverJson->Dump(), problem, _Scenario.file + " (server)")))
        throw StepFailure{ZelHostExitBad, PlacedProblem(problem, "server", _Scenario.serverJson, _Scenario.serverPlace)};
    } else if (!_Scenario.serverPath.empty()) {
      std::string text;
      if (!ReadWhole(_Scenario.serverPath, text, problem))
        throw StepFailure{ZelHostExitBad, Where(_Scenario, _Scenario.serverPlace) + ": server: " + problem};
      if (FAILED(ZelPageServer::SetRoutes(text, problem, _Scenario.serverPath)))
        throw StepFailure{ZelHostExitBad, Where(_Scenario, _Scenario.serverPlace) + ": server: " + problem};
    } else if (!_Options.routes.empty()) {
      std::string text;
      if (!ReadWhole(_Options.routes, text, problem) || FAILED(ZelPageServer::SetRoutes(text, problem, _Options.routes)))
        throw StepFailure{ZelHostExitBad, "--routes: " + problem};
    }
    if (!_Scenario.harPath.empty()) {
      if (FAILED(ZelPageServer::LoadHar(_Scenario.harPath, problem)))
        throw StepFailure{ZelHostExitBad, Where(_Scenario, _Scenario.harPlace) + ": har: " + problem};
    } else if (!_Options.har.empty()) {
      if (FAILED(ZelPageServer::LoadHar(_Options.har, problem))) throw StepFailure{ZelHostExitBad, "--har: " + problem};
    }
  }

  // A route file's whole text; false with the reason. Only a regular file is read: a folder,
  // a pipe or a device (which could be read for ever) is refused.
  static bool ReadWhole(const std::string& path, std::string& text, std::string& problem) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      problem = path + ": cannot read the route file: " +
                (std::filesystem::is_directory(status) ? "it is a folder" : "it is not a regular file");
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (in) out << in.rdbuf();
    if (!in) {
      problem = path + ": cannot read the route file: " + (std::filesystem::exists(path, error) ? "not readable" : "no such file");
      return false;
    }
    text = out.str();
    return true;
  }

  // Queued work runs before the reset, so that it still meets the objects it refers to. Run calls
  // this after failed runs too.
  void TearDown() {
    // The scenario's objects go before the next run: a clean host again.
    ZelEventLoop::Get().RunUntilIdle();
    ZelResetPlatform();
  }

  // With "failOnPageError" (or --fail-on-page-error), a page error since the previous step
  // ends the run at this step: the step that caused it, not a later expectation.
  void CheckPageErrors(const ZelHostStep& step) {
    if (!_Scenario.failOnPageError && !_Options.failOnPageError) return;
    const auto& events = _Transcript.Events();
    for (; _ErrorsChecked < events.size(); ++_ErrorsChecked) {
      const ZelJournalEvent& event = events[_ErrorsChecked];
      if (event.kind != "page.error") continue;
      const std::string place = ZelHostAccount::Place(event);
      throw StepFailure{ZelHostExitFailed,
                        StepName(_Scenario, step) + ": the page raised an error: " + event.Text("error") +
                            (place.empty() ? "" : " (" + place + ")") + " (event #" + std::to_string(_ErrorsChecked + 1) +
                            "; " + (_Scenario.failOnPageError ? "\"failOnPageError\"" : "--fail-on-page-error") + ")",
                        step.index};
    }
  }

  // A page engine that failed under the run (the browser crashed or stopped answering) ends
  // it: the pages got their errors, nothing after can be trusted.
  void CheckEngine(const ZelHostStep* step) {
    // An empty text means the engine is well, or that none has failed so far.
    const std::string failure = ZelWebEngineFailure();
    if (failure.empty()) return;
    throw StepFailure{ZelHostExitFailed,
                      (step ? StepName(_Scenario, *step) + ": " : std::string()) + "the page engine failed: " + failure,
                      step ? step->index : 0};
  }

  // Called before the step is done, so that its line stands ahead of the events it causes.
  void ReportStep(const ZelHostStep& step) {
    ZelHostJournal::Report({"step", {{"index", std::int64_t{step.index}}, {"do", step.what}, {"text", Describe(step)}}});
  }

  static std::string Describe(const ZelHostStep& step) {
    const ZelHostJson& j = *step.json;
    auto text = [&](const char* name) {
      const ZelHostJson* v = j.Find(name);
      return v && v->IsString() ? v->text : std::string();
    };
    auto list = [&](const char* name) {
      std::string joined;
      if (const ZelHostJson* v = j.Find(name))
        for (const auto& item : v->items) joined += (joined.empty() ? "" : ", ") + item.text;
      return joined;
    };
    const std::string& w = step.what;
    if (step.onDocument) return DescribeAction(step);
    if (w == "start") {
      std::string args;
      if (const ZelHostJson* a = j.Find("arguments"))
        for (const auto& [k, v] : a->members) args += (args.empty() ? "" : ", ") + k + "=" + (v.IsString() ? v.text : v.Dump());
      return "the user starts " + text("header") + (args.empty() ? "" : " with " + args);
    }
    if (w == "select") return list("objects").empty() ? "the user confirms an empty selection" : "the user selects " + list("objects");
    if (w == "cso") {
      const std::string operation = text("operation").empty() ? "set" : text("operation");
      if (operation == "empty") return "the current selection is emptied";
      return (operation == "add" ? "the current selection gains " : "the current selection becomes ") + list("objects");
    }
    if (w == "window") return "window " + text("window") + ": " + text("operation");
    if (w == "refresh") return "the session is refreshed";
    if (w == "failure") {
      const ZelHostJson* status = j.Find("status");
      const std::string code = status->IsString() ? status->text : std::to_string(status->integer);
      const std::string object = text("object").empty() ? "" : " for " + text("object");
      if (code == "S_OK" || code == "0") return "the PLM server no longer fails " + text("operation") + object;
      return "the PLM server fails " + text("operation") + object + " with " + code;
    }
    if (w == "answers") {
      std::string answers;
      if (const ZelHostJson* a = j.Find("answers"))
        for (const auto& item : a->items) answers += (answers.empty() ? "" : ", ") + std::to_string(item.integer);
      return "the user will answer the next boxes with " + answers;
    }
    if (w == "env") {
      std::string change;
      if (const ZelHostJson* s = j.Find("set"))
        for (const auto& [k, v] : s->members) change += (change.empty() ? "" : ", ") + k + "=" + v.text;
      if (const ZelHostJson* u = j.Find("unset"))
        for (const auto& item : u->items) change += (change.empty() ? "unset " : ", unset ") + item.text;
      return "environment: " + change;
    }
    if (w == "panelClosed") return "the host closes panel " + (text("panel").empty() ? std::string("(current)") : text("panel"));
    if (w == "page") {
      const std::string panel = text("panel").empty() ? "" : " (" + text("panel") + ")";
      if (j.Find("post")) return "the page posts " + text("post") + panel;
      std::string args;
      if (const ZelHostJson* a = j.Find("args"))
        for (const auto& item : a->items) args += (args.empty() ? "" : ", ") + item.Dump();
      return "in the page" + panel + ", the user does " + text("call") + "(" + args + ")";
    }
    if (w == "deliver") {
      const std::string panel = text("panel").empty() ? "" : " (" + text("panel") + ")";
      std::string what;
      if (const ZelHostJson* texts = j.Find("texts")) {
        for (const auto& item : texts->items) what += (what.empty() ? "" : ", ") + item.Dump();
        return "the host delivers " + text("event") + panel + " with " + std::to_string(texts->items.size()) +
               (texts->items.size() == 1 ? " text: " : " texts at once: ") + what;
      }
      for (const auto& item : j.Find("items")->items) what += (what.empty() ? "" : ", ") + item.Dump();
      return "the host raises " + text("event") + panel + " with items [" + what + "]";
    }
    if (w == "clock") {
      const ZelHostJson* ms = j.Find("ms");
      return "time passes: " + std::to_string(ms ? ms->integer : 0) + " ms";
    }
    if (w == "note") return text("text");
    return w;
  }

  static std::string DescribeAction(const ZelHostStep& step) {
    const ZelWebDocumentAction& a = step.action;
    const std::string locator = a.hasLocator ? ZelWebLocatorText(a.locator) : std::string("the focused element");
    const std::string panel = step.panel.empty() ? "" : " (" + step.panel + ")";
    ZelHostJson text;
    text.type = ZelHostJson::Type::String;
    text.text = a.text;
    switch (a.kind) {
      case ZelWebDocumentActionKind::Click: return "the user clicks " + locator + panel;
      case ZelWebDocumentActionKind::Type: return "the user types " + text.Dump() + " into " + locator + panel;
      case ZelWebDocumentActionKind::Check: return "the user checks " + locator + panel;
      case ZelWebDocumentActionKind::Uncheck: return "the user unchecks " + locator + panel;
      case ZelWebDocumentActionKind::Press: return "the user presses " + a.text + " on " + locator + panel;
      case ZelWebDocumentActionKind::Select: {
        std::string options;
        for (const auto& option : a.options) {
          text.text = option;
          options += (options.empty() ? "" : ", ") + text.Dump();
        }
        return "the user selects " + options + " in " + locator + panel;
      }
    }
    return step.what;
  }

  // A page.dom expectation reads the page, not the transcript: its event is journaled where
  // it stands, and the anchor of the plain expectations after it does not move.
  void ExpectDom(const ZelHostStep& step) {
    const std::size_t from = _Transcript.Events().size();
    std::string problem;
    const std::string expected = "page.dom " + ZelWebLocatorText(step.expectation.dom.locator) + " " +
                                 step.expectation.dom.property + "=" + step.expectation.dom.expected->Dump();
    if (ZelHostDomExpectationMet(step.expectation, CurrentPanel(), problem)) {
      _AfterFrom[step.index] = _BeforeEnd[step.index] = _Transcript.Events().size();
      if (_Listener) _Listener(step, "expected " + expected + ": met by event #" + std::to_string(_Transcript.Events().size()));
      return;
    }
    std::string text = StepName(_Scenario, step) + ": expectation not met: expected " + expected + "\n  " + problem;
    text += ZelHostCauses(_Transcript.Events(), std::min(_Cursor, from));
    throw StepFailure{ZelHostExitFailed, text, step.index};
  }

  // Turns an anchor into an event index: as a start, the first event looked at; as an end, one
  // past the last. Entries of steps not yet reached are still 0, so a Step anchor has to name an
  // earlier step.
  std::size_t Position(const ZelHostAnchor& anchor, bool isAfter) const {
    switch (anchor.at) {
      case ZelHostAnchor::At::Previous: return _Cursor;
      case ZelHostAnchor::At::Start: return 0;
      case ZelHostAnchor::At::Here: return _Transcript.Events().size();
      case ZelHostAnchor::At::Step: return isAfter ? _AfterFrom[anchor.step] : _BeforeEnd[anchor.step];
    }
    return 0;
  }

  // The event of the expectation's kind in [from, to) that has the most expected fields as
  // expected, and what differs in it.
  void Closest(std::ostringstream& message, const ZelHostExpectation& e, std::size_t from, std::size_t to) const {
    const auto& events = _Transcript.Events();
    std::size_t best = to;
    std::size_t bestCount = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (events[i].kind != e.kind) continue;
      const std::size_t count = MatchingFields(events[i], e);
      // best == to means none was found yet, so an event with no agreeing field can still be
      // chosen. The strict comparison keeps the earliest of equally close events.
      if (best == to || count > bestCount) {
        best = i;
        bestCount = count;
      }
    }
    if (best == to) return;
    // Messages number the events from 1, the vector from 0.
    message << "  the closest event, #" << (best + 1) << ": " << ZelHostTranscriptLine(events[best]) << "\n";
    for (const auto& [name, value] : e.fields) {
      if (FieldMatches(events[best], name, *value)) continue;
      message << "    " << name << ": expected " << value->Dump() << ", ";
      if (!events[best].Has(name)) {
        message << "the event has no \"" << name << "\"\n";
      } else {
        // Wrapped as a JSON string, so the actual text is quoted and escaped like an expected
        // string.
        ZelHostJson text;
        text.type = ZelHostJson::Type::String;
        text.text = events[best].Text(name);
        message << "the event has " << text.Dump() << "\n";
      }
    }
  }

  // In Chromium a page's answers come on the browser's time: a plain expectation looking up to
  // where it stands, not met yet, reads the browser until an event meets it (a bounded wait of
  // wall time; on the embedded engine everything has come already), then lets what followed
  // that event settle.
  void WaitFor(const ZelHostExpectation& e, std::size_t from) {
    if (ZelWebGetEngine() != ZelWebEngine::Chromium || e.times >= 0 || e.before.at != ZelHostAnchor::At::Here) return;
    const auto& events = _Transcript.Events();
    constexpr int kMostRounds = 200, kRoundMs = 25;
    std::size_t checked = from;
    // Without an open panel no page is left to bring anything.
    for (int round = 0; round < kMostRounds && !CurrentPanel().empty(); ++round) {
      for (; checked < events.size(); ++checked) {
        if (EventMatches(events[checked], e)) {
          SettleBrowser(from);
          return;
        }
      }
      ZelWebPumpEngines(kRoundMs);
      ZelEventLoop::Get().RunUntilIdle();
    }
  }

  void Expect(const ZelHostStep& step) {
    const ZelHostExpectation& e = step.expectation;
    const auto& events = _Transcript.Events();
    WaitFor(e, std::min(Position(e.after, true), events.size()));
    const std::size_t from = std::min(Position(e.after, true), events.size());
    const std::size_t to = std::max(from, std::min(Position(e.before, false), events.size()));
    std::string window = AnchorText(e.after, true);
    const std::string before = AnchorText(e.before, false);
    if (!before.empty()) window += (window.empty() ? "" : " and ") + before;
    std::vector<std::size_t> matches;
    for (std::size_t i = from; i < to; ++i) {
      if (!EventMatches(events[i], e)) continue;
      matches.push_back(i);
      if (e.times < 0) break;
    }
    if (e.times < 0 && !matches.empty()) {
      const std::size_t met = matches.front();
      _Cursor = met + 1;
      _AfterFrom[step.index] = met + 1;
      _BeforeEnd[step.index] = met;
      if (_Listener) _Listener(step, "expected " + ExpectationText(e) + ": met by event #" + std::to_string(met + 1));
      return;
    }
    if (e.times >= 0 && matches.size() == static_cast<std::size_t>(e.times)) {
      if (e.times == 0 && e.before.at == ZelHostAnchor::At::Here && e.kind == kCheckedAtEnd) _ToTheEnd.push_back({&step, from});
      _AfterFrom[step.index] = _BeforeEnd[step.index] = events.size();
      if (_Listener) {
        std::string text = e.times == 0 ? "expected no " + ExpectationText(e) + " " + window + ": none came"
                                         : "expected " + ExpectationText(e) + " " + Times(e.times) + " " + window + ": events";
        for (std::size_t i : matches) text += " #" + std::to_string(i + 1);
        _Listener(step, text);
      }
      return;
    }
    std::ostringstream message;
    message << StepName(_Scenario, step) << ": expectation not met: ";
    if (e.times < 0) {
      message << "expected " << ExpectationText(e) << " " << window << "\n";
      bool any = false;
      for (std::size_t i = from; i < to && !any; ++i) any = events[i].kind == e.kind;
      if (any) {
        Closest(message, e, from, to);
      } else {
        message << "  no \"" << e.kind << "\" event came " << window;
        if (from < to) {
          message << " (events #" << (from + 1) << " to #" << to << " of " << events.size() << ")\n";
        } else {
          message << " (no event in that stretch; " << events.size() << " events in all)\n";
        }
        // The nearest ones outside, in case the expectation stands too late or too early.
        int outside = 0;
        for (std::size_t i = from; i > 0 && outside < 3; --i) {
          if (events[i - 1].kind != e.kind) continue;
          message << "    earlier: #" << i << " " << ZelHostTranscriptLine(events[i - 1]) << "\n";
          ++outside;
        }
        for (std::size_t i = to; i < events.size() && outside < 3; ++i) {
          if (events[i].kind != e.kind) continue;
          message << "    later: #" << (i + 1) << " " << ZelHostTranscriptLine(events[i]) << "\n";
          ++outside;
        }
      }
    } else {
      if (e.times == 0) {
        message << "expected no " << ExpectationText(e) << " " << window << ", but " << matches.size() << " came:\n";
      } else {
        message << "expected " << ExpectationText(e) << " exactly " << Times(e.times) << " " << window << ", it came "
                << Times(matches.size()) << (matches.empty() ? "\n" : ":\n");
      }
      for (std::size_t k = 0; k < matches.size() && k < 8; ++k) {
        message << "    #" << (matches[k] + 1) << " " << ZelHostTranscriptLine(events[matches[k]]) << "\n";
      }
      if (matches.size() > 8) message << "    ... and " << (matches.size() - 8) << " more\n";
      if (matches.empty()) Closest(message, e, from, to);
    }
    std::string text = message.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    text += ZelHostCauses(events, from);
    throw StepFailure{ZelHostExitFailed, text, step.index};
  }

  // In Chromium, what the page does with its server's answers (its promise callbacks, its
  // events) runs on the browser's time, seen when the host reads the browser. After a step in
  // which the page asked its server (an http.request since `from`), the host reads it until
  // it has been quiet for a while: every answer handed over and what the page did with it (its
  // posts, its next requests) journaled. Steps without page traffic read nothing more, so
  // their transcripts are those of a host without a page server.
  void SettleBrowser(std::size_t from) {
    if (ZelWebGetEngine() != ZelWebEngine::Chromium) return;
    const auto& events = _Transcript.Events();
    bool traffic = false;
    for (std::size_t i = from; i < events.size() && !traffic; ++i) traffic = events[i].kind == "http.request";
    if (!traffic) return;
    constexpr int kQuietRounds = 8, kMostRounds = 400, kRoundMs = 25;
    std::size_t seen = events.size();
    for (int round = 0, quiet = 0; round < kMostRounds && quiet < kQuietRounds; ++round) {
      ZelWebPumpEngines(kRoundMs);
      ZelEventLoop::Get().RunUntilIdle();
      quiet = events.size() == seen ? quiet + 1 : 0;
      seen = events.size();
    }
  }

  // The end of the run: the server's state and the host session's are compared once more
  // (ZelPageServer::CheckAgreement journals "session.stale" for each difference); then the
  // expectations of those events that stand after the last action are checked (`atEnd`), and
  // each "expectNo" of them with no "before" of its own is checked again, up to this end: a
  // session that is stale at the end breaks the promise wherever it was stated.
  void CheckAgreementAtEnd(const std::vector<const ZelHostStep*>& atEnd, ZelHostRunResult& result) {
    ZelPageServer::CheckAgreement(true);
    for (const ZelHostStep* step : atEnd) {
      Expect(*step);
      ++result.expectations;
    }
    const auto& events = _Transcript.Events();
    for (const auto& [step, from] : _ToTheEnd) {
      const ZelHostExpectation& e = step->expectation;
      std::vector<std::size_t> matches;
      for (std::size_t i = from; i < events.size(); ++i)
        if (EventMatches(events[i], e)) matches.push_back(i);
      if (matches.empty()) continue;
      std::string window = AnchorText(e.after, true);
      window += (window.empty() ? "" : " and ") + std::string("up to the end of the run");
      std::ostringstream message;
      message << StepName(_Scenario, *step) << ": expectation not met: expected no " << ExpectationText(e) << " " << window
              << ", but " << matches.size() << " came:\n";
      for (std::size_t k = 0; k < matches.size() && k < 8; ++k) {
        message << "    #" << (matches[k] + 1) << " " << ZelHostTranscriptLine(events[matches[k]]) << "\n";
      }
      if (matches.size() > 8) message << "    ... and " << (matches.size() - 8) << " more\n";
      std::string text = message.str();
      text.pop_back();
      text += ZelHostCauses(events, from);
      throw StepFailure{ZelHostExitFailed, text, step->index};
    }
  }

  void Do(const ZelHostStep& step) {
    const ZelHostJson& j = *step.json;
    auto text = [&](const char* name) {
      const ZelHostJson* v = j.Find(name);
      return v && v->IsString() ? v->text : std::string();
    };
    const std::string& w = step.what;
    std::string problem;
    int status = ZelHostExitFailed;
    bool done = true;
    if (w == "env") {
      if (const ZelHostJson* s = j.Find("set"))
        for (const auto& [k, v] : s->members) ZelSetEnv(k.c_str(), v.text.c_str());
      if (const ZelHostJson* u = j.Find("unset"))
        for (const auto& item : u->items) ZelUnsetEnv(item.text.c_str());
    } else if (w == "clock") {
      ZelEventLoop::Get().AdvanceClock(j.Find("ms")->integer);
    } else if (w == "note") {
      // Only the step's own line in the transcript.
    } else if (w == "window") {
      done = ZelHostWindowStep(text("operation"), text("window"), problem);
    } else if (step.onDocument) {
      done = ZelHostDocumentStep(step, CurrentPanel(), problem, status);
    } else if (w == "start") {
      done = ZelHostStartStep(text("header"), j.Find("arguments"), problem, status);
    } else {
      done = ZelHostOtherStep(w, j, CurrentPanel(), LastPanel(), problem, status);
    }
    // What the page said while the person waited may be why the element never came.
    if (!done && step.onDocument) problem += ZelHostCauses(_Transcript.Events(), _BeforeEnd[step.index]);
    if (!done) throw StepFailure{status, StepName(_Scenario, step) + ": " + problem, step.index};
  }

  // The latest panel created at all, from the transcript.
  std::string LastPanel() const {
    const auto& events = _Transcript.Events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == "panel.create") return it->Text("panel");
    return {};
  }

  // The latest panel created and not deleted since, from the transcript.
  std::string CurrentPanel() const {
    // Works as a stack: after creating A and B and deleting B, A is current. It is rebuilt from
    // the transcript at each call, so there is no second record of open panels to keep in step.
    std::vector<std::string> open;
    for (const auto& event : _Transcript.Events()) {
      if (event.kind == "panel.create") {
        open.push_back(event.Text("panel"));
      } else if (event.kind == "panel.delete") {
        const std::string panel = event.Text("panel");
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
          if (*it == panel) {
            // The base of a reverse iterator lies one past its element, so std::next(it).base() is
            // the element itself. Searching from the back removes the latest of panels that share
            // a name.
            open.erase(std::next(it).base());
            break;
          }
        }
      }
    }
    return open.empty() ? std::string() : open.back();
  }

  const ZelHostScenario& _Scenario;
  ZelHostTranscript& _Transcript;
  ZelHostExpectationListener _Listener;
  const ZelHostRunOptions& _Options;
  std::size_t _Cursor = 0;  // after the event that met the last plain expectation
  std::size_t _ErrorsChecked = 0;  // the events looked at for page errors
  // Per step number: where "after step N" starts and "before step N" ends in the transcript.
  std::vector<std::size_t> _AfterFrom, _BeforeEnd;
  // The "expectNo" steps of session.stale that look up to the end of the run, with where
  // their stretch starts (CheckAgreementAtEnd).
  std::vector<std::pair<const ZelHostStep*, std::size_t>> _ToTheEnd;
  // Goes with the runner, so the folder is removed only after the teardown.
  WatchedFolder _Files;
};

}  // namespace

// Makes a new Runner for each call, because its cursor, anchors and folder belong to one run and
// are not reset. The scenario, the transcript and the options need to last only for the call.
ZelHostRunResult ZelHostRunScenario(const ZelHostScenario& scenario, ZelHostTranscript& transcript,
                                    ZelHostExpectationListener listener, const ZelHostRunOptions& options) {
  Runner runner(scenario, transcript, std::move(listener), options);
  return runner.Run();
}

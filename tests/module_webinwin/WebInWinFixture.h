// Fixture of the web-in-win tests: a clean host with a PLM world of objects for operation 20
// (each with its own reason to be refused or accepted), the journal recorded, the traces
// collected, and no counted object left alive after each test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "TestEvolutionCmd.h"
#include "ZelBaseUnknown.h"
#include "ZelBoxing.h"
#include "ZelCommandHeader.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"
#include "ZelStateCommand.h"
#include "ZelTrace.h"

// The world's members after "objects"; tests replace them to vary access, browser and controls.
inline std::string EvolutionWorld(std::string_view extraMembers = "") {
  std::string world = R"({
  "objects": [
    {"name": "R1", "alias": "Bracket", "kind": "reference", "operations": [20], "windowStatus": 3},
    {"name": "R2", "alias": "Plate", "kind": "reference", "operations": [20]},
    {"name": "R3", "alias": "Shaft", "kind": "reference", "operations": [20]},
    {"name": "NoOp", "alias": "Drawing", "kind": "reference", "operations": [1]},
    {"name": "I1", "alias": "Bracket.1", "kind": "instance", "reference": "R1"},
    {"name": "Lone", "alias": "Note", "kind": "other", "operations": [20]},
    {"name": "Occ", "alias": "Bracket.1 occ", "kind": "occurrence", "shows": "I1", "component": false},
    {"name": "Emb", "alias": "Sketch", "kind": "reference", "embedded": true, "operations": [20]},
    {"name": "NotSaved", "alias": "Draft", "kind": "reference", "operations": [20],
     "failures": {"GetPLMID": "E_FAIL"}},
    {"name": "Mod", "alias": "Washer", "kind": "reference", "modified": true, "operations": [20]},
    {"name": "Ups1", "alias": "Bolt", "kind": "reference", "ups": true, "operations": [20]},
    {"name": "Ups2", "alias": "Screw", "kind": "reference", "ups": true, "operations": [20]}
  ],
  "upsMessage": "user properties")";
  if (!extraMembers.empty()) world += std::string(",\n  ") + std::string(extraMembers);
  return world + "\n}";
}

// A message box as the journal reports it.
struct ShownBox {
  std::string name;
  int style;
  std::string title;
  std::string text;
  friend bool operator==(const ShownBox&, const ShownBox&) = default;
};
inline void PrintTo(const ShownBox& box, std::ostream* os);

class WebInWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZelResetPlatform();
    _LiveAtStart = ZelBaseUnknown::LiveObjects();
    ZelSetTraceEcho(false);
    ZelSetTraceObserver([this](const std::string& text) { _Traces.push_back(text); });
    LoadWorld(EvolutionWorld());
    _Journal.Clear();
  }
  void TearDown() override {
    ZelResetPlatform();
    ZelSetTraceObserver(nullptr);
    ZelSetTraceEcho(true);
    EXPECT_EQ(ZelBaseUnknown::LiveObjects(), _LiveAtStart);
  }

  static void LoadWorld(std::string_view json) {
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(json, error), S_OK) << error;
  }
  template <class F>
  static void RunAsTask(F body) {
    ZelEventLoop::Get().Post(body);
    ZelEventLoop::Get().RunUntilIdle();
  }

  // Starts the test command from a header, as the host does ("ID" -> text arguments).
  // Each header keeps the arguments it was created with: name another one for other arguments.
  void Start(const TestEvolutionSettings& settings = {},
             const std::vector<std::pair<std::string, std::string>>& arguments = {},
             const char* headerId = "TestEvolutionHdr") {
    std::vector<TestValidation>* validations = &_Validations;
    ZelCommandClassRegistry::Register("ZelTestEvolutionModule", "TestEvolutionCmd", [settings, validations] {
      return ZelCommand_var(ZelNew<TestEvolutionCmd>(settings, validations));
    });
    ZelAfrCommandHeaderArgs args;
    for (const auto& [id, value] : arguments)
      (void)args.Set(ZelString(id.c_str()), ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(value.c_str())));
    _Header = CreateCmdHdrArgs(headerId, "ZelTestEvolutionModule", "TestEvolutionCmd", &args, "",
                               "ZelTestFw", 1);
    ASSERT_NE(_Header, nullptr);
    RunAsTask([this] { EXPECT_EQ(_Header->StartCommand(), S_OK); });
  }
  void Pick(const std::vector<const char*>& names) {
    ZelListValZelBaseUnknown_var objects;
    for (const char* name : names) objects.Append(ZelPLMWorld::GetObject(name));
    RunAsTask([&] { EXPECT_EQ(ZelPLMComponentAgent::PlayUserSelection(objects), S_OK); });
  }

  static ZelPLMBaseLifeCycleCmdMngr* Panel() { return ZelPLMBaseLifeCycleCmdMngr::Find("EvolutionCmd"); }
  // The command that displayed the panel (held by the panel's controller).
  static TestEvolutionCmd* DisplayedCommand() {
    ZelPLMBaseLifeCycleCmdMngr* panel = Panel();
    return panel ? dynamic_cast<TestEvolutionCmd*>(panel->GetController()->GetCommand()) : nullptr;
  }
  TestEvolutionCmd* Running() const {
    return _Header ? dynamic_cast<TestEvolutionCmd*>(_Header->GetRunningCommand()) : nullptr;
  }

  std::vector<ShownBox> Boxes() const {
    std::vector<ShownBox> boxes;
    for (const ZelJournalEvent& e : _Journal.OfKind("box"))
      boxes.push_back({e.Text("name"), std::stoi(e.Text("style")), e.Text("title"), e.Text("text")});
    return boxes;
  }
  bool Traced(std::string_view text) const {
    for (const std::string& t : _Traces)
      if (t == text) return true;
    return false;
  }

  long _LiveAtStart = 0;
  ZelJournalRecorder _Journal;
  std::vector<std::string> _Traces;
  std::vector<TestValidation> _Validations;
  ZelCommandHeader* _Header = nullptr;
};

inline void PrintTo(const ShownBox& box, std::ostream* os) {
  *os << "{" << box.name << ", 0x" << std::hex << box.style << std::dec << ", \"" << box.title << "\", \""
      << box.text << "\"}";
}

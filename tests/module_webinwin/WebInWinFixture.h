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
#include "ZelBoxing.h"
#include "ZelCommandHeader.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMWorld.h"
#include "ZelStateCommand.h"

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

class WebInWinTest : public ZelHostTest {
 protected:
  WebInWinTest() : ZelHostTest(ZelTestTraces::Collect) {}
  void SetUp() override {
    ZelHostTest::SetUp();
    LoadWorld(EvolutionWorld());
    _Journal.Clear();
  }

  static void LoadWorld(std::string_view json) {
    std::string error;
    ASSERT_EQ(ZelPLMWorld::LoadText(json, error), S_OK) << error;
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
    RunAsTask([&] { EXPECT_EQ(ZelPlayUserSelection(objects), S_OK); });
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
  ZelJournalRecorder _Journal;
  std::vector<TestValidation> _Validations;
  ZelCommandHeader* _Header = nullptr;
};

inline void PrintTo(const ShownBox& box, std::ostream* os) {
  *os << "{" << box.name << ", 0x" << std::hex << box.style << std::dec << ", \"" << box.title << "\", \""
      << box.text << "\"}";
}

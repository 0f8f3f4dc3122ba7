/*
 * Exercises command headers from creation to start and stop, the ordered argument set a header
 * hands to its command, and menus built from containers. A test registers a command class under a
 * module and class name, makes a header naming the same pair and starts it; the start constructs
 * the command, which reads the header's arguments while it is being constructed. The header stays
 * after the command has gone and can be started again. Tests that check journal events create
 * their recorder before the starts and stops they look at.
 */
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "ZelBoxing.h"
#include "ZelCmdContainer.h"
#include "ZelCommandHeader.h"

namespace {

// Reads its arguments through ZelAfrGetArguments when constructed, as a module's command does.
class ArgumentReader : public ZelCommand {
 public:
  // The reading is done in the constructor because the arguments are reachable during the start
  // alone; the test below finds an empty set once StartCommand has returned.
  explicit ArgumentReader(std::vector<std::string>* log) {
    ZelAfrCommandHeaderArgsIterator_var it = ZelAfrGetArguments()->CreateIterator();
    for (HRESULT rc = it->First(); SUCCEEDED(rc); rc = it->Next()) {
      ZelUnicodeString text;
      int number = 0;
      std::string value = "?";
      // Text is tried before the integer. A null value unboxes as neither and keeps "?", which is
      // how ToRefresh ends up as "ToRefresh=?" in the log.
      if (SUCCEEDED(ZelBoxingOfZelUnicodeString::Unbox(it->GetValue().Get(), text)))
        value = text.ConvertToChar();
      else if (SUCCEEDED(ZelBoxingOfint::Unbox(it->GetValue().Get(), number)))
        value = std::to_string(number);
      log->push_back(std::string(it->GetID().c_str()) + "=" + value);
    }
  }
};

TEST_F(FrameworkTest, StartedHeaderConstructsItsCommandWhichReadsTheArguments) {
  std::vector<std::string> log;
  // The factory captures the local log by reference, so it may run only while this test's frame
  // exists.
  ZelCommandClassRegistry::Register("TestModule", "ArgumentReader", [&log] {
    return ZelCommand_var(ZelNew<ArgumentReader>(&log));
  });
  ZelCommandHeader* header = CreateCmdHdrArgs("ReadHdr", "TestModule", "ArgumentReader", nullptr,
                                               "", "TestFramework", 1);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(ZelCommandHeader::GetHeaderFromList("ReadHdr", 0), header);
  // Identifiers are compared with their case, so "readhdr" does not find "ReadHdr".
  EXPECT_EQ(ZelCommandHeader::GetHeaderFromList("readhdr", 0), nullptr);

  ZelAfrCommandHeaderArgs* args = header->GetArgs();
  args->Set("SelectedObject1", ZelBoxingOfZelUnicodeString::Box("AB12"), 0);
  args->Set("Silent", ZelBoxingOfint::Box(1), 0);
  args->Set("SelectedObject1", ZelBoxingOfZelUnicodeString::Box("CD34"), 0);  // keeps its place
  args->Set("ToRefresh", nullptr, 0);

  ZelJournalRecorder journal;
  EXPECT_EQ(header->StartCommand(), S_OK);
  // Emptying the set after the start does not disturb the checks below: the log and the journal
  // hold text made while the command was started.
  args->RemoveAll();
  EXPECT_EQ(log, (std::vector<std::string>{"SelectedObject1=CD34", "Silent=1", "ToRefresh=?"}));
  const auto starts = journal.OfKind("command.start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].Text("header"), "ReadHdr");
  // The journal writes a null value as nothing after the equals sign, where the reader above
  // writes "?".
  EXPECT_EQ(starts[0].Text("arguments"), "SelectedObject1=CD34,Silent=1,ToRefresh=");
  EXPECT_EQ(starts[0].Text("started"), "true");

  // Outside a start the arguments are an empty set.
  EXPECT_EQ(ZelAfrGetArguments()->GetSize(), 0);
  EXPECT_NE(ZelAfrGetArguments()->CreateIterator()->First(), S_OK);
}

// The set finds its arguments by identifier: a value replaced keeps its place, a copy finds
// the same arguments, and a set emptied and filled again starts its order anew.
TEST_F(FrameworkTest, ArgumentSetKeepsOrderAndFindsByIdentifier) {
  ZelAfrCommandHeaderArgs_var args = ZelNew<ZelAfrCommandHeaderArgs>();
  // Four calls leave three arguments, because the second "physicalId1" replaces the first and does
  // not append.
  for (const char* id : {"physicalId1", "physicalId2", "Mode", "physicalId1"})
    EXPECT_EQ(args->Set(id, ZelBoxingOfZelUnicodeString::Box(id), 0), S_OK);
  // An empty identifier is refused and adds nothing; the description below still has three
  // entries.
  EXPECT_EQ(args->Set("", nullptr, 0), E_INVALIDARG);
  // A replacement may change the type of the value: "Mode" goes from text to the integer 2 and
  // stays third.
  EXPECT_EQ(args->Set("Mode", ZelBoxingOfint::Box(2), 1), S_OK);
  EXPECT_EQ(args->Describe(), (std::vector<std::string>{"physicalId1=physicalId1", "physicalId2=physicalId2", "Mode=2"}));
  // The copy is taken before the set is emptied and has its own entries, so it still counts three
  // at the end.
  const ZelAfrCommandHeaderArgs_var copy = ZelNew<ZelAfrCommandHeaderArgs>(*args);
  EXPECT_TRUE(copy->Contains("Mode"));
  EXPECT_FALSE(copy->Contains("mode"));
  EXPECT_EQ(args->RemoveAll(), S_OK);
  EXPECT_FALSE(args->Contains("Mode"));
  EXPECT_EQ(args->GetValue("physicalId1"), nullptr);
  // "Mode" was third before the set was emptied and is first now, so no old position survives
  // RemoveAll.
  EXPECT_EQ(args->Set("Mode", nullptr, 0), S_OK);
  EXPECT_EQ(args->Set("physicalId1", ZelBoxingOfint::Box(1), 0), S_OK);
  EXPECT_EQ(args->Describe(), (std::vector<std::string>{"Mode=", "physicalId1=1"}));
  EXPECT_EQ(copy->GetSize(), 3);
  EXPECT_NE(copy->GetValue("physicalId2"), nullptr);
}

TEST_F(FrameworkTest, RecordingCommandNotesEachStartAndUnknownClassesStartNothing) {
  ZelCommandClassRegistry::RegisterRecording("ZelAuthoringBaseUI", "ZelAuthCmdRefresh");
  ZelCommandHeader* refresh = CreateCmdHdrArgs("PLMRefresh", "ZelAuthoringBaseUI",
                                                "ZelAuthCmdRefresh", nullptr, "", "Fw", 1);
  // Creating it again answers the same header.
  EXPECT_EQ(CreateCmdHdrArgs("PLMRefresh", "Other", "Other", nullptr, "", "Fw", 1), refresh);
  refresh->GetArgs()->Set("Silent", ZelBoxingOfint::Box(1));
  refresh->StartCommand();
  // The first record must still show "Silent=1" after this, so a recording command has to keep its
  // own copy of the arguments it was started with.
  refresh->GetArgs()->RemoveAll();
  refresh->StartCommand();
  const auto& starts = ZelRecordingCommand::Starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].header, "PLMRefresh");
  EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"Silent=1"}));
  EXPECT_TRUE(starts[1].arguments.empty());

  ZelJournalRecorder journal;
  // A header can be registered for a class nobody knows. The failure shows when it is started:
  // E_FAIL, with a start event in the journal whose "started" is "false".
  ZelCommandHeader* unknown = ZelCommandHeader::Register("Nobody", "NoModule", "NoClass");
  EXPECT_EQ(unknown->StartCommand(), E_FAIL);
  ASSERT_EQ(journal.OfKind("command.start").size(), 1u);
  EXPECT_EQ(journal.OfKind("command.start")[0].Text("started"), "false");
  // A header without an identifier is not created, so callers get null and must check for it.
  EXPECT_EQ(CreateCmdHdrArgs("", "M", "C", nullptr, "", "Fw", 1), nullptr);
}

TEST_F(FrameworkTest, StopCommandEndsTheRunningCommand) {
  // A plain ZelCommand does not end by itself here, so it stays the header's running command until
  // it is stopped.
  ZelCommandClassRegistry::Register("M", "Waiting", [] { return ZelNew<ZelCommand>(); });
  ZelCommandHeader* header = ZelCommandHeader::Register("WaitHdr", "M", "Waiting");
  ZelJournalRecorder journal;
  header->StartCommand();
  // The weak pointer watches the command without keeping it alive; a counted one would make the
  // later IsAlive checks meaningless.
  ZelWeak<ZelCommand> first(header->GetRunningCommand());
  ASSERT_TRUE(first.IsAlive());
  header->StartCommand();  // stops the first one before it starts a new one
  // An empty task gives the host a turn, after which the stopped command must have been released.
  // The check comes after this turn and not right after the stop.
  RunAsTask([] {});
  EXPECT_FALSE(first.IsAlive());
  EXPECT_EQ(header->StopCommand(), S_OK);
  // Nothing is running any more, which is S_FALSE and no error. The attempt is journalled all the
  // same, with "stopped" set to "false".
  EXPECT_EQ(header->StopCommand(), S_FALSE);
  RunAsTask([] {});
  EXPECT_EQ(header->GetRunningCommand(), nullptr);
  std::vector<std::string> stops;
  for (const auto& e : journal.OfKind("command.stop")) stops.push_back(e.Text("stopped"));
  // The three events are the stop made by the second start, the explicit stop, and the stop that
  // found nothing to end.
  EXPECT_EQ(stops, (std::vector<std::string>{"true", "true", "false"}));
}

TEST_F(FrameworkTest, HeaderAvailabilityAcceleratorAndIcon) {
  // The last argument, 0, makes the header itself unavailable. Availability by mode is kept apart
  // from it and starts at 1 for each mode listed below.
  ZelCommandHeader* header = CreateCmdHdrArgs("H", "M", "C", nullptr, "", "Fw", 0);
  EXPECT_EQ(header->IsAvailable(), 0);
  const int modes[] = {ZelCmdNormal, ZelCmdCommandSet, ZelCmdEditability, ZelCmdSmallScale,
                       ZelCmdLargeScale};
  for (int mode : modes) EXPECT_EQ(header->GetAvailability(mode), 1) << mode;
  header->SetAvailability(ZelCmdCommandSet, 0);
  EXPECT_EQ(header->GetAvailability(ZelCmdCommandSet), 0);
  EXPECT_EQ(header->GetAvailability(3), 0);  // not a mode
  header->SetAccelerator("Ctrl+M");
  EXPECT_EQ(std::string(header->GetAccelerator().ConvertToChar()), "Ctrl+M");
  ZelString icon;
  header->GetIconName(icon, 0);
  EXPECT_EQ(icon, "I_H");
  // The same string still holds "I_H" from the call before, so the empty result shows that the
  // call overwrites its output even when there is no name to give.
  header->GetIconName(icon, 1);
  EXPECT_EQ(icon, "");
}

TEST_F(FrameworkTest, MenuChildrenAreWalkedInOrderAndAMenuCannotHoldItself) {
  ZelCommandHeader::Register("S1Hdr", "M", "C");
  auto menu = ZelNew<ZelCmdContainer>("Menu", "Menu");
  auto sub = ZelNew<ZelCmdContainer>("Sub", "Sub", "SubHdr");
  menu->AddChild(ZelNew<ZelCmdStarter>("S1", "First", "S1Hdr"));
  menu->AddChild(ZelNew<ZelCmdSeparator>());
  menu->AddChild(sub);
  sub->AddChild(ZelNew<ZelCmdStarter>("S2", "Second"));
  // The menu already holds sub, so accepting it here would close a circle that a walk down the
  // children could not leave.
  EXPECT_EQ(sub->AddChild(menu), E_INVALIDARG);
  EXPECT_EQ(sub->AddChild(sub), E_INVALIDARG);
  EXPECT_EQ(menu->AddChild(sub), E_INVALIDARG);  // already placed

  std::vector<std::string> kinds;
  for (ZelCmdAccess* item = menu->GetFirstChild(); item; item = item->GetNext()) {
    // The separator matches neither class and is noted as "other".
    if (item->IsAKindOf("ZelCmdContainer")) kinds.push_back("container");
    else if (item->IsAKindOf("ZelCmdStarter")) kinds.push_back("starter");
    else kinds.push_back("other");
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"starter", "other", "container"}));
  // The cast relies on the order of the AddChild calls above: the starter was added first.
  auto* starter = static_cast<ZelCmdStarter*>(menu->GetFirstChild());
  ASSERT_NE(starter->GetHeader(true), nullptr);
  EXPECT_EQ(starter->GetHeader(true)->GetID(), "S1Hdr");
  EXPECT_EQ(sub->GetHeader(), nullptr);  // no header registered under its identifier
  // "S2" was made without a header identifier, so even GetHeader(true) has nothing to find and
  // answers null.
  EXPECT_EQ(static_cast<ZelCmdStarter*>(sub->GetFirstChild())->GetHeader(true), nullptr);

  // An item that outlives its menu is in no container any more: nothing comes after it,
  // although the items that followed it in the menu are gone.
  ZelCmdAccess_var first(menu->GetFirstChild());
  // The starter survives through the counted pointer taken above while its container is destroyed.
  // Its links to parent and next item must be cleared then, or the two calls below would follow
  // dangling pointers.
  menu = nullptr;
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(first->GetNext(), nullptr);
}

}  // namespace

// The readable account of a run, one line per host effect as it happens: what the user did,
// what the page received and sent, the boxes, commands, session updates and panel changes.
// Traces are not repeated: the module writes them to standard output itself.
#pragma once

#include <cstdio>
#include <string>

#include "ZelHostJournal.h"

class ZelHostAccount {
 public:
  // colour: ANSI colours (only when standard output is a terminal).
  ZelHostAccount(std::FILE* out, bool colour) : _Out(out), _Colour(colour) {}

  void Print(const ZelJournalEvent& event);
  // The line for an event, without colour and line feed; empty for events not shown.
  static std::string Describe(const ZelJournalEvent& event);

 private:
  std::FILE* _Out;
  bool _Colour;
  // A page step's own script (the user's action) follows its step line; the step line says
  // it already, so only its failure is shown.
  bool _UserScriptNext = false;
  // Whether the last trace left standard output in the middle of a line.
  bool _MidLine = false;
};

// Whether standard output should get colours: a terminal, and NO_COLOR not set.
bool ZelHostWantsColour();

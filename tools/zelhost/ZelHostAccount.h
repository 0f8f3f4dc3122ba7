// The readable account of a run, one line per host effect as it happens: what the user did,
// what the page received and sent, the boxes, commands, session updates and panel changes.
// The module's traces are shown indented, one line each, where they were written (the
// simulator then does not echo them). Texts are shown whole (only one beyond 4 KB is cut,
// saying where it is whole), control characters escaped.
#pragma once

#include <cstdio>
#include <string>

#include "ZelHostJournal.h"

class ZelHostAccount {
 public:
  // colour: ANSI colours (only when standard output is a terminal).
  ZelHostAccount(std::FILE* out, bool colour) : _Out(out), _Colour(colour) {}

  void Print(const ZelJournalEvent& event);
  // An expectation that held, numbered as its step.
  void PrintExpectation(int step, const std::string& text);
  // The line for an event, without colour and line feed; empty for events not shown.
  static std::string Describe(const ZelJournalEvent& event);
  // Where a page error or console line comes from, "file.js:LINE:COLUMN" (the script's file
  // name, without its folders and query); empty when the engine does not know.
  static std::string Place(const ZelJournalEvent& event);

 private:
  void Line(const std::string& kind, const std::string& line);

  std::FILE* _Out;
  bool _Colour;
  // A page step's own script (the user's action) follows its step line; the step line says
  // it already, so only its failure is shown.
  bool _UserScriptNext = false;
  std::size_t _Events = 0;  // events seen: the number of the current one in the transcript
  std::string _PanelUrl;    // the last panel URL shown
};

// Whether what goes to `out` should get colours: a terminal, NO_COLOR not set to a value,
// TERM not "dumb".
bool ZelHostWantsColour(std::FILE* out);

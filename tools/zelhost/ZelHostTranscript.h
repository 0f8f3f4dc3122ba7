// The transcript of a run: every host-journal event, in order, one JSON object per line
// ("kind" first, then the event's fields in their order). The format is described in
// docs/transcript.md; expected transcripts of the scenario suite are files of this format.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ZelHostJournal.h"

// A unified diff (hunks with three lines of context) from `expected` to `actual`, texts of
// lines; empty when they are equal. Long diffs are cut after `maxLines` lines, saying so.
std::string ZelHostUnifiedDiff(const std::string& expected, const std::string& actual, const std::string& expectedName,
                               const std::string& actualName, std::size_t maxLines = 200);

// The transcript text with the fields that are the page engine's own words made comparable:
// unchanged on the embedded engine; on another engine, of `page.script`, `page.error` and
// `page.console` events only an error's name (before the first ':') is kept and `url` and
// `line` are left out (docs/transcript.md, engine-specific fields).
std::string ZelHostEngineNeutral(const std::string& transcript);

// One line of the transcript (without the line feed).
std::string ZelHostTranscriptLine(const ZelJournalEvent& event);

// Collects the journal's events while it lives.
class ZelHostTranscript {
 public:
  ZelHostTranscript();
  ~ZelHostTranscript();
  ZelHostTranscript(const ZelHostTranscript&) = delete;
  ZelHostTranscript& operator=(const ZelHostTranscript&) = delete;

  const std::vector<ZelJournalEvent>& Events() const { return _Events; }
  // Called for each event as it is reported (the simulator's live account).
  void SetListener(ZelHostJournal::Observer listener) { _Listener = std::move(listener); }
  // The details the transcript carries ("observe" of the scenario, ZelHostTranscriptFormat.h):
  // kinds and fields of other details are left out.
  void SetObserved(std::set<std::string> details) { _Observed = std::move(details); }

  void Write(std::ostream& out) const;
  // The transcript's text: each kept event's line, written as the event came.
  const std::string& Text() const { return _Text; }

 private:
  // Whether the event goes into the transcript; strips the fields of details not observed.
  bool Keep(ZelJournalEvent& event) const;

  int _Observer;
  std::set<std::string> _Observed;
  std::vector<ZelJournalEvent> _Events;
  std::string _Text;
  ZelHostJournal::Observer _Listener;
};

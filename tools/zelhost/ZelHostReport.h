// The HTML report of `zelhost run --report FILE.html`: one self-contained page (no file or
// network it needs besides itself) that shows each run as a sequence diagram with five lanes
// (the user, the host, the module, the page, the PLM server), one row per transcript event,
// each row expandable to the event's fields; expectations where they were met, a failure
// where it happened, page errors highlighted; a filter by kind.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ZelHostJournal.h"

// A run as the report shows it. A long run is kept bounded: its first and last events in
// full, those between counted by kind (ZelHostReportKeep), the transcript named for the whole.
struct ZelHostReportRun {
  std::string file;
  std::string description;
  int status = 0;       // ZelHostExit
  std::string message;  // what failed; empty when it passed
  int failedStep = 0;
  std::size_t failedAt = 0;  // events before the failure
  std::size_t total = 0;     // the run's events
  std::vector<ZelJournalEvent> first;  // its first events (all of them within the bound)
  std::vector<ZelJournalEvent> last;   // its last events, after those left out
  bool lastAfterPageStep = false;      // the event before last[0] is a "page" step
  std::map<std::string, std::size_t> kinds;    // every event, by kind
  std::map<std::string, std::size_t> omitted;  // the events left out, by kind
  std::string transcript;  // the file that has the whole run; "" when none was written
  // Expectations that held: the step, the account's text, how many events had come then.
  struct Met {
    int step = 0;
    std::string text;
    std::size_t at = 0;
  };
  std::vector<Met> met;
  // Pictures of the open panels (chromium engine): after a step, or where it failed; shown
  // after the event that had come then.
  struct Picture {
    int step = 0;
    bool failed = false;
    std::string panel;
    std::size_t at = 0;
    std::string png;
  };
  std::vector<Picture> pictures;
};

// How many pictures one run keeps for the report (the later ones are not taken).
constexpr std::size_t kZelHostReportPictures = 200;

// How many events of a run the report shows in full at its start, and as many at its end.
constexpr std::size_t kZelHostReportBound = 1000;

// Keeps the events of the run: all of them up to 2 x `bound`, else the first and last `bound`,
// the others counted.
void ZelHostReportKeep(ZelHostReportRun& run, const std::vector<ZelJournalEvent>& events,
                       std::size_t bound = kZelHostReportBound);

// The lanes an event goes from and to (the same lane for an event of one party), by the
// lanes' order: 0 user, 1 host, 2 module, 3 page, 4 PLM server.
struct ZelHostReportLanes {
  int from = 1;
  int to = 1;
};
ZelHostReportLanes ZelHostReportLanesOf(const ZelJournalEvent& event);

// The page's text, written to `out` as it is made.
void ZelHostWriteReportHtml(std::ostream& out, const std::vector<ZelHostReportRun>& runs);
std::string ZelHostReportHtml(const std::vector<ZelHostReportRun>& runs);
// Writes it; false when the file cannot be written.
bool ZelHostWriteReport(const std::string& path, const std::vector<ZelHostReportRun>& runs);

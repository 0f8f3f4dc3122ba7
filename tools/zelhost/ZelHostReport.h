// The HTML report of `zelhost run --report FILE.html`: one self-contained page (no file or
// network it needs besides itself) that shows each run as a sequence diagram with five lanes
// (the user, the host, the module, the page, the PLM server), one row per transcript event,
// each row expandable to the event's fields; expectations where they were met, a failure
// where it happened, page errors highlighted; a filter by kind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ZelHostJournal.h"

struct ZelHostReportRun {
  std::string file;
  std::string description;
  int status = 0;       // ZelHostExit
  std::string message;  // what failed; empty when it passed
  int failedStep = 0;
  std::size_t failedAt = 0;  // events before the failure
  std::vector<ZelJournalEvent> events;
  // Expectations that held: the step, the account's text, how many events had come then.
  struct Met {
    int step = 0;
    std::string text;
    std::size_t at = 0;
  };
  std::vector<Met> met;
};

// The lanes an event goes from and to (the same lane for an event of one party), by the
// lanes' order: 0 user, 1 host, 2 module, 3 page, 4 PLM server.
struct ZelHostReportLanes {
  int from = 1;
  int to = 1;
};
ZelHostReportLanes ZelHostReportLanesOf(const ZelJournalEvent& event);

// The page's text.
std::string ZelHostReportHtml(const std::vector<ZelHostReportRun>& runs);
// Writes it; false when the file cannot be written.
bool ZelHostWriteReport(const std::string& path, const std::vector<ZelHostReportRun>& runs);

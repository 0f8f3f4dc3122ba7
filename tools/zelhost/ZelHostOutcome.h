// The outcome of one scenario of a zelhost run: what its console line, the summary, the JUnit
// file and the report show of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZelHostReport.h"
#include "ZelHostRunner.h"

struct ZelHostOutcome {
  std::string file;
  int status = ZelHostExitOk;
  std::string message;  // what failed; empty when it passed
  std::string note;     // "updated", ... (passed)
  int expectations = 0;
  std::size_t events = 0;
  double seconds = 0;
  std::string started;                   // when it started, UTC, "YYYY-MM-DDTHH:MM:SS" (JUnit)
  std::string account;                   // the account of its run, without colours (JUnit)
  std::vector<std::string> attachments;  // the pictures it wrote (JUnit)
  std::vector<ZelHostHeldEvent> held;  // what came while the panel was held open
  std::int64_t heldFrom = 0;
  bool heldUntilWindowClosed = false;
  ZelHostReportRun run;  // for the HTML report (only when one is asked for)
};

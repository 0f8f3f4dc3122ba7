// The console lines of a run (ZelHostConsole.h).
#include "ZelHostConsole.h"

#include <string>

void ZelHostPrintLine(const ZelHostOutcome& o, std::FILE* out) {
  if (o.status == ZelHostExitOk) {
    std::fprintf(out, "ok      %s  (%d expectations, %zu events%s%s)\n", o.file.c_str(), o.expectations, o.events,
                 o.note.empty() ? "" : "; ", o.note.c_str());
    return;
  }
  std::fprintf(out, "%s  %s\n", o.status == ZelHostExitBad ? "BAD   " : "FAILED", o.file.c_str());
  std::string indented = "        ";
  for (char c : o.message) indented += c == '\n' ? std::string("\n        ") : std::string(1, c);
  std::fprintf(out, "%s\n", indented.c_str());
}

void ZelHostPrintOutcome(const ZelHostOutcome& outcome, bool demo, std::FILE* out, std::FILE* err) {
  if (demo) {
    if (outcome.status == ZelHostExitOk) {
      std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)\n", outcome.file.c_str(), outcome.expectations,
                   outcome.events);
    } else {
      std::fprintf(err, "zelhost: %s%s\n", outcome.status == ZelHostExitFailed ? "FAILED: " : "", outcome.message.c_str());
    }
    return;
  }
  if (outcome.status == ZelHostExitOk) {
    std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)%s%s\n", outcome.file.c_str(),
                 outcome.expectations, outcome.events, outcome.note.empty() ? "" : "; ", outcome.note.c_str());
  } else if (outcome.status == ZelHostExitFailed) {
    std::fprintf(err, "zelhost: FAILED: %s\n", outcome.message.c_str());
  } else {
    std::fprintf(err, "zelhost: %s\n", outcome.message.c_str());
  }
}

void ZelHostPrintSummary(const std::vector<ZelHostOutcome>& outcomes, std::FILE* out) {
  int passed = 0, failed = 0, bad = 0;
  for (const auto& o : outcomes) {
    passed += o.status == ZelHostExitOk ? 1 : 0;
    failed += o.status == ZelHostExitFailed ? 1 : 0;
    bad += o.status == ZelHostExitBad ? 1 : 0;
  }
  std::fprintf(out, "\nzelhost: %zu scenarios: %d passed, %d failed, %d bad\n", outcomes.size(), passed, failed, bad);
}

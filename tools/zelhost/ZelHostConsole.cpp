// The console lines of a run and the terminal-safe form of the texts they show
// (ZelHostConsole.h).
#include "ZelHostConsole.h"

#include <utf8.h>

#include <string>

std::string ZelHostTerminalText(std::string_view text, bool keepLines) {
  std::string shown;
  shown.reserve(text.size());
  char escape[8];
  const char* const end = text.data() + text.size();
  // Bytes that are not UTF-8 are shown as escapes as well: a raw C1 byte is a control to an
  // 8-bit terminal.
  const char* invalid = utf8::find_invalid(text.data(), end);
  for (const char* at = text.data(); at < end; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (at == invalid) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
      invalid = utf8::find_invalid(at + 1, end);
    } else if (c == '\n') {
      shown += keepLines ? "\n" : "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    } else if (c == 0xC2 && at + 1 < end && static_cast<unsigned char>(at[1]) >= 0x80 &&
               static_cast<unsigned char>(at[1]) <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(at[1]));
      shown += escape;
      ++at;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void ZelHostPrintLine(const ZelHostOutcome& o, std::FILE* out) {
  if (o.status == ZelHostExitOk) {
    std::fprintf(out, "ok      %s  (%d expectations, %zu events%s%s)\n", ZelHostTerminalText(o.file).c_str(), o.expectations,
                 o.events, o.note.empty() ? "" : "; ", ZelHostTerminalText(o.note).c_str());
    return;
  }
  std::fprintf(out, "%s  %s\n", o.status == ZelHostExitBad ? "BAD   " : "FAILED", ZelHostTerminalText(o.file).c_str());
  std::string indented = "        ";
  for (char c : ZelHostTerminalText(o.message, true)) indented += c == '\n' ? std::string("\n        ") : std::string(1, c);
  std::fprintf(out, "%s\n", indented.c_str());
}

void ZelHostPrintOutcome(const ZelHostOutcome& outcome, bool demo, std::FILE* out, std::FILE* err) {
  if (demo) {
    if (outcome.status == ZelHostExitOk) {
      std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)\n", ZelHostTerminalText(outcome.file).c_str(), outcome.expectations,
                   outcome.events);
    } else {
      std::fprintf(err, "zelhost: %s%s\n", outcome.status == ZelHostExitFailed ? "FAILED: " : "", ZelHostTerminalText(outcome.message, true).c_str());
    }
    return;
  }
  if (outcome.status == ZelHostExitOk) {
    std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)%s%s\n", ZelHostTerminalText(outcome.file).c_str(),
                 outcome.expectations, outcome.events, outcome.note.empty() ? "" : "; ", ZelHostTerminalText(outcome.note).c_str());
  } else if (outcome.status == ZelHostExitFailed) {
    std::fprintf(err, "zelhost: FAILED: %s\n", ZelHostTerminalText(outcome.message, true).c_str());
  } else {
    std::fprintf(err, "zelhost: %s\n", ZelHostTerminalText(outcome.message, true).c_str());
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

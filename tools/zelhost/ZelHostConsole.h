// The console lines of a zelhost run: one line per scenario when several run (ok, FAILED with
// its message, BAD), the outcome of a single scenario or of the demo, and the summary.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ZelHostOutcome.h"

// A text for a terminal: a control character (a terminal escape sequence in a file name or a
// page's text, a line break) is shown as an escape, never sent as it is; C1 controls (U+0080
// to U+009F) too, some terminals acting on them as on ESC sequences. `keepLines`: line breaks
// stay (a message of several lines).
std::string ZelHostTerminalText(std::string_view text, bool keepLines = false);

// A message holding a unified diff (from its "--- " and "+++ " lines on), coloured for a
// terminal: removed lines red, added green, and where a removed line is replaced by an added
// one, the part where they differ in reverse video. A message without a diff is unchanged.
std::string ZelHostColouredDiff(const std::string& text);

// Several scenarios: the line of one.
void ZelHostPrintLine(const ZelHostOutcome& o, std::FILE* out);
// The lines are coloured when the file they go to is a terminal (ZelHostWantsColour).
// One scenario: its outcome, the passing one on `out`, the others on `err`. `demo`: the
// demo's, without notes.
void ZelHostPrintOutcome(const ZelHostOutcome& o, bool demo, std::FILE* out, std::FILE* err);
// Several scenarios: the summary after their lines.
void ZelHostPrintSummary(const std::vector<ZelHostOutcome>& outcomes, std::FILE* out);

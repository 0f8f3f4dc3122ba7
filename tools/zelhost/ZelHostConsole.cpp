// The console lines of a run and the terminal-safe form of the texts they show
// (ZelHostConsole.h).
#include "ZelHostConsole.h"

#include <utf8.h>

#include <algorithm>
#include <string>

#include "ZelHostAccount.h"

namespace {

// Turns scenario outcomes into console text. Texts go through ZelHostTerminalText first and are
// coloured afterwards, since the escaper would show a colour sequence as plain characters.
// ZelHostColouredDiff therefore takes an escaped message whose line breaks were kept, and hands
// each replaced line with its replacement to PaintPair. The printing functions choose words and
// stream by the outcome's status, and where they colour, they ask ZelHostWantsColour about the
// stream being written.
const char* const kRed = "\033[31m";
const char* const kGreen = "\033[32m";
const char* const kYellow = "\033[33m";
const char* const kCyan = "\033[36m";
const char* const kBold = "\033[1m";
const char* const kReset = "\033[0m";

// The reset ends every attribute, so painted texts do not nest: an outer colour would stop at the
// inner reset.
std::string Paint(const char* colour, const std::string& text, bool on) { return on ? colour + text + kReset : text; }

// The byte `at` of `text` moved back to the start of its UTF-8 character.
std::size_t CharacterStart(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  // Continuation bytes have the form 10xxxxxx, so the loop stops at a lead or ASCII byte: for "é"
  // (C3 A9), 1 becomes 0. An `at` equal to the size is returned unchanged.
  return at;
}

// A removed and an added line of a diff, each in its colour, the part where they differ in
// reverse video.
void PaintPair(std::string& removed, std::string& added) {
  // Both lines must be non-empty: byte 0 is the '-' or '+' that always differs, so the comparison
  // starts after it.
  std::size_t prefix = 1;
  while (prefix < removed.size() && prefix < added.size() && removed[prefix] == added[prefix]) ++prefix;
  // Two characters can share a lead byte: "é" (C3 A9) and "è" (C3 A8) first differ at their second
  // byte, and a colour sequence put there would split both. The bytes before the prefix are equal,
  // so the place found in one line serves for the other.
  prefix = CharacterStart(removed, prefix);
  std::size_t suffix = 0;
  // Counting the prefix in keeps the common tail from overlapping the common head: for "-aa" and
  // "+aaa" the prefix is 3 and the suffix 0, leaving nothing to mark in the first line and one "a"
  // in the second.
  while (suffix + prefix < removed.size() && suffix + prefix < added.size() &&
         removed[removed.size() - 1 - suffix] == added[added.size() - 1 - suffix])
    ++suffix;
  auto paint = [&](std::string& line, const char* colour) {
    // The common tail may begin inside a character, as with C3 A9 and C4 A9; moving back puts the
    // whole character in the marked part.
    std::size_t end = CharacterStart(line, line.size() - suffix);
    // The count `end - prefix` below is unsigned and would wrap round if `end` lay before the
    // prefix.
    if (end < prefix) end = prefix;
    // Code 27 ends only the reverse video, so the common tail keeps the line's colour until the
    // reset.
    line = colour + line.substr(0, prefix) + "\033[7m" + line.substr(prefix, end - prefix) + "\033[27m" + line.substr(end) +
           kReset;
  };
  paint(removed, kRed);
  paint(added, kGreen);
}

}  // namespace

std::string ZelHostColouredDiff(const std::string& text) {
  std::vector<std::string> lines;
  // With `<=`, a text ending in a line break gives a last empty line, so joining restores it:
  // "a\n" becomes "a" and "", then "a\n" again.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // The diff starts at its "--- " and "+++ " header; lines before it are the message's own.
  std::size_t i = 0;
  while (i + 1 < lines.size() && !(lines[i].rfind("--- ", 0) == 0 && lines[i + 1].rfind("+++ ", 0) == 0)) ++i;
  if (i + 1 >= lines.size()) return text;
  // The header is painted apart and the loop starts after it; otherwise its "---" would be taken
  // for a removed line.
  lines[i] = kBold + lines[i] + kReset;
  lines[i + 1] = kBold + lines[i + 1] + kReset;
  for (i += 2; i < lines.size();) {
    if (lines[i].rfind("@@", 0) == 0) {
      lines[i] = kCyan + lines[i] + kReset;
      ++i;
      continue;
    }
    // Context lines stay plain. An added line reaches this branch only when no removed line stands
    // directly before its run.
    if (lines[i].empty() || lines[i][0] != '-') {
      if (!lines[i].empty() && lines[i][0] == '+') lines[i] = kGreen + lines[i] + kReset;
      ++i;
      continue;
    }
    // A run of removed lines, then the run of added lines replacing them: paired in order.
    std::size_t removedEnd = i;
    while (removedEnd < lines.size() && !lines[removedEnd].empty() && lines[removedEnd][0] == '-') ++removedEnd;
    std::size_t addedEnd = removedEnd;
    while (addedEnd < lines.size() && !lines[addedEnd].empty() && lines[addedEnd][0] == '+') ++addedEnd;
    // With three removed lines and one added, the first two form a pair and the other two removed
    // lines are painted whole in red.
    for (std::size_t k = 0; i + k < removedEnd || removedEnd + k < addedEnd; ++k) {
      const bool hasRemoved = i + k < removedEnd, hasAdded = removedEnd + k < addedEnd;
      if (hasRemoved && hasAdded) {
        PaintPair(lines[i + k], lines[removedEnd + k]);
      } else if (hasRemoved) {
        lines[i + k] = kRed + lines[i + k] + kReset;
      } else {
        lines[removedEnd + k] = kGreen + lines[removedEnd + k] + kReset;
      }
    }
    // At least one removed line was passed, so this always moves forward.
    i = addedEnd;
  }
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) joined += (k ? "\n" : "") + lines[k];
  return joined;
}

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
      // Only one byte is consumed before the search resumes, so valid text after a bad byte is
      // kept. When nothing more is invalid this is `end`, which `at` never equals inside the loop.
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
  const bool colour = ZelHostWantsColour(out);
  if (o.status == ZelHostExitOk) {
    std::fprintf(out, "%s      %s  (%d expectations, %zu events%s%s)\n", Paint(kGreen, "ok", colour).c_str(),
                 ZelHostTerminalText(o.file).c_str(), o.expectations, o.events, o.note.empty() ? "" : "; ",
                 ZelHostTerminalText(o.note).c_str());
    return;
  }
  // The three blanks bring BAD to the width of FAILED, so file names line up. They are added after
  // painting because the colour sequences take no width on the screen.
  std::fprintf(out, "%s  %s\n",
               o.status == ZelHostExitBad ? Paint(kYellow, "BAD", colour).append("   ").c_str() : Paint(kRed, "FAILED", colour).c_str(),
               ZelHostTerminalText(o.file).c_str());
  // Line breaks must survive here: the diff colouring and the indentation below both work by
  // lines.
  std::string message = ZelHostTerminalText(o.message, true);
  if (colour) message = ZelHostColouredDiff(message);
  std::string indented = "        ";
  for (char c : message) indented += c == '\n' ? std::string("\n        ") : std::string(1, c);
  std::fprintf(out, "%s\n", indented.c_str());
}

void ZelHostPrintOutcome(const ZelHostOutcome& outcome, bool demo, std::FILE* out, std::FILE* err) {
  if (demo) {
    if (outcome.status == ZelHostExitOk) {
      std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)\n", ZelHostTerminalText(outcome.file).c_str(), outcome.expectations,
                   outcome.events);
    } else {
      // A bad scenario's message stands alone; only a failed one gets the word in front.
      std::fprintf(err, "zelhost: %s%s\n", outcome.status == ZelHostExitFailed ? "FAILED: " : "", ZelHostTerminalText(outcome.message, true).c_str());
    }
    return;
  }
  if (outcome.status == ZelHostExitOk) {
    std::fprintf(out, "\nzelhost: %s: %s (%d expectations held, %zu events)%s%s\n", ZelHostTerminalText(outcome.file).c_str(),
                 Paint(kGreen, "ok", ZelHostWantsColour(out)).c_str(), outcome.expectations, outcome.events,
                 outcome.note.empty() ? "" : "; ", ZelHostTerminalText(outcome.note).c_str());
  } else if (outcome.status == ZelHostExitFailed) {
    // Asked of `err`, not `out`: either can be redirected while the other is still a terminal.
    const bool colour = ZelHostWantsColour(err);
    const std::string message = ZelHostTerminalText(outcome.message, true);
    std::fprintf(err, "zelhost: %s: %s\n", Paint(kRed, "FAILED", colour).c_str(),
                 (colour ? ZelHostColouredDiff(message) : message).c_str());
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
  const bool colour = ZelHostWantsColour(out);
  auto count = [colour](const char* paint, int n, const char* word) {
    const std::string text = std::to_string(n) + " " + word;
    // A count of zero stays uncoloured, so red or yellow in the summary means there is something
    // to look at.
    return n > 0 ? Paint(paint, text, colour) : text;
  };
  std::fprintf(out, "\nzelhost: %zu scenarios: %s, %s, %s\n", outcomes.size(), count(kGreen, passed, "passed").c_str(),
               count(kRed, failed, "failed").c_str(), count(kYellow, bad, "bad").c_str());
}

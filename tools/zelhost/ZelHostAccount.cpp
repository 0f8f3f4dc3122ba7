// The readable account of a run (ZelHostAccount.h): one line per journal event, as it happens.
#include "ZelHostAccount.h"

#include <unistd.h>

#include <cstdlib>
#include <variant>

#include "ZelHostConsole.h"

namespace {

// Account lines go to a terminal (ZelHostTerminalText); the transcript keeps every text exactly.
std::string Shown(std::string_view text) { return ZelHostTerminalText(text); }

// Texts are shown whole; only a text beyond this size (a script listing thousands of
// objects) is cut, at a character boundary, saying how much is left and where it is whole.
constexpr std::size_t kLongText = 4096;

// Print sets this before it formats anything, so that Whole can name the event in its cut note. It
// sits at file level because Describe is static and cannot read the account's own counter.
std::size_t g_EventNumber = 0;  // the transcript number of the event being described

// The size limit counts the raw bytes, before Shown escapes them, so a printed text can be longer
// than kLongText.
std::string Whole(const std::string& text) {
  if (text.size() <= kLongText) return Shown(text);
  // The text is longer than the limit here, so text[cut] is a valid index. Bytes of the form
  // 10xxxxxx continue a UTF-8 character; stepping back over them keeps the character whole. For
  // 5000 bytes with a two-byte character at 4095 and 4096, cut goes from 4096 to 4095 and the note
  // says 905 more bytes.
  std::size_t cut = kLongText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return Shown(std::string_view(text).substr(0, cut)) + " ... [" + std::to_string(text.size() - cut) +
         " more bytes; the transcript has it whole, event #" + std::to_string(g_EventNumber) + "]";
}

// Joins the fields as "name=value, name=value" in the order the event holds them, each value cut
// on its own by Whole.
std::string Fields(const ZelJournalEvent& event) {
  std::string line;
  for (const auto& field : event.fields) {
    if (!line.empty()) line += ", ";
    line += field.first + "=" + Whole(event.Text(field.first));
  }
  return line;
}

// The first match wins, so exact kinds must stand before the prefixes that cover them:
// "session.stale" is red only because it is tested ahead of "session.". An empty result means the
// terminal's default colour.
const char* ColourOf(const std::string& kind) {
  if (kind == "step") return "\033[1;36m";
  if (kind == "expect") return "\033[36m";
  if (kind == "trace") return "\033[2m";
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  if (kind.rfind("page.", 0) == 0) return "\033[35m";
  // This is an exact match, so "box.visibility" gets no colour.
  if (kind == "box") return "\033[33m";
  if (kind.rfind("command.", 0) == 0) return "\033[32m";
  if (kind == "session.stale") return "\033[1;31m";
  if (kind.rfind("session.", 0) == 0 || kind == "server.request" || kind.rfind("http.", 0) == 0) return "\033[34m";
  if (kind.rfind("panel.", 0) == 0 || kind == "results.window") return "\033[1m";
  return "";
}

}  // namespace

std::string ZelHostAccount::Place(const ZelJournalEvent& event) {
  std::string file = event.Text("url");
  if (file.empty()) return {};
  // The query and fragment go first, because a slash inside them would otherwise be taken for the
  // last folder separator: "main.js?from=a/b" must give "main.js", not "b". With neither present,
  // find_first_of gives npos and the whole text stays.
  file = file.substr(0, file.find_first_of("?#"));
  const auto slash = file.find_last_of('/');
  // A url ending in a slash has no file name after it and is kept as it is, so the place is not
  // left empty.
  if (slash != std::string::npos && slash + 1 < file.size()) file = file.substr(slash + 1);
  std::string place = file;
  if (event.Has("line")) place += ":" + event.Text("line");
  // A column says nothing without its line, so it is added only when both are there.
  if (event.Has("line") && event.Has("column")) place += ":" + event.Text("column");
  return place;
}

// Each known kind has its own return with a padded label, so that the details line up in a column.
// An empty result tells the caller to show nothing. ZelHostCauses also calls this and strips the
// indent, so the text after the indent must make sense alone.
std::string ZelHostAccount::Describe(const ZelJournalEvent& event) {
  const std::string& k = event.kind;
  // Every field read through f is already escaped and cut. Values taken from the event in another
  // way need Shown or Whole before they enter a line.
  auto f = [&](const char* name) { return Whole(event.Text(name)); };
  if (k == "trace") return {};
  if (k == "step") return "== " + f("index") + ". " + f("text");
  if (k == "panel.create") return "   panel created     " + f("panel");
  if (k == "panel.delete") return "   panel deleted     " + f("panel");
  if (k == "panel.url") return "   panel URL         " + f("url");
  if (k == "panel.title") return "   panel title       \"" + f("title") + "\"";
  if (k == "page.navigate") return "   page loading      " + f("url");  // see Print: once per URL
  if (k == "page.loaded") return "   page loaded       " + f("panel");
  if (k == "page.error") {
    const std::string place = Place(event);
    return "   page error        " + f("error") + (place.empty() ? "" : "  (at " + Shown(place) + ")");
  }
  if (k == "page.console") {
    const std::string place = Place(event);
    return "   page console      [" + f("level") + "] " + f("text") + (place.empty() ? "" : "  (at " + Shown(place) + ")");
  }
  if (k == "page.script") {
    std::string outcome = event.Has("error") ? "  !! " + f("error") : "";
    return "   host -> page      " + f("script") + outcome;
  }
  if (k == "page.message") return "   page -> host      " + f("text");
  if (k == "page.protocol") {
    const std::string where = f("path").empty() ? "" : " at " + f("path");
    const std::string message = f("message").empty() ? "(no name)" : f("message");
    return "   PROTOCOL          " + message + where + ": expected " + f("problem");
  }
  if (k == "box") {
    std::string style = f("style");
    // A style held as an integer is shown in hex, so that its flag bits can be read: 36 becomes
    // "0x24". A style of another type keeps the text from f. The longest result, "0x" and 16
    // digits with the closing null, takes 19 of the 24 characters.
    for (const auto& field : event.fields) {
      if (field.first == "style" && std::holds_alternative<std::int64_t>(field.second)) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(std::get<std::int64_t>(field.second)));
        style = hex;
      }
    }
    return "   box               [" + f("title") + "] \"" + f("text") + "\" (style " + style +
           ", answer " + f("answer") + ")";
  }
  if (k == "command.start") {
    std::string args = f("arguments");
    return "   command started   " + f("header") + (args.empty() ? "" : "  (" + args + ")");
  }
  if (k == "command.stop") return "   command stopped   " + f("header");
  if (k == "cso") return "   selection         " + f("operation") + " (size " + f("size") + ")";
  if (k == "window") return "   window            " + f("operation") + " " + f("window");
  if (k == "session.refresh") return "   session refresh";
  if (k == "session.update") {
    // The call is printed ahead of the other fields, so the loop leaves it out to avoid showing it
    // twice.
    std::string rest;
    for (const auto& field : event.fields) {
      if (field.first == "call") continue;
      if (!rest.empty()) rest += ", ";
      rest += field.first + "=" + Whole(event.Text(field.first));
    }
    return "   session update    " + f("call") + (rest.empty() ? "" : "  " + rest);
  }
  if (k == "session.noUpdater") {
    return "   NO SESSION UPDATE " + f("message") + " of " + f("panel") + " (command " + f("command") + "): " + f("text");
  }
  if (k == "server.request") return "   server request    " + f("service") + " (" + f("count") + " identifiers)";
  if (k == "http.request") {
    const std::string query = f("query").empty() ? "" : "?" + f("query");
    const std::string body = f("body").empty() ? "" : "  " + f("body");
    return "   page -> server    " + f("method") + " " + f("path") + query + body;
  }
  if (k == "http.response") {
    // Two source values are spelled out as reasons why the answer did not come from a usual place;
    // any other value is shown as it stands.
    const std::string source = f("source") == "unmatched" ? "  (no route, no HAR entry, no API)"
                               : f("source") == "bound"   ? "  (beyond the page's bounds)"
                                                          : "  (" + f("source") + ")";
    const std::string body = f("body").empty() ? "" : " " + f("body");
    const std::string problem = event.Has("problem") ? "  !! " + f("problem") : "";
    return "   server -> page    " + f("status") + body + source + problem;
  }
  if (k == "session.stale") {
    const std::string at = f("at").empty() ? "" : " (" + f("at") + ")";
    // A deleted object has no pair of values to compare, so it gets a sentence of its own. Other
    // attributes show both sides, as in: Part1.name: the server has "A", the session "B".
    if (f("attribute") == "deleted") return "   STALE SESSION     " + f("object") + " is gone from the server, the session still holds it" + at;
    return "   STALE SESSION     " + f("object") + "." + f("attribute") + ": the server has \"" + f("server") +
           "\", the session \"" + f("session") + "\"" + at;
  }
  if (k == "results.window") return "   results window    \"" + f("title") + "\"  " + f("objects");
  if (k == "busy.cursor") return "   busy cursor       " + f("on");
  if (k == "hook") return "   command hook      " + Fields(event);
  if (k == "panel.attach") {
    // Attaching and detaching share one event kind, and an empty viewer marks the detaching. The
    // status is added only when it is not "0".
    const std::string viewer = f("viewer");
    return "   panel " + std::string(viewer.empty() ? "detached    " : "attached    ") + f("panel") +
           (viewer.empty() ? "" : " to " + viewer) + (f("status") == "0" ? "" : "  (status " + f("status") + ")");
  }
  if (k == "panel.remove") return "   panel removed     " + f("panel") + (f("found") == "true" ? "" : "  (no such component)");
  if (k == "panel.event") return "   host -> panel     " + f("event") + " [" + f("items") + "]";
  if (k == "page.dropped") return "   dropped           " + f("text") + "  (panel " + f("panel") + " is gone)";
  if (k == "page.call") return "   page receives     " + f("function") + " " + f("arguments");
  if (k == "page.run") return "   host -> page      (with result) " + f("script");
  if (k == "page.action") {
    std::string what = f("action") + " " + f("locator");
    if (event.Has("text")) what += " text=\"" + f("text") + "\"";
    if (event.Has("key")) what += " key=" + f("key");
    if (event.Has("options")) what += " options=" + f("options");
    return "   user -> page      " + what;
  }
  if (k == "page.user") {
    // For the action "other" the field "what" holds the description, in place of an action and its
    // locator.
    std::string what = f("action") == "other" ? f("what") : f("action") + " " + f("locator");
    if (event.Has("text")) what += " text=\"" + f("text") + "\"";
    if (event.Has("key")) what += " key=" + f("key");
    if (event.Has("options")) what += " options=" + f("options");
    if (f("document") == "frame") what += "  (in a frame)";
    return "   person -> page    " + what;
  }
  if (k == "page.dom") {
    // With an error there is no observed value to print, so the error takes its place and the
    // expectation is not judged.
    if (event.Has("error")) return "   page shows        " + f("locator") + " " + f("property") + ": !! " + f("error");
    return "   page shows        " + f("locator") + " " + f("property") + "=" + f("observed") +
           (f("met") == "true" ? "" : "  (not as expected)");
  }
  if (k == "selection.ignored") return "   selection ignored " + f("objects") + "  (no command waits for one)";
  if (k == "box.visibility") return "   box visibility    " + f("name") + " " + f("visibility");
  if (k == "file") return "   file " + f("change") + "      " + f("name") + " (" + f("size") + " bytes): " + f("text");
  // Kinds without a branch above still appear, with their name and all their fields. "panel.error"
  // and "page.refused", which ZelHostCauses looks for, arrive here.
  return "   " + k + "  " + Fields(event);
}

// Call this once for each event, in journal order. The count goes up before any early return, so
// events that print nothing still take a number and later numbers stay in step with the
// transcript.
void ZelHostAccount::Print(const ZelJournalEvent& event) {
  ++_Events;
  g_EventNumber = _Events;
  if (event.kind == "trace") {
    // The module's traces, indented under what made them: one line each.
    const std::string text = event.Text("text");
    std::size_t start = 0;
    // "a\n\nb\n" gives three lines: "a", a bare bar for the blank line, and "b". The final line
    // feed adds no fourth, because start then equals the text's size. Whole is applied to each
    // line, so the size limit holds per line.
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      Line("trace", "        | " + Whole(text.substr(start, end - start)));
      start = end + 1;
    }
    return;
  }
  // The flag is read before the next statement overwrites it, so it covers just the one event
  // after a page step. Traces return earlier and leave it alone, so a trace between the step and
  // its script does not use it up.
  const bool userScript = _UserScriptNext && event.kind == "page.script";
  _UserScriptNext = event.kind == "step" && event.Text("do") == "page";
  if (userScript && !event.Has("error")) return;
  // Only a failed user script gets this far with userScript set, and its line gives the error
  // without repeating the script.
  std::string line = userScript ? "   page refused      " + Shown(event.Text("error")) : Describe(event);
  // The panel's URL is shown once: the navigation to it says so instead of repeating it.
  if (event.kind == "panel.url") _PanelUrl = event.Text("url");
  // Raw urls are compared, not the shown ones, since escaping or cutting could make two different
  // urls look alike.
  if (event.kind == "page.navigate" && event.Text("url") == _PanelUrl) line = "   page loading      the panel URL";
  Line(event.kind, line);
}

// This leaves the event count alone, because a held expectation is not counted as a journal event
// here. The line has the same "== 3. " form as a step line and differs by its colour.
void ZelHostAccount::PrintExpectation(int step, const std::string& text) {
  Line("expect", "== " + std::to_string(step) + ". " + Shown(text));
}

// The single place where the account writes. It adds the line feed, and the text goes in as an
// argument, so a percent sign in it is printed literally.
void ZelHostAccount::Line(const std::string& kind, const std::string& line) {
  if (line.empty()) return;
  if (_Colour) {
    // The reset comes before the line feed, so the colour ends with its own line. It is also
    // written for kinds without a colour, where it changes nothing.
    std::fprintf(_Out, "%s%s\033[0m\n", ColourOf(kind), line.c_str());
  } else {
    std::fprintf(_Out, "%s\n", line.c_str());
  }
}

// The environment is asked first, so it can turn colours off even on a terminal. An unset TERM
// does not.
bool ZelHostWantsColour(std::FILE* out) {
  // NO_COLOR disables colours when it holds a value; set but empty, it does not.
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return false;
  const char* term = std::getenv("TERM");
  if (term && std::string(term) == "dumb") return false;
  // The null test must come first, because fileno needs a stream.
  return out && isatty(fileno(out)) == 1;
}

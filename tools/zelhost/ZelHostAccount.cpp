#include "ZelHostAccount.h"

#include <unistd.h>

#include <cstdlib>
#include <variant>

namespace {

// A long text (a script, a payload) is cut in the account; the transcript keeps it whole.
std::string Short(const std::string& text, std::size_t limit = 300) {
  std::string one;
  for (char c : text) one += (c == '\n') ? ' ' : c;
  if (one.size() <= limit) return one;
  return one.substr(0, limit) + "...";
}

std::string Fields(const ZelJournalEvent& event) {
  std::string line;
  for (const auto& field : event.fields) {
    if (!line.empty()) line += ", ";
    line += field.first + "=" + Short(event.Text(field.first), 120);
  }
  return line;
}

const char* ColourOf(const std::string& kind) {
  if (kind == "step") return "\033[1;36m";
  if (kind.rfind("page.", 0) == 0) return "\033[35m";
  if (kind == "box") return "\033[33m";
  if (kind.rfind("command.", 0) == 0) return "\033[32m";
  if (kind.rfind("session.", 0) == 0 || kind == "server.request") return "\033[34m";
  if (kind.rfind("panel.", 0) == 0 || kind == "results.window") return "\033[1m";
  return "";
}

}  // namespace

std::string ZelHostAccount::Describe(const ZelJournalEvent& event) {
  const std::string& k = event.kind;
  auto f = [&](const char* name) { return event.Text(name); };
  if (k == "trace") return {};
  if (k == "step") return "== " + f("index") + ". " + f("text");
  if (k == "panel.create") return "   panel created     " + f("panel");
  if (k == "panel.delete") return "   panel deleted     " + f("panel");
  if (k == "panel.url") return "   panel URL         " + f("url");
  if (k == "panel.title") return "   panel title       \"" + f("title") + "\"";
  if (k == "page.navigate") return "   page loading      " + f("url");
  if (k == "page.loaded") return "   page loaded       " + f("panel");
  if (k == "page.error") return "   page error        " + f("error");
  if (k == "page.script") {
    std::string outcome = event.Has("error") ? "  !! " + f("error") : "";
    return "   host -> page      " + Short(f("script")) + outcome;
  }
  if (k == "page.message") return "   page -> host      " + Short(f("text"));
  if (k == "box") {
    std::string style = f("style");
    for (const auto& field : event.fields) {
      if (field.first == "style" && std::holds_alternative<std::int64_t>(field.second)) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(std::get<std::int64_t>(field.second)));
        style = hex;
      }
    }
    return "   box               [" + f("title") + "] \"" + Short(f("text"), 200) + "\" (style " + style +
           ", answer " + f("answer") + ")";
  }
  if (k == "command.start") {
    std::string args = f("arguments");
    return "   command started   " + f("header") + (args.empty() ? "" : "  (" + Short(args, 400) + ")");
  }
  if (k == "command.stop") return "   command stopped   " + f("header");
  if (k == "cso") return "   selection         " + f("operation") + " (size " + f("size") + ")";
  if (k == "window") return "   window            " + f("operation") + " " + f("window");
  if (k == "session.refresh") return "   session refresh";
  if (k == "session.update") {
    std::string rest;
    for (const auto& field : event.fields) {
      if (field.first == "call") continue;
      if (!rest.empty()) rest += ", ";
      rest += field.first + "=" + Short(event.Text(field.first), 120);
    }
    return "   session update    " + f("call") + (rest.empty() ? "" : "  " + rest);
  }
  if (k == "server.request") return "   server request    " + f("service") + " (" + f("count") + " identifiers)";
  if (k == "results.window") return "   results window    \"" + f("title") + "\"  " + Short(f("objects"), 300);
  if (k == "busy.cursor") return "   busy cursor       " + f("on");
  if (k == "hook") return "   command hook      " + Fields(event);
  return "   " + k + "  " + Fields(event);
}

void ZelHostAccount::Print(const ZelJournalEvent& event) {
  if (event.kind == "trace") {
    const std::string text = event.Text("text");
    if (!text.empty()) _MidLine = text.back() != '\n';
    return;
  }
  const bool userScript = _UserScriptNext && event.kind == "page.script";
  _UserScriptNext = event.kind == "step" && event.Text("do") == "page";
  if (userScript && !event.Has("error")) return;
  const std::string line = userScript ? "   page refused      " + event.Text("error") : Describe(event);
  if (line.empty()) return;
  if (_MidLine) {
    std::fputc('\n', _Out);
    _MidLine = false;
  }
  if (_Colour) {
    std::fprintf(_Out, "%s%s\033[0m\n", ColourOf(event.kind), line.c_str());
  } else {
    std::fprintf(_Out, "%s\n", line.c_str());
  }
}

bool ZelHostWantsColour() {
  if (std::getenv("NO_COLOR")) return false;
  const char* term = std::getenv("TERM");
  if (term && std::string(term) == "dumb") return false;
  return isatty(STDOUT_FILENO) == 1;
}

// Every kind of message a page may post, each generated at the size the JSON reader still
// accepts (a million entries, a 10 MB text, one object repeated, many distinct objects), into a
// live panel in a world of thousands of objects. Each row runs in a child process under a
// memory cap (ZelChildProcess.h) and must:
//   - end normally, with the outcome its row documents;
//   - leave the host alive: an ordinary message that follows is still served;
//   - keep the memory it adds, beyond the message itself, within kMemoryMultiple times the
//     message's size (plus kMemorySlackBytes for the fixed costs of a first call, and the
//     row's `hostBytes` for the host's own data that the message asks for).
// How long a row takes is not checked here (the benchmarks measure the cost per entry); the
// processor-time cap only turns a row that would never end into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "ZelBaseUnknown.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelChildProcess.h"
#include "ZelCommandHeader.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"
#include "ZelICAfrComponent.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"
#include "ZelWebServer.h"

namespace {

// The message dump of this process: its own file, so that suites run side by side (two
// build trees, two checkouts) never read each other's dump.
std::string DumpName() { return "zelrobust" + std::to_string(::getpid()); }
std::filesystem::path DumpPath() { return std::filesystem::temp_directory_path() / (DumpName() + "_DumpMessages.txt"); }

constexpr int kEntries = 1000000;                     // entries of a list message
constexpr std::size_t kLongText = 10u * 1024 * 1024;  // a long text
// The most entries a list of a page message may hold; a message with more is refused.
constexpr int kMostEntries = 1 << 20;
// The most distinct objects whose context menus one dotted selection message may ask for.
constexpr int kMostMenuObjects = 1000;
// The memory one object's menu of 40 starters may take while the menus are sent (its maps in
// both documents, the documents' texts, the script and the page's copy of it).
constexpr std::size_t kMenuBytes = (zelchild::kUnderAsan ? 256u : 128u) * 1024;
constexpr int kWorldObjects = 2000;                    // the world's objects Part1..Part2000
// The memory a message may add, beyond its own bytes: a multiple of its size, and a fixed part.
constexpr double kMemoryMultiple = zelchild::kUnderAsan ? 64.0 : 32.0;
constexpr std::size_t kMemorySlackBytes = (zelchild::kUnderAsan ? 512u : 64u) * 1024 * 1024;
// The child's caps: address space beyond its start, processor time.
constexpr std::size_t kChildMemory = 3u * 1024 * 1024 * 1024;
constexpr rlim_t kChildSeconds = zelchild::kUnderAsan ? 900 : 240;

std::string PartId(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "C0DE%012X%016llX", 0xB16, static_cast<unsigned long long>(i));
  return text;
}

// Part1..PartN, references supporting every operation the module asks about; Part1 has a
// context menu of 40 starters (every object has it with `everyMenu`). `firstAlias` replaces
// Part1's alias; `selectAll` puts every object in the current selection.
std::string WorldJson(int count, const std::string& firstAlias = "", bool selectAll = false,
                      bool everyMenu = false) {
  std::string json = R"({"objects":[)";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    json += (i > 1 ? "," : "");
    json += R"({"name":"Part)" + n + R"(","id":")" + PartId(i) + R"(","kind":"reference","alias":")" +
            (i == 1 && !firstAlias.empty() ? firstAlias : "Part " + n) +
            R"(","attributes":{"current":"IN_WORK","cestamp":"CE.)" + n + R"("},"operations":[1,2,5,6,7,10,12])";
    if (i == 1 || everyMenu) {
      json += R"(,"menu":[)";
      for (int c = 1; c <= 5; ++c) {
        json += (c > 1 ? "," : "");
        json += R"({"container":"Submenu )" + std::to_string(c) + R"(","items":[)";
        for (int s = 1; s <= 8; ++s)
          json += std::string(s > 1 ? "," : "") + R"({"starter":"Command )" + std::to_string(c) + "." +
                  std::to_string(s) + R"(","header":"Hdr)" + std::to_string(s) + R"("})";
        json += "]}";
      }
      json += "]";
    }
    json += "}";
  }
  json += "]";
  if (selectAll) {
    json += R"(,"selection":[)";
    for (int i = 1; i <= count; ++i) json += (i > 1 ? ",\"Part" : "\"Part") + std::to_string(i) + "\"";
    json += "]";
  }
  return json + "}";
}

// ---------------------------------------------------------------------------------------------
// Generated messages
// ---------------------------------------------------------------------------------------------

// A JSON list of `count` items, each made by `item(i)`.
std::string List(int count, const std::function<void(std::string&, int)>& item) {
  std::string json = "[";
  json.reserve(static_cast<std::size_t>(count) * 48 + 2);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) json += ",";
    item(json, i);
  }
  return json + "]";
}

// The selection messages' entries: Part1 every time, or Part1..PartN (only the world's first
// objects are known to the server).
std::string SelectionEntries(bool repeated, int count = kEntries) {
  return R"({"objects_name":)" + List(count, [repeated](std::string& json, int i) {
           json += R"({"id":")" + PartId(repeated ? 1 : i) + "\"}";
         }) + "}";
}

// A message whose list holds one entry more than the most: PREFIX [ITEM,ITEM,...] SUFFIX.
std::string BeyondMostEntries(const char* prefix, const char* item, const char* suffix = "") {
  return prefix + List(kMostEntries + 1, [item](std::string& json, int) { json += item; }) + suffix;
}

std::string Attributes(int i) {
  return R"({"attributes":[{"name":"physicalid","value":")" + PartId(i) +
         R"("},{"name":"current","value":"FROZEN"},{"name":"cestamp","value":"CE.2"}]})";
}

// A long text: letters, and a NUL in its middle when asked.
std::string LongText(bool nul = false) {
  std::string text(kLongText, 'x');
  for (std::size_t i = 0; i < text.size(); i += 61) text[i] = static_cast<char>('a' + (i / 61) % 26);
  if (nul) text[text.size() / 2] = '\0';
  return text;
}

// ---------------------------------------------------------------------------------------------
// What the host did, as the child saw it in the journal
// ---------------------------------------------------------------------------------------------

// One journal field, kept small: a text as its size and first bytes, a list as its length and
// first element.
struct Field {
  std::size_t size = 0;
  std::string head;
};
struct Event {
  std::string kind;
  std::map<std::string, Field> fields;
};

class Observed {
 public:
  Observed() {
    _Id = ZelHostJournal::AddObserver([this](const ZelJournalEvent& event) { Take(event); });
  }
  ~Observed() { ZelHostJournal::RemoveObserver(_Id); }
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

  void Clear() {
    _Events.clear();
    _Counts.clear();
  }
  int Count(const std::string& kind) const {
    const auto found = _Counts.find(kind);
    return found == _Counts.end() ? 0 : found->second;
  }
  // The kept events of a kind (the first kKept events of each kind are kept).
  std::vector<const Event*> Of(const std::string& kind) const {
    std::vector<const Event*> events;
    for (const Event& event : _Events)
      if (event.kind == kind) events.push_back(&event);
    return events;
  }
  // The first kept event of the kind whose field starts with `head`.
  const Event* Find(const std::string& kind, const std::string& field, const std::string& head) const {
    for (const Event* event : Of(kind)) {
      const auto found = event->fields.find(field);
      if (found != event->fields.end() && found->second.head.rfind(head, 0) == 0) return event;
    }
    return nullptr;
  }
  std::string Summary() const {
    std::ostringstream text;
    for (const auto& [kind, count] : _Counts) text << kind << " x" << count << "; ";
    return text.str();
  }

 private:
  static constexpr std::size_t kKept = 2000;
  static constexpr std::size_t kHead = 64;

  void Take(const ZelJournalEvent& event) {
    // Per kind: thousands of session updates must not crowd out the page call that follows.
    if (++_Counts[event.kind] > static_cast<int>(kKept)) return;
    Event kept{event.kind, {}};
    for (const auto& [name, value] : event.fields) {
      Field field;
      if (const auto* text = std::get_if<std::string>(&value)) {
        field.size = text->size();
        field.head = text->substr(0, kHead);
      } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
        field.size = list->size();
        if (!list->empty()) field.head = list->front().substr(0, kHead);
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        field.head = std::to_string(*number);
      } else if (const auto* flag = std::get_if<bool>(&value)) {
        field.head = *flag ? "true" : "false";
      }
      kept.fields.emplace(name, std::move(field));
    }
    _Events.push_back(std::move(kept));
  }

  int _Id = 0;
  std::vector<Event> _Events;
  std::map<std::string, int> _Counts;
};

// Checks made in the child; each failure is one line of the child's report.
class Checks {
 public:
  explicit Checks(std::FILE* out) : _Out(out) {}
  void That(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(_Out, "FAILED: %s\n", what.c_str());
    _Failed = true;
  }
  bool Failed() const { return _Failed; }

 private:
  std::FILE* _Out;
  bool _Failed = false;
};

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

enum class Delivery { ByteBlock, Text };
enum class World { Standard, LongFirstName, EveryObjectWithMenu };

struct Row {
  const char* name;
  World world;
  bool loadedFirst;  // "pageLoaded" first (a session updater for the session-update messages)
  bool dump;         // the message dump is on (DisplaymessagesFromWeb)
  Delivery delivery;
  std::function<std::string()> message;
  // The documented outcome; `messageBytes` is the size of the message that was posted.
  std::function<void(const Observed&, Checks&, std::size_t messageBytes)> outcome;
  // Memory the host's own data may add beyond the message's multiple (the context menus that
  // a message asks for are the host's, as large as the host makes them).
  std::size_t hostBytes = 0;
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

void OneMenuDocument(const Observed& seen, Checks& check, std::size_t) {
  // One entry per distinct object: the one object's menu, in a script of a few kilobytes.
  std::vector<const Event*> menus;
  for (const Event* script : seen.Of("page.script"))
    if (script->fields.at("script").head.rfind("SetCtxMenu(", 0) == 0) menus.push_back(script);
  check.That(menus.size() == 1 && menus[0]->fields.at("script").size < 256 * 1024,
             "one small SetCtxMenu call: " + seen.Summary());
  check.That(seen.Count("cso") <= 1, "the selection changed at most once: " + seen.Summary());
}
void Refused(const Observed& seen, Checks& check, std::size_t) {
  // Beyond the most entries a message may carry: a trace, and nothing else happens.
  check.That(seen.Find("trace", "text", "Page message refused:") != nullptr, "the refusal trace");
  check.That(seen.Count("page.script") == 0 && seen.Count("cso") == 0 && seen.Count("command.start") == 0 &&
                 seen.Count("server.request") == 0 && seen.Count("session.update") == 0,
             "nothing else: " + seen.Summary());
}
void MostMenus(const Observed& seen, Checks& check, std::size_t) {
  // The most objects whose menus a message may ask for, each with its menu of 40 starters:
  // one SetCtxMenu call of them all.
  std::vector<const Event*> menus;
  for (const Event* script : seen.Of("page.script"))
    if (script->fields.at("script").head.rfind("SetCtxMenu(", 0) == 0) menus.push_back(script);
  check.That(menus.size() == 1 && menus[0]->fields.at("script").size > kMostMenuObjects * 1024u,
             "one SetCtxMenu call of every menu: " + seen.Summary());
}
// The current selection gained `objects` elements.
std::function<void(const Observed&, Checks&, std::size_t)> Selected(int objects) {
  return [objects](const Observed& seen, Checks& check, std::size_t) {
    check.That(seen.Count("cso") == objects, "selection changes: " + seen.Summary());
  };
}
void NoPageCall(const Observed& seen, Checks& check, std::size_t) {
  check.That(seen.Count("page.script") == 0, "no page call: " + seen.Summary());
}
std::function<void(const Observed&, Checks&, std::size_t)> CommandStarted(const char* header, std::size_t arguments) {
  return [header, arguments](const Observed& seen, Checks& check, std::size_t) {
    const Event* start = seen.Find("command.start", "header", header);
    check.That(start != nullptr, std::string("the command of ") + header + " started: " + seen.Summary());
    if (start)
      check.That(start->fields.at("arguments").size == arguments,
                 "its arguments: " + std::to_string(start->fields.at("arguments").size));
  };
}
std::function<void(const Observed&, Checks&, std::size_t)> FieldOfSize(const char* kind, const char* field,
                                                                       std::size_t size) {
  return [kind, field, size](const Observed& seen, Checks& check, std::size_t) {
    bool found = false;
    for (const Event* event : seen.Of(kind)) {
      const auto value = event->fields.find(field);
      if (value != event->fields.end() && value->second.size == size) found = true;
    }
    check.That(found, std::string(kind) + " with a " + field + " of " + std::to_string(size) + " bytes: " +
                          seen.Summary());
  };
}

std::string OnDone(const std::string& action, const std::string& data, const std::string& onDone = "") {
  return R"({"action":")" + action + R"(","data":)" + data + (onDone.empty() ? "" : R"(,"onDone":")" + onDone + "\"") +
         "}";
}

const Row kRows[] = {
    // Selection messages.
    {"DottedNoCSO_OneObjectRepeated", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onActionClickDottedNoCSO=" + SelectionEntries(true); }, OneMenuDocument},
    {"Dotted_OneObjectRepeated", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onActionClickDotted=" + SelectionEntries(true); }, OneMenuDocument},
    {"DottedNoCSO_ManyDistinct", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onActionClickDottedNoCSO=" + SelectionEntries(false); }, Refused},
    {"Dotted_ManyDistinct", World::Standard, false, false, Delivery::Text,
     [] { return "onActionClickDotted=" + SelectionEntries(false); }, Refused},
    {"Dotted_MostMenuObjects", World::EveryObjectWithMenu, false, false, Delivery::ByteBlock,
     [] { return "onActionClickDotted=" + SelectionEntries(false, kMostMenuObjects); }, MostMenus,
     kMostMenuObjects * kMenuBytes},
    {"Dotted_BeyondMostMenuObjects", World::EveryObjectWithMenu, false, false, Delivery::ByteBlock,
     [] { return "onActionClickDotted=" + SelectionEntries(false, kMostMenuObjects + 1); }, Refused},
    {"AddToCSO_BeyondMostEntries", World::Standard, false, false, Delivery::ByteBlock,
     [] { return BeyondMostEntries(R"(onAddToCSO={"objects_name":)", "{}", "}"); }, Refused},
    {"AddToCSO_OneObjectRepeated", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onAddToCSO=" + SelectionEntries(true); }, Selected(1)},
    {"AddToCSODirect_OneObjectRepeated", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onAddToCSODirect=" + SelectionEntries(true); }, Selected(1)},
    // A million distinct identifiers, of which the server knows the world's objects.
    {"AddToCSO_ManyDistinct", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onAddToCSO=" + SelectionEntries(false); }, Selected(kWorldObjects)},
    {"AddToCSODirect_ManyDistinct", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onAddToCSODirect=" + SelectionEntries(false); }, Selected(kWorldObjects)},
    // Command requests: one argument per identifier and per "Args" entry.
    {"CtxMenuClick_ManyObjectIds", World::Standard, false, false, Delivery::ByteBlock,
     [] {
       return R"(onCtxMenuClick={"action":"BigHdr","objectIds":)" +
              List(kEntries, [](std::string& json, int i) { json += "\"" + PartId(i) + "\""; }) + "}";
     },
     CommandStarted("BigHdr", kEntries)},
    {"CtxMenuClick_ManyArgs", World::Standard, false, false, Delivery::ByteBlock,
     [] {
       return R"(onCtxMenuClick={"action":"BigHdr","Args":)" + List(kEntries, [](std::string& json, int i) {
                json += R"({"Name":"Arg)" + std::to_string(i) + R"(","Value":"v"})";
              }) + "}";
     },
     CommandStarted("BigHdr", kEntries)},
    {"CtxMenuClick_OneArgRepeated", World::Standard, false, false, Delivery::ByteBlock,
     [] {
       return R"(onCtxMenuClick={"action":"BigHdr","Args":)" +
              List(kEntries, [](std::string& json, int) { json += R"({"Name":"Mode","Value":"v"})"; }) + "}";
     },
     CommandStarted("BigHdr", 1)},
    {"CtxMenuClick_BeyondMostEntries", World::Standard, false, false, Delivery::ByteBlock,
     [] {
       return R"(onCtxMenuClick={"action":"BigHdr","objectIds":)" +
              List(kMostEntries + 1, [](std::string& json, int) { json += "\"1\""; }) + "}";
     },
     Refused},
    {"CtxMenuClick_ArgsBeyondMostEntries", World::Standard, false, false, Delivery::ByteBlock,
     [] { return BeyondMostEntries(R"(onCtxMenuClick={"action":"BigHdr","Args":)", "{}", "}"); }, Refused},
    // Session updates.
    {"MaturityModification_OneObjectRepeated", World::Standard, true, false, Delivery::ByteBlock,
     [] {
       return R"(onMaturityModification={"objectId":)" +
              List(kEntries / 4, [](std::string& json, int) { json += Attributes(1); }) + "}";
     },
     NoPageCall},
    {"RefreshSession_ManyDistinct", World::Standard, true, false, Delivery::ByteBlock,
     [] {
       return "refreshsession=" +
              List(kEntries / 4, [](std::string& json, int i) { json += R"({"objectId":)" + Attributes(i) + "}"; });
     },
     NoPageCall},
    {"DisplayMessageQTV_ManyIds", World::Standard, true, false, Delivery::ByteBlock,
     [] {
       return R"(onDisplayMessageQTV={"message":"m","ID":)" +
              List(kEntries, [](std::string& json, int i) { json += "\"" + PartId(i) + "\""; }) + "}";
     },
     NoPageCall},
    {"MaturityModification_BeyondMostEntries", World::Standard, true, false, Delivery::ByteBlock,
     [] { return BeyondMostEntries(R"(onMaturityModification={"objectId":)", "{}", "}"); }, Refused},
    {"RefreshSession_BeyondMostEntries", World::Standard, true, false, Delivery::ByteBlock,
     [] { return BeyondMostEntries("refreshsession=", "{}"); }, Refused},
    {"DisplayMessageQTV_BeyondMostEntries", World::Standard, true, true, Delivery::ByteBlock,
     [] { return BeyondMostEntries(R"(onDisplayMessageQTV={"message":"m","ID":)", "\"1\"", "}"); },
     [](const Observed& seen, Checks& check, std::size_t bytes) {
       Refused(seen, check, bytes);
       std::ifstream dump(DumpPath(), std::ios::binary);
       const std::string written((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
       check.That(written == "Dump messages from web :\n", "nothing dumped: " + written.substr(0, 64));
     }},
    {"DisplayMessageQTV_DumpsLongTextWithNul", World::Standard, false, true, Delivery::ByteBlock,
     [] {
       std::string text = LongText(true);
       text[text.size() / 2] = 'N';  // the JSON text holds "\u0000" in place of the NUL
       return R"(onDisplayMessageQTV={"ID":[],"message":")" + text.substr(0, text.size() / 2) + "\\u0000" +
              text.substr(text.size() / 2 + 1) + "\"}";
     },
     [](const Observed&, Checks& check, std::size_t) {
       std::ifstream dump(DumpPath(), std::ios::binary);
       const std::string written((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
       check.That(written == "Dump messages from web :\n" + LongText(true) + "\n",
                  "the dump holds every byte of the message (" + std::to_string(written.size()) + " bytes)");
     }},
    // Panel and window messages with long texts.
    {"InvalidSelection_LongMessage", World::Standard, false, false, Delivery::ByteBlock,
     [] { return R"(invalidSelection={"severity":"error","message":")" + LongText() + "\"}"; },
     [](const Observed& seen, Checks& check, std::size_t bytes) {
       FieldOfSize("box", "text", kLongText)(seen, check, bytes);
       check.That(seen.Count("panel.delete") == 1, "the panel is deleted");
     }},
    {"DisplayErrorMessage_LongMessage", World::Standard, false, false, Delivery::Text,
     [] { return R"(onDisplayErrorMessage={"severity":"warning","message":")" + LongText() + "\"}"; },
     FieldOfSize("box", "text", kLongText)},
    {"LogToTRAMOXOUTPUT_LongText", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onLogToTRAMOXOUTPUT=" + LongText(); }, FieldOfSize("trace", "text", kLongText)},
    {"LogLineToTRAMOXOUTPUT_LongTextWithNul", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onLogLineToTRAMOXOUTPUT=" + LongText(true); }, FieldOfSize("trace", "text", kLongText + 1)},
    {"SetNewDialogTitle_LongTitle", World::Standard, false, false, Delivery::ByteBlock,
     [] { return R"(setNewDialogTitle={"data":{"newTitle":")" + LongText() + "\"}}"; },
     FieldOfSize("panel.title", "title", kLongText)},
    {"PageLoaded_LongName", World::Standard, false, false, Delivery::ByteBlock,
     [] { return LongText() + "=pageLoaded"; },
     [](const Observed& seen, Checks& check, std::size_t) {
       check.That(seen.Find("page.script", "script", "InitMap(") != nullptr, "the map initialisation");
     }},
    {"PageLoaded_LongFirstName_ManySelected", World::LongFirstName, false, false, Delivery::ByteBlock,
     [] { return std::string("pageLoaded"); },
     [](const Observed& seen, Checks& check, std::size_t) {
       const Event* items = seen.Find("page.script", "script", "addItems([");
       check.That(items && items->fields.at("script").size > 2u * 1024 * 1024 &&
                      items->fields.at("script").size < 8u * 1024 * 1024,
                  "one addItems call of every object: " + seen.Summary());
     }},
    {"WebRequestSessionRefresh_LongPayload", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "onWebRequestSessionRefresh=" + LongText(); }, CommandStarted("PLMRefresh", 2)},
    {"ClosePanel_LongPayload", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "ClosePanel=" + LongText(); },
     [](const Observed& seen, Checks& check, std::size_t) {
       check.That(seen.Count("panel.delete") == 1, "the panel is deleted");
     }},
    {"UnknownName_LongText", World::Standard, false, false, Delivery::Text,
     [] { return LongText() + "=" + LongText(); }, NoPageCall},
    // Web-to-win actions.
    {"DispatchWinAction_PostTreatmentManyCreated", World::Standard, false, false, Delivery::ByteBlock,
     [] {
       return "dispatchWinAction=" +
              OnDone("WebToWinAction_PostTreatment", R"({"created":)" + List(kEntries / 2, [](std::string& json, int i) {
                                                       json += R"({"physicalid":")" + PartId(i) +
                                                               R"(","sourceObjectId":")" + PartId(1) + "\"}";
                                                     }) + "}");
     },
     [](const Observed& seen, Checks& check, std::size_t) {
       check.That(seen.Find("trace", "text", "ZelPLMBaseWebInWinLifecyclePostTreatments::ExecuteAction") != nullptr,
                  "the post-treatment ran: " + seen.Summary());
     }},
    {"DispatchWinAction_OnOkLongOperationName", World::Standard, false, false, Delivery::ByteBlock,
     [] {
       return "dispatchWinAction=" +
              OnDone("WebToWinAction_ExecuteOnOk", R"({"ExecuteSync":")" + LongText() + R"(","timeout":100})");
     },
     [](const Observed& seen, Checks& check, std::size_t) {
       check.That(seen.Find("trace", "text", "ZelPLMBaseWebInWinLifecycleExecuteOnOk::ExecuteAction") != nullptr,
                  "the OK-button action ran: " + seen.Summary());
     }},
    {"DispatchWinAction_LongOnDone", World::Standard, false, false, Delivery::ByteBlock,
     [] { return "dispatchWinAction=" + OnDone("NoSuchAction", "{}", LongText()); },
     [](const Observed& seen, Checks& check, std::size_t) {
       const Event* call = seen.Find("page.script", "script", "dispatchWebAction(\"");
       check.That(call && call->fields.at("script").size >= kLongText, "the completion call: " + seen.Summary());
     }},
};

// ---------------------------------------------------------------------------------------------
// The child's run
// ---------------------------------------------------------------------------------------------

ZelBaseUnknown_var PanelComponent() {
  ZelICAfrComponent_var component;
  (void)ZelCAfrComponentServices::ZelCAfrGetComponent("BigCmd", component.Put());
  return ZelBaseUnknown_var(component.Get());
}

ZelCAfrComponentControllerArg_var MessageEvent(Delivery delivery, const std::string& text) {
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>();
  event->SetComponent(PanelComponent());
  if (delivery == Delivery::ByteBlock) {
    ZelSetA2X(0);
    event->SetEventID("JavaScriptNotification");
    event->AddItem(ZelBoxingOfZelBinary::Box(ZelBinary(text.data(), text.size())));
  } else {
    ZelSetA2X(1);
    event->SetEventID("JSMessage");
    event->AddItem(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(std::string_view(text))));
  }
  return event;
}

// A panel opened by the panel manager, page never loaded (every script it is sent is taken
// and dropped by its viewer), with the two web-to-win actions and the operation 5.
ZelPLMBaseLifeCycleCmdController_var OpenPanel() {
  ZelWebServer::SetLocalWebRoot("/nonexistent/zelrobust-no-pages");
  ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::CreateBaseLifeCycleCmdDlg(
      "Big", "W", ZelOmxOHMap<ZelString, ZelString>(), ZelWidgetApplicationLC, 0);
  if (!manager) return {};
  ZelPLMBaseLifeCycleCmdController_var controller(manager->GetController());
  ZelEventLoop::Get().RunUntilIdle();
  ZelListPtrZelIPLMComponent components;
  components.Append(ZelPLMWorld::GetComponent("Part1"));
  ZelPLMBaseWebInWinLifecyclePostTreatments_var post = ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), components, ZelUnicodeString("Results"), 0,
      static_cast<unsigned char>(0), ZelString("NewBranch"), ZelString("SuccessHdr"), ZelString("FailureHdr"),
      static_cast<unsigned char>(1));
  ZelVar<ZelPLMBaseWebInWinLifecycleExecuteOnOk> onOk = ZelNew<ZelPLMBaseWebInWinLifecycleExecuteOnOk>(
      ZelUnicodeString("WebToWinAction_ExecuteOnOk"), post.Get());
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelBaseUnknown_var(post.Get()));
  actions.Append(ZelBaseUnknown_var(onOk.Get()));
  (void)controller->SetActions(actions);
  (void)controller->SetOperation(5);
  // A first event of the component tells the controller its panel key.
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>();
  event->SetEventID("NavigationCompleteNotification");
  event->SetComponent(PanelComponent());
  (void)controller->ComponentAction(event);
  return controller;
}

int RunRow(const Row& row, std::FILE* out) {
  Checks check(out);
  ZelSetHostInstallation(ZelTestInstallation());
  ZelResetPlatform();
  ZelSetTraceEcho(false);
  if (row.dump) {
    ZelSetEnv("DisplaymessagesFromWeb", "1");
    ZelSetEnv("KSR_QTV_OUT", std::filesystem::temp_directory_path().c_str());
    ZelSetEnv("KSR_QTV_SLASH", "/");
    ZelSetEnv("QTV_LOG_NAME", DumpName().c_str());
  }
  std::string error;
  const std::string world =
      row.world == World::LongFirstName         ? WorldJson(20000, LongText().substr(0, 2u * 1024 * 1024), true)
      : row.world == World::EveryObjectWithMenu ? WorldJson(kMostMenuObjects + 1, "", false, true)
                                                : WorldJson(kWorldObjects);
  if (FAILED(ZelPLMWorld::LoadText(world, error, "big world"))) {
    std::fprintf(out, "FAILED: world refused: %s\n", error.c_str());
    return 2;
  }
  ZelCommandHeader::Register("BigHdr", "NoModule", "NoClass");
  ZelPLMBaseLifeCycleCmdController_var controller = OpenPanel();
  if (!controller) {
    std::fprintf(out, "FAILED: no panel\n");
    return 2;
  }
  Observed seen;
  if (row.loadedFirst) {
    (void)controller->ComponentAction(MessageEvent(row.delivery, "pageLoaded").Get());
    ZelEventLoop::Get().RunUntilIdle();
  }
  seen.Clear();

  std::string message = row.message();
  const std::size_t messageBytes = message.size();
  ZelCAfrComponentControllerArg_var event = MessageEvent(row.delivery, message);
  message = std::string();
  zelchild::ResetPeakMemory();
  const long baseKb = zelchild::StatusKb("VmRSS");
  (void)controller->ComponentAction(event);
  ZelEventLoop::Get().RunUntilIdle();
  event = nullptr;
  const long peakKb = zelchild::StatusKb("VmHWM");
  row.outcome(seen, check, messageBytes);

  // The host is still there: an ordinary message that follows is served.
  seen.Clear();
  (void)controller->ComponentAction(MessageEvent(row.delivery, "onLogLineToTRAMOXOUTPUT=still served").Get());
  ZelEventLoop::Get().RunUntilIdle();
  const Event* served = seen.Find("trace", "text", "still served\n");
  check.That(served && served->fields.at("text").size == 13, "the following message is served");

  std::fprintf(out, "message_bytes=%zu\nadded_kb=%ld\n", messageBytes, peakKb - baseKb);
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
  ZelResetPlatform();
  if (row.dump) {
    std::error_code ignored;
    std::filesystem::remove(DumpPath(), ignored);
  }
  return check.Failed() ? 1 : 0;
}

std::size_t ReportNumber(const std::string& report, const std::string& key) {
  const std::size_t at = report.find(key + "=");
  return at == std::string::npos ? 0 : std::strtoull(report.c_str() + at + key.size() + 1, nullptr, 10);
}

class BigMessage : public ::testing::TestWithParam<Row> {};

TEST_P(BigMessage, EndsWithItsOutcomeWithinItsMemory) {
  const Row& row = GetParam();
  const zelchild::Outcome outcome =
      zelchild::Run({kChildMemory, kChildSeconds}, [&row](std::FILE* out) { return RunRow(row, out); });
  ASSERT_TRUE(outcome.exited) << "the child ended by signal " << outcome.status << "\n" << outcome.report;
  EXPECT_EQ(outcome.status, 0) << outcome.report;
  const std::size_t messageBytes = ReportNumber(outcome.report, "message_bytes");
  const std::size_t addedBytes = ReportNumber(outcome.report, "added_kb") * 1024;
  EXPECT_LE(static_cast<double>(addedBytes),
            kMemoryMultiple * static_cast<double>(messageBytes) + static_cast<double>(kMemorySlackBytes + row.hostBytes))
      << "message " << messageBytes << " bytes, added " << addedBytes << " bytes\n"
      << outcome.report;
  RecordProperty("message_bytes", std::to_string(messageBytes));
  RecordProperty("added_bytes", std::to_string(addedBytes));
  std::printf("%s: message %zu bytes, added %zu bytes (%.2f x)\n", row.name, messageBytes, addedBytes,
              static_cast<double>(addedBytes) / static_cast<double>(messageBytes));
}

INSTANTIATE_TEST_SUITE_P(Page, BigMessage, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

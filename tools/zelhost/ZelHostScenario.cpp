// The scenario reader (ZelHostScenario.h): a scenario file checked completely into the
// simulator's scenario, or refused at the place of its first problem.
#include "ZelHostScenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>

#include "ZelHostTranscriptFormat.h"
#include "ZelWebDocument.h"
#include "ZelWebEngine.h"

namespace {

// Thrown inside the reader only; ZelHostReadScenario turns it into its answer.
struct Refusal {
  // Where in the scenario text the value at fault stands. ZelHostReadScenario copies it into the
  // error, so the person gets a line and column.
  ZelHostJsonPlace place;
  std::string message;
};

// The place is copied out of the JSON value, so the exception holds no reference into the tree.
// Because the function does not return, callers can test a pointer or a type, call this, and use
// the value straight afterwards without an else branch.
[[noreturn]] void Refuse(const ZelHostJson& at, std::string message) { throw Refusal{at.place, std::move(message)}; }

// Ranges of the integers a scenario gives: each is refused outside what it is stored in,
// never truncated into another value.
struct Range {
  // Both ends belong to the range: CheckedInteger refuses a value below `min` or above `max`, and
  // accepts the ends themselves.
  std::int64_t min, max;
};
// For a number whose real limits depend on the step being read. ReadAnchor lets all 64-bit values
// through here and then refuses with a message that speaks of steps.
constexpr Range kAnyInteger{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
constexpr Range kInt32{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
// A 32-bit status, signed (-2147467259) or as its unsigned value (2147500037 for E_FAIL).
constexpr Range kStatus{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()};
// For `behavior`, which is read as a signed number and then cast to unsigned. A negative value
// would turn into a huge one in that cast.
constexpr Range kNotNegative{0, std::numeric_limits<std::int64_t>::max()};
// Time of one clock step: up to about 31 years of the virtual clock.
constexpr Range kClockStep{0, 1'000'000'000'000};

// The integer, refused (with `where` in the message) when it is not one or is out of range.
std::int64_t CheckedInteger(const ZelHostJson& value, const std::string& where, Range range,
                            const char* expected = "an integer") {
  // A number flagged `bigInteger` passes this test on purpose, so that it is refused below as out
  // of range and not as something that is no integer.
  if (!value.IsInteger() && !value.bigInteger) Refuse(value, where + ": must be " + expected);
  // The flag is tested before the comparisons because `integer` is not relied on for such a
  // number; the message then says "the number" in place of its digits. With kInt32, 3000000000 is
  // compared normally and gives "3000000000 is out of range (-2147483648 to 2147483647)".
  if (value.bigInteger || value.integer < range.min || value.integer > range.max) {
    Refuse(value, where + ": " + (value.bigInteger ? std::string("the number") : std::to_string(value.integer)) +
                      " is out of range (" + std::to_string(range.min) + " to " + std::to_string(range.max) + ")");
  }
  // Several callers drop this result and want the refusal alone, since the step keeps a pointer to
  // its JSON.
  return value.integer;
}

// Reads the members of one object: each member is asked for once, with its type; members that
// nobody asked for are refused at the end (a misspelt key is a mistake, not a default).
class Members {
 public:
  // Keeps a reference to the object, not a copy, so the JSON tree must outlive the reader.
  // Anything but an object is refused here, which lets the other methods go through the members
  // without testing the type again. `where` becomes the prefix of each message, such as
  // "headers[0].hooks".
  Members(const ZelHostJson& object, std::string where) : _Object(object), _Where(std::move(where)) {
    if (!object.IsObject()) Refuse(object, _Where + ": must be an object, not " + ZelHostJson::TypeName(object.type));
  }

  // Notes the name as known even when the member is absent, since Finish accepts and suggests
  // names from this set. Asking again for the same name does no harm; callers do so to get the
  // place of a value they are about to refuse.
  const ZelHostJson* Get(const char* name) {
    _Known.insert(name);
    return _Object.Find(name);
  }
  // The returned reference is to a member that is there, as a missing one has been refused by
  // then. The refusal lists the names that were given, which makes a misspelt key visible: a step
  // with "do" and "heder" reports "header" missing and shows "(members given: do, heder)".
  const ZelHostJson& Need(const char* name) {
    const ZelHostJson* value = Get(name);
    if (!value) {
      std::string given;
      for (const auto& member : _Object.members) given += (given.empty() ? "" : ", ") + member.first;
      Refuse(_Object, _Where + ": \"" + name + "\" is missing" + (given.empty() ? "" : " (members given: " + given + ")"));
    }
    return *value;
  }
  std::string Where(const char* name) const { return _Where + "." + name; }

  // The fallback stands for an absent member, not for a wrong one: `"panel": null` is refused, it
  // does not count as left out. With `required` the fallback is not used. An empty text passes, so
  // callers that need a name test for that themselves.
  std::string Text(const char* name, const std::string& fallback, bool required = false) {
    const ZelHostJson* value = required ? &Need(name) : Get(name);
    if (!value) return fallback;
    if (!value->IsString()) Refuse(*value, Where(name) + ": must be a string");
    return value->text;
  }
  // An absent member gives the fallback without a range check, so a caller has to pass a fallback
  // that suits its field.
  std::int64_t Integer(const char* name, std::int64_t fallback, Range range, bool required = false) {
    const ZelHostJson* value = required ? &Need(name) : Get(name);
    if (!value) return fallback;
    return CheckedInteger(*value, Where(name), range);
  }
  bool Bool(const char* name, bool fallback) {
    const ZelHostJson* value = Get(name);
    if (!value) return fallback;
    if (!value->IsBool()) Refuse(*value, Where(name) + ": must be true or false");
    return value->boolean;
  }
  std::vector<std::string> Texts(const char* name, bool required = false) {
    // CheckTexts has refused a list with any item that is not a string before the copy below reads
    // `text`. An absent list and an empty one both come back as an empty vector.
    const ZelHostJson* value = CheckTexts(name, required);
    std::vector<std::string> texts;
    if (!value) return texts;
    texts.reserve(value->items.size());
    for (const auto& item : value->items) texts.push_back(item.text);
    return texts;
  }
  // The same checks, for a list that the step reads when it runs: nothing is copied.
  const ZelHostJson* CheckTexts(const char* name, bool required = false) {
    // The pointer leads into the scenario's JSON tree and is null when an optional list is absent.
    const ZelHostJson* value = required ? &Need(name) : Get(name);
    if (!value) return nullptr;
    if (!value->IsArray()) Refuse(*value, Where(name) + ": must be an array of strings");
    // `allStrings` spares the walk over a long list. Without it the items are looked at one by
    // one, so that the refusal carries the place of the first wrong item and not that of the whole
    // array.
    if (value->allStrings) return value;
    for (const auto& item : value->items)
      if (!item.IsString()) Refuse(item, Where(name) + ": must be an array of strings");
    return value;
  }
  // Returns pairs in the order of the object's members, where a map would sort them by key. An
  // absent member gives an empty list.
  std::vector<std::pair<std::string, std::string>> TextMap(const char* name) {
    const ZelHostJson* value = Get(name);
    std::vector<std::pair<std::string, std::string>> map;
    if (!value) return map;
    if (!value->IsObject()) Refuse(*value, Where(name) + ": must be an object of strings");
    for (const auto& [key, member] : value->members) {
      if (!member.IsString()) Refuse(member, Where(name) + "." + key + ": must be a string");
      map.emplace_back(key, member.text);
    }
    return map;
  }

  // Refuses members that were not asked for. `extra` accepts any other name (expectations).
  void Finish(bool extra = false) {
    if (extra) return;
    // Must run after the last Get or Need on this object, since a name asked for later would still
    // count as unknown here. A branch that does not ask for a member therefore forbids it: this is
    // how "hooks" is refused on a "widget" class. "comment" is accepted in each object that is
    // read this way.
    for (const auto& [key, member] : _Object.members) {
      if (key == "comment") continue;
      if (_Known.count(key)) continue;
      // The candidates are the names asked for on the path taken, so the hint suggests members
      // that fit this kind of step or class.
      const std::string near = ZelHostClosestName(key, std::vector<std::string>(_Known.begin(), _Known.end()));
      Refuse(member, _Where + ": unknown member \"" + key + "\"" + (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
    }
  }

 private:
  const ZelHostJson& _Object;
  std::string _Where;
  std::set<std::string> _Known;
};

bool IsScriptName(const std::string& name) {
  // A page function, possibly reached through objects (omdBridge.setJsonEscaping): only
  // identifier characters, so the name can never change what the script it is put in does.
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  // True where a new part of the dotted name begins: at the first character and after each dot.
  // There a digit or another dot is refused. In "a.1b" the dot sets it again and the "1" fails as
  // no letter; in "a..b" the second dot fails.
  bool start = true;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    const bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (start) return false;
      start = true;
      continue;
    }
    if (start ? !letter : !(letter || digit)) return false;
    start = false;
  }
  return true;
}

// CheckStep tests a kind against this list before it looks for the kind's branch. A name added
// here without a branch is accepted as a step with no members of its own, which is how "refresh"
// works; any other member is then refused by Finish.
const std::vector<std::string> kStepKinds = {"start", "select", "cso", "window", "refresh", "answers", "env",
                                             "failure", "panelClosed", "page", "deliver", "clock", "note",
                                             "click", "type", "check", "press"};

// What only Chromium's pages have (the document) is refused at once on the embedded engine.
void NeedDocument(const ZelHostJson& at, const std::string& where, const std::string& what) {
  // The engine is looked up while the scenario is being read, so it has to be chosen before. The
  // same file can be accepted with one engine and refused with the other.
  if (ZelWebGetEngine() == ZelWebEngine::Chromium) return;
  Refuse(at, where + ": " + what + " the page's document, which only the chromium engine has: run with --engine chromium "
                     "(or ZEL_ENGINE=chromium)");
}

// A locator: {"css": selector}, {"text": text}, {"role": role, "name": name}, {"testId": id};
// "exact": true for text and name.
ZelWebLocator ReadLocator(const ZelHostJson& json, const std::string& where) {
  // Static because `foundName` below points into these strings, and because ZelHostClosestName
  // takes them as candidates.
  static const std::vector<std::string> kKinds = {"css", "text", "role", "testId"};
  const char* forms = "{\"css\": selector}, {\"text\": text}, {\"role\": role, \"name\": name} or {\"testId\": id}";
  if (!json.IsObject()) Refuse(json, where + ": must be " + forms);
  Members m(json, where);
  ZelWebLocator locator;
  const ZelHostJson* found = nullptr;
  const char* foundName = nullptr;
  for (const auto& kind : kKinds) {
    // All four kinds are asked for even after one was found, so that a second one is reported as a
    // conflict and not as an unknown member.
    const ZelHostJson* value = m.Get(kind.c_str());
    if (!value) continue;
    if (found) Refuse(*value, where + ": a locator has one of css, text, role and testId, not both " + foundName + " and " + kind);
    found = value;
    foundName = kind.c_str();
  }
  if (!found) {
    std::string given;
    // Reached when no member is a locator kind. A near miss is refused at its own place with a
    // hint; otherwise the whole object is refused with the forms it may take.
    for (const auto& member : json.members) {
      given += (given.empty() ? "" : ", ") + member.first;
      const std::string near = ZelHostClosestName(member.first, kKinds);
      if (!near.empty()) Refuse(member.second, where + ": no locator \"" + member.first + "\" (did you mean \"" + near + "\"?)");
    }
    Refuse(json, where + ": must be " + forms);
  }
  if (!found->IsString() || found->text.empty()) Refuse(*found, where + "." + foundName + ": must be a text that is not empty");
  const std::string kind = foundName;
  locator.value = found->text;
  locator.kind = kind == "css" ? ZelWebLocatorKind::Css : kind == "text" ? ZelWebLocatorKind::Text
               : kind == "role" ? ZelWebLocatorKind::Role : ZelWebLocatorKind::TestId;
  // "name" is asked for with a role alone, and "exact" with a text or a role. Beside "css" or
  // "testId" both therefore end as unknown members in Finish, where silently ignoring them would
  // hide that they have no effect.
  if (locator.kind == ZelWebLocatorKind::Role) locator.name = m.Text("name", "");
  if (locator.kind == ZelWebLocatorKind::Text || locator.kind == ZelWebLocatorKind::Role) locator.exact = m.Bool("exact", false);
  m.Finish();
  return locator;
}

// In milliseconds, up to 600000, which is ten minutes. 0 is accepted.
std::int64_t ReadTimeout(Members& m) { return m.Integer("timeout", kZelHostDocumentTimeoutMs, Range{0, 600'000}); }

// A page.dom expectation: a locator and one of the properties.
void ReadDomExpectation(const ZelHostJson& json, const std::string& where, ZelHostStep& step) {
  // Once "expectNo" has been refused, "expect" must be there, because ReadExpectation comes here
  // with one of the two present. The code below dereferences it on that ground.
  if (json.Find("expectNo")) {
    Refuse(*json.Find("expectNo"), where + ".expectNo: a page.dom expectation says what the page shows; for no element, "
                                            "expect \"count\": 0");
  }
  NeedDocument(*json.Find("expect"), where, "\"page.dom\" reads");
  Members m(json, where);
  // Asked for just to make the name known to Finish. "times", "after" and "before" are not asked
  // for, so a page.dom expectation refuses them.
  m.Get("expect");
  step.what = "expect";
  ZelHostExpectation& e = step.expectation;
  e.kind = "page.dom";
  e.dom.locator = ReadLocator(m.Need("locator"), m.Where("locator"));
  e.dom.panel = m.Text("panel", "");
  e.dom.timeoutMs = ReadTimeout(m);
  static const std::vector<std::string> kProperties = {"text", "count", "visible", "checked", "value"};
  for (const auto& property : kProperties) {
    const ZelHostJson* value = m.Get(property.c_str());
    if (!value) continue;
    // `expected` doubles as the mark that a property was already found, so a second property is
    // caught whatever its value.
    if (e.dom.expected) Refuse(*value, where + ": a page.dom expectation reads one of text, count, visible, checked and value");
    e.dom.property = property;
    // Points at the JSON value in the scenario's tree; nothing is copied, so the tree must stay in
    // place as long as the step is used.
    e.dom.expected = value;
    // Here "contains" takes one text and must stand alone in its object. A list of texts, which
    // event fields accept in ReadExpectation, is refused.
    const bool contains = value->IsObject() && value->members.size() == 1 && value->Find("contains") &&
                          value->Find("contains")->IsString();
    if ((property == "text" || property == "value") && !value->IsString() && !contains) {
      Refuse(*value, m.Where(property.c_str()) + ": must be a text or {\"contains\": text}");
    }
    // Called for its refusal; the count itself stays in the JSON value. 0 is accepted, which is
    // how a scenario says that no such element is there.
    if (property == "count") CheckedInteger(*value, m.Where("count"), Range{0, 1'000'000}, "a count");
    if ((property == "visible" || property == "checked") && !value->IsBool()) {
      Refuse(*value, m.Where(property.c_str()) + ": must be true or false");
    }
  }
  if (!e.dom.expected) {
    // Finish has not run yet, so a misspelt property would otherwise be reported as a missing one.
    // This loop gives it a refusal at its own place, with the name it comes close to.
    for (const auto& member : json.members) {
      const std::string near = ZelHostClosestName(member.first, kProperties);
      if (!near.empty() && near != member.first) {
        Refuse(member.second, where + "." + member.first + ": a page.dom expectation has no \"" + member.first +
                                  "\" (did you mean \"" + near + "\"?)");
      }
    }
    Refuse(json, where + ": a page.dom expectation needs one of text, count, visible, checked and value");
  }
  m.Finish();
}

// Members of an expectation that are not fields of the event.
const std::set<std::string> kExpectationWords = {"expect", "expectNo", "times", "after", "before", "comment"};

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// Comes with its leading space, or as an empty text when no name is close, so it can be joined to
// a message without a test.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
  const std::string closest = ZelHostClosestName(name, candidates);
  return closest.empty() ? std::string() : " (did you mean \"" + closest + "\"?)";
}

// An anchor: "previous", "start", {"step": N} or {"note": "text"}; steps before this one only.
ZelHostAnchor ReadAnchor(const ZelHostJson& json, const std::string& where, const ZelHostStep& step,
                         const std::vector<ZelHostStep>& earlier, bool isBefore) {
  ZelHostAnchor anchor;
  const char* forms = isBefore ? "{\"step\": N} or {\"note\": text}" : "\"previous\", \"start\", {\"step\": N} or {\"note\": text}";
  // The two words are accepted for "after" alone. For "before" they fall through to the object
  // test and are refused with the shorter list of forms.
  if (json.IsString() && !isBefore && (json.text == "previous" || json.text == "start")) {
    anchor.at = json.text == "start" ? ZelHostAnchor::At::Start : ZelHostAnchor::At::Previous;
    return anchor;
  }
  // Exactly one member is required, so front() below has something to read and no second key can
  // be overlooked.
  if (!json.IsObject() || json.members.size() != 1) Refuse(json, where + ": must be " + forms);
  const auto& [key, value] = json.members.front();
  anchor.at = ZelHostAnchor::At::Step;
  if (key == "step") {
    const std::int64_t number = CheckedInteger(value, where + ".step", kAnyInteger, "a step number");
    // The step's own number passes this first test, because "before" may name it. At step 4,
    // {"step": 5} is refused here, while {"step": 4} goes on to the test below.
    if (number < 1 || number > step.index) {
      Refuse(value, where + ".step: an expectation looks at the steps before it: " + std::to_string(number) +
                        " is not a step from 1 to " + std::to_string(step.index));
    }
    anchor.step = static_cast<int>(number);
    // An expectation's own step as "before" means up to now and is marked Here, not Step. As
    // "after" it would leave nothing to look at, so it is refused.
    if (anchor.step == step.index) {
      if (!isBefore) Refuse(value, where + ".step: an expectation looks at the steps before it (" + ZelHostStepName(step.index) + " is this one)");
      anchor.at = ZelHostAnchor::At::Here;
    }
    return anchor;
  }
  if (key == "note") {
    if (!value.IsString()) Refuse(value, where + ".note: must be the text of a note step");
    std::vector<std::string> notes;
    for (const auto& other : earlier) {
      if (other.what != "note") continue;
      // Safe to dereference: `earlier` holds steps that CheckStep has accepted, and it refuses a
      // note step without a "text" string.
      const std::string& text = other.json->Find("text")->text;
      // Each match overwrites the one before, so with the same text at steps 2 and 5, an
      // expectation at step 7 is anchored to step 5.
      if (text == value.text) anchor.step = other.index;  // the latest note of that text
      notes.push_back(text);
    }
    // Steps are numbered from 1, so 0 still here means that no note matched. The texts gathered on
    // the way serve as candidates for the hint.
    if (anchor.step == 0) {
      Refuse(value, where + ".note: no note step before this one says \"" + value.text + "\"" + DidYouMean(value.text, notes));
    }
    return anchor;
  }
  Refuse(json, where + ": must be " + forms + DidYouMean(key, {"step", "note"}));
}

std::string ObserveHint(const char* detail) { return std::string(" only with \"observe\": [\"") + detail + "\"]"; }

// The caller has seen at least one of "expect" and "expectNo". An accepted expectation is written
// into `step`; the anchors need `earlier` to hold just the steps before this one, and `observed`
// must already be complete.
void ReadExpectation(const ZelHostJson& json, const std::string& where, ZelHostStep& step,
                     const std::vector<ZelHostStep>& earlier, const std::set<std::string>& observed) {
  const ZelHostJson* expect = json.Find("expect");
  const ZelHostJson* expectNo = json.Find("expectNo");
  if (expect && expectNo) Refuse(json, where + ": an expectation has either \"expect\" or \"expectNo\", not both");
  const ZelHostJson& kindJson = expect ? *expect : *expectNo;
  const char* verb = expect ? "expect" : "expectNo";
  // Goes its own way before the lookup of event kinds, as this expectation reads the page and has
  // a locator and a property in place of event fields.
  if (kindJson.IsString() && kindJson.text == "page.dom") return ReadDomExpectation(json, where, step);
  if (!kindJson.IsString() || kindJson.text.empty()) Refuse(kindJson, where + "." + verb + ": must be an event kind");
  ZelHostExpectation& e = step.expectation;
  e.kind = kindJson.text;
  const ZelHostKindFormat* format = ZelHostFindKind(e.kind);
  if (!format) {
    std::vector<std::string> kinds;
    for (const auto& k : ZelHostTranscriptKinds()) kinds.push_back(k.kind);
    Refuse(kindJson, where + "." + verb + ": no event kind \"" + e.kind + "\" in the transcript" + DidYouMean(e.kind, kinds) +
                         " (docs/transcript.md)");
  }
  // Refused while reading, since such events would not be in the transcript without the detail: an
  // "expect" could not be met, and an "expectNo" would hold without having tested anything. A kind
  // with a null `detail` needs no entry in "observe".
  if (format->detail && !observed.count(format->detail)) {
    Refuse(kindJson, where + "." + verb + ": \"" + e.kind + "\" events are in the transcript" + ObserveHint(format->detail));
  }
  step.what = "expect";
  // "expectNo" is stored as an expectation of zero events, the same as "expect" with "times": 0.
  // That is why the two words cannot be combined.
  if (expectNo) e.times = 0;
  if (const ZelHostJson* times = json.Find("times")) {
    if (expectNo) Refuse(*times, where + ".times: \"expectNo\" means none; \"times\" goes with \"expect\"");
    e.times = static_cast<int>(CheckedInteger(*times, where + ".times", Range{0, 1'000'000'000}, "a count"));
  }
  if (const ZelHostJson* after = json.Find("after")) e.after = ReadAnchor(*after, where + ".after", step, earlier, false);
  if (const ZelHostJson* before = json.Find("before")) e.before = ReadAnchor(*before, where + ".before", step, earlier, true);
  // Compared only when both anchors name a step. "after" step 3 with "before" step 3 leaves no
  // span and is refused; with "before" step 4 it is accepted. A "before" of Here needs no test, as
  // "after" can name earlier steps only.
  if (e.after.at == ZelHostAnchor::At::Step && e.before.at == ZelHostAnchor::At::Step && e.before.step <= e.after.step) {
    Refuse(*json.Find("before"), where + ".before: must be a later step than \"after\" (" + ZelHostStepName(e.after.step) + ")");
  }
  std::vector<std::string> fieldNames;
  for (const auto& field : format->fields) fieldNames.push_back(field.name);
  // Whatever is not one of the expectation's own words must be a field of the event kind. This
  // loop does the work of Members::Finish for expectations, with the event's fields as the
  // accepted names.
  for (const auto& [key, member] : json.members) {
    if (kExpectationWords.count(key)) continue;
    const ZelHostFieldFormat* field = format->Field(key);
    if (!field) {
      std::vector<std::string> candidates = fieldNames;
      candidates.insert(candidates.end(), {"times", "after", "before"});
      Refuse(member, where + "." + key + ": \"" + e.kind + "\" events have no field \"" + key + "\"" +
                         DidYouMean(key, candidates) +
                         (fieldNames.empty() ? std::string(" (they have no fields)") : " (fields: " + Joined(fieldNames) + ")"));
    }
    // A field is accepted in one of three shapes: a plain value, an array of strings, or
    // {"contains": ...} standing alone. Null, other objects and mixed arrays match none of them
    // and are refused.
    const bool plain = member.IsString() || member.IsInteger() || member.IsBool();
    bool list = member.IsArray();
    // Starts from the array test, so for any other type `list` stays false whatever the loop does.
    // An empty array counts as a list.
    for (const auto& item : member.items) list = list && item.IsString();
    bool contains = false;
    if (member.IsObject()) {
      const ZelHostJson* text = member.Find("contains");
      contains = member.members.size() == 1 && text && (text->IsString() || text->IsArray());
      if (contains && text->IsArray()) {
        for (const auto& item : text->items) contains = contains && item.IsString();
      }
    }
    if (!plain && !list && !contains) {
      Refuse(member, where + "." + key +
                         ": an expected field is a string, an integer, a boolean, an array of strings or "
                         "{\"contains\": text or [texts]}");
    }
    // The same guard as for whole kinds, one level down: the event is in the transcript, but this
    // field of it is carried only when its detail is observed.
    if (field->detail && !observed.count(field->detail)) {
      Refuse(member, where + "." + key + ": \"" + e.kind + "\" events carry \"" + key + "\"" + ObserveHint(field->detail));
    }
    if (list && field->type != ZelHostFieldType::List) {
      Refuse(member, where + "." + key + ": \"" + key + "\" is not a list field; an array matches list fields only");
    }
    // Keeps a pointer into the scenario's tree, so the expected value is compared later in the
    // type it was written in.
    e.fields.emplace_back(key, &member);
  }
}

// An item of a "deliver" step: a text, {"binary": text}, an integer or null.
void CheckItem(const ZelHostJson& item, const std::string& where) {
  // Order matters little here, but each accepted shape returns at once, and what is left at the
  // end is refused. An integer outside 32 bits is refused inside CheckedInteger with its range.
  if (item.IsString() || item.IsNull()) return;
  if (item.IsInteger() || item.bigInteger) {
    CheckedInteger(item, where, kInt32);
    return;
  }
  if (item.IsObject() && item.members.size() == 1 && item.Find("binary") && item.Find("binary")->IsString()) return;
  Refuse(item, where + ": an item is a text, {\"binary\": text}, an integer or null");
}

void CheckStep(const ZelHostJson& json, const std::string& where, ZelHostStep& step, const std::vector<ZelHostStep>& earlier,
               const ZelHostScenario& scenario) {
  Members m(json, where);
  // Looked up with Find and not through Members, because an expectation's members are checked by
  // ReadExpectation. Finish is not run on this reader in that case.
  const bool expect = json.Find("expect") || json.Find("expectNo");
  const ZelHostJson* what = m.Get("do");
  if (expect && what) Refuse(json, where + ": a step has either \"do\" or \"expect\", not both");
  if (!expect && !what) Refuse(json, where + ": a step needs \"do\" (an action) or \"expect\" (an expectation)");
  if (expect) {
    ReadExpectation(json, where, step, earlier, scenario.observe);
    return;
  }
  if (!what->IsString()) Refuse(*what, where + ".do: must be a string");
  step.what = what->text;
  const std::string& kind = step.what;
  if (std::find(kStepKinds.begin(), kStepKinds.end(), kind) == kStepKinds.end()) {
    std::string known;
    for (const auto& k : kStepKinds) known += (known.empty() ? "" : ", ") + k;
    Refuse(*what, where + ": unknown step \"" + kind + "\"" + DidYouMean(kind, kStepKinds) + " (steps: " + known +
                      ", or \"expect\", \"expectNo\")");
  }
  // "select" has two forms, told apart by "locator": with it the step picks options in the page,
  // without it the step needs "objects". The other four kinds act on the page in any case.
  const bool onDocument = kind == "click" || kind == "type" || kind == "check" || kind == "press" ||
                          (kind == "select" && json.Find("locator"));
  if (onDocument) {
    NeedDocument(*what, where, "\"" + kind + "\" acts on");
    step.onDocument = true;
    ZelWebDocumentAction& action = step.action;
    step.panel = m.Text("panel", "");
    step.timeoutMs = ReadTimeout(m);
    // A key press may go without a locator, so `locator` can be null for it. For the other kinds
    // Need has refused the step before that can happen.
    const ZelHostJson* locator = kind == "press" ? m.Get("locator") : &m.Need("locator");
    action.hasLocator = locator != nullptr;
    if (locator) action.locator = ReadLocator(*locator, m.Where("locator"));
    if (kind == "click") {
      action.kind = ZelWebDocumentActionKind::Click;
    } else if (kind == "type") {
      action.kind = ZelWebDocumentActionKind::Type;
      action.text = m.Text("text", "", true);
    } else if (kind == "check") {
      // One step kind stands for two actions: "checked": false unchecks, and leaving the member
      // out checks.
      action.kind = m.Bool("checked", true) ? ZelWebDocumentActionKind::Check : ZelWebDocumentActionKind::Uncheck;
    } else if (kind == "press") {
      action.kind = ZelWebDocumentActionKind::Press;
      action.text = m.Text("key", "", true);
      if (!ZelWebIsKnownKey(action.text)) {
        Refuse(*m.Get("key"), m.Where("key") + ": no key \"" + action.text + "\" (keys: " + ZelWebKeyNames() +
                                  ", or one character, after Shift+, Control+, Alt+ or Meta+)");
      }
    } else {
      action.kind = ZelWebDocumentActionKind::Select;
      const ZelHostJson* option = m.Get("option");
      const ZelHostJson* options = m.Get("options");
      // The two sides are equal when both members are given and when neither is, so one test
      // refuses both mistakes. The page and deliver steps below use the same form.
      if ((option != nullptr) == (options != nullptr)) {
        Refuse(json, where + ": a select step on the page has either \"option\" (one) or \"options\" (several)");
      }
      if (option) {
        // One option goes into the same list as several, so what runs the step has one shape to
        // deal with. Text refuses a value that is no string.
        action.options.push_back(m.Text("option", ""));
      } else {
        action.options = m.Texts("options", true);
        if (action.options.empty()) Refuse(*options, m.Where("options") + ": names at least one option");
      }
    }
    m.Finish();
    return;
  }
  // From here on the branches check and drop what they read. The step keeps its kind and the
  // pointer to its JSON, so a check loosened here lets an unexpected type through to the place
  // where the step is run.
  if (kind == "start") {
    m.Text("header", "", true);
    if (const ZelHostJson* args = m.Get("arguments")) {
      if (!args->IsObject()) Refuse(*args, m.Where("arguments") + ": must be an object");
      for (const auto& [key, value] : args->members) {
        // Range first: a 64-bit number such as 3000000000 is refused for its size, before the type
        // test below could accept it as an integer.
        if (value.IsInteger() || value.bigInteger) CheckedInteger(value, m.Where("arguments") + "." + key, kInt32);
        bool ok = value.IsString() || value.IsInteger() || value.IsBool();
        if (value.IsArray()) {
          ok = true;
          for (const auto& item : value.items) ok = ok && item.IsString();
        }
        if (!ok) Refuse(value, m.Where("arguments") + "." + key + ": must be a string, an integer, a boolean or an array of strings");
      }
    }
  } else if (kind == "select") {
    m.CheckTexts("objects", true);
  } else if (kind == "cso") {
    // Left out, it means "set". The refusal below can dereference Get, because the default passes
    // and a failing value must have come from the file.
    const std::string operation = m.Text("operation", "set");
    if (operation != "set" && operation != "add" && operation != "empty") {
      Refuse(*m.Get("operation"), m.Where("operation") + ": must be \"set\", \"add\" or \"empty\"");
    }
    // "objects" may be left out for "empty" only. If it is given there, it is still checked to be
    // a list of strings.
    m.CheckTexts("objects", operation != "empty");
  } else if (kind == "window") {
    const std::string operation = m.Text("operation", "", true);
    if (operation != "create" && operation != "activate" && operation != "delete") {
      Refuse(*m.Get("operation"), m.Where("operation") + ": must be \"create\", \"activate\" or \"delete\"");
    }
    m.Text("window", "", true);
  } else if (kind == "answers") {
    const ZelHostJson& answers = m.Need("answers");
    if (!answers.IsArray()) Refuse(answers, m.Where("answers") + ": must be an array of integers");
    // The wording is passed in so that a wrong item and a wrong "answers" value read alike: "must
    // be an array of integers". The place still points at the item.
    for (const auto& item : answers.items) CheckedInteger(item, m.Where("answers"), kInt32, "an array of integers");
  } else if (kind == "env") {
    if (const ZelHostJson* set = m.Get("set")) {
      if (!set->IsObject()) Refuse(*set, m.Where("set") + ": must be an object of strings");
      for (const auto& [key, value] : set->members) {
        if (!value.IsString()) Refuse(value, m.Where("set") + "." + key + ": must be a string");
      }
    }
    m.CheckTexts("unset");
  } else if (kind == "failure") {
    m.Text("operation", "", true);
    m.Text("object", "");
    const ZelHostJson& status = m.Need("status");
    // A known name is tested with a null target, as only its validity matters here. Any other
    // string goes on to CheckedInteger, which refuses it for not being an integer and lists the
    // names.
    if (!(status.IsString() && ZelHostStatusValue(status.text, nullptr))) {
      CheckedInteger(status, m.Where("status"), kStatus, "an integer or one of S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_NOTIMPL");
    }
  } else if (kind == "panelClosed") {
    m.Text("panel", "");
  } else if (kind == "page") {
    m.Text("panel", "");
    const ZelHostJson* call = m.Get("call");
    const ZelHostJson* post = m.Get("post");
    const ZelHostJson* args = m.Get("args");
    if ((call != nullptr) == (post != nullptr)) Refuse(json, where + ": a page step has either \"call\" or \"post\"");
    if (call && (!call->IsString() || !IsScriptName(call->text))) {
      Refuse(*call, m.Where("call") + ": must name a page function (letters, digits, _ and $, dotted)");
    }
    if (post && !post->IsString()) Refuse(*post, m.Where("post") + ": must be a string");
    // Arguments belong to a call: beside "post" they are refused, as is anything that is not an
    // array. The items may be of any JSON type, as they are not looked at here.
    if (args && (!call || !args->IsArray())) Refuse(*args, m.Where("args") + ": an array of arguments, with \"call\" only");
  } else if (kind == "deliver") {
    m.Text("panel", "");
    if (m.Text("event", "", true).empty()) Refuse(*m.Get("event"), m.Where("event") + ": must name an event");
    const ZelHostJson* texts = m.Get("texts");
    const ZelHostJson* items = m.Get("items");
    if ((texts != nullptr) == (items != nullptr)) {
      Refuse(json, where + ": a deliver step has either \"texts\" (one event each) or \"items\" (one event)");
    }
    if (texts) m.CheckTexts("texts", true);
    if (items) {
      if (!items->IsArray()) Refuse(*items, m.Where("items") + ": must be an array");
      for (const auto& item : items->items) CheckItem(item, m.Where("items"));
    }
  } else if (kind == "clock") {
    m.Integer("ms", 0, kClockStep, true);
  } else if (kind == "note") {
    m.Text("text", "", true);
  }
  m.Finish();
}

// Reads from the header's own Members, so the command's members stand beside "id" and "icon" in
// the same object. It must not call Finish: the caller still has members of its own to ask for.
ZelHostCommandClass ReadCommand(Members& m, const std::string& where) {
  ZelHostCommandClass command;
  command.kind = m.Text("class", "", true);
  const std::string& kind = command.kind;
  // Kept for a problem that shows up later, when the class is compared with what the loaded
  // modules declare.
  command.classPlace = m.Get("class")->place;
  if (kind.empty()) Refuse(*m.Get("class"), where + ".class: must name a command class");
  if (kind != "widget" && kind != "webInWin" && kind != "derived" && kind != "recording") {
    // A class that a loaded module declares: checked against its declaration when the run
    // has loaded the modules.
    command.registered = true;
    // May be null, as arguments are optional. Returning from this branch without asking for
    // "widget", "operation" and the like makes them unknown members for a registered class.
    command.arguments = m.Get("arguments");
    if (!command.arguments) return command;
    if (!command.arguments->IsObject()) Refuse(*command.arguments, where + ".arguments: must be an object");
    for (const auto& [name, value] : command.arguments->members) {
      if (!value.IsString() && !value.IsInteger() && !value.IsBool()) {
        Refuse(value, where + ".arguments." + name + ": must be a text, an integer or a boolean");
      }
    }
    return command;
  }
  // A recording takes nothing but its class; the members read below would be refused on it as
  // unknown.
  if (kind == "recording") return command;
  command.widget = m.Text("widget", "", true);
  command.operation = m.Integer("operation", 0, kInt32, true);
  command.name = m.Text("name", "", true);
  command.panel = m.Text("panel", "", true);
  // Only "webInWin" reads these members and only "widget" and "derived" get past this block, so
  // neither group accepts the other's.
  if (kind == "webInWin") {
    command.operationName = m.Text("operationName", "");
    command.successCommand = m.Text("success", "");
    command.failureCommand = m.Text("failure", "");
    command.showResults = m.Bool("showResults", true);
    command.controlId = m.Integer("controlId", 0, kInt32);
    return command;
  }
  command.lifecycle = m.Integer("lifecycle", 0, Range{0, 3});
  // Read as a signed number limited to 0 and above, so the cast keeps the value. The largest that
  // can be given is 9223372036854775807.
  const std::int64_t behavior = m.Integer("behavior", 0, kNotNegative);
  command.behavior = static_cast<std::uint64_t>(behavior);
  command.updateCSO = m.Bool("updateCSO", false);
  // "hooks" is not asked for on a plain "widget", so giving it there is refused and not ignored.
  if (kind != "derived") return command;
  const ZelHostJson* hooks = m.Get("hooks");
  if (!hooks) return command;
  Members h(*hooks, where + ".hooks");
  if (const ZelHostJson* data = h.Get("selectionData")) {
    if (!data->IsObject()) Refuse(*data, h.Where("selectionData") + ": must be an object");
    // Two levels: the outer names are objects, the inner ones are keys with a text each. {"A":
    // {"k": "v"}} becomes one entry "A" holding the pair "k", "v". An object with no keys is kept
    // with an empty list.
    for (const auto& [object, entries] : data->members) {
      if (!entries.IsObject()) Refuse(entries, h.Where("selectionData") + "." + object + ": must be an object of strings");
      std::vector<std::pair<std::string, std::string>> values;
      for (const auto& [key, value] : entries.members) {
        if (!value.IsString()) Refuse(value, h.Where("selectionData") + "." + object + "." + key + ": must be a string");
        values.emplace_back(key, value.text);
      }
      command.hooks.selectionData.emplace_back(object, std::move(values));
    }
  }
  command.hooks.addOptions = h.TextMap("addOptions");
  command.hooks.removeOptions = h.Texts("removeOptions");
  command.hooks.selectionOnCSO = h.Text("selectionOnCSO", "notimpl");
  const std::string& onCSO = command.hooks.selectionOnCSO;
  if (onCSO != "notimpl" && onCSO != "fail" && onCSO != "targets") {
    Refuse(*h.Get("selectionOnCSO"), h.Where("selectionOnCSO") + ": must be \"notimpl\", \"fail\" or \"targets\"");
  }
  // Read whatever "selectionOnCSO" says, so a list beside "notimpl" or "fail" is accepted and
  // stored too.
  command.hooks.selectionOnCSOTargets = h.Texts("targets");
  command.hooks.fillSelection = h.Bool("fillSelection", false);
  // These two take a status as a number, in its signed or unsigned form: -2147467259 and
  // 2147500037 are both within range. Names such as E_FAIL are not accepted here, unlike in a
  // failure step.
  command.hooks.manageSelection = h.Integer("manageSelection", 0, kStatus);
  command.hooks.manageControl = h.Integer("manageControl", 0, kStatus);
  command.hooks.clearCSOOnExit = h.Bool("clearCSOOnExit", false);
  // Closes the hooks object only. The header around it has its own reader, which the caller
  // finishes.
  h.Finish();
  return command;
}

// A file name of the scenario, relative to its folder unless absolute.
std::string Relative(const ZelHostScenario& s, const std::string& name) {
  // `name` must not be empty, as front() has no character to read then; callers refuse an empty
  // name first. With the folder "tests", "net.har" gives "tests/net.har", while "/data/net.har" is
  // left as it is.
  return (name.front() == '/' || s.directory.empty()) ? name : s.directory + "/" + name;
}

// The order of the parts matters in three places: "environment" is read before "observe", which
// looks into it; "observe" is complete before the steps, whose expectations depend on it; and
// Finish comes last. A misspelt top-level member is thus reported after the other checks have
// passed.
void ReadScenario(ZelHostScenario& s) {
  Members top(s.root, "scenario");
  s.description = top.Text("description", "");
  if (const ZelHostJson* world = top.Get("world")) {
    // Kept for problems found once the file is opened or the session is used, after the reading is
    // over.
    s.worldPlace = world->place;
    if (world->IsString()) {
      if (world->text.empty()) Refuse(*world, "world: the file name is empty");
      s.worldPath = (world->text.front() == '/' || s.directory.empty()) ? world->text : s.directory + "/" + world->text;
    } else if (world->IsObject()) {
      // Either the path or this pointer is set, according to how the scenario gives its world.
      // "server" below follows the same pattern.
      s.worldJson = world;
    } else {
      Refuse(*world, "world: must be a session file name or an inline session object");
    }
  }
  if (const ZelHostJson* server = top.Get("server")) {
    s.serverPlace = server->place;
    if (server->IsString()) {
      if (server->text.empty()) Refuse(*server, "server: the file name is empty");
      s.serverPath = Relative(s, server->text);
    } else if (server->IsObject()) {
      s.serverJson = server;
    } else {
      Refuse(*server, "server: must be a route file name or an inline object {\"routes\": [...]}");
    }
  }
  if (const ZelHostJson* har = top.Get("har")) {
    if (!har->IsString() || har->text.empty()) Refuse(*har, "har: must be the name of a HAR file");
    s.harPath = Relative(s, har->text);
    s.harPlace = har->place;
  }
  if (const ZelHostJson* modules = top.Get("modules")) {
    if (!modules->IsArray()) Refuse(*modules, "modules: must be an array of library file names");
    for (std::size_t i = 0; i < modules->items.size(); ++i) {
      const ZelHostJson& item = modules->items[i];
      if (!item.IsString() || item.text.empty()) Refuse(item, "modules[" + std::to_string(i) + "]: must be a library file name");
      // The name is stored as written and, unlike the world, server and HAR files, is not joined
      // to the scenario's folder.
      s.modules.push_back({item.text, item.place});
    }
  }
  if (const ZelHostJson* catalog = top.Get("catalog")) {
    if (!catalog->IsArray()) Refuse(*catalog, "catalog: must be an array of {catalog, key, text}");
    for (std::size_t i = 0; i < catalog->items.size(); ++i) {
      Members c(catalog->items[i], "catalog[" + std::to_string(i) + "]");
      // A braced list is evaluated from left to right, so the members are asked for in this order
      // and the first one missing is the one reported.
      s.catalog.push_back({c.Text("catalog", "", true), c.Text("key", "", true), c.Text("text", "", true)});
      c.Finish();
    }
  }
  if (const ZelHostJson* env = top.Get("environment")) {
    if (!env->IsObject()) Refuse(*env, "environment: must be an object of strings (null: undefined)");
    for (const auto& [name, value] : env->members) {
      if (value.IsNull()) {
        // No value marks a variable that is to be undefined, which differs from one set to an
        // empty text.
        s.environment.emplace_back(name, std::nullopt);
      } else if (value.IsString()) {
        s.environment.emplace_back(name, value.text);
      } else {
        Refuse(value, "environment." + name + ": must be a string, or null for an undefined variable");
      }
    }
  }
  if (const ZelHostJson* args = top.Get("arguments")) {
    if (args->IsObject()) {
      for (const auto& [name, value] : args->members) {
        if (!value.IsString()) Refuse(value, "arguments." + name + ": must be a string");
        // The object form spells out a command line: {"file": "a.txt"} adds "-file" and then
        // "a.txt". The array form is taken word for word, so there the scenario writes the dash
        // itself.
        s.arguments.push_back("-" + name);
        s.arguments.push_back(value.text);
      }
    } else if (args->IsArray()) {
      for (const auto& item : args->items) {
        if (!item.IsString()) Refuse(item, "arguments: must be an array of strings");
        s.arguments.push_back(item.text);
      }
    } else {
      Refuse(*args, "arguments: must be an object {name: value} or an array of strings");
    }
  }
  if (const ZelHostJson* a2x = top.Get("isA2X")) {
    if (a2x->IsBool()) {
      s.isA2X = a2x->boolean ? 1 : 0;
    } else if (a2x->IsInteger()) {
      // Any integer other than 0 counts as 1, so the field holds 0 or 1 however the scenario
      // writes it.
      s.isA2X = a2x->integer != 0 ? 1 : 0;
    } else {
      Refuse(*a2x, "isA2X: must be true, false or an integer");
    }
  }
  s.recorder = top.Text("recorder", "none");
  if (s.recorder != "none" && s.recorder != "capture" && s.recorder != "replay" && s.recorder != "absent") {
    // Get cannot be null here: an absent member gives "none", which passes the test above.
    Refuse(*top.Get("recorder"), "recorder: must be \"none\", \"capture\", \"replay\" or \"absent\"");
  }
  s.frame = top.Bool("frame", true);
  if (const ZelHostJson* root = top.Get("webroot")) {
    if (!root->IsString() || root->text.empty()) Refuse(*root, "webroot: must be the name of a folder");
    s.webRoot = (root->text.front() == '/' || s.directory.empty()) ? root->text : s.directory + "/" + root->text;
    s.webRootPlace = root->place;
  }
  s.protocolCheck = top.Bool("protocolCheck", false);
  s.failOnPageError = top.Bool("failOnPageError", false);
  if (const ZelHostJson* workbench = top.Get("workbench")) {
    if (!workbench->IsString() || workbench->text.empty()) Refuse(*workbench, "workbench: must be a workbench name");
    s.workbench = workbench->text;
  }
  s.agentTakesSelection = top.Bool("agentTakesSelection", true);
  s.pageAnnounces = top.Bool("pageAnnounces", true);
  if (const ZelHostJson* dialogs = top.Get("dialogs")) {
    Members d(*dialogs, "dialogs");
    s.dialogs.confirm = d.Bool("confirm", true);
    s.dialogs.beforeunload = d.Bool("beforeunload", true);
    if (const ZelHostJson* prompt = d.Get("prompt")) {
      // Null and an empty text differ: null cancels the prompt, while "" is an answer that happens
      // to be empty. When "prompt" is left out, both fields keep their defaults.
      if (prompt->IsNull()) {
        s.dialogs.promptCancelled = true;
      } else if (prompt->IsString()) {
        s.dialogs.prompt = prompt->text;
      } else {
        Refuse(*prompt, "dialogs.prompt: must be the text the prompt answers, or null for a prompt cancelled");
      }
    }
    d.Finish();
  }
  if (const ZelHostJson* observe = top.Get("observe")) {
    const std::vector<std::string>& details = ZelHostTranscriptDetails();
    if (!observe->IsArray()) Refuse(*observe, "observe: must be an array of details (" + Joined(details) + ", or all)");
    for (const auto& item : observe->items) {
      if (item.IsString() && item.text == "all") {
        // Adds each known detail and goes on, so the items after "all" are still checked. The set
        // makes naming a detail twice harmless.
        s.observe.insert(details.begin(), details.end());
        continue;
      }
      if (!item.IsString() || std::find(details.begin(), details.end(), item.text) == details.end()) {
        Refuse(item, "observe: " + (item.IsString() ? "no detail \"" + item.text + "\"" + DidYouMean(item.text, details) : std::string("must be a detail name")) +
                         " (details: " + Joined(details) + ", or all)");
      }
      s.observe.insert(item.text);
    }
    if (s.observe.count("files")) {
      // Looks at variables the scenario mentions at all, so one set to null is refused as well.
      // The lookup in the refusal finds its member because the name was taken from that same
      // object.
      for (const auto& [name, value] : s.environment) {
        if (name == "KSR_QTV_OUT") {
          Refuse(*top.Get("environment")->Find(name),
                 "environment.KSR_QTV_OUT: with \"observe\": [\"files\"] the simulator sets it to the folder it watches");
        }
      }
    }
  }
  std::set<std::string> ids;
  if (const ZelHostJson* headers = top.Get("headers")) {
    if (!headers->IsArray()) Refuse(*headers, "headers: must be an array");
    for (std::size_t i = 0; i < headers->items.size(); ++i) {
      const std::string where = "headers[" + std::to_string(i) + "]";
      const ZelHostJson& json = headers->items[i];
      // One reader serves both the header and the command in it: ReadCommand asks for its members,
      // the lines after it ask for the header's, and Finish then knows them all.
      Members h(json, where);
      ZelHostHeader header;
      header.place = json.place;
      header.id = h.Text("id", "", true);
      if (header.id.empty()) Refuse(json, where + ".id: must not be empty");
      // insert reports false when the id is already in the set, which is what makes the second
      // header with that id the one refused.
      if (!ids.insert(header.id).second) Refuse(json, where + ".id: header \"" + header.id + "\" is declared twice");
      header.command = ReadCommand(h, where);
      header.accelerator = h.Text("accelerator", "");
      header.icon = h.Text("icon", "");
      header.available = h.Bool("available", true);
      if (const ZelHostJson* availability = h.Get("availability")) {
        // Given, the list must have five entries; left out, `availability` stays empty.
        if (!availability->IsArray() || availability->items.size() != 5) {
          Refuse(*availability, where + ".availability: must be an array of five integers (modes 1, 2, 4, 8, 16)");
        }
        for (const auto& item : availability->items) {
          header.availability.push_back(CheckedInteger(item, where + ".availability", kInt32, "an array of five integers"));
        }
      }
      h.Finish();
      s.headers.push_back(std::move(header));
    }
  }
  const ZelHostJson& steps = top.Need("steps");
  if (!steps.IsArray()) Refuse(steps, "steps: must be an array");
  for (std::size_t i = 0; i < steps.items.size(); ++i) {
    ZelHostStep step;
    // Steps count from 1, as messages and {"step": N} anchors do. That leaves 0 free to mean no
    // step.
    step.index = static_cast<int>(i) + 1;
    // Points into `s.root`, as the expected values of expectations do. The tree must not be
    // changed or released while the steps are in use.
    step.json = &steps.items[i];
    step.place = steps.items[i].place;
    // `s.steps` serves as the list of earlier steps. It holds just those, because this step is
    // added after the check.
    CheckStep(steps.items[i], ZelHostStepName(step.index), step, s.steps, s);
    s.steps.push_back(step);
  }
  top.Finish();
}

}  // namespace

std::string ZelHostScenarioError::Text() const {
  std::ostringstream out;
  out << file;
  // Lines count from 1, so a line of 0 means that no place is known, as when the file could not be
  // read. With a place the text reads like "a.json:12:5: steps: must be an array".
  if (place.line > 0) out << ":" << place.line << ":" << place.column;
  out << ": " << message;
  return out.str();
}

// Holds the values of "do". "expect" and "expectNo" are members of their own and are not in it.
const std::vector<std::string>& ZelHostStepKinds() { return kStepKinds; }

std::string ZelHostStepName(int index) { return "step " + std::to_string(index); }

// `value` may be null when only the name is to be tested, and it is left untouched for an unknown
// name. Names must match exactly, including their case.
bool ZelHostStatusValue(const std::string& name, std::int32_t* value) {
  static const std::pair<const char*, std::uint32_t> kNames[] = {
      {"S_OK", 0}, {"S_FALSE", 1}, {"E_FAIL", 0x80004005u}, {"E_INVALIDARG", 0x80070057u}, {"E_NOTIMPL", 0x80004001u}};
  for (const auto& [text, status] : kNames) {
    if (name == text) {
      // The table holds unsigned values, and the cast gives the signed form: 0x80004005 is
      // 2147500037 and becomes -2147467259.
      if (value) *value = static_cast<std::int32_t>(status);
      return true;
    }
  }
  return false;
}

bool ZelHostReadScenario(const std::string& text, const std::string& file, const std::string& directory,
                         ZelHostScenario& scenario, ZelHostScenarioError& error) {
  // Starts from an empty scenario, so nothing of an earlier reading is left when the object is
  // used again. After a failure it holds what was read up to the problem, so callers have to go by
  // the return value.
  scenario = ZelHostScenario{};
  scenario.file = file;
  scenario.directory = directory;
  error = ZelHostScenarioError{file, {}, {}};
  ZelHostJsonError jsonError;
  // The text is parsed straight into the scenario, since the steps and inline objects will point
  // into this tree. A syntax error ends the reading before any member is looked at.
  if (!ZelHostParseJson(text, scenario.root, jsonError)) {
    error.place = jsonError.place;
    error.message = jsonError.message;
    return false;
  }
  try {
    ReadScenario(scenario);
  } catch (const Refusal& refusal) {
    error.place = refusal.place;
    error.message = refusal.message;
    return false;
  }
  return true;
}

bool ZelHostLoadScenario(const std::string& path, ZelHostScenario& scenario, ZelHostScenarioError& error) {
  // Read with stdio so that the system's reason (no such file, a folder, no permission) can
  // be given.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  std::string text;
  // errno is saved at once, before another library call can change it.
  int reason = in ? 0 : errno;
  if (in) {
    char buffer[65536];
    // Appends by length, so a zero byte in the file does not cut the text short. The loop ends
    // when nothing more is read, which happens at the end of the file and on an error alike.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    // Tells an error from the end of the file. On Linux a folder can be opened for reading and
    // fails only here. EIO stands in when errno is 0, so that `reason` cannot stay 0 and pass a
    // failed read off as a complete one.
    if (std::ferror(in)) reason = errno ? errno : EIO;
    std::fclose(in);
  }
  if (reason != 0) {
    // No place is given, so ZelHostScenarioError::Text shows the file name and the reason without
    // a line and column.
    error = ZelHostScenarioError{path, {}, std::string("cannot read the scenario file: ") + std::strerror(reason)};
    return false;
  }
  const auto slash = path.find_last_of('/');
  // "a/b.json" gives "a" and "b.json" gives ".". For a file directly under the root the slash is
  // at 0, and one character is kept, so "/b.json" gives "/" and not an empty folder.
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  return ZelHostReadScenario(text, path, directory, scenario, error);
}

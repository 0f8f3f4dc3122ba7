// The session-file reader: a JSON description of a PLM world (docs/session-file.md).
// Every member is checked; the first problem refuses the whole file with
// "<origin>:<line>:<column>: <member path>: <problem>", the place being the member's (its
// name for a member given twice or unknown), the line and column counted in characters.
#include <algorithm>
#include <charconv>
#include <deque>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <simdjson.h>
#include <utf8.h>

#include <boost/unordered/unordered_flat_set.hpp>

#include "ZelJsonPlace.h"
#include "ZelPLMWorldState.h"

namespace zelplm {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;
using zeljson::PathFinder;
using zeljson::PlaceOf;
using zeljson::SyntaxErrorOffset;

const std::set<std::string, std::less<>>& WorldOperations() {
  static const std::set<std::string, std::less<>> names = {
      "server", "GetPLMIDFromPhysicalID", "LoadObjectsInSession", "GetMaskValuesFromList",
      "UpdateMissingAttributesForFTS", "GetUniqueChangeAction", "GetPLMIDOfTheCurrentAction",
      "CreateErrorMonitor", "GetConnectionService", "GetConnections", "GetCurrentSecurityContext",
      "ShowResultsInWindow", "GetSelectedResults", "CreateEmptyQueryObj", "GetResolutionSpace",
      "CheckAccess",
      "session.Create", "session.Start", "session.RecordWithAttributes", "session.Record",
      "session.Apply", "session.SetResolutionSpace", "session.RecordWithCEStamp", "session.End"};
  return names;
}

const std::set<std::string, std::less<>>& ObjectOperations() {
  static const std::set<std::string, std::less<>> names = {
      "GetAdpID", "GetPLMID", "GetReference", "GetReferenceInstanceOf", "GetNavigatedObject",
      "SupportsOperation", "CheckObjectWindow", "LoadObjectsInSession", "GetContextualMenu",
      // service requests that fail when they carry this object
      "GetPLMIDFromPhysicalID", "GetMaskValuesFromList", "UpdateMissingAttributesForFTS"};
  return names;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += '?';
      continue;
    }
    out += c;
  }
  return out + "\"";
}

const char* TypeName(element_type type) {
  switch (type) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return "a number";
    case element_type::STRING: return "a string";
    case element_type::BOOL: return "a boolean";
    case element_type::NULL_VALUE: return "null";
  }
  return "a value";
}

// What is read of an object a few places ahead of its head (ReadAhead).
struct Ahead {
  ZelPLMID_Any id;
  std::uint64_t nameHash = 0;
  bool idRead = false;
  bool nameRead = false;
};

// An object's "reference" or "shows", resolved once every object of the file is filed.
struct Link {
  int object;
  bool shows;
  std::string_view name;  // in the parsed file
  std::uint64_t hash;
};

class Reader {
 public:
  Reader(std::string_view origin, World& world, std::string& error)
      : _Origin(origin), _World(world), _Error(error) {}

  bool Read(std::string_view json, std::size_t readable);

 private:
  bool Fail(const std::string& path, const std::string& problem) { return FailAt(path, problem, false, 0); }
  // A problem of the member itself (given twice, unknown): placed at its name.
  bool FailAt(const std::string& path, const std::string& problem, bool atName, int occurrence) {
    const std::size_t offset = PathFinder(_Text).Find(path, atName, occurrence);
    _Error = _Origin + ":" + PlaceOf(_Text, offset == std::string_view::npos ? 0 : offset) + ": " + path + ": " + problem;
    return false;
  }
  bool Expected(const std::string& path, const char* what, element value) {
    return Fail(path, std::string("expected ") + what + ", found " + TypeName(value.type()));
  }

  // Walks an object's members, refusing a member given twice or not in `allowed`.
  template <class F>
  bool Members(const std::string& path, element value, std::initializer_list<std::string_view> allowed,
               F&& each) {
    object members;
    if (value.get(members) != simdjson::SUCCESS) return Expected(path, "an object", value);
    // The keys are views into the parsed file; a few are compared in turn, many through a
    // set of views.
    constexpr std::size_t kFew = 24;
    std::string_view few[kFew];
    std::size_t count = 0;
    boost::unordered_flat_set<std::string_view> many;
    const auto firstTime = [&](std::string_view key) {
      if (count < kFew) {
        for (std::size_t i = 0; i < count; ++i)
          if (few[i] == key) return false;
        few[count++] = key;
        return true;
      }
      if (many.empty()) many.insert(few, few + kFew);
      return many.insert(key).second;
    };
    // One text for the members' paths, rewritten for each (its room is kept across objects).
    const PathBuffer buffer(*this);
    std::string& memberPath = buffer.text;
    for (auto [key, member] : members) {
      memberPath.assign(path);
      if (!path.empty()) memberPath += '.';
      memberPath += key;
      if (!firstTime(key)) return FailAt(memberPath, "member given twice", true, 1);
      bool known = allowed.size() == 0;
      for (std::string_view name : allowed) known = known || name == key;
      if (!known) return FailAt(memberPath, "unknown member", true, 0);
      if (!each(key, member, memberPath)) return false;
    }
    return true;
  }
  template <class F>
  bool Items(const std::string& path, element value, F&& each) {
    array items;
    if (value.get(items) != simdjson::SUCCESS) return Expected(path, "an array", value);
    std::size_t i = 0;
    // One text for the items' paths, rewritten for each (its room is kept across arrays).
    const PathBuffer buffer(*this);
    std::string& itemPath = buffer.text;
    char digits[24];
    for (element item : items) {
      const auto written = std::to_chars(digits, digits + sizeof digits, i);
      itemPath.assign(path);
      itemPath += '[';
      itemPath.append(digits, written.ptr);
      itemPath += ']';
      if (!each(item, itemPath)) return false;
      ++i;
    }
    return true;
  }
  // The path texts of the walks, one per level of nesting, kept for the whole file: a path is
  // rewritten in place for each member or item, so that reading costs no text per element.
  struct PathBuffer {
    explicit PathBuffer(Reader& owner) : _Owner(owner), text(owner.PathAt(owner._Depth++)) {}
    ~PathBuffer() { --_Owner._Depth; }
    Reader& _Owner;
    std::string& text;
  };
  std::string& PathAt(std::size_t depth) {
    while (_Paths.size() <= depth) _Paths.emplace_back();
    return _Paths[depth];
  }
  static std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  bool String(const std::string& path, element value, std::string& out) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) return Expected(path, "a string", value);
    out = std::string(text);
    return true;
  }
  bool Text(const std::string& path, element value, ZelUnicodeString& out) {
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) return Expected(path, "a string", value);
    out = ZelUnicodeString(text);
    return true;
  }
  bool Boolean(const std::string& path, element value, bool& out) {
    if (value.get(out) != simdjson::SUCCESS) return Expected(path, "true or false", value);
    return true;
  }
  bool Int32(const std::string& path, element value, std::int32_t& out) {
    std::int64_t number = 0;
    if (value.get(number) != simdjson::SUCCESS) return Expected(path, "an integer", value);
    if (number < INT32_MIN || number > INT32_MAX) return Fail(path, "integer out of range");
    out = static_cast<std::int32_t>(number);
    return true;
  }
  bool Int(const std::string& path, element value, int& out) {
    std::int32_t number = 0;
    if (!Int32(path, value, number)) return false;
    out = number;
    return true;
  }
  bool Status(const std::string& path, element value, HRESULT& out) {
    std::int64_t number = 0;
    if (value.get(number) == simdjson::SUCCESS) {
      // Statuses are 32-bit: 0x80004005 may be written as 2147500037 or -2147467259.
      if (number < INT32_MIN || number > static_cast<std::int64_t>(UINT32_MAX))
        return Fail(path, "status out of range");
      out = static_cast<HRESULT>(static_cast<std::uint32_t>(number));
      return true;
    }
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) return Expected(path, "a status", value);
    std::optional<HRESULT> status = StatusFromText(text);
    if (!status) return Fail(path, "unknown status " + Quoted(text));
    out = *status;
    return true;
  }
  bool Failures(const std::string& path, element value, const std::set<std::string, std::less<>>& known,
                std::map<std::string, HRESULT, std::less<>>& out) {
    return Members(path, value, {}, [&](std::string_view key, element member, const std::string& p) {
      if (!known.count(key)) return Fail(p, "unknown operation");
      HRESULT status = S_OK;
      if (!Status(p, member, status)) return false;
      out[std::string(key)] = status;
      return true;
    });
  }
  // A name of an object of the file, resolved once all objects are read.
  bool Name(const std::string& path, element value, int& out) {
    std::string_view name;
    if (value.get(name) != simdjson::SUCCESS) return Expected(path, "a string", value);
    out = _World.byName.Find(name, _World.objects);
    if (out < 0) return Fail(path, "no object named " + Quoted(name));
    return true;
  }
  bool OptionalName(const std::string& path, element value, int& out) {
    out = -1;
    if (value.is_null()) return true;
    return Name(path, value, out);
  }

  bool ReadObjectHead(const std::string& path, element value, int index, const Ahead& ahead, Object& object);
  bool ReadObjectBody(const std::string& path, element value, int self, Object& object);
  // A "reference" or "shows" of the object `self`: null, or the name of an object of the
  // file, which may come after it.
  bool LinkOf(const std::string& path, element value, int self, bool shows) {
    if (value.is_null()) return true;
    std::string_view name;
    if (value.get(name) != simdjson::SUCCESS) return Expected(path, "a string", value);
    _Links.push_back(Link{self, shows, name, NameIndex::HashOf(name)});
    return true;
  }
  bool ResolveLinks();
  bool ReadMenu(const std::string& path, element value, std::vector<MenuItem>& items);
  bool ReadSelection(const std::string& path, element value);
  bool ReadConnections(const std::string& path, element value);
  bool ReadChangeActions(const std::string& path, element value);
  bool ReadBrowsers(const std::string& path, element value);
  bool ReadControls(const std::string& path, element value);
  bool ReadPolicies(const std::string& path, element value);

  std::string _Origin;
  World& _World;
  std::string& _Error;
  std::string_view _Text;
  std::vector<Link> _Links;
  std::deque<std::string> _Paths;  // stays put as it grows: a level's text is held while deeper ones are made
  std::size_t _Depth = 0;
};

}  // namespace

ZelPLMID_Any IdFromName(std::string_view name, std::uint64_t seed) {
  std::uint64_t h1 = 0xcbf29ce484222325ull;
  std::uint64_t h2 = seed;
  for (char c : name) {
    h1 = (h1 ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    h2 = (h2 ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
  ZelPLMID_Any::Bytes bytes{};
  for (int i = 0; i < 8; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h1 >> (8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(h2 >> (8 * i));
  }
  bytes[0] |= 1;  // never the empty identifier
  return ZelPLMID_Any(bytes);
}

namespace {

const char* DefaultTypeName(Kind kind) {
  switch (kind) {
    case Kind::Reference: return "Reference";
    case Kind::Instance: return "Instance";
    case Kind::Occurrence: return "Occurrence";
    case Kind::Other: return "Object";
  }
  return "Object";
}

// The name's hash and the physical id of an object of the file, read ahead of its head (its
// valid "id", or the one its name gives); each left unread when the head will find a problem.
void ReadAhead(element value, Ahead& out) {
  out = {};
  simdjson::dom::object members;
  if (value.get(members) != simdjson::SUCCESS) return;
  std::string_view name;
  element member;
  if (members["name"].get(member) == simdjson::SUCCESS && member.get(name) == simdjson::SUCCESS && !name.empty()) {
    out.nameHash = NameIndex::HashOf(name);
    out.nameRead = true;
  }
  if (members["id"].get(member) == simdjson::SUCCESS) {
    std::string_view text;
    ZelPLMID_Any id;
    if (member.get(text) != simdjson::SUCCESS || FAILED(id.FromString(text)) || id.IsEmpty()) return;
    out.id = id;
    out.idRead = true;
  } else if (out.nameRead) {
    out.id = IdFromName(name);
    out.idRead = true;
  }
}

// An object's name, identifier and kind, so that later members and other objects can name it.
// The object is filed by name and by id as `index`, each index searched once (a file refused
// leaves its world unused).
bool Reader::ReadObjectHead(const std::string& path, element value, int index, const Ahead& ahead, Object& object) {
  simdjson::dom::object members;
  if (value.get(members) != simdjson::SUCCESS) return Expected(path, "an object", value);
  element name;
  if (members["name"].get(name) != simdjson::SUCCESS) return Fail(path, "member \"name\" missing");
  // The head's texts are read as views; a path is made only for an error.
  std::string_view nameText;
  if (name.get(nameText) != simdjson::SUCCESS) return Expected(Join(path, "name"), "a string", name);
  object.name.assign(nameText);
  if (object.name.empty()) return Fail(Join(path, "name"), "empty name");
  if (!_World.byName.InsertNew(ahead.nameRead ? ahead.nameHash : NameIndex::HashOf(nameText), index, _World.objects))
    return Fail(Join(path, "name"), "name " + Quoted(object.name) + " given twice");
  element id;
  if (ahead.idRead) {
    object.id = ahead.id;  // read ahead: the id the lines below would give
  } else if (members["id"].get(id) == simdjson::SUCCESS) {
    std::string_view text;
    if (id.get(text) != simdjson::SUCCESS) return Expected(Join(path, "id"), "a string", id);
    if (FAILED(object.id.FromString(text)) || object.id.IsEmpty())
      return Fail(Join(path, "id"), "not a physical id (32 hexadecimal digits, not all zero): " + Quoted(text));
  } else {
    object.id = IdFromName(object.name);
  }
  if (!_World.byId.InsertNew(object.id, index))
    return Fail(Join(path, "id"), "physical id " + Quoted(object.id.ToString().Str()) + " given twice");
  element kind;
  if (members["kind"].get(kind) == simdjson::SUCCESS) {
    std::string_view text;
    if (kind.get(text) != simdjson::SUCCESS) return Expected(Join(path, "kind"), "a string", kind);
    if (text == "reference") object.kind = Kind::Reference;
    else if (text == "instance") object.kind = Kind::Instance;
    else if (text == "occurrence") object.kind = Kind::Occurrence;
    else if (text == "other") object.kind = Kind::Other;
    else return Fail(Join(path, "kind"), "unknown kind " + Quoted(text) + " (reference, instance, occurrence or other)");
  }
  object.alias = ZelUnicodeString(std::string_view(object.name));
  object.typeName = DefaultTypeName(object.kind);
  return true;
}

bool Reader::ReadObjectBody(const std::string& path, element value, int self, Object& object) {
  return Members(path, value,
                 {"name", "id", "kind", "alias", "type", "reference", "shows", "attributes", "operations",
                  "embedded", "ups", "modified", "deleted", "loaded", "simple", "component",
                  "browserObject", "windowStatus", "menu", "failures", "policy"},
                 [&](std::string_view key, element member, const std::string& p) -> bool {
    if (key == "name" || key == "id" || key == "kind") return true;
    if (key == "alias") return Text(p, member, object.alias);
    if (key == "type") return String(p, member, object.typeName);
    if (key == "reference") {
      if (object.kind != Kind::Instance) return Fail(p, "only an instance has a reference");
      return LinkOf(p, member, self, false);
    }
    if (key == "shows") {
      if (object.kind != Kind::Occurrence) return Fail(p, "only an occurrence shows an object");
      return LinkOf(p, member, self, true);
    }
    if (key == "attributes") {
      if (simdjson::dom::object given; member.get(given) == simdjson::SUCCESS)
        object.attributes.reserve(object.attributes.size() + given.size());
      return Members(p, member, {}, [&](std::string_view name, element v, const std::string& ap) {
        ZelUnicodeString text;
        if (!Text(ap, v, text)) return false;
        object.SetAttribute(name, text);
        return true;
      });
    }
    if (key == "operations") {
      if (array given; member.get(given) == simdjson::SUCCESS) object.operations.reserve(given.size());
      return Items(p, member, [&](element item, const std::string& ip) {
        std::int32_t code = 0;
        if (!Int32(ip, item, code)) return false;
        object.operations.push_back(code);
        return true;
      });
    }
    if (key == "embedded") return Boolean(p, member, object.embedded);
    if (key == "ups") return Boolean(p, member, object.ups);
    if (key == "modified") return Boolean(p, member, object.modified);
    if (key == "deleted") return Boolean(p, member, object.deleted);
    if (key == "loaded") return Boolean(p, member, object.loaded);
    if (key == "simple") return Boolean(p, member, object.simple);
    if (key == "component") return Boolean(p, member, object.component);
    if (key == "browserObject") return Boolean(p, member, object.browserObject);
    if (key == "windowStatus") return Int(p, member, object.windowStatus);
    if (key == "policy") return String(p, member, _World.objectPolicy[self]);
    if (key == "menu") {
      object.hasMenu = true;
      return ReadMenu(p, member, object.menu);
    }
    return Failures(p, member, ObjectOperations(), object.failures);
  });
}

bool Reader::ResolveLinks() {
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < _Links.size(); ++i) {
    if (i + kAhead < _Links.size()) _World.byName.Prefetch(_Links[i + kAhead].hash);
    const Link& link = _Links[i];
    const auto path = [&] {
      return "objects[" + std::to_string(link.object) + "]." + (link.shows ? "shows" : "reference");
    };
    const int target = _World.byName.Find(link.name, link.hash, _World.objects);
    if (target < 0) return Fail(path(), "no object named " + Quoted(link.name));
    if (!link.shows && _World.objects[static_cast<std::size_t>(target)].kind != Kind::Reference)
      return Fail(path(), "names an object that is not a reference");
    if (link.shows && target == link.object) return Fail(path(), "an occurrence cannot show itself");
    _World.objects[static_cast<std::size_t>(link.object)].target = target;
  }
  return true;
}

bool Reader::ReadMenu(const std::string& path, element value, std::vector<MenuItem>& items) {
  return Items(path, value, [&](element entry, const std::string& p) {
    MenuItem item;
    int kinds = 0;
    bool ok = Members(p, entry, {"starter", "container", "separator", "header", "items"},
                      [&](std::string_view key, element member, const std::string& mp) -> bool {
      if (key == "starter" || key == "container") {
        ++kinds;
        item.type = key == "starter" ? MenuItem::Type::Starter : MenuItem::Type::Container;
        return Text(mp, member, item.title);
      }
      if (key == "separator") {
        ++kinds;
        item.type = MenuItem::Type::Separator;
        bool flag = false;
        if (!Boolean(mp, member, flag)) return false;
        if (!flag) return Fail(mp, "a separator is written \"separator\": true");
        return true;
      }
      if (key == "header") return String(mp, member, item.header);
      return ReadMenu(mp, member, item.items);
    });
    if (!ok) return false;
    if (kinds != 1) return Fail(p, "a menu item is exactly one of \"starter\", \"container\", \"separator\"");
    if (item.type != MenuItem::Type::Container && !item.items.empty())
      return Fail(Join(p, "items"), "only a container has items");
    if (item.type == MenuItem::Type::Separator && !item.header.empty())
      return Fail(Join(p, "header"), "a separator has no header");
    item.name = item.title.ToZelString();
    item.headerId = ZelString(std::string_view(item.header));
    items.push_back(std::move(item));
    return true;
  });
}

bool Reader::ReadSelection(const std::string& path, element value) {
  _World.hasSelection = true;
  return Items(path, value, [&](element entry, const std::string& p) {
    std::vector<int> objects;
    if (entry.is_string()) {
      int index = -1;
      if (!Name(p, entry, index)) return false;
      objects.push_back(index);
    } else {
      bool ok = Items(p, entry, [&](element item, const std::string& ip) {
        int index = -1;
        if (!Name(ip, item, index)) return false;
        objects.push_back(index);
        return true;
      });
      if (!ok) return false;
      if (objects.empty()) return Fail(p, "an empty path");
    }
    for (int index : objects)
      if (!_World.objects[static_cast<std::size_t>(index)].loaded)
        return Fail(p, "names an object that is not loaded in the session");
    _World.selection.push_back(std::move(objects));
    return true;
  });
}

bool Reader::ReadConnections(const std::string& path, element value) {
  return Items(path, value, [&](element entry, const std::string& p) {
    Connection connection;
    connection.present = 0;
    bool parametersGiven = false;
    bool ok = Members(p, entry, {"repository", "state", "parameters"},
                      [&](std::string_view key, element member, const std::string& mp) -> bool {
      if (key == "repository") return String(mp, member, connection.repository);
      if (key == "state") return Int(mp, member, connection.state);
      parametersGiven = true;
      if (member.is_null()) {
        connection.present = 0x80000000u;  // the parameters cannot be had
        return true;
      }
      return Members(mp, member, {"ENV_SERVERPROTOCOL", "ENV_SERVERNAME", "ENV_SERVERPORT", "ENV_URI"},
                     [&](std::string_view name, element v, const std::string& vp) {
        const int slot = name == "ENV_SERVERPROTOCOL" ? 0 : name == "ENV_SERVERNAME" ? 1
                       : name == "ENV_SERVERPORT"     ? 2 : 3;
        if (!Text(vp, v, connection.values[slot])) return false;
        connection.present |= 1u << slot;
        return true;
      });
    });
    if (!ok) return false;
    (void)parametersGiven;
    _World.connections.push_back(std::move(connection));
    return true;
  });
}

bool Reader::ReadChangeActions(const std::string& path, element value) {
  return Members(path, value, {"multiChange", "current", "unique"},
                 [&](std::string_view key, element member, const std::string& p) -> bool {
    if (key == "multiChange") return Boolean(p, member, _World.multiChange);
    if (key == "current") return OptionalName(p, member, _World.currentChangeAction);
    return OptionalName(p, member, _World.uniqueChangeAction);
  });
}

bool Reader::ReadBrowsers(const std::string& path, element value) {
  return Members(path, value, {}, [&](std::string_view browser, element member, const std::string& p) {
    std::vector<BrowserResult>& results = _World.browsers[std::string(browser)];
    return Items(p, member, [&](element entry, const std::string& ip) {
      BrowserResult result;
      if (entry.is_string()) {
        if (!Name(ip, entry, result.object)) return false;
      } else {
        bool named = false;
        bool ok = Members(ip, entry, {"object", "queryObject"},
                          [&](std::string_view key, element v, const std::string& vp) -> bool {
          if (key == "object") {
            named = true;
            return Name(vp, v, result.object);
          }
          return Boolean(vp, v, result.queryObject);
        });
        if (!ok) return false;
        if (!named) return Fail(ip, "member \"object\" missing");
      }
      results.push_back(result);
      return true;
    });
  });
}

bool Reader::ReadControls(const std::string& path, element value) {
  _World.hasControls = true;
  return Items(path, value, [&](element entry, const std::string& p) {
    Control control;
    control.name = "control" + std::to_string(_World.controls.size() + 1);
    bool ok = Members(p, entry, {"name", "first", "answer", "second"},
                      [&](std::string_view key, element member, const std::string& mp) -> bool {
      if (key == "name") return String(mp, member, control.name);
      if (key == "first") return Status(mp, member, control.first);
      if (key == "answer") return Int(mp, member, control.answer);
      return Status(mp, member, control.second);
    });
    if (!ok) return false;
    _World.controls.push_back(std::move(control));
    return true;
  });
}

bool Reader::Read(std::string_view json, std::size_t readable) {
  _Text = json;
  // One parser per thread, kept: its buffers, as large as the largest file read, are not
  // made again (and paged in again) for every file.
  thread_local simdjson::dom::parser parser;
  std::optional<simdjson::padded_string> copy;
  simdjson::padded_string_view padded;
  if (readable >= json.size() + simdjson::SIMDJSON_PADDING) {
    padded = simdjson::padded_string_view(json.data(), json.size(), readable);
  } else {
    copy.emplace(json.data(), json.size());
    padded = *copy;
  }
  element root;
  if (auto error = parser.parse(padded).get(root); error != simdjson::SUCCESS) {
    _Error = _Origin + ":" + PlaceOf(json, SyntaxErrorOffset(json)) + ": not valid JSON: " + simdjson::error_message(error);
    return false;
  }
  if (!root.is_object()) return Expected("(top level)", "an object", root);

  // Objects first: every other member names them.
  element objects;
  if (root["objects"].get(objects) == simdjson::SUCCESS) {
    // Each object is made where it stays and read whole while its part of the file and its
    // place are at hand: one pass over both. The names and ids of the objects a few places
    // ahead are read first and their lines of the name and id indexes fetched, so that filing
    // an object waits for no memory. The names an object gives of others are resolved once
    // all are filed, so that a problem is reported as if every object's name, id and kind
    // were read first and then the rest of each: the first of the heads, else the first of
    // the rest in the order of the file (only heads are read after a problem of the rest).
    constexpr std::size_t kAhead = 8;
    std::size_t count = 0;
    array list;
    if (objects.get(list) == simdjson::SUCCESS) {
      count = list.size();
      // The world may come with storage for its objects (the replaced world's): used when it
      // is not more than twice what the file needs.
      if (_World.objects.capacity() / 2 > count) std::vector<Object>().swap(_World.objects);
      _World.objects.reserve(count);
      _World.byName.Reserve(count, _World.objects);
      _World.byId.Reserve(count);
    }
    Ahead ahead[kAhead];
    array::iterator next;
    if (count > 0) next = list.begin();
    std::size_t aheadAt = 0;
    const auto readAhead = [&] {
      Ahead& read = ahead[aheadAt % kAhead];
      ReadAhead(*next, read);
      if (read.nameRead) _World.byName.Prefetch(read.nameHash);
      if (read.idRead) _World.byId.Prefetch(read.id);
      ++next;
      ++aheadAt;
    };
    while (aheadAt < std::min(kAhead, count)) readAhead();
    bool restFailed = false;
    std::string restProblem;
    bool ok = Items("objects", objects, [&](element entry, const std::string& p) {
      const std::size_t i = _World.objects.size();
      // The object's own read is taken before its slot is read again for one further ahead.
      const Ahead read = i < aheadAt ? ahead[i % kAhead] : Ahead{};
      if (aheadAt < count) readAhead();
      Object& object = _World.objects.emplace_back();
      if (!ReadObjectHead(p, entry, static_cast<int>(i), read, object)) return false;
      if (!restFailed && !ReadObjectBody(p, entry, static_cast<int>(i), object)) {
        restFailed = true;
        restProblem = std::move(_Error);
      }
      return true;
    });
    if (!ok || !ResolveLinks()) return false;
    if (restFailed) {
      _Error = std::move(restProblem);
      return false;
    }
  }
  const bool ok = Members("", root,
                 {"objects", "selection", "connections", "securityContext", "changeActions", "access",
                  "browser", "lifecycleControls", "results", "upsMessage", "modifiedText", "failures", "policies"},
                 [&](std::string_view key, element member, const std::string& p) -> bool {
    if (key == "objects") return true;
    if (key == "selection") return ReadSelection(p, member);
    if (key == "connections") return ReadConnections(p, member);
    if (key == "securityContext") {
      if (member.is_null()) return true;
      std::string context;
      if (!String(p, member, context)) return false;
      _World.securityContext = context;
      return true;
    }
    if (key == "changeActions") return ReadChangeActions(p, member);
    if (key == "access")
      return Members(p, member, {}, [&](std::string_view command, element v, const std::string& ap) {
        if (v.is_null()) {
          _World.access[std::string(command)] = Access::Unanswered;
          return true;
        }
        bool granted = false;
        if (!Boolean(ap, v, granted)) return false;
        _World.access[std::string(command)] = granted ? Access::Granted : Access::Refused;
        return true;
      });
    if (key == "browser") return ReadBrowsers(p, member);
    if (key == "lifecycleControls") return ReadControls(p, member);
    if (key == "results")
      return Members(p, member, {"message"}, [&](std::string_view, element v, const std::string& rp) {
        return Text(rp, v, _World.resultsMessage);
      });
    if (key == "upsMessage") return Text(p, member, _World.upsText);
    if (key == "modifiedText") {
      if (member.is_null()) {
        _World.modifiedText.emplace(std::nullopt);
        return true;
      }
      ZelUnicodeString text;
      if (!Text(p, member, text)) return false;
      _World.modifiedText.emplace(text);
      return true;
    }
    if (key == "policies") return ReadPolicies(p, member);
    return Failures(p, member, WorldOperations(), _World.failures);
  });
  if (!ok) return false;
  // An object's own policy names one of the file's.
  for (const auto& [position, name] : _World.objectPolicy)
    if (!_World.policies.count(name))
      return Fail("objects[" + std::to_string(position) + "].policy", "no policy named " + Quoted(name));
  return true;
}

bool Reader::ReadPolicies(const std::string& path, element value) {
  return Members(path, value, {}, [&](std::string_view name, element policy, const std::string& p) {
    Policy& states = _World.policies[std::string(name)];
    return Members(p, policy, {}, [&](std::string_view state, element next, const std::string& sp) {
      std::vector<std::string>& targets = states[std::string(state)];
      return Items(sp, next, [&](element item, const std::string& ip) {
        std::string target;
        if (!String(ip, item, target)) return false;
        targets.push_back(std::move(target));
        return true;
      });
    });
  });
}

}  // namespace

std::optional<HRESULT> StatusFromText(std::string_view text) {
  static const std::pair<std::string_view, HRESULT> kNames[] = {
      {"S_OK", S_OK},           {"S_FALSE", S_FALSE},           {"E_FAIL", E_FAIL},
      {"E_NOTIMPL", E_NOTIMPL}, {"E_NOINTERFACE", E_NOINTERFACE}, {"E_INVALIDARG", E_INVALIDARG},
      {"E_OUTOFMEMORY", E_OUTOFMEMORY}};
  for (const auto& [name, status] : kNames)
    if (name == text) return status;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint32_t value = 0;
    const char* first = text.data() + 2;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value, 16);
    if (ec == std::errc() && end == last) return static_cast<HRESULT>(value);
  }
  return std::nullopt;
}

bool ParseWorld(std::string_view json, std::string_view origin, World& world, std::string& error) {
  return ParseWorld(json, json.size(), origin, world, error);
}

bool ParseWorld(std::string_view json, std::size_t readable, std::string_view origin, World& world,
                std::string& error) {
  Reader reader(origin, world, error);
  return reader.Read(json, readable);
}

}  // namespace zelplm

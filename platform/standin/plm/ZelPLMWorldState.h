// Inside of the PLM world: the state the PLM services answer from. Not part of the
// platform's interface; the services, the session objects and the session-file reader
// share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__)))
#include <pthread.h>
#endif

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include "ZelHostJournal.h"
#include "ZelPLMID.h"
#include "ZelPLMWorld.h"
#include "ZelStatus.h"
#include "ZelUnicodeString.h"

namespace zelplm {

enum class Kind { Reference, Instance, Occurrence, Other };

// One item of a context menu: a submenu, a command starter or a separator.
struct MenuItem {
  enum class Type { Container, Starter, Separator } type = Type::Starter;
  ZelUnicodeString title;
  std::string header;  // command header identifier; empty: none
  std::vector<MenuItem> items;
  // The item's name (its title's bytes) and header identifier as the menu tree takes them,
  // made once when the item is read: a menu is built anew at every request.
  ZelString name, headerId;
};

// The fields that the services read for every object of a large list come first, in the
// order of how often they are read: identity, kind and state flags, the alias (every list
// sent to a page names each object), then failures and operations; an object's id, flags and
// alias lie in its first two cache lines, so that a visit of an object in random order for
// its name and identity reads those two lines only. A few operation codes are held in place.
struct alignas(64) Object {
  ZelPLMID_Any id;
  Kind kind = Kind::Other;
  int target = -1;  // instance: its reference; occurrence: the object it shows
  bool embedded = false;
  bool ups = false;
  bool modified = false;
  bool deleted = false;
  bool loaded = true;
  bool simple = true;
  bool component = true;
  bool browserObject = true;  // answers the results browser's interface (ZelISkarvoBrowserObject)
  bool hasMenu = false;
  int windowStatus = 0;
  ZelUnicodeString alias;
  std::map<std::string, HRESULT, std::less<>> failures;
  boost::container::small_vector<std::int32_t, 4> operations;
  std::string name;
  std::vector<std::pair<std::string, ZelUnicodeString>> attributes;
  std::string typeName;
  std::vector<MenuItem> menu;

  const ZelUnicodeString* Attribute(std::string_view attribute) const;
  void SetAttribute(std::string_view attribute, const ZelUnicodeString& value);
  void SetAttribute(std::string_view attribute, std::string_view value);
  HRESULT Failure(std::string_view operation) const {
    // Nearly every object has none: no search of an empty map.
    if (failures.empty()) return S_OK;
    return FailureOf(operation);
  }
  ZelPLMID PLMID() const { return simple ? ZelPLMID::MakeSimple(id) : ZelPLMID::MakeComposite(id); }

 private:
  HRESULT FailureOf(std::string_view operation) const;
};

struct Connection {
  std::string repository;
  int state = 0;
  ZelUnicodeString values[4];
  unsigned present = 0;  // bit i: values[i] given
};

struct BrowserResult {
  int object = -1;
  bool queryObject = true;
};

enum class Access { Granted, Refused, Unanswered };

struct Control {
  std::string name;
  HRESULT first = S_OK;
  int answer = 0;
  HRESULT second = 0;
};

struct Counter {
  int requests = 0;
  int identifiers = 0;
};

// Physical id -> position in the world's objects: an open-addressing table of 20-byte
// slots, three to a cache line, at most half full, so that a search reads one line nearly
// always; a batch of searches fetches the lines of the ids ahead first (Prefetch).
class IdIndex {
 public:
  int Find(const ZelPLMID_Any& id) const;  // -1 when unknown
  bool Contains(const ZelPLMID_Any& id) const { return Find(id) >= 0; }
  // Files the id at `position`, in place of what it had.
  void Insert(const ZelPLMID_Any& id, int position);
  // Files a new id at `position` in one search; false, nothing changed, for an id filed before.
  bool InsertNew(const ZelPLMID_Any& id, int position);
  // Room for `count` ids without growing again.
  void Reserve(std::size_t count);
  void Prefetch(const ZelPLMID_Any& id) const {
    if (!_Lines.empty()) __builtin_prefetch(&_Lines[HashOf(id) & (_Lines.size() - 1)]);
  }

 private:
  struct Slot {
    ZelPLMID_Any::Bytes key;
    std::int32_t position;  // + 1; 0: free
  };
  struct alignas(64) Line {
    Slot slots[3];
  };
  static std::size_t HashOf(const ZelPLMID_Any& id);
  Slot* SlotOf(const ZelPLMID_Any& id, std::size_t hash);  // the id's slot, or the free one that ends its search
  void Grow(std::size_t lines);

  std::vector<Line> _Lines;  // a power of two in size
  std::size_t _Used = 0;
};

// Name -> position in the world's objects: an open-addressing table of 8-byte slots (a tag
// of the name's hash and the position), eight to a cache line, at most half full. The names
// stay in the objects; a slot whose tag matches is checked there. Filing the objects of a
// large file reads one line per name nearly always, and the reader fetches the lines of the
// names ahead first (Prefetch).
class NameIndex {
 public:
  static std::uint64_t HashOf(std::string_view name) { return std::hash<std::string_view>()(name); }
  // -1 when no object of `objects` has that name.
  int Find(std::string_view name, const std::vector<Object>& objects) const { return Find(name, HashOf(name), objects); }
  int Find(std::string_view name, std::uint64_t hash, const std::vector<Object>& objects) const;
  // Files objects[position] by its name, whose hash is `hash`, in one search; false, nothing
  // changed, when another object of that name was filed before.
  bool InsertNew(std::uint64_t hash, int position, const std::vector<Object>& objects);
  // Room for `count` names without growing again.
  void Reserve(std::size_t count, const std::vector<Object>& objects);
  void Prefetch(std::uint64_t hash) const {
    // The address is made as a number and asked for without a test: GCC drops a prefetch that
    // is the only thing a branch does. A prefetch never faults, whatever the address (with no
    // lines yet, one that is not the table's).
    const std::uintptr_t lines = reinterpret_cast<std::uintptr_t>(_Lines.data());
    __builtin_prefetch(reinterpret_cast<const void*>(lines + (hash & (_Lines.size() - 1)) * sizeof(Line)));
  }

 private:
  struct Slot {
    std::uint32_t tag;      // the hash's upper half
    std::int32_t position;  // + 1; 0: free
  };
  struct alignas(64) Line {
    Slot slots[8];
  };
  static std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  void Grow(std::size_t lines, const std::vector<Object>& objects);

  std::vector<Line> _Lines;  // a power of two in size
  std::size_t _Used = 0;
};

// A lifecycle policy: each state and the states an object in it may move to.
using Policy = std::map<std::string, std::vector<std::string>, std::less<>>;

using Attributes = std::vector<std::pair<std::string, ZelUnicodeString>>;

// One difference between the server and the session (CheckAgreement).
struct Disagreement {
  std::string object, attribute, server, session;
};

struct World {
  // Described by the session file.
  std::vector<Object> objects;
  // Physical id -> object.
  IdIndex byId;
  // Name -> object.
  NameIndex byName;
  bool hasSelection = false;                // the file gives a current selection
  std::vector<std::vector<int>> selection;  // paths, root first
  std::vector<Connection> connections;
  std::optional<std::string> securityContext;
  bool multiChange = false;
  int currentChangeAction = -1;
  int uniqueChangeAction = -1;
  std::map<std::string, Access, std::less<>> access;
  std::map<std::string, std::vector<BrowserResult>, std::less<>> browsers;
  bool hasControls = false;
  std::vector<Control> controls;
  ZelUnicodeString resultsMessage;
  ZelUnicodeString upsText{"UPS data"};
  // What HasBeenModified hands back for modified objects: unset, their aliases one a line;
  // set to nullopt, no text at all.
  std::optional<std::optional<ZelUnicodeString>> modifiedText;
  std::map<std::string, HRESULT, std::less<>> failures;
  std::map<std::string, Policy, std::less<>> policies;     // by name
  boost::unordered_flat_map<int, std::string> objectPolicy;  // object position -> policy name, when the object names one

  // The server's side. An object's attributes are the session's copy; the server shares it
  // until one side first departs from it, and keeps its own copy from then on (at most one
  // per object changed, so that a large world costs nothing more). `deleted` of an object is
  // the server's; the session holds an object while it is `loaded`.
  boost::unordered_flat_map<int, Attributes> serverCopies;  // object position -> the server's attributes
  std::vector<Object> created;                              // made on the server by the page's requests; not in the session
  // What the page's requests changed on the server (object position, attribute), and the
  // objects they deleted: what the agreement check compares.
  std::set<std::pair<int, std::string>> pageChanged;
  std::set<int> pageDeleted;
  // The differences journaled so far, with their values: (object, attribute) -> (server, session).
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> staleJournaled;

  // Grown while the world serves.
  std::map<std::string, Counter, std::less<>> counters;
  std::vector<ZelPLMWorld::ResultsWindow> resultsWindows;
  bool controlsBuilt = false;
  int controlCleanCount = 0;
  int unlockDepth = 0;
};

// The world's lock: recursive, since the services call one another while they hold it.
// Everything runs on the host's user-interface thread and the lock only keeps a stray thread
// from seeing a half-replaced world, yet it is taken for nearly every call of the services, a
// few times per object of a large list: taking it when free is one compare-and-exchange and
// giving it back a plain store (a recursive mutex costs two atomic operations and two calls),
// and the thread that holds it takes it again with a count alone. A thread that finds it held
// by another yields until it is free.
class WorldLock {
 public:
  void lock() noexcept {
    const void* self = Self();
    if (_Owner.load(std::memory_order_relaxed) == self) {
      ++_Depth;
      return;
    }
    const void* none = nullptr;
    while (!_Owner.compare_exchange_weak(none, self, std::memory_order_acquire, std::memory_order_relaxed)) {
      none = nullptr;
      std::this_thread::yield();
    }
    _Depth = 1;
  }
  void unlock() noexcept {
    if (--_Depth == 0) _Owner.store(nullptr, std::memory_order_release);
  }

 private:
  // A token of the calling thread: its thread pointer, which no two live threads share.
  static const void* Self() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    return __builtin_thread_pointer();
#else
    return reinterpret_cast<const void*>(pthread_self());
#endif
  }

  std::atomic<const void*> _Owner{nullptr};
  int _Depth = 0;  // read and written by the owner only
};

// The world, under its lock.
extern WorldLock g_WorldLock;
inline WorldLock& Lock() { return g_WorldLock; }
World& TheWorld();

// Lookups; null when unknown.
Object* Find(const ZelPLMID_Any& id);
// The same, tried first at `hint` (a position in the world's objects that a handle
// remembered): a handle finds its object without a search while the world is the one it
// was made in, and by its id once the world has changed.
inline Object* Find(const ZelPLMID_Any& id, int hint);
// The position of a world object in the world's objects; -1 for an object elsewhere.
int PositionOf(const Object& object);
Object* FindByName(std::string_view name);
int IndexOf(const ZelPLMID_Any& id);

// An id's text as the host writes it (ZelPLMID_Any::ToString): 32 upper-case hexadecimal
// digits, made in one text of that size.
std::string PhysicalIdText(const ZelPLMID_Any& id);

// Two ids alike, compared as two words (the ids' own comparison calls memcmp).
inline bool SameId(const ZelPLMID_Any& a, const ZelPLMID_Any& b) {
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.GetBytes().data(), 8);
  std::memcpy(&a1, a.GetBytes().data() + 8, 8);
  std::memcpy(&b0, b.GetBytes().data(), 8);
  std::memcpy(&b1, b.GetBytes().data() + 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline Object* Find(const ZelPLMID_Any& id, int hint) {
  std::vector<Object>& objects = TheWorld().objects;
  if (hint >= 0 && static_cast<std::size_t>(hint) < objects.size()) {
    Object& object = objects[static_cast<std::size_t>(hint)];
    if (SameId(object.id, id)) return &object;  // ids are unique in a world
  }
  return Find(id);
}

// The failure set for an operation (S_OK when none).
HRESULT Failure(std::string_view operation);
// One server request of `service` with `count` identifiers: journaled and counted. Answers
// the failure set for the service or for "server", else `objectFailure` (the failure one of
// the request's objects has for the service), S_OK when it goes through.
HRESULT ServerRequest(std::string_view service, int count,
                      std::vector<std::pair<std::string, ZelJournalValue>> extra = {}, HRESULT objectFailure = S_OK);

// The server's side of the world (ZelPLMServerState.cpp).
// The server's attributes of the object at `position`.
const Attributes& ServerAttributes(int position);
const ZelUnicodeString* ServerAttribute(const Object& object, std::string_view attribute);
// A change of the server only, made by a page's request (noted for the agreement check).
void SetServerAttribute(Object& object, std::string_view attribute, std::string_view value);
void DeleteOnServer(Object& object);
// A change of the session only, made by the host's session services: the server keeps what
// it had.
void SetSessionAttribute(Object& object, std::string_view attribute, std::string_view value);
// A change of both alike (a test's own change, which is no traffic of the page).
void SetBothAttribute(Object& object, std::string_view attribute, const ZelUnicodeString& value);
// The session takes the server's state of one object (a reload), or of every object (a
// refresh of the session).
void ReloadFromServer(Object& object);
void RefreshSessionFromServer();
// An object of the server by name or physical id text: a world object, or one created on
// the server; null when none.
Object* ServerObject(std::string_view nameOrId);
// The policy that applies to an object (its own, else its type's); null when none.
const Policy* PolicyOf(const Object& object);
// Where the server and the session differ on what the page's requests changed, for every
// object the session holds.
std::vector<Disagreement> Disagreements();

// Parses a session file's text into `world`; false with `error` set. `readable`: how many
// bytes from the text's start may be read (at least its size); with room enough after the
// text the parser reads it where it is instead of copying it first.
bool ParseWorld(std::string_view json, std::string_view origin, World& world, std::string& error);
bool ParseWorld(std::string_view json, std::size_t readable, std::string_view origin, World& world, std::string& error);

// The physical id a session file gives an object named without one: a hash of the name.
// Another `seed` gives ids of another family (objects the server creates), which never meet
// those of the file.
inline constexpr std::uint64_t kFileIdSeed = 0x6c62272e07bb0142ull;
ZelPLMID_Any IdFromName(std::string_view name, std::uint64_t seed = kFileIdSeed);

// Reads a status written in a session file or a test: "S_OK", "E_FAIL", "0x80004005", ...
std::optional<HRESULT> StatusFromText(std::string_view text);

}  // namespace zelplm

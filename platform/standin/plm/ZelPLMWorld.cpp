// The PLM world's control face (ZelPLMWorld.h): loading a world, reaching its objects by name,
// changing them and injecting failures, and what tests read back.
#include "ZelPLMWorld.h"

#include <cstring>
#include <filesystem>
#include <utility>
#include <fstream>
#include <sstream>

#include "ZelCSO.h"
#include "ZelHostControls.h"
#include "ZelPlatformReset.h"
#include "ZelPLMSessionObject.h"
#include "ZelPLMSessionRefresh.h"
#include "ZelPLMWorldState.h"
#include "ZelSanitizedAddresses.h"
#include "ZelShortText.h"
#include "ZelWebServer.h"

namespace zelplm {

constinit WorldLock g_WorldLock;  // usable before any dynamic initialiser runs

// The World keeps one address for the whole process: a load or a clear assigns into it. A
// reference to the World therefore stays good across loads, while a pointer into its objects does
// not.
World& TheWorld() {
  static World* world = new World();  // lives for the process: handles may outlive tests
  return *world;
}

// Scans in order and answers the first match. The pointer leads into the attribute list itself, so
// it must not be kept across a SetAttribute that appends, which can move the list.
const ZelUnicodeString* Object::Attribute(std::string_view attribute) const {
  for (const auto& [attributeName, value] : attributes)
    if (zeltext::SameShortText(attributeName, attribute)) return &value;
  return nullptr;
}

void Object::SetAttribute(std::string_view attribute, const ZelUnicodeString& value) {
  for (auto& [attributeName, old] : attributes)
    if (attributeName == attribute) {
      old = value;
      return;
    }
  attributes.emplace_back(std::string(attribute), value);
}

// Takes the value as plain text and makes a string object just for a new attribute; an equal value
// is left untouched.
void Object::SetAttribute(std::string_view attribute, std::string_view value) {
  for (auto& [attributeName, old] : attributes)
    if (attributeName == attribute) {
      if (old.Utf8() != value) old.Assign(value);  // in the attribute's own buffer when it is large enough
      return;
    }
  attributes.emplace_back(std::string(attribute), ZelUnicodeString(value));
}

// S_OK stands for "no failure set for this operation", so callers can use the result directly as a
// status.
HRESULT Object::FailureOf(std::string_view operation) const {
  auto it = failures.find(operation);
  return it == failures.end() ? S_OK : it->second;
}

// The pointer leads into the world's vector of objects: it holds until that vector is replaced or
// grows, so use it under the lock and keep the id, not the pointer.
Object* Find(const ZelPLMID_Any& id) {
  const int index = IndexOf(id);
  return index < 0 ? nullptr : &TheWorld().objects[static_cast<std::size_t>(index)];
}

// Tells where an object lies from its address alone, without hashing its id. A copy of a world
// object lies outside the vector and gives -1.
int PositionOf(const Object& object) {
  const std::vector<Object>& objects = TheWorld().objects;
  // std::less orders pointers into unrelated storage too, where the built-in < promises nothing;
  // the object may well not belong to the vector.
  const std::less<const Object*> before;
  if (objects.empty() || before(&object, objects.data()) || !before(&object, objects.data() + objects.size()))
    return -1;
  return static_cast<int>(&object - objects.data());
}

int IndexOf(const ZelPLMID_Any& id) { return TheWorld().byId.Find(id); }

std::size_t IdIndex::HashOf(const ZelPLMID_Any& id) { return std::hash<ZelPLMID_Any>()(id); }

// Linear probing, a line of slots at a time, wrapping at the end. Answers the slot that holds the
// id or else the first empty one, where it would go. The number of lines must be a power of two
// for the mask to work, and an empty slot must exist or the search for an absent id would not end;
// the growth rule in the insert methods keeps both true.
IdIndex::Slot* IdIndex::SlotOf(const ZelPLMID_Any& id, std::size_t hash) {
  const std::size_t mask = _Lines.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask)
    for (Slot& slot : _Lines[at].slots)
      if (slot.position == 0 || slot.key == id.GetBytes()) return &slot;
}

int IdIndex::Find(const ZelPLMID_Any& id) const {
  // SlotOf needs at least one line: with none, its mask would wrap round to the largest number.
  if (_Lines.empty()) return -1;
  // The cast lets reading and inserting share one probe; the slot is not written here.
  const Slot* slot = const_cast<IdIndex*>(this)->SlotOf(id, HashOf(id));
  // Slots store the position plus one, with 0 for empty, so an empty slot comes out as -1, the
  // answer for "not found".
  return slot->position - 1;
}

// An id already present gets the new position: the last insert wins, where InsertNew keeps the
// first.
void IdIndex::Insert(const ZelPLMID_Any& id, int position) {
  // Allows three entries for every two lines. With 8 lines, the 12th entry still fits (24 against
  // 24) and the 13th (26 against 24) doubles them to 16. This must come before SlotOf, since
  // growing replaces the lines its pointer leads into.
  if ((_Used + 1) * 2 > _Lines.size() * 3) Grow(_Lines.empty() ? 8 : _Lines.size() * 2);
  Slot* slot = SlotOf(id, HashOf(id));
  if (slot->position == 0) {
    slot->key = id.GetBytes();
    ++_Used;
  }
  slot->position = position + 1;
}

// Refuses a duplicate id and leaves its first position in place, so a caller learns of the clash
// from the one probe that also inserts.
bool IdIndex::InsertNew(const ZelPLMID_Any& id, int position) {
  if ((_Used + 1) * 2 > _Lines.size() * 3) Grow(_Lines.empty() ? 8 : _Lines.size() * 2);
  Slot* slot = SlotOf(id, HashOf(id));
  if (slot->position != 0) return false;
  slot->key = id.GetBytes();
  slot->position = position + 1;
  ++_Used;
  return true;
}

// Finds the line count by the same limit as the inserts, so that adding up to this many ids to an
// empty index does not grow it again. For 100 ids, 64 lines are too few (200 against 192), so it
// takes 128. A table that is already larger is kept.
void IdIndex::Reserve(std::size_t count) {
  std::size_t lines = 8;
  while (count * 2 > lines * 3) lines *= 2;
  if (lines > _Lines.size()) Grow(lines);
}

void IdIndex::Grow(std::size_t lines) {
  // The new empty lines go in first, because SlotOf searches _Lines: each old slot is then placed
  // by its hash under the new mask. The count of used slots stays as it was.
  std::vector<Line> old = std::exchange(_Lines, std::vector<Line>(lines));
  for (const Line& line : old)
    for (const Slot& slot : line.slots)
      if (slot.position != 0) *SlotOf(ZelPLMID_Any(slot.key), HashOf(ZelPLMID_Any(slot.key))) = slot;
}

// The slots hold no names, just a tag from the hash and a position, so the objects passed must be
// those the index was built on. The tag spares most string comparisons; the name itself decides,
// as two names can share a tag.
int NameIndex::Find(std::string_view name, std::uint64_t hash, const std::vector<Object>& objects) const {
  if (_Lines.empty()) return -1;
  const std::size_t mask = _Lines.size() - 1;
  const std::uint32_t tag = TagOf(hash);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask)
    for (const Slot& slot : _Lines[at].slots) {
      // An insert fills the first empty slot on its path, so meeting one proves the name absent.
      if (slot.position == 0) return -1;
      if (slot.tag == tag && objects[static_cast<std::size_t>(slot.position - 1)].name == name) return slot.position - 1;
    }
}

// The object must already stand at `position`, since its name is read from there. For a name
// already present the answer is false and the earlier object keeps it.
bool NameIndex::InsertNew(std::uint64_t hash, int position, const std::vector<Object>& objects) {
  // Up to four entries per line on average: 4 lines take 16 names, and the 17th (34 against 32)
  // doubles them to 8.
  if ((_Used + 1) * 2 > _Lines.size() * 8) Grow(_Lines.empty() ? 4 : _Lines.size() * 2, objects);
  const std::string& name = objects[static_cast<std::size_t>(position)].name;
  const std::size_t mask = _Lines.size() - 1;
  const std::uint32_t tag = TagOf(hash);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask)
    for (Slot& slot : _Lines[at].slots) {
      if (slot.position == 0) {
        slot = Slot{tag, position + 1};
        ++_Used;
        return true;
      }
      if (slot.tag == tag && objects[static_cast<std::size_t>(slot.position - 1)].name == name) return false;
    }
}

// The same limit as in InsertNew: for 100 names, 16 lines are too few (200 against 128), so 32 are
// made.
void NameIndex::Reserve(std::size_t count, const std::vector<Object>& objects) {
  std::size_t lines = 4;
  while (count * 2 > lines * 8) lines *= 2;
  if (lines > _Lines.size()) Grow(lines, objects);
}

void NameIndex::Grow(std::size_t lines, const std::vector<Object>& objects) {
  std::vector<Line> old = std::exchange(_Lines, std::vector<Line>(lines));
  const std::size_t mask = lines - 1;
  for (const Line& line : old)
    for (const Slot& slot : line.slots) {
      if (slot.position == 0) continue;
      // The old slot keeps only the hash's upper half: the name gives the whole hash again.
      const std::uint64_t hash = HashOf(objects[static_cast<std::size_t>(slot.position - 1)].name);
      // Names in the old table are already distinct, so each slot goes to the first free place on
      // its path without any comparison of names.
      for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot* free = nullptr;
        for (Slot& candidate : _Lines[at].slots)
          if (candidate.position == 0) {
            free = &candidate;
            break;
          }
        if (free) {
          *free = slot;
          // Leaves the probing of lines; the break above left just the slots of one line.
          break;
        }
      }
    }
}

Object* FindByName(std::string_view name) {
  World& world = TheWorld();
  const int position = world.byName.Find(name, world.objects);
  return position < 0 ? nullptr : &world.objects[static_cast<std::size_t>(position)];
}

HRESULT Failure(std::string_view operation) {
  const World& world = TheWorld();
  auto it = world.failures.find(operation);
  return it == world.failures.end() ? S_OK : it->second;
}

// Stands for one request to the server: counts it, settles its status and journals it. Takes no
// lock itself, though it changes the world's counters.
HRESULT ServerRequest(std::string_view service, int count,
                      std::vector<std::pair<std::string, ZelJournalValue>> extra, HRESULT objectFailure) {
  World& world = TheWorld();
  Counter& counter = world.counters[std::string(service)];
  // Counted before the status is known, so requests made to fail show in the counts as well.
  ++counter.requests;
  counter.identifiers += count;
  // The first failure wins: the service's own, then the one set for "server", which hits every
  // service, then the object's. A success code set for a service does not stop the search and is
  // replaced by what follows.
  HRESULT status = Failure(service);
  if (SUCCEEDED(status)) status = Failure("server");
  if (SUCCEEDED(status)) status = objectFailure;
  if (ZelHostJournal::IsObserved()) {
    ZelJournalEvent event{"server.request", {{"service", std::string(service)},
                                             {"count", static_cast<std::int64_t>(count)}}};
    for (auto& field : extra) event.fields.push_back(std::move(field));
    // A request that succeeds is journaled without a status field.
    if (FAILED(status)) event.fields.emplace_back("status", static_cast<std::int64_t>(status));
    ZelHostJournal::Report(std::move(event));
  }
  return status;
}

namespace {

// The PLM servers of the world's connections, served from the local web root (the
// repository's web pages unless a host set another).
std::vector<std::string>& RegisteredServers() {
  static std::vector<std::string>* servers = new std::vector<std::string>();
  return *servers;
}

// Withdraws the servers of the previous call before registering those of this world, so that
// servers of a replaced world do not go on answering.
void RegisterServers(const World& world) {
  for (const std::string& base : RegisteredServers()) ZelWebServer::UnregisterServer(base);
  RegisteredServers().clear();
  for (const Connection& connection : world.connections) {
    // Bits 1 to 3 must be set and the top bit clear. A `present` of 0xF passes; 0xD lacks bit 1,
    // leaves 0xC after the mask and is passed over.
    if ((connection.present & 0x8000000Eu) != 0xEu) continue;  // host, port and uri needed
    const ZelUnicodeString* v = connection.values;
    const std::string base = (v[0] + "://" + v[1] + ":" + v[2] + "/" + v[3]).Str();
    // A base that could not be registered is not remembered, so the next call withdraws just what
    // this one put in place.
    if (SUCCEEDED(ZelWebServer::RegisterServer(base, ZelWebServer::GetLocalWebRoot())))
      RegisteredServers().push_back(base);
  }
}

// The storage of the replaced world's objects, emptied, for the next world to be read into: a
// large world is then neither mapped nor paged in afresh at every load (its objects alone are
// 32 MB at 100,000). Under the address sanitizer every world has storage of its own, so that a
// use of a replaced world's object is caught.
std::vector<Object>& SpareObjects() {
  static std::vector<Object>* spare = new std::vector<Object>();
  return *spare;
}

void KeepObjectStorage(std::vector<Object>&& objects) {
#if defined(ZEL_SANITIZED_ADDRESSES)
  // Swapping with a temporary gives the storage back at once, which clear() would not do.
  std::vector<Object>().swap(objects);
#else
  objects.clear();
  // The objects are destroyed by now and just the capacity is left. The larger of the two buffers
  // is kept, so a small world loaded in between does not cost the room of a large one.
  if (objects.capacity() > SpareObjects().capacity()) SpareObjects() = std::move(objects);
#endif
}

// Replaces the world; the replaced one's objects leave their storage for the next load.
void Replace(World&& world) {
  // The old world is moved out first, so its objects can still be reached once the new one is in
  // place. The caller holds the lock.
  World replaced = std::move(TheWorld());
  TheWorld() = std::move(world);
  KeepObjectStorage(std::move(replaced.objects));
}

void ResetWorld() {
  std::lock_guard lock(Lock());
  Replace(World());
  // The web server forgets its servers at the same reset.
  RegisteredServers().clear();
}

// Initialising this constant is what registers the reset; no other call does it here.
const bool g_ResetRegistered = [] {
  ZelRegisterReset(ResetWorld);
  return true;
}();

// Puts the described selection into the host's current selection: one path element per
// path, the last added with the flag that ends the batch.
void LoadSelection(const std::vector<std::vector<ZelBaseUnknown_var>>& paths) {
  ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
  ZelCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (!cso) return;
  // The flag that ends the batch must come once. With no paths no element follows, so Empty
  // carries it itself; with three paths the flags run 0 for Empty, then 0, 0, 1.
  cso->Empty(paths.empty() ? 1 : 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ZelPathElement_var element = ZelNew<ZelPathElement>();
    for (const ZelBaseUnknown_var& object : paths[i]) element->AddChildElement(object);
    cso->AddElement(element, i + 1 == paths.size() ? 1 : 0);
  }
}

// Puts a parsed world in place, then its selection. A world that describes an empty selection
// empties the host's; one that describes none leaves the host's as it is.
HRESULT Install(World&& world, bool hasSelection) {
  // Counted handles, made under the lock and used after it is released. They find their objects by
  // id, so they do not depend on the world staying as it is now.
  std::vector<std::vector<ZelBaseUnknown_var>> paths;
  {
    std::lock_guard lock(Lock());
    Replace(std::move(world));
    const World& installed = TheWorld();
    RegisterServers(installed);
    for (const std::vector<int>& path : installed.selection) {
      std::vector<ZelBaseUnknown_var> objects;
      for (int index : path)
        objects.push_back(NewHandle(installed.objects[static_cast<std::size_t>(index)],
                                    ZelPLMSessionObject::View::Session));
      paths.push_back(std::move(objects));
    }
  }
  // The selection's notifications reach commands that call the services again: the lock
  // is not held here.
  if (hasSelection) LoadSelection(paths);
  return S_OK;
}

Object* Named(std::string_view name) { return FindByName(name); }

}  // namespace

}  // namespace zelplm

using namespace zelplm;

namespace {

// Parses without holding the lock and into a world of its own, so a text that fails to parse
// leaves the current world untouched. `readable` is how many bytes from the start of the text may
// be read, which can be more than the text's length.
HRESULT LoadWorld(std::string_view json, std::size_t readable, std::string& error, std::string_view origin) {
  error.clear();
  World world;
  {
    std::lock_guard lock(Lock());
    // The spare storage is taken out, not shared: a second load running meanwhile finds an empty
    // vector and gets storage of its own.
    world.objects = std::exchange(SpareObjects(), {});
  }
  if (!ParseWorld(json, readable, origin, world, error)) {
    std::lock_guard lock(Lock());
    // The borrowed storage goes back, so a failed load does not cost the next one its room.
    KeepObjectStorage(std::move(world.objects));
    return E_INVALIDARG;
  }
  const bool hasSelection = world.hasSelection;
  return Install(std::move(world), hasSelection);
}

}  // namespace

HRESULT ZelPLMWorld::LoadText(std::string_view json, std::string& error, std::string_view origin) {
  // Nothing is known of the memory after a caller's text, so the readable length is the text's
  // own.
  return LoadWorld(json, json.size(), error, origin);
}

HRESULT ZelPLMWorld::LoadFile(const std::string& path, std::string& error) {
  error.clear();
  std::error_code failed;
  // The overloads with an error code report a missing path instead of throwing; a directory or
  // other special file ends in the same error as a file that does not open.
  const bool regular = std::filesystem::is_regular_file(path, failed);
  const std::uintmax_t size = regular ? std::filesystem::file_size(path, failed) : 0;
  std::ifstream in;
  if (regular && !failed) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    error = path + ": cannot read the file";
    return E_FAIL;
  }
  // The file is read once into a buffer kept per thread, with zeroed room after it, where the
  // parser reads it. The buffer only grows: a large file is neither zeroed before it is read
  // nor mapped and paged in afresh at every load (the parser keeps its own buffers likewise).
  constexpr std::size_t kRoom = 64;
  thread_local std::string text;
  // Keeps the sum of size and room below from overflowing and the resize from being asked for more
  // than a string can hold.
  if (size > text.max_size() - kRoom) {
    error = path + ": cannot read the file";
    return E_FAIL;
  }
  if (text.size() < size + kRoom) text.resize(static_cast<std::size_t>(size) + kRoom);
  in.read(text.data(), static_cast<std::streamsize>(size));
  // What was read counts, not what was announced: a file that shrank meanwhile is parsed at its
  // shorter length.
  std::size_t length = static_cast<std::size_t>(in.gcount());
  // Reading exactly `size` bytes does not reach the end of the file, so peek looks for one byte
  // more.
  if (!in.bad() && length == size && in.peek() != std::char_traits<char>::eof()) {
    // The file grew since its size was read: the rest as it comes.
    std::ostringstream rest;
    rest << in.rdbuf();
    const std::string more = std::move(rest).str();
    // Resizing keeps the part already read, and the rest is copied in behind it.
    if (text.size() < length + more.size() + kRoom) text.resize(length + more.size() + kRoom);
    std::memcpy(text.data() + length, more.data(), more.size());
    length += more.size();
  }
  // bad() tells a real read error; reaching the end early sets other flags and is accepted.
  if (in.bad()) {
    error = path + ": cannot read the file";
    return E_FAIL;
  }
  // The buffer may still hold an earlier, longer file. After one of 1,000 bytes, a file of 400 has
  // bytes 400 to 463 cleared, so that the parser meets zeros there and not old text.
  std::memset(text.data() + length, 0, kRoom);
  return LoadWorld(std::string_view(text.data(), length), length + kRoom, error, path);
}

void ZelPLMWorld::Clear() {
  std::lock_guard lock(Lock());
  // Assigned directly and not through Replace, so the old objects' storage is not put by for the
  // next load.
  TheWorld() = World();
  // Called for its first half: it withdraws the servers registered for the world just dropped.
  RegisterServers(TheWorld());
}

bool ZelPLMWorld::HasObject(std::string_view name) {
  std::lock_guard lock(Lock());
  return Named(name) != nullptr;
}

ZelPLMID_Any ZelPLMWorld::GetPhysicalId(std::string_view name) {
  std::lock_guard lock(Lock());
  const Object* object = Named(name);
  return object ? object->id : ZelPLMID_Any();
}

ZelUnicodeString ZelPLMWorld::GetPhysicalIdText(std::string_view name) {
  std::lock_guard lock(Lock());
  const Object* object = Named(name);
  return object ? object->id.ToString() : ZelUnicodeString();
}

ZelPLMID ZelPLMWorld::GetPLMID(std::string_view name) {
  std::lock_guard lock(Lock());
  const Object* object = Named(name);
  return object ? object->PLMID() : ZelPLMID_Null;
}

// An object the world knows but the session has not loaded gives an empty handle, as an unknown
// name does.
ZelBaseUnknown_var ZelPLMWorld::GetObject(std::string_view name) {
  std::lock_guard lock(Lock());
  const Object* object = Named(name);
  if (!object || !object->loaded) return {};
  return NewHandle(*object, ZelPLMSessionObject::View::Session);
}

ZelIPLMComponent_var ZelPLMWorld::GetComponent(std::string_view name) {
  // GetObject takes the lock and gives it back before the query runs.
  return ZelQueryInterface<ZelIPLMComponent>(GetObject(name));
}

// No value means that the object or the attribute is missing; an attribute that is present but
// empty gives an empty string.
std::optional<ZelUnicodeString> ZelPLMWorld::GetAttribute(std::string_view name, std::string_view attribute) {
  std::lock_guard lock(Lock());
  const Object* object = Named(name);
  const ZelUnicodeString* value = object ? object->Attribute(attribute) : nullptr;
  if (!value) return std::nullopt;
  // The copy is made while the lock is still held, so the caller gets no reference into the world.
  return *value;
}

bool ZelPLMWorld::IsLoaded(std::string_view name) {
  std::lock_guard lock(Lock());
  const Object* object = Named(name);
  return object && object->loaded;
}

// The object stays in the world and can still be found by name; the session updater's Apply passes
// over values recorded for an object so marked.
void ZelPLMWorld::SetDeletedOnServer(std::string_view name, bool deleted) {
  std::lock_guard lock(Lock());
  if (Object* object = Named(name)) object->deleted = deleted;
}

void ZelPLMWorld::SetAttribute(std::string_view name, std::string_view attribute,
                               const ZelUnicodeString& value) {
  std::lock_guard lock(Lock());
  if (Object* object = Named(name)) SetBothAttribute(*object, attribute, value);
}

std::optional<ZelUnicodeString> ZelPLMWorld::GetServerAttribute(std::string_view name, std::string_view attribute) {
  std::lock_guard lock(Lock());
  const Object* object = ServerObject(name);
  const ZelUnicodeString* value = object ? ServerAttribute(*object, attribute) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

bool ZelPLMWorld::IsDeletedOnServer(std::string_view name) {
  std::lock_guard lock(Lock());
  const Object* object = ServerObject(name);
  return object && object->deleted;
}

void ZelPLMRefreshSessionFromServer() {
  std::lock_guard lock(Lock());
  RefreshSessionFromServer();
}

// Sets the status that Object::FailureOf answers for this operation. S_OK takes the entry away,
// and an unknown object name is ignored.
void ZelPLMWorld::SetObjectFailure(std::string_view name, std::string_view operation, HRESULT status) {
  std::lock_guard lock(Lock());
  Object* object = FindByName(name);
  if (!object) return;
  if (status == S_OK) {
    auto it = object->failures.find(operation);
    if (it != object->failures.end()) object->failures.erase(it);
    return;
  }
  object->failures[std::string(operation)] = status;
}

// The world-wide counterpart, read by Failure. Set for "server", it fails every ServerRequest
// whose service has no failure of its own.
void ZelPLMWorld::SetFailure(std::string_view operation, HRESULT status) {
  std::lock_guard lock(Lock());
  auto& failures = TheWorld().failures;
  if (status == S_OK) {
    auto it = failures.find(operation);
    if (it != failures.end()) failures.erase(it);
    return;
  }
  failures[std::string(operation)] = status;
}

// Clears the world-wide failures; those set on single objects stay until each is set to S_OK.
void ZelPLMWorld::ClearFailures() {
  std::lock_guard lock(Lock());
  TheWorld().failures.clear();
}

// An empty service name adds up all services; a service that was not asked for gives 0.
int ZelPLMWorld::GetServerRequestCount(std::string_view service) {
  std::lock_guard lock(Lock());
  int total = 0;
  for (const auto& [name, counter] : TheWorld().counters)
    if (service.empty() || name == service) total += counter.requests;
  return total;
}

// Counts the identifiers sent, not the calls: one request for 50 objects adds 50 here and 1 to the
// request count, which shows whether callers batch.
int ZelPLMWorld::GetServerIdentifierCount(std::string_view service) {
  std::lock_guard lock(Lock());
  int total = 0;
  for (const auto& [name, counter] : TheWorld().counters)
    if (service.empty() || name == service) total += counter.identifiers;
  return total;
}

std::vector<ZelPLMWorld::ResultsWindow> ZelPLMWorld::GetResultsWindows() {
  std::lock_guard lock(Lock());
  return TheWorld().resultsWindows;
}

int ZelPLMWorld::GetLifeCycleControlCleanCount() {
  std::lock_guard lock(Lock());
  return TheWorld().controlCleanCount;
}

int ZelPLMWorld::GetExtendedNavigationDepth() {
  std::lock_guard lock(Lock());
  return TheWorld().unlockDepth;
}

// The server's side of the PLM world (ZelPLMWorldState.h): the server's attributes of each
// object, shared with the session's copy until one side departs from it; the objects the page's
// requests created or deleted; and where the server and the session disagree.
#include "ZelPLMWorldState.h"

namespace zelplm {

namespace {

// The server keeps its own copy of an object's attributes from now on (made once, the first
// time one side departs from what both had).
Attributes& ServerCopy(int position) {
  World& world = TheWorld();
  auto it = world.serverCopies.find(position);
  if (it != world.serverCopies.end()) return it->second;
  return world.serverCopies.emplace(position, world.objects[static_cast<std::size_t>(position)].attributes).first->second;
}

void SetIn(Attributes& attributes, std::string_view attribute, std::string_view value) {
  for (auto& [name, old] : attributes)
    if (name == attribute) {
      if (old.Utf8() != value) old.Assign(value);
      return;
    }
  attributes.emplace_back(std::string(attribute), ZelUnicodeString(value));
}

const ZelUnicodeString* FindIn(const Attributes& attributes, std::string_view attribute) {
  for (const auto& [name, value] : attributes)
    if (name == attribute) return &value;
  return nullptr;
}

}  // namespace

const Attributes& ServerAttributes(int position) {
  World& world = TheWorld();
  auto it = world.serverCopies.find(position);
  return it != world.serverCopies.end() ? it->second : world.objects[static_cast<std::size_t>(position)].attributes;
}

const ZelUnicodeString* ServerAttribute(const Object& object, std::string_view attribute) {
  const int position = PositionOf(object);
  return position < 0 ? object.Attribute(attribute) : FindIn(ServerAttributes(position), attribute);
}

void SetServerAttribute(Object& object, std::string_view attribute, std::string_view value) {
  const int position = PositionOf(object);
  if (position < 0) {  // made on the server: it has no session copy
    object.SetAttribute(attribute, value);
    return;
  }
  World& world = TheWorld();
  world.pageChanged.emplace(position, std::string(attribute));
  const ZelUnicodeString* now = FindIn(ServerAttributes(position), attribute);
  if (now && now->Utf8() == value) return;
  SetIn(ServerCopy(position), attribute, value);
}

void DeleteOnServer(Object& object) {
  object.deleted = true;
  const int position = PositionOf(object);
  if (position >= 0) TheWorld().pageDeleted.insert(position);
}

void SetSessionAttribute(Object& object, std::string_view attribute, std::string_view value) {
  const ZelUnicodeString* now = object.Attribute(attribute);
  if (now && now->Utf8() == value) return;
  const int position = PositionOf(object);
  if (position >= 0) (void)ServerCopy(position);  // the server keeps what it had
  object.SetAttribute(attribute, value);
}

void SetBothAttribute(Object& object, std::string_view attribute, const ZelUnicodeString& value) {
  const int position = PositionOf(object);
  if (position >= 0) {
    World& world = TheWorld();
    auto it = world.serverCopies.find(position);
    if (it != world.serverCopies.end()) SetIn(it->second, attribute, value.Utf8());
  }
  object.SetAttribute(attribute, value);
}

void ReloadFromServer(Object& object) {
  const int position = PositionOf(object);
  if (position < 0) return;
  World& world = TheWorld();
  // An object the page's requests deleted on the server leaves the session when it is
  // reloaded. Objects the session file describes as deleted stay as described.
  if (world.pageDeleted.count(position)) object.loaded = false;
  auto it = world.serverCopies.find(position);
  if (it == world.serverCopies.end()) return;
  object.attributes = std::move(it->second);
  world.serverCopies.erase(it);  // both agree again: one copy
}

void RefreshSessionFromServer() {
  World& world = TheWorld();
  std::vector<int> positions;
  positions.reserve(world.serverCopies.size() + world.pageDeleted.size());
  for (const auto& [position, attributes] : world.serverCopies) positions.push_back(position);
  positions.insert(positions.end(), world.pageDeleted.begin(), world.pageDeleted.end());
  for (int position : positions) ReloadFromServer(world.objects[static_cast<std::size_t>(position)]);
}

Object* ServerObject(std::string_view nameOrId) {
  World& world = TheWorld();
  if (Object* object = FindByName(nameOrId)) return object;
  ZelPLMID_Any id;
  if (nameOrId.size() == 32 && SUCCEEDED(id.FromString(nameOrId)) && !id.IsEmpty()) {
    if (Object* object = Find(id)) return object;
    for (Object& object : world.created)
      if (object.id == id) return &object;
  }
  for (Object& object : world.created)
    if (object.name == nameOrId) return &object;
  return nullptr;
}

const Policy* PolicyOf(const Object& object) {
  World& world = TheWorld();
  const int position = PositionOf(object);
  std::string_view name = object.typeName;
  if (position >= 0) {
    auto own = world.objectPolicy.find(position);
    if (own != world.objectPolicy.end()) name = own->second;
  }
  auto it = world.policies.find(name);
  return it == world.policies.end() ? nullptr : &it->second;
}

std::vector<Disagreement> Disagreements() {
  World& world = TheWorld();
  std::vector<Disagreement> found;
  for (const auto& [position, attribute] : world.pageChanged) {
    const Object& object = world.objects[static_cast<std::size_t>(position)];
    if (!object.loaded || world.pageDeleted.count(position)) continue;
    const ZelUnicodeString* server = FindIn(ServerAttributes(position), attribute);
    const ZelUnicodeString* session = object.Attribute(attribute);
    const std::string serverText = server ? server->Str() : std::string();
    const std::string sessionText = session ? session->Str() : std::string();
    if (serverText != sessionText) found.push_back({object.name, attribute, serverText, sessionText});
  }
  for (int position : world.pageDeleted) {
    const Object& object = world.objects[static_cast<std::size_t>(position)];
    if (object.loaded) found.push_back({object.name, "deleted", "true", "false"});
  }
  return found;
}

}  // namespace zelplm

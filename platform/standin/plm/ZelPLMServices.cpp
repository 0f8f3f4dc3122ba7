// The PLM services, answering from the PLM world.
#include <memory>
#include <typeinfo>
#include <vector>

#include "ZelAdpComponentQuery.h"
#include "ZelCSO.h"
#include "ZelCkePLMObjectOperationsServices.h"
#include "ZelIAlias.h"
#include "ZelIPLMLifeCycleCommandControlServices.h"
#include "ZelPLMChangeActionServices.h"
#include "ZelPLMCommandPropagationServices.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelPLMFrameServices.h"
#include "ZelPLMGenericServices.h"
#include "ZelPLMMngtSaveServices.h"
#include "ZelPLMSecurityServices.h"
#include "ZelPLMSessionObject.h"
#include "ZelPLMShowResultServices.h"
#include "ZelPLMSpaceServices.h"
#include "ZelPLMUIManagementServices.h"
#include "ZelQDMNavConnectionServices.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"
#include "ZelSkarvoBrowserServices.h"

// The services answer from the one world behind TheWorld(), in most cases while holding its lock.
// The usual path resets the outputs, refuses missing arguments, takes the lock, finds the world
// object of the given handle, returns the failure the world holds for the operation, and only then
// fills the outputs. Several batch calls read the objects first, pass the first object failure to
// ServerRequest, and hand out results only if the request succeeds. Small classes at the top wrap
// names, errors and controls as interface objects.
ZEL_DEFINE_INTERFACE(ZelIPLMResolutionSpace, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIAdpErrorMonitor, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIPLMLifeCycleCommandControl, ZelBaseUnknown)

using namespace zelplm;
using View = ZelPLMSessionObject::View;

namespace {

using Guard = std::lock_guard<WorldLock>;

// The index is not checked, so callers must rule out the negative values that mean "no object"
// first.
const Object& At(int index) { return TheWorld().objects[static_cast<std::size_t>(index)]; }

// The alias of any object, for the journal and for messages.
std::string AliasOf(ZelBaseUnknown* object) {
  ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(object);
  // An object without the alias interface gives empty text.
  return alias ? alias->GetAlias().Str() : std::string();
}

// The reference component of a world object (see ZelPLMCommandPropagationServices).
ZelIPLMComponent_var ReferenceOf(const Object& object, int depth = 0) {
  // Occurrences may point at each other in a circle. A chain without repeats cannot be longer than
  // the number of objects, so a greater depth ends the search with an empty handle.
  if (depth > static_cast<int>(TheWorld().objects.size())) return {};
  switch (object.kind) {
    case Kind::Reference: return NewComponent(object, View::Session);
    case Kind::Instance: return object.target < 0 ? ZelIPLMComponent_var() : NewComponent(At(object.target), View::Session);
    // An occurrence may lead to an instance or to another occurrence, so the search goes on from
    // its target. For occurrence, instance, reference it recurses once, and the instance then
    // names the reference directly.
    case Kind::Occurrence: return object.target < 0 ? ZelIPLMComponent_var() : ReferenceOf(At(object.target), depth + 1);
    case Kind::Other: return {};
  }
  return {};
}

class ZelPLMResolutionSpace : public ZelIPLMResolutionSpace {
 public:
  ZelPLMResolutionSpace(const ZelString& name, int type) : _Name(name), _Type(type) {}
  ZelString GetName() override { return _Name; }
  int GetType() override { return _Type; }

 private:
  ZelString _Name;
  int _Type;
};

// Collects error texts in the order they are added; they stay for the monitor's whole life.
// GetMaskValuesFromList adds one for each identificator it cannot answer.
class ZelPLMErrorMonitor : public ZelIAdpErrorMonitor {
 public:
  explicit ZelPLMErrorMonitor(const ZelUuid& id) : _Id(id) {}
  ZelUuid GetId() override { return _Id; }
  int GetErrorCount() override { return static_cast<int>(_Errors.size()); }
  void AddError(const ZelUnicodeString& error) override { _Errors.push_back(error); }

 private:
  ZelUuid _Id;
  std::vector<ZelUnicodeString> _Errors;
};

// Holds its own copy of the control's description, so a control already handed out keeps its
// answers when the world's list changes.
class ZelPLMLifeCycleControl : public ZelIPLMLifeCycleCommandControl {
 public:
  explicit ZelPLMLifeCycleControl(const Control& control) : _Control(control) {}

  HRESULT IsCommandControlled(int commandId, int& answer) override {
    Report("IsCommandControlled", commandId, -1, _Control.first);
    // `answer` is written only when the configured status is a success. The -1 above tells Report
    // that this operation has no component count.
    if (SUCCEEDED(_Control.first)) answer = _Control.answer;
    return _Control.first;
  }
  // The result is the configured second status, whatever the components are. Only their number is
  // used, for the journal, and the other three lists are left untouched.
  HRESULT ControlCommand(int commandId, const ZelListPtrZelIPLMComponent& components, ZelListValZelPLMID&,
                         ZelRawCollint&, ZelListValZelUnicodeString&) override {
    Report("ControlCommand", commandId, components.Size(), _Control.second);
    return _Control.second;
  }

 private:
  void Report(const char* operation, int commandId, int count, HRESULT status) {
    if (!ZelHostJournal::IsObserved()) return;
    ZelJournalEvent event{"lifecycle.control", {{"control", _Control.name}, {"operation", std::string(operation)},
                                                {"command", static_cast<std::int64_t>(commandId)}}};
    // A count of 0 is still reported; only a negative one leaves the field out.
    if (count >= 0) event.fields.emplace_back("count", static_cast<std::int64_t>(count));
    event.fields.emplace_back("status", static_cast<std::int64_t>(status));
    ZelHostJournal::Report(std::move(event));
  }
  Control _Control;
};

// The world position that an identificator of the session remembers (-1 for any other).
int WorldPositionOf(const ZelIAdpPLMIdentificator* identificator) {
  // The exact type is compared, which makes the static_cast below valid. Another implementation,
  // or a class derived from this one, gives -1.
  if (!identificator || typeid(*identificator) != typeid(ZelPLMAdpIdentificator)) return -1;
  return static_cast<const ZelPLMAdpIdentificator*>(identificator)->GetWorldPosition();
}

// Starts fetching the world object of an identificator (a hint to the processor only).
void PrefetchWorldObject(const ZelIAdpPLMIdentificator* identificator) {
  const int position = WorldPositionOf(identificator);
  const std::vector<Object>& objects = TheWorld().objects;
  // The position is checked against the current vector, because indexing past its end would be
  // undefined even for a mere hint.
  if (position < 0 || static_cast<std::size_t>(position) >= objects.size()) return;
  const char* at = reinterpret_cast<const char*>(&objects[static_cast<std::size_t>(position)]);
  __builtin_prefetch(at);
  // Also asks for the following 64 bytes, the second cache line where lines have that size.
  __builtin_prefetch(at + 64);
}

}  // namespace

// Identity.

HRESULT ZelQDMNavPLMServices::GetPLMID(ZelBaseUnknown* component, ZelPLMID& plmid, int /*mode*/, int /*flag*/) {
  // Reset before any check, so that every failure leaves a null PLMID behind.
  plmid = ZelPLMID_Null;
  if (!component) return E_INVALIDARG;
  Guard lock(Lock());
  const Object* object = WorldObjectOf(component);
  if (!object) return E_FAIL;
  if (HRESULT failure = object->Failure("GetPLMID"); FAILED(failure)) return failure;
  plmid = object->PLMID();
  return S_OK;
}

HRESULT ZelQDMNavPLMServices::GetAdpID(ZelBaseUnknown* component, ZelIAdpPLMIdentificator** identificator) {
  if (!identificator) return E_INVALIDARG;
  *identificator = nullptr;
  if (!component) return E_INVALIDARG;
  // The session's own component handle answers itself: no query, no count taken and given back.
  if (ZelIPLMComponent* own = SessionComponentOf(component)) return own->GetAdpID(identificator);
  // Other objects are asked for the component interface, and one that lacks it gives E_FAIL.
  ZelIPLMComponent_var asComponent = ZelQueryInterface<ZelIPLMComponent>(component);
  if (!asComponent) return E_FAIL;
  return asComponent->GetAdpID(identificator);
}

// Fills the map's values in place. Entries whose id is unknown or belongs to a deleted object keep
// the value they came with, and the call still succeeds.
HRESULT ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(int /*mode*/, ZelOmxOHMap<ZelPLMID_Any, ZelPLMID>& ids) {
  Guard lock(Lock());
  // One search per identifier: the answers are taken before the request and handed out
  // after it.
  HRESULT objectFailure = S_OK;
  struct Answer {
    ZelPLMID plmid;
    bool known;
  };
  // One answer per map entry, in iteration order. The last loop pairs them by counting, so the map
  // must not change in between.
  std::vector<Answer> answers;
  answers.reserve(static_cast<std::size_t>(ids.Size()));
  // A large batch visits the index and the objects in random order: the index lines of the
  // ids ahead are fetched first, then the objects of the nearer ones.
  const World& world = TheWorld();
  const std::size_t count = static_cast<std::size_t>(ids.Size());
  const auto first = ids.begin();
  std::vector<int> positions(count);
  // With 20 ids, the step for entry 0 prefetches entry 16 and the step for entry 3 prefetches
  // entry 19; from entry 4 on nothing is left to fetch ahead.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) world.byId.Prefetch(first[static_cast<std::ptrdiff_t>(i + kAhead)].first);
    positions[i] = world.byId.Find(first[static_cast<std::ptrdiff_t>(i)].first);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count && positions[i + kAhead] >= 0) {
      const char* ahead = reinterpret_cast<const char*>(&world.objects[static_cast<std::size_t>(positions[i + kAhead])]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    const Object* object =
        positions[i] < 0 ? nullptr : &world.objects[static_cast<std::size_t>(positions[i])];
    // The first failure is kept and later ones are ignored. It does not end the loop, because it
    // is handed to the request below.
    if (object && SUCCEEDED(objectFailure)) objectFailure = object->Failure("GetPLMIDFromPhysicalID");
    const bool known = object && !object->deleted;
    answers.push_back({known ? object->PLMID() : ZelPLMID_Null, known});
  }
  HRESULT status = ServerRequest("GetPLMIDFromPhysicalID", ids.Size(), {}, objectFailure);
  if (FAILED(status)) return status;
  std::size_t at = 0;
  for (auto& entry : ids) {
    const Answer& answer = answers[at++];
    if (answer.known) entry.second = answer.plmid;
  }
  return S_OK;
}

// Session.

HRESULT ZelPLMGenericServices::LoadObjectsInSession(const ZelListValZelPLMID& plmids,
                                                    ZelListPtrZelIPLMComponent& components) {
  // All ids are checked before any object is marked as loaded, so one bad id leaves both the
  // session and the caller's list unchanged. An id given twice is appended twice.
  Guard lock(Lock());
  HRESULT status = ServerRequest("LoadObjectsInSession", plmids.Size());
  if (FAILED(status)) return status;
  std::vector<int> found;
  // These lists are read from 1 to Size(), not from 0.
  for (int i = 1; i <= plmids.Size(); ++i) {
    ZelPLMID_Any id;
    if (FAILED(plmids[i].GetPhysicalId(id))) return E_FAIL;
    const int index = IndexOf(id);
    if (index < 0 || At(index).deleted) return E_FAIL;
    if (HRESULT failure = At(index).Failure("LoadObjectsInSession"); FAILED(failure)) return failure;
    found.push_back(index);
  }
  for (int index : found) {
    TheWorld().objects[static_cast<std::size_t>(index)].loaded = true;
    if (ZelIPLMComponent_var component = NewComponent(At(index), View::Session)) components.Append(component);
  }
  return S_OK;
}

bool ZelPLMGenericServices::IsEmbeddedComponent(ZelBaseUnknown* component) {
  Guard lock(Lock());
  const Object* object = WorldObjectOf(component);
  // A component that has no world object counts as not embedded.
  return object && object->embedded;
}

// S_FALSE means that no component has such data. It is a success code, so callers must compare
// with S_OK; SUCCEEDED is true for both answers. Matches are appended to `upsComponents` without
// clearing it.
HRESULT ZelPLMGenericServices::ContainsUPSData(const ZelListPtrZelIPLMComponent& components, int /*mode*/,
                                               ZelUnicodeString& text, ZelListPtrZelIPLMComponent& upsComponents) {
  Guard lock(Lock());
  text = ZelUnicodeString();
  bool any = false;
  for (const ZelIPLMComponent_var& component : components) {
    const Object* object = WorldObjectOf(component);
    if (!object || !object->ups) continue;
    upsComponents.Append(component);
    any = true;
  }
  if (any) text = TheWorld().upsText;
  return any ? S_OK : S_FALSE;
}

// S_OK means that nothing was modified, and E_FAIL is the answer for at least one modified object.
// The default text lists the aliases on separate lines, so A and B give "A\nB".
HRESULT ZelPLMMngtSaveServices::HasBeenModified(const ZelListPtrZelIPLMComponent& components,
                                                std::unique_ptr<ZelUnicodeString>& text,
                                                const ZelString& /*commandName*/) {
  Guard lock(Lock());
  text.reset();
  ZelUnicodeString names;
  bool modified = false;
  for (const ZelIPLMComponent_var& component : components) {
    const Object* object = WorldObjectOf(component);
    if (!object || !object->modified) continue;
    // `modified` is still false at the first hit, so no line break comes before the first name.
    if (modified) names += "\n";
    names += object->alias;
    modified = true;
  }
  if (!modified) return S_OK;
  // There are three cases: no text configured gives the list of names, a configured text replaces
  // it, and a configured "no text" leaves `text` null while the result is still E_FAIL.
  const auto& given = TheWorld().modifiedText;
  if (!given) {
    text = std::make_unique<ZelUnicodeString>(names);
  } else if (*given) {
    text = std::make_unique<ZelUnicodeString>(**given);
  }
  return E_FAIL;
}

// Success does not promise a reference: an object whose target chain leads nowhere gives S_OK with
// a null `reference`, so callers must check both.
HRESULT ZelPLMCommandPropagationServices::GetReference(ZelBaseUnknown* component, ZelIPLMComponent** reference) {
  if (!reference) return E_INVALIDARG;
  *reference = nullptr;
  if (!component) return E_INVALIDARG;
  Guard lock(Lock());
  const Object* object = WorldObjectOf(component);
  if (!object) return E_FAIL;
  if (HRESULT failure = object->Failure("GetReference"); FAILED(failure)) return failure;
  *reference = ReferenceOf(*object).Detach();
  return S_OK;
}

HRESULT ZelPLMUIManagementServices::CheckObjectWindow(ZelBaseUnknown* component, int& status) {
  Guard lock(Lock());
  const Object* object = WorldObjectOf(component);
  if (!object) return E_FAIL;
  if (HRESULT failure = object->Failure("CheckObjectWindow"); FAILED(failure)) return failure;
  // Written only on success, so on failure the caller's value stays.
  status = object->windowStatus;
  return S_OK;
}

HRESULT ZelCkePLMObjectOperationsServices::SupportsOperation(const ZelICkeObject_var& cke, PLMOperation operation,
                                                             int& supported) {
  supported = 0;
  if (!cke) return E_INVALIDARG;
  Guard lock(Lock());
  const Object* object = WorldObjectOf(cke);
  if (!object) return E_FAIL;
  if (HRESULT failure = object->Failure("SupportsOperation"); FAILED(failure)) return failure;
  // An operation missing from the object's list is a normal answer, S_OK with `supported` 0, and
  // not an error.
  for (std::int32_t code : object->operations)
    if (code == static_cast<std::int32_t>(operation)) supported = 1;
  return S_OK;
}

// Change actions.

int ZelPLMChangeActionServices::IsMultiChangeActivated() {
  Guard lock(Lock());
  return TheWorld().multiChange ? 1 : 0;
}

// The answer does not depend on which objects are passed; only their number goes into the request.
// The world holds the index of the change action, and a negative one means none and gives E_FAIL.
HRESULT ZelPLMServicesForECA::GetUniqueChangeAction(const ZelListPtr<ZelBaseUnknown>& objects, ZelPLMID& changeAction) {
  changeAction = ZelPLMID_Null;
  Guard lock(Lock());
  HRESULT status = ServerRequest("GetUniqueChangeAction", objects.Size());
  if (FAILED(status)) return status;
  if (TheWorld().uniqueChangeAction < 0) return E_FAIL;
  changeAction = At(TheWorld().uniqueChangeAction).PLMID();
  return S_OK;
}

HRESULT ZelAdpChangeLogGetter::GetPLMIDOfTheCurrentAction(ZelPLMID& changeAction) const {
  changeAction = ZelPLMID_Null;
  Guard lock(Lock());
  // No server request is made here, unlike in GetUniqueChangeAction; only the failure held for
  // this operation is checked.
  if (HRESULT failure = Failure("GetPLMIDOfTheCurrentAction"); FAILED(failure)) return failure;
  if (TheWorld().currentChangeAction < 0) return E_FAIL;
  changeAction = At(TheWorld().currentChangeAction).PLMID();
  return S_OK;
}

// User context.

HRESULT ZelQDMNavConnectionServices::GetCurrentSecurityContext(ZelString& context) {
  context = ZelString();
  Guard lock(Lock());
  if (HRESULT failure = Failure("GetCurrentSecurityContext"); FAILED(failure)) return failure;
  // A missing context fails, whereas one that is set but empty is returned with S_OK.
  if (!TheWorld().securityContext) return E_FAIL;
  context = ZelString(std::string_view(*TheWorld().securityContext));
  return S_OK;
}

HRESULT ZelQDMNavConnectionServices::GetCurrentSecurityContext(ZelUnicodeString& context) {
  ZelString text;
  // The other overload takes the lock and clears the text, so on failure `context` receives the
  // converted empty text.
  HRESULT status = GetCurrentSecurityContext(text);
  context = ZelUnicodeString(text);
  return status;
}

HRESULT ZelPLMSecurityServices::CheckAccess(const ZelString& commandName, bool& granted, int /*flag*/,
                                            ZelUnicodeString* message) {
  Guard lock(Lock());
  HRESULT status = ServerRequest("CheckAccess", 1, {{"command", commandName.Str()}});
  if (FAILED(status)) return status;
  auto it = TheWorld().access.find(commandName.Str());
  // A command the world does not list is granted.
  const Access access = it == TheWorld().access.end() ? Access::Granted : it->second;
  // In this case `granted` keeps the caller's value, so it must not be read without checking the
  // status.
  if (access == Access::Unanswered) return E_FAIL;
  granted = access == Access::Granted;
  // The message is written only on a denial; for a command "Delete" it reads "Access denied:
  // Delete".
  if (!granted && message) *message = ZelUnicodeString("Access denied: ") + ZelUnicodeString(commandName);
  return S_OK;
}

// Results.

HRESULT ZelPLMShowResultServices::ShowResultsInWindow(ZelListPtrZelIPLMComponent sources, ZelListValZelPLMID created,
                                                      ZelListPtrZelIPLMComponent context, ZelUnicodeString title,
                                                      ZelUnicodeString& message, int windowStatus,
                                                      unsigned char fromBrowser, int flag) {
  // The record is filled before the lock is taken and serves twice, as the source of the journal
  // event and as the entry in the world's list of windows.
  ZelPLMWorld::ResultsWindow window;
  window.title = title;
  window.windowStatus = windowStatus;
  window.fromBrowser = fromBrowser != 0;
  window.flag = flag;
  for (const ZelIPLMComponent_var& source : sources) window.sources.push_back(AliasOf(source));
  for (int i = 1; i <= created.Size(); ++i) {
    ZelPLMID_Any id;
    // An id that cannot be read leaves an empty text, so `created` keeps one entry per PLMID and
    // still lines up with the sources.
    window.created.push_back(SUCCEEDED(created[i].GetPhysicalId(id)) ? id.ToString().Str() : std::string());
  }
  for (const ZelIPLMComponent_var& component : context) window.context.push_back(AliasOf(component));
  // Every call is journaled, a failing one with its status: the simulator shows the window's
  // status, flag, third list and the failing calls to the scenarios that observe "results".
  auto report = [&](HRESULT status) {
    ZelJournalEvent event{"results.window", {{"title", title.Str()}, {"objects", window.sources},
                                             {"created", window.created},
                                             {"windowStatus", std::int64_t{windowStatus}},
                                             {"fromBrowser", window.fromBrowser},
                                             {"context", window.context}}};
    // A successful call has no "status" field at all.
    if (FAILED(status)) event.fields.emplace_back("status", static_cast<std::int64_t>(status));
    ZelHostJournal::Report(std::move(event));
    return status;
  };
  // Sources and created objects belong together by position, so lists of different length are
  // refused.
  if (sources.Size() != created.Size()) return report(E_INVALIDARG);
  Guard lock(Lock());
  if (HRESULT failure = Failure("ShowResultsInWindow"); FAILED(failure)) return report(failure);
  message = TheWorld().resultsMessage;
  // This must come before the move below, because the lambda reads the lists of `window`, which
  // the move hands over to the world.
  report(S_OK);
  TheWorld().resultsWindows.push_back(std::move(window));
  return S_OK;
}

HRESULT ZelSkarvoBrowserServices::GetSelectedResults(ZelListValZelBaseUnknown_var& results,
                                                     const ZelString& browserName, int /*flag*/) {
  Guard lock(Lock());
  if (HRESULT failure = Failure("GetSelectedResults"); FAILED(failure)) return failure;
  auto it = TheWorld().browsers.find(browserName.Str());
  // An unknown browser has no selection: the call succeeds and appends nothing.
  if (it == TheWorld().browsers.end()) return S_OK;
  for (const BrowserResult& result : it->second) {
    ZelPLMSessionObject_var handle = ZelNew<ZelPLMSessionObject>(
        At(result.object), result.queryObject ? View::Query : View::Session);
    // Results given as query objects count as having their attributes already, as after
    // UpdateMissingAttributesForFTS.
    if (result.queryObject) handle->SetAttributesFetched();
    results.Append(ZelBaseUnknown_var(handle));
  }
  return S_OK;
}

// Queries.

HRESULT ZelQDMNavQueryServices::CreateEmptyQueryObj(const ZelPLMID& plmid, ZelIQDMNavObjAttrRead** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  Guard lock(Lock());
  if (HRESULT failure = Failure("CreateEmptyQueryObj"); FAILED(failure)) return failure;
  ZelPLMID_Any id;
  // A null PLMID has no physical id and ends here.
  if (FAILED(plmid.GetPhysicalId(id))) return E_FAIL;
  const Object* found = Find(id);
  if (!found) return E_FAIL;
  *object = NewQueryObject(*found).Detach();
  return S_OK;
}

HRESULT ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(const ZelListPtrZelIQDMNavObjAttrRead& objects,
                                                               const ZelListValZelString& /*names*/, int /*mode*/,
                                                               ZelListPtrZelIQDMNavObjAttrRead* output) {
  // An empty list returns at once, without the lock and without a server request.
  if (objects.IsEmpty()) return S_OK;
  Guard lock(Lock());
  // Each object's world place is read once, from its session object (checked by id), for both
  // the failure check and the update. A large selection visits the world in the page's order,
  // beyond the caches: the first two lines of the objects a few places ahead (identity,
  // flags, failures) are fetched while the one at hand is read.
  std::vector<std::pair<ZelPLMSessionObject*, const Object*>> found;
  found.reserve(static_cast<std::size_t>(objects.Size()));
  const std::vector<Object>& world = TheWorld().objects;
  const auto fetchAhead = [&](int position) {
    // Positions past the end of the list are accepted and ignored, so the loops can ask for
    // `position + kAhead` without a check of their own.
    ZelPLMSessionObject* session = position <= objects.Size() ? SessionObjectOf(objects[position]) : nullptr;
    const int index = session ? session->GetWorldIndex() : -1;
    if (index < 0 || static_cast<std::size_t>(index) >= world.size()) return;
    const auto* lines = reinterpret_cast<const char*>(&world[static_cast<std::size_t>(index)]);
    __builtin_prefetch(lines);
    __builtin_prefetch(lines + 64);
  };
  constexpr int kAhead = 8;
  // Fetches positions 1 to 8 up front; the loop below then goes on with 9 when it is at 1.
  for (int position = 1; position <= kAhead; ++position) fetchAhead(position);
  HRESULT objectFailure = S_OK;
  for (int position = 1; position <= objects.Size(); ++position) {
    fetchAhead(position + kAhead);
    ZelPLMSessionObject* session = SessionObjectOf(objects[position]);
    const Object* object = session ? session->WorldObject() : nullptr;
    if (object && SUCCEEDED(objectFailure)) objectFailure = object->Failure("UpdateMissingAttributesForFTS");
    // Entries are added even when the session or the object is null, so that found[i - 1] belongs
    // to objects[i] in the second loop.
    found.emplace_back(session, object);
  }
  HRESULT status = ServerRequest("UpdateMissingAttributesForFTS", objects.Size(), {}, objectFailure);
  if (FAILED(status)) return status;
  for (int i = 1; i <= objects.Size(); ++i) {
    if (static_cast<std::size_t>(i - 1 + kAhead) < found.size())
      if (const Object* ahead = found[static_cast<std::size_t>(i - 1 + kAhead)].second) __builtin_prefetch(ahead);
    const auto& [session, object] = found[static_cast<std::size_t>(i - 1)];
    // A non-null object implies a non-null session, since the object was taken from it; the call
    // below relies on that. Unknown and deleted objects are skipped without an error.
    if (!object || object->deleted) continue;
    session->SetAttributesFetched();
    // `output` is optional and receives only the objects that were updated.
    if (output) output->Append(objects[i]);
  }
  return S_OK;
}

// Display.

HRESULT ZelPLMFrameServices::GetObjectToDisplay(ZelBaseUnknown* element, ZelBaseUnknown** object,
                                                ZelBaseUnknown** context) {
  // Each output is cleared on its own, since `context` may be null while a null `object` is
  // refused afterwards.
  if (object) *object = nullptr;
  if (context) *context = nullptr;
  if (!element || !object) return E_INVALIDARG;
  // GetImpl leads from a tie to the object behind it, so a path handed over through one of its
  // interfaces is recognized too. Anything else is displayed as itself.
  auto* path = dynamic_cast<ZelPathElement*>(element->GetImpl());
  if (!path) {
    *object = ZelBaseUnknown_var(element).Detach();
    return S_OK;
  }
  ZelBaseUnknown* leaf = path->GetLeaf();
  if (!leaf) return E_FAIL;
  *object = ZelBaseUnknown_var(leaf).Detach();
  // The context is given only for a path of more than one element. For a shorter one it stays null
  // and the call still succeeds.
  if (context && path->GetSize() > 1) *context = ZelBaseUnknown_var((*path)[1]).Detach();
  return S_OK;
}

// Each successful call makes a new object, even for a name and type asked before. The type is
// stored without a check; only an empty name is refused.
HRESULT ZelPLMSpaceServices::GetResolutionSpace(int type, const ZelString& name, ZelIPLMResolutionSpace** space) {
  if (!space) return E_INVALIDARG;
  *space = nullptr;
  if (name.IsEmpty()) return E_INVALIDARG;
  {
    Guard lock(Lock());
    if (HRESULT failure = Failure("GetResolutionSpace"); FAILED(failure)) return failure;
  }
  *space = ZelNew<ZelPLMResolutionSpace>(name, type).Detach();
  return S_OK;
}

ZelPLMExtendedNavigationUnlocker::ZelPLMExtendedNavigationUnlocker() {
  Guard lock(Lock());
  // A depth rather than a flag lets unlockers nest: with two alive the depth is 2, and it returns
  // to 0 only when both are gone.
  ++TheWorld().unlockDepth;
}

ZelPLMExtendedNavigationUnlocker::~ZelPLMExtendedNavigationUnlocker() {
  Guard lock(Lock());
  // A depth already at 0 stays there instead of turning negative.
  if (TheWorld().unlockDepth > 0) --TheWorld().unlockDepth;
}

// Component query.

HRESULT ZelAdpErrorMonitorFactory::CreateErrorMonitor(const ZelUuid& id, ZelIAdpErrorMonitor** monitor) {
  if (!monitor) return E_INVALIDARG;
  *monitor = nullptr;
  {
    Guard lock(Lock());
    if (HRESULT failure = Failure("CreateErrorMonitor"); FAILED(failure)) return failure;
  }
  *monitor = ZelNew<ZelPLMErrorMonitor>(id).Detach();
  return S_OK;
}

// Answers by a cursor while the questions come in the order of the query, and by the index
// otherwise. The cursor moves even though the method is const, so the answers' cost depends on the
// order of calls.
HRESULT ZelAdpComponentsInfos::GetInfos(ZelIAdpPLMIdentificator* identificator, int& mask) const {
  const bool inOrder = _NextAsked < _Asked.size() && _Asked[_NextAsked]._Identificator == identificator;
  ZelPLMID plmid;
  if (!identificator || FAILED(identificator->GetIdentity(plmid))) {
    // Steps past an identificator that has no identity, so that the next question is still in
    // order.
    if (inOrder) ++_NextAsked;
    return E_FAIL;
  }
  // The identity is compared as well as the pointer, because the identificator may give another
  // PLMID now than it did during the query. The index answers then, and the cursor stays where it
  // is.
  if (inOrder && _Asked[_NextAsked]._PLMID == plmid) {
    // Asked in the query's order. Every entry of one query has the same mask, so the
    // entry made for this position answers as the PLMID's first entry would.
    const Asked& asked = _Asked[_NextAsked++];
    // An entry of -1 marks an identificator that had no identity or was not on the server.
    if (asked._Entry < 0) return E_FAIL;
    mask = _Entries[static_cast<std::size_t>(asked._Entry)]._Mask;
    return S_OK;
  }
  const Entry* found = Indexed(plmid);
  if (!found) return E_FAIL;
  mask = found->_Mask;
  return S_OK;
}

const ZelAdpComponentsInfos::Entry* ZelAdpComponentsInfos::Indexed(const ZelPLMID& plmid) const {
  // The entries added since the last question out of order are indexed now.
  if (_Indexed < _Entries.size()) {
    _Index.reserve(_Entries.size());
    // `_Indexed` counts the entries already in the index: with 5 entries and 3 indexed, positions
    // 3 and 4 are added. try_emplace keeps the first entry of a repeated PLMID.
    for (; _Indexed < _Entries.size(); ++_Indexed) _Index.try_emplace(_Entries[_Indexed]._PLMID, _Indexed);
  }
  const auto found = _Index.find(plmid);
  return found == _Index.end() ? nullptr : &_Entries[found->second];
}

// Gives every object found on the server the same `mask`. Identificators that cannot be answered
// become errors in the monitor and do not fail the call, so S_OK may come with fewer entries than
// were asked for.
HRESULT ZelAdpComponentQuery::GetMaskValuesFromList(const ZelListPtrZelIAdpPLMIdentificator& identificators,
                                                    int mask, ZelAdpComponentsInfos& infos) {
  // Old results are removed before anything can fail, so they never survive into a failed query.
  infos.RemoveAll();
  if (!_Monitor) return E_FAIL;
  Guard lock(Lock());
  // One visit of each object, before the request: a large selection visits the world's
  // objects in random order, so the objects a few places ahead are fetched meanwhile.
  struct Seen {
    ZelPLMID plmid;
    ZelPLMID_Any id;
    bool identified = false;
    bool onServer = false;
  };
  const int count = identificators.Size();
  std::vector<Seen> seen(static_cast<std::size_t>(count));
  HRESULT objectFailure = S_OK;
  constexpr int kAhead = 8;
  for (int i = 1; i <= count; ++i) {
    if (i + kAhead <= count) PrefetchWorldObject(identificators[i + kAhead]);
    ZelIAdpPLMIdentificator* identificator = identificators[i];
    Seen& entry = seen[static_cast<std::size_t>(i - 1)];
    // An entry skipped here keeps both flags false and is turned into an error after the request.
    if (!identificator || FAILED(identificator->GetIdentity(entry.plmid)) || FAILED(entry.plmid.GetPhysicalId(entry.id)))
      continue;
    entry.identified = true;
    // The position remembered by the identificator goes along with the id; it is -1 for foreign
    // ones.
    const Object* object = Find(entry.id, WorldPositionOf(identificator));
    if (object && SUCCEEDED(objectFailure)) objectFailure = object->Failure("GetMaskValuesFromList");
    entry.onServer = object && !object->deleted;
  }
  HRESULT status = ServerRequest("GetMaskValuesFromList", count, {}, objectFailure);
  if (FAILED(status)) return status;
  // The results are written only after the request succeeded, so a failed one leaves `infos`
  // empty.
  infos._Entries.reserve(static_cast<std::size_t>(count));
  infos._Asked.reserve(static_cast<std::size_t>(count));
  for (int position = 1; position <= count; ++position) {
    const Seen& entry = seen[static_cast<std::size_t>(position - 1)];
    if (!entry.identified) {
      _Monitor->AddError("no identifier");
      infos._Asked.push_back({identificators[position], entry.plmid, -1});
      continue;
    }
    if (!entry.onServer) {
      _Monitor->AddError(entry.id.ToString() + ": not on the server");
      infos._Asked.push_back({identificators[position], entry.plmid, -1});
      continue;
    }
    // Size() is read before Add, so it is the index of the entry about to be added; swapping the
    // two lines would shift it by one. If the second of three identificators is unknown, the
    // recorded entries are 0, -1 and 1.
    infos._Asked.push_back({identificators[position], entry.plmid, infos.Size()});
    infos.Add(entry.plmid, mask);
  }
  return S_OK;
}

// Lifecycle command controls.

std::unique_ptr<ZelListPtrZelIPLMLifeCycleCommandControl>
ZelIPLMLifeCycleCommandControlServices::GetAllLifeCycleCommandControlImplementations(int& justBuilt) {
  Guard lock(Lock());
  World& world = TheWorld();
  // 1 on the first call and on the first one after a clean, otherwise 0. It is set even when there
  // are no controls.
  justBuilt = world.controlsBuilt ? 0 : 1;
  world.controlsBuilt = true;
  // Without controls the caller gets a null pointer, not an empty list.
  if (world.controls.empty()) return nullptr;
  auto list = std::make_unique<ZelListPtrZelIPLMLifeCycleCommandControl>();
  for (const Control& control : world.controls) list->Append(ZelNew<ZelPLMLifeCycleControl>(control));
  return list;
}

void ZelIPLMLifeCycleCommandControlServices::CleanAllLifeCycleCommandControlImplementations(int /*mode*/) {
  Guard lock(Lock());
  // Only the flag is reset; the world's controls stay, and the next call above wraps them in new
  // objects as every call does.
  TheWorld().controlsBuilt = false;
  ++TheWorld().controlCleanCount;
}

// The session updater: records what a short transaction changed and applies it to the
// session's objects; every call is journaled as "session.update".
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelCAfrComponentImpl.h"
#include "ZelHostObservation.h"
#include "ZelPLMSpaceServices.h"
#include "ZelPLMWorldState.h"

ZEL_DEFINE_INTERFACE(ZelIPLMUpdateSessionAfterShortTransaction, ZelBaseUnknown)

using namespace zelplm;

namespace {

using Fields = std::vector<std::pair<std::string, ZelJournalValue>>;

std::string ValueText(const ZelOmxAny& value) {
  switch (value.GetKind()) {
    case ZelOmxAny::Kind::Null: return {};
    case ZelOmxAny::Kind::Boolean: return value.GetBoolean() ? "true" : "false";
    case ZelOmxAny::Kind::Integer: return std::to_string(value.GetInteger());
    case ZelOmxAny::Kind::Text: return std::string(value.GetStringView());
    case ZelOmxAny::Kind::Time: return std::to_string(value.GetTime());
    case ZelOmxAny::Kind::Map:
    case ZelOmxAny::Kind::Sequence: return value.ToJSON();
  }
  return {};
}

// The world position of the object a PLMID names, found once when it is recorded (-1: none).
int PositionOfPLMID(const ZelPLMID& plmid) {
  ZelPLMID_Any id;
  return SUCCEEDED(plmid.GetPhysicalId(id)) ? IndexOf(id) : -1;
}

// The event of one call, made at its final size: the call first, its fields, the status last.
class UpdateEvent {
 public:
  UpdateEvent(const char* call, std::size_t fields) : _Event{"session.update", {}} {
    _Event.fields.reserve(fields + 2);
    _Event.fields.emplace_back("call", std::string(call));
  }
  void Add(const char* name, ZelJournalValue value) { _Event.fields.emplace_back(name, std::move(value)); }
  // The PLMID as the journal shows it: its physical id text and, when known, its alias.
  void AddPLMID(const ZelPLMID& plmid, int position) {
    ZelPLMID_Any id;
    const bool has = SUCCEEDED(plmid.GetPhysicalId(id));
    Add("plmid", has ? PhysicalIdText(id) : std::string());
    const Object* object = has ? Find(id, position) : nullptr;
    Add("alias", object ? object->alias.Str() : std::string());
  }
  void Report(HRESULT status) {
    Add("status", static_cast<std::int64_t>(status));
    ZelHostJournal::Report(std::move(_Event));
  }

 private:
  ZelJournalEvent _Event;
};

// The attributes as the journal shows them: "name=value", each in one text made at its size.
std::vector<std::string> AttributeTexts(const ZelOmxKeyValueBlock& attributes) {
  std::vector<std::string> shown;
  shown.reserve(static_cast<std::size_t>(attributes.Size()));
  for (const auto& [key, value] : attributes) {
    const std::string_view name = key.GetText().Utf8();
    if (value.IsString()) {
      const std::string_view text = value.GetStringView();
      std::string& line = shown.emplace_back();
      line.reserve(name.size() + 1 + text.size());
      line.append(name).append(1, '=').append(text);
    } else {
      shown.emplace_back(std::string(name) + '=' + ValueText(value));
    }
  }
  return shown;
}

void Journal(const char* call, Fields fields, HRESULT status) {
  if (!ZelHostJournal::IsObserved()) return;
  UpdateEvent event(call, fields.size());
  for (auto& [name, value] : fields) event.Add(name.c_str(), std::move(value));
  event.Report(status);
}

class ZelPLMSessionUpdater : public ZelIPLMUpdateSessionAfterShortTransaction {
 public:
  explicit ZelPLMSessionUpdater(int type) : _Type(type) {}

  HRESULT Start() override {
    std::lock_guard lock(Lock());
    HRESULT status = Failure("session.Start");
    if (SUCCEEDED(status)) {
      status = _Started ? S_FALSE : S_OK;
      _Started = true;
    }
    Journal("Start", {{"type", static_cast<std::int64_t>(_Type)}}, status);
    return status;
  }

  HRESULT RecordWithAttributes(const ZelPLMID& plmid, const ZelPLMTypeH& type,
                               const ZelOmxKeyValueBlock& attributes) override {
    return RecordWithAttributes(plmid, type, ZelOmxKeyValueBlock(attributes));
  }

  // The block is kept as it is (its values are shared, not copied) and read again by Apply.
  HRESULT RecordWithAttributes(const ZelPLMID& plmid, const ZelPLMTypeH& type,
                               ZelOmxKeyValueBlock&& attributes) override {
    std::lock_guard lock(Lock());
    // The journal's texts are made only when someone watches: a page's refresh of thousands
    // of objects must not pay for them.
    const bool observed = ZelHostJournal::IsObserved();
    std::vector<std::string> shown;
    if (observed) shown = AttributeTexts(attributes);
    // Unwatched, the object is found when the batch is applied, with the others; watched, the
    // journal names it now.
    const int position = observed ? PositionOfPLMID(plmid) : kNotSearched;
    const HRESULT status = Admitted("session.RecordWithAttributes", plmid);
    if (status == S_OK) _Pending.emplace_back(plmid, false, std::move(attributes), position);
    if (!observed) return status;
    UpdateEvent event("RecordWithAttributes", 4);
    event.AddPLMID(plmid, position);
    event.Add("type", type.GetName().Str());
    event.Add("attributes", std::move(shown));
    event.Report(status);
    return status;
  }

  HRESULT Record(const ZelPLMID& plmid, int flags) override {
    std::lock_guard lock(Lock());
    const bool observed = ZelHostJournal::IsObserved();
    const int position = observed ? PositionOfPLMID(plmid) : kNotSearched;
    const HRESULT status = Admitted("session.Record", plmid);
    if (status == S_OK) _Pending.emplace_back(plmid, true, ZelOmxKeyValueBlock(), position);
    if (!observed) return status;
    UpdateEvent event("Record", 3);
    event.AddPLMID(plmid, position);
    event.Add("flags", static_cast<std::int64_t>(flags));
    event.Report(status);
    return status;
  }

  HRESULT Apply() override {
    std::lock_guard lock(Lock());
    HRESULT status = Failure("session.Apply");
    if (SUCCEEDED(status) && !_Started) status = E_FAIL;
    const std::int64_t recorded = static_cast<std::int64_t>(_Pending.size());
    std::int64_t applied = 0;
    if (SUCCEEDED(status)) {
      FindRecorded();
      std::vector<Object>& objects = TheWorld().objects;
      const std::size_t count = _Pending.size();
      for (std::size_t i = 0; i < count; ++i) {
        // The objects are visited in the page's order, at random in the world: the lines of
        // the objects a few places ahead, and then of their attributes, are asked for first.
        if (i + 2 * kObjectsAhead < count) PrefetchObject(objects, _Pending[i + 2 * kObjectsAhead]);
        if (i + kObjectsAhead < count) PrefetchAttributes(objects, _Pending[i + kObjectsAhead]);
        const Pending& pending = _Pending[i];
        Object* object = pending.hasId ? Find(pending.id, pending.position) : nullptr;
        if (!object) continue;
        // A reload takes the server's state into the session, as the host reloads an object;
        // recorded values are the session's own.
        if (pending.reload) ReloadFromServer(*object);
        if (object->deleted) continue;
        for (const auto& [key, value] : pending.values) {
          if (value.IsString())
            SetSessionAttribute(*object, key.GetText().Utf8(), value.GetStringView());
          else
            SetSessionAttribute(*object, key.GetText().Utf8(), ValueText(value));
        }
        ++applied;
      }
      _Pending.clear();
      _Started = false;
    }
    Journal("Apply", {{"count", recorded}, {"applied", applied}}, status);
    return status;
  }

  HRESULT SetResolutionSpace(ZelIPLMResolutionSpace* space) override {
    std::lock_guard lock(Lock());
    HRESULT status = space ? Failure("session.SetResolutionSpace") : E_INVALIDARG;
    const std::string name = space ? space->GetName().Str() : std::string();
    Journal("SetResolutionSpace", {{"space", name}}, status);
    return status;
  }

  HRESULT RecordWithCEStamp(const ZelPLMID& plmid, const ZelPLMCEStamp& stamp) override {
    std::lock_guard lock(Lock());
    HRESULT status = Failure("session.RecordWithCEStamp");
    if (SUCCEEDED(status) && plmid.IsNull()) status = S_FALSE;
    if (!ZelHostJournal::IsObserved()) return status;
    UpdateEvent event("RecordWithCEStamp", 4);
    event.AddPLMID(plmid, -1);
    event.Add("cestamp", stamp.GetText().Str());
    event.Add("ended", _Ended);
    event.Report(status);
    return status;
  }

  HRESULT End() override {
    std::lock_guard lock(Lock());
    HRESULT status = Failure("session.End");
    if (SUCCEEDED(status)) {
      status = _Ended ? S_FALSE : S_OK;
      _Ended = true;
    }
    Journal("End", {}, status);
    return status;
  }

 private:
  // A position not searched for yet: the object is found when the batch is applied.
  static constexpr int kNotSearched = -2;
  // How many places ahead Apply asks for the lines it reads: index lines, then objects.
  static constexpr std::size_t kIndexAhead = 16;
  static constexpr std::size_t kObjectsAhead = 4;

  struct Pending {
    Pending(const ZelPLMID& recorded, bool reloads, ZelOmxKeyValueBlock&& attributes, int found)
        : plmid(recorded), hasId(SUCCEEDED(recorded.GetPhysicalId(id))), reload(reloads), position(found),
          values(std::move(attributes)) {}

    ZelPLMID plmid;
    ZelPLMID_Any id;
    bool hasId;
    bool reload;
    // Where the object was in the world when it was found (checked by id when applied),
    // -1 for none, kNotSearched until it is searched for.
    int position;
    ZelOmxKeyValueBlock values;
  };

  // Whether a record is taken into the update batch: refused outside Start ... Apply; the
  // null PLMID is accepted and updates nothing (S_FALSE). S_OK: it is to be kept.
  HRESULT Admitted(std::string_view operation, const ZelPLMID& plmid) const {
    HRESULT status = Failure(operation);
    if (FAILED(status)) return status;
    if (!_Started) return E_FAIL;
    if (plmid.IsNull()) return S_FALSE;
    return S_OK;
  }

  // The world positions of the objects recorded without one, in one pass over the batch: the
  // index line of an id some places ahead is asked for before each search, so that the
  // searches of a large batch do not wait for memory one after the other.
  void FindRecorded() {
    const IdIndex& index = TheWorld().byId;
    const std::size_t count = _Pending.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kIndexAhead < count) {
        const Pending& ahead = _Pending[i + kIndexAhead];
        if (ahead.hasId && ahead.position == kNotSearched) index.Prefetch(ahead.id);
      }
      Pending& pending = _Pending[i];
      if (pending.position == kNotSearched) pending.position = pending.hasId ? index.Find(pending.id) : -1;
    }
  }

  static const Object* PlaceOf(const std::vector<Object>& objects, const Pending& pending) {
    if (pending.position < 0 || static_cast<std::size_t>(pending.position) >= objects.size()) return nullptr;
    return &objects[static_cast<std::size_t>(pending.position)];
  }
  static void PrefetchObject(const std::vector<Object>& objects, const Pending& pending) {
    if (const Object* object = PlaceOf(objects, pending)) {
      __builtin_prefetch(object);
      __builtin_prefetch(&object->attributes);
    }
  }
  static void PrefetchAttributes(const std::vector<Object>& objects, const Pending& pending) {
    const Object* object = PlaceOf(objects, pending);
    if (!object) return;
    const auto& attributes = object->attributes;
    // An object's attributes take a few lines; the first ones hold the names read first.
    const char* first = reinterpret_cast<const char*>(attributes.data());
    const std::size_t bytes = attributes.size() * sizeof(attributes[0]);
    for (std::size_t at = 0; at < bytes && at < 4 * 64; at += 64) __builtin_prefetch(first + at);
  }

  int _Type;
  bool _Started = false;
  bool _Ended = false;
  std::vector<Pending> _Pending;
};

}  // namespace

HRESULT ZelIPLMUpdateSessionAfterShortTransaction::Create(int type, ZelIPLMUpdateSessionAfterShortTransaction** updater) {
  if (!updater) return E_INVALIDARG;
  *updater = nullptr;
  std::lock_guard lock(Lock());
  HRESULT status = Failure("session.Create");
  if (SUCCEEDED(status)) *updater = ZelNew<ZelPLMSessionUpdater>(type).Detach();
  // Made while a panel's controller handles a page message: that panel has its updater.
  if (*updater)
    if (ZelCAfrComponentImpl* component = ZelDeliveringComponent()) component->NoteSessionUpdater();
  Journal("Create", {{"type", static_cast<std::int64_t>(type)}}, status);
  return status;
}

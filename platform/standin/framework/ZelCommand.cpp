// The stand-in's commands (ZelCommand.h): notifications, callbacks on event subscribers, command
// life and delayed destruction.
#include "ZelCommand.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZelEventLoop.h"
#include "ZelHostObservation.h"
#include "ZelPlatformReset.h"

ZEL_DEFINE_CLASS(ZelNotification, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelEventSubscriber, ZelBaseUnknown, "ZelFramework")
ZEL_DEFINE_CLASS(ZelCommand, ZelEventSubscriber, "ZelFramework")

namespace {

// One callback: who publishes, who subscribes, for which event. Both sides are plain
// pointers: each removes its callbacks in its destructor, so an entry never outlives them.
struct CallbackEntry {
  ZelCallback id;
  ZelEventSubscriber* publisher;
  ZelEventSubscriber* subscriber;
  std::string event;
  ZelEventSubscriber::Handler handler;
  ZelSubscriberData clientData;
};

struct CallbackTable {
  std::vector<CallbackEntry> entries;  // in the order they were added
  ZelCallback nextId = 1;
};

// Never destroyed: objects that live until the process exits remove their callbacks from it
// in their destructors, after other statics may have gone.
CallbackTable& Callbacks() {
  static CallbackTable* table = new CallbackTable;
  return *table;
}

// The commands the host started and that have not ended yet; the host's reference on them.
std::vector<ZelCommand_var>& RunningCommands() {
  static auto* running = new std::vector<ZelCommand_var>;
  return *running;
}

bool SameEvent(const std::string& a, ZelCallbackEvent b) { return b && a == b; }

// An object whose last reference has gone is being destroyed: it must not be held again.
bool IsDying(const ZelBaseUnknown* object) { return object->GetRefCount() == 0; }

const bool g_ResetRegistered = [] {
  ZelRegisterReset([] {
    // Ending the running commands may run destructors that remove callbacks: take the list
    // out first.
    std::vector<ZelCommand_var> running;
    running.swap(RunningCommands());
    running.clear();
    Callbacks().entries.clear();
    Callbacks().nextId = 1;
  });
  return true;
}();

}  // namespace

ZelNotification::~ZelNotification() = default;

ZelEventSubscriber::~ZelEventSubscriber() {
  std::erase_if(Callbacks().entries, [this](const CallbackEntry& e) {
    return e.publisher == this || e.subscriber == this;
  });
}

ZelCallback ZelEventSubscriber::AddCallbackHandler(ZelEventSubscriber* publisher,
                                                   ZelCallbackEvent event, Handler handler,
                                                   ZelSubscriberData clientData) {
  if (!publisher || !event || !handler) return 0;
  CallbackTable& table = Callbacks();
  const ZelCallback id = table.nextId++;
  table.entries.push_back({id, publisher, this, event, std::move(handler), clientData});
  return id;
}

void ZelEventSubscriber::RemoveCallback(ZelEventSubscriber* publisher, ZelCallback callback) {
  std::erase_if(Callbacks().entries, [&](const CallbackEntry& e) {
    return e.id == callback && e.publisher == publisher;
  });
}

void ZelEventSubscriber::RemoveCallbacksOn(ZelEventSubscriber* publisher, ZelCallbackEvent event) {
  std::erase_if(Callbacks().entries, [&](const CallbackEntry& e) {
    return e.publisher == publisher && e.subscriber == this && (!event || SameEvent(e.event, event));
  });
}

void ZelEventSubscriber::RemoveSubscriberCallbacks(ZelEventSubscriber* other) {
  std::erase_if(Callbacks().entries, [&](const CallbackEntry& e) {
    return (e.publisher == this && e.subscriber == other) ||
           (e.publisher == other && e.subscriber == this);
  });
}

void ZelEventSubscriber::DispatchCallbacks(ZelCallbackEvent event, ZelNotification* data) {
  if (!event || IsDying(this)) return;
  std::vector<ZelCallback> ids;
  for (const CallbackEntry& e : Callbacks().entries)
    if (e.publisher == this && SameEvent(e.event, event)) ids.push_back(e.id);
  if (ids.empty()) return;
  ZelEventSubscriber_var publisherHold(this);
  ZelNotification_var dataHold(data);
  for (ZelCallback id : ids) {
    // Looked up again each time: an earlier callback may have removed this one.
    auto& entries = Callbacks().entries;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [id](const CallbackEntry& e) { return e.id == id; });
    if (found == entries.end() || IsDying(found->subscriber)) continue;
    ZelEventSubscriber_var subscriberHold(found->subscriber);
    Handler handler = found->handler;  // the entry may go while the handler runs
    ZelSubscriberData clientData = found->clientData;
    handler(event, this, data, clientData, id);
  }
}

int ZelEventSubscriber::CountCallbacks(ZelCallbackEvent event) const {
  return static_cast<int>(std::count_if(
      Callbacks().entries.begin(), Callbacks().entries.end(), [&](const CallbackEntry& e) {
        return e.publisher == this && (!event || SameEvent(e.event, event));
      }));
}

void ZelEventSubscriber::RequestDelayedDestruction() {
  if (IsDying(this)) return;
  ZelEventLoop::Get().DestroyLater(ZelBaseUnknown_var(this));
}

ZelCommand::ZelCommand(const ZelString& name, int mode) : _Name(name), _Mode(mode) {}

ZelCommand::ZelCommand(ZelCommand* father, const ZelString& name, int mode)
    : _Name(name), _Mode(mode), _Father(father) {}

// A copy is a new command that has not been started.
ZelCommand::ZelCommand(const ZelCommand& other)
    : ZelEventSubscriber(other), _Name(other._Name), _Mode(other._Mode), _Father(other._Father) {}

ZelCommand::~ZelCommand() = default;

ZelCommand* ZelCommand::GetFather() const { return _Father.Get().Get(); }

void ZelCommand::SetFather(ZelCommand* father) { _Father = father; }

ZelNotifPropagationMode ZelCommand::AnalyseNotification(ZelCommand*, ZelNotification*) {
  return ZelNotifPropagate;
}

HRESULT ZelCommand::SendNotification(ZelCommand* target, ZelNotification_var notification) {
  if (!target || !notification) return E_INVALIDARG;
  ZelCommand_var senderHold(IsDying(this) ? nullptr : this);
  ZelCommand_var current(target);
  // A chain of fathers that loops back is walked once.
  std::vector<const ZelCommand*> visited;
  while (current) {
    if (std::find(visited.begin(), visited.end(), current.Get()) != visited.end()) break;
    visited.push_back(current.Get());
    if (current->AnalyseNotification(this, notification) != ZelNotifPropagate) return S_OK;
    current = current->GetFather();
  }
  return S_FALSE;
}

HRESULT ZelCommand::Start() {
  if (_Running || _Ended || IsDying(this)) return S_FALSE;
  _Running = true;
  RunningCommands().push_back(ZelCommand_var(this));
  ZelCommand_var hold(this);
  const ZelRunningCommandScope running(GetName().c_str());
  return BeginCommand();
}

HRESULT ZelCommand::Cancel() {
  RequestDelayedDestruction();
  return S_OK;
}

void ZelCommand::RequestDelayedDestruction() {
  if (IsDying(this)) return;
  ZelEventSubscriber::RequestDelayedDestruction();
  _Ended = true;
  if (!_Running) return;
  _Running = false;
  auto& running = RunningCommands();
  auto found = std::find_if(running.begin(), running.end(),
                            [this](const ZelCommand_var& c) { return c.Get() == this; });
  if (found == running.end()) return;
  // Moved out before it is released: the release must not run while the list is changing.
  ZelCommand_var released = std::move(*found);
  running.erase(found);
}

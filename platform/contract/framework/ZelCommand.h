// Commands, notifications and callbacks of the host framework.
//
// ZelEventSubscriber is any object that can publish events and subscribe to other objects'
// events. A subscriber adds a callback on a publisher for an event name; the publisher
// raises the event with DispatchCallbacks, which calls every callback on that publisher for
// that event, in the order they were added, synchronously. Callback identifiers are unique in
// the process, so removing one by its identifier works whichever side it is asked on.
// Callbacks never outlive either side: when a publisher or a subscriber is destroyed, every
// callback between it and anything else is removed.
//
// ZelCommand is a named command with an optional father command. SendNotification delivers
// a notification synchronously to the target's AnalyseNotification and, while the answer is
// ZelNotifPropagate (0), on to the target's father, and so on up; it returns once the
// notification has been handled (or has reached the top).
//
// Delayed destruction: RequestDelayedDestruction() keeps the object alive until the task that
// is running on the event loop has returned, and lets go of the host's own reference to it
// (a command started by the host is held by the host while it runs). Other counted
// references keep the object alive after that, as always; the host never releases a
// reference it does not hold.
#pragma once

#include <functional>
#include <type_traits>

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZelCommand;
class ZelEventSubscriber;

// The answer of AnalyseNotification.
using ZelNotifPropagationMode = int;
constexpr ZelNotifPropagationMode ZelNotifPropagate = 0;      // not handled: goes on to the father
constexpr ZelNotifPropagationMode ZelNotifDontPropagate = 1;  // handled: delivery stops

// A notification: the object carried by a sent notification or a raised event.
// The constructor's value is the notification's mode, kept for whoever reads it; a
// notification's life is always that of its counted references (the delivery holds one for
// its duration).
class ZEL_PLATFORM_API ZelNotification : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelNotification)
 public:
  explicit ZelNotification(int mode = 1) : _Mode(mode) {}
  ~ZelNotification() override;

  int GetMode() const { return _Mode; }
  // The class name, also the name of the event that a notification class stands for.
  static const char* ClassName() { return "ZelNotification"; }

 private:
  int _Mode;
};
ZEL_DECLARE_VAR(ZelNotification)

// Event name: compared as text.
using ZelCallbackEvent = const char*;
// Callback identifier: never 0 for a callback that was added.
using ZelCallback = int;
using ZelSubscriberData = void*;

// The form of a callback method of a subscriber class T:
//   void T::OnSomething(ZelCallbackEvent event, void* publisher, ZelNotification* data,
//                       ZelSubscriberData clientData, ZelCallback callback);
// `publisher` is the ZelEventSubscriber that raised the event, `data` what it raised (may be
// null), `clientData` what was given to AddCallback.
template <class T>
using ZelSubscriberMethod = void (T::*)(ZelCallbackEvent, void*, ZelNotification*,
                                        ZelSubscriberData, ZelCallback);

class ZEL_PLATFORM_API ZelEventSubscriber : public ZelBaseUnknown {
  ZEL_DECLARE_CLASS(ZelEventSubscriber)
 public:
  using Handler = std::function<void(ZelCallbackEvent event, ZelEventSubscriber* publisher,
                                     ZelNotification* data, ZelSubscriberData clientData,
                                     ZelCallback callback)>;

  ZelEventSubscriber() = default;
  // A copy has no callbacks of its own.
  ZelEventSubscriber(const ZelEventSubscriber& other) : ZelBaseUnknown(other) {}
  ~ZelEventSubscriber() override;

  // Adds on `publisher` a callback of this subscriber for `event`, calling `method` on this
  // object. Answers its identifier, 0 when publisher, event or method is missing.
  template <class T>
  ZelCallback AddCallback(ZelEventSubscriber* publisher, ZelCallbackEvent event,
                          ZelSubscriberMethod<T> method, ZelSubscriberData clientData = nullptr) {
    static_assert(std::is_base_of_v<ZelEventSubscriber, T>);
    T* self = dynamic_cast<T*>(this);
    if (!self || !method) return 0;
    return AddCallbackHandler(
        publisher, event,
        [self, method](ZelCallbackEvent e, ZelEventSubscriber* p, ZelNotification* n,
                       ZelSubscriberData d, ZelCallback c) { (self->*method)(e, p, n, d, c); },
        clientData);
  }
  // The same with any callable; this object is the subscriber (the callback goes with it).
  ZelCallback AddCallbackHandler(ZelEventSubscriber* publisher, ZelCallbackEvent event,
                                 Handler handler, ZelSubscriberData clientData = nullptr);

  // Removes the callback `callback` set on `publisher` (by anyone). Unknown: nothing happens.
  virtual void RemoveCallback(ZelEventSubscriber* publisher, ZelCallback callback);
  // Removes this subscriber's callbacks on `publisher` for `event` (all events when null).
  virtual void RemoveCallbacksOn(ZelEventSubscriber* publisher, ZelCallbackEvent event = nullptr);
  // Removes every callback between this object and `other`, whichever of the two published:
  // asked on a publisher with a subscriber, or on a subscriber with its publisher.
  virtual void RemoveSubscriberCallbacks(ZelEventSubscriber* other);

  // Raises `event` on this publisher: calls each of its callbacks for the event, in the order
  // they were added. A callback removed by an earlier one is not called; one added meanwhile
  // waits for the next event. Publisher and subscriber are held during each call.
  void DispatchCallbacks(ZelCallbackEvent event, ZelNotification* data = nullptr);
  // How many callbacks this publisher has for `event` (all events when null).
  int CountCallbacks(ZelCallbackEvent event = nullptr) const;

  // See the header comment. Safe to call more than once; does nothing on an object that is
  // already being destroyed.
  virtual void RequestDelayedDestruction();
};
ZEL_DECLARE_VAR(ZelEventSubscriber)

class ZEL_PLATFORM_API ZelCommand : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelCommand)
 public:
  ZelCommand() = default;
  // `mode` is the command's mode, kept for whoever reads it (the host does not interpret it).
  explicit ZelCommand(const ZelString& name, int mode = 0);
  explicit ZelCommand(ZelCommand* father, const ZelString& name = ZelString(), int mode = 0);
  ZelCommand(const ZelCommand& other);
  ~ZelCommand() override;

  virtual ZelString GetName() const { return _Name; }
  virtual void SetName(const ZelString& name) { _Name = name; }
  int GetMode() const { return _Mode; }

  // The father command receives the notifications this command does not handle. Not
  // counted: a father that goes away is simply no longer there.
  ZelCommand* GetFather() const;
  void SetFather(ZelCommand* father);

  // Called for each notification that reaches this command. The default handles nothing.
  virtual ZelNotifPropagationMode AnalyseNotification(ZelCommand* sender,
                                                      ZelNotification* notification);
  // Delivers `notification` to `target` and up its fathers while the answer is
  // ZelNotifPropagate; answers S_OK once some command handled it, S_FALSE when none did,
  // E_INVALIDARG without target or notification. The notification is held for the delivery.
  HRESULT SendNotification(ZelCommand* target, ZelNotification_var notification);

  // Running. The host starts a command with Start(): it holds the command while it runs and
  // calls BeginCommand(). The command ends with RequestDelayedDestruction() (or Cancel(),
  // which ends it the same way); the host then lets go of it.
  HRESULT Start();
  virtual HRESULT BeginCommand() { return S_OK; }
  virtual HRESULT Cancel();
  bool IsRunning() const { return _Running; }
  bool HasEnded() const { return _Ended; }

  void RequestDelayedDestruction() override;

 private:
  ZelString _Name;
  int _Mode = 0;
  ZelWeak<ZelCommand> _Father;
  bool _Running = false;
  bool _Ended = false;
};
ZEL_DECLARE_VAR(ZelCommand)

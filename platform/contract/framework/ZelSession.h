// The host's PLM session, with its refresh events.
//
// ZelSession::GetPtrSession() answers the session (null while tests have set it absent).
// The session answers the interface ZelIRefreshEvents (unless tests turn that off), which
// names the event raised on the session each time the session is refreshed; subscribers add
// their callbacks for that event on the session itself. RaiseRefresh() refreshes: it reports
// "session.refresh" {} to the journal and raises the event with a ZelRefreshNotification.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelCommand.h"

class ZelIRefreshEvents : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIRefreshEvents)
 public:
  // The name of the refresh event.
  static ZelCallbackEvent REFRESH_EVENT() { return "ZelIRefreshEvents::REFRESH_EVENT"; }
  virtual ZelCallbackEvent GetRefreshEvent() const = 0;
  // The object that raises the event (the session).
  virtual ZelEventSubscriber* GetPublisher() const = 0;
};
ZEL_DECLARE_VAR(ZelIRefreshEvents)

class ZelRefreshNotification : public ZelNotification {
  ZEL_DECLARE_CLASS(ZelRefreshNotification)
 public:
  ZelRefreshNotification() = default;
  ~ZelRefreshNotification() override;
  static const char* ClassName() { return "ZelRefreshNotification"; }
};

class ZelSession : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelSession)
 public:
  ZelSession() = default;
  ~ZelSession() override;

  static ZelSession* GetPtrSession();
  static void SetSessionPresent(bool present);

  // Answers ZelIRefreshEvents (through a small object that names this session) while
  // offered; everything else as any object.
  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override;
  using ZelBaseUnknown::QueryInterface;
  void SetRefreshEventsOffered(bool offered) { _RefreshOffered = offered; }

  void RaiseRefresh();
  int GetRefreshCount() const { return _RefreshCount; }

 private:
  bool _RefreshOffered = true;
  int _RefreshCount = 0;
};

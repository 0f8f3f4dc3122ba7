// The host's PLM session, with its refresh events.
//
// ZelSession::GetPtrSession() answers the session (null while the host controls have set it absent).
// The session answers the interface ZelIRefreshEvents (unless the host controls turn that off), which
// names the event raised on the session each time the session is refreshed; subscribers add
// their callbacks for that event on the session itself. A refresh (played by the host
// controls) reports
// "session.refresh" {} to the journal and raises the event with a ZelRefreshNotification.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelCommand.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelIRefreshEvents : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIRefreshEvents)
 public:
  // The name of the refresh event.
  static ZelCallbackEvent REFRESH_EVENT() { return "ZelIRefreshEvents::REFRESH_EVENT"; }
  virtual ZelCallbackEvent GetRefreshEvent() const = 0;
  // The object that raises the event (the session).
  virtual ZelEventSubscriber* GetPublisher() const = 0;
};
ZEL_DECLARE_VAR(ZelIRefreshEvents)

class ZEL_PLATFORM_API ZelRefreshNotification : public ZelNotification {
  ZEL_DECLARE_CLASS(ZelRefreshNotification)
 public:
  ZelRefreshNotification() = default;
  ~ZelRefreshNotification() override;
  static const char* ClassName() { return "ZelRefreshNotification"; }
};

class ZEL_PLATFORM_API ZelSession : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelSession)
 public:
  ZelSession() = default;
  ~ZelSession() override;

  static ZelSession* GetPtrSession();

  // Answers ZelIRefreshEvents (through a small object that names this session) while
  // offered; everything else as any object.
  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override;
  using ZelBaseUnknown::QueryInterface;

  int GetRefreshCount() const { return _RefreshCount; }

 private:
  friend struct ZelHostControlsAccess;
  void RaiseRefresh();

  bool _RefreshOffered = true;
  int _RefreshCount = 0;
};

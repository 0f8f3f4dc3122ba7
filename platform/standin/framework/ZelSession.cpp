// The stand-in's PLM session (ZelSession.h): the session made on first use, its refresh-events
// interface and refreshes; and the host controls over them.
#include "ZelSession.h"

#include "ZelHostControls.h"
#include "ZelHostControlsAccess.h"
#include "ZelHostJournal.h"
#include "ZelHostPresentObject.h"
#include "ZelPLMSessionRefresh.h"

ZEL_DEFINE_INTERFACE(ZelIRefreshEvents, ZelBaseUnknown)
ZEL_DEFINE_CLASS(ZelRefreshNotification, ZelNotification, "ZelFramework")
ZEL_DEFINE_CLASS(ZelSession, ZelEventSubscriber, "ZelFramework")

namespace {

// The session, its reset registered with the other resets of this source's load.
ZelHostPresentObject<ZelSession>& g_Session = ZelHostPresentObject<ZelSession>::Get();

// The session's refresh-events interface: names the session, holds a reference on it.
class ZelSessionRefreshEvents : public ZelIRefreshEvents {
 public:
  explicit ZelSessionRefreshEvents(ZelSession* session) : _Session(session) {}
  ZelCallbackEvent GetRefreshEvent() const override { return REFRESH_EVENT(); }
  ZelEventSubscriber* GetPublisher() const override { return _Session.Get(); }
  ZelBaseUnknown* GetImpl() override { return _Session.Get(); }

 private:
  ZelVar<ZelSession> _Session;
};

}  // namespace

ZelRefreshNotification::~ZelRefreshNotification() = default;

ZelSession::~ZelSession() = default;

ZelSession* ZelSession::GetPtrSession() { return g_Session.Object(); }

void ZelSetSessionPresent(bool present) { g_Session.SetPresent(present); }

void ZelSetRefreshEventsOffered(bool offered) {
  if (ZelSession* session = ZelSession::GetPtrSession()) ZelHostControlsAccess::SetRefreshEventsOffered(*session, offered);
}

void ZelRaiseSessionRefresh() {
  if (ZelSession* session = ZelSession::GetPtrSession()) ZelHostControlsAccess::RaiseRefresh(*session);
}

HRESULT ZelSession::QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) {
  if (out && iid == ZelIRefreshEvents::ClassId()) {
    *out = nullptr;
    if (!_RefreshOffered) return E_NOINTERFACE;
    *out = ZelNew<ZelSessionRefreshEvents>(this).Detach();
    return S_OK;
  }
  return ZelEventSubscriber::QueryInterface(iid, out);
}

void ZelSession::RaiseRefresh() {
  ++_RefreshCount;
  ZelHostJournal::Report({"session.refresh", {}});
  ZelPLMRefreshSessionFromServer();
  ZelVar<ZelRefreshNotification> data = ZelNew<ZelRefreshNotification>();
  DispatchCallbacks(ZelIRefreshEvents::REFRESH_EVENT(), data);
}

// The identity of the web-to-win action interface and the actions' base class
// (ZelIImmWebToWinAction.h).
#include "ZelIImmWebToWinAction.h"

ZEL_DEFINE_INTERFACE(ZelIImmWebToWinAction, ZelBaseUnknown)
ZEL_DEFINE_CLASS(ZelImmWebToWinActionAdapter, ZelBaseUnknown, "ZelImmFoundation")

ZelImmWebToWinActionAdapter::~ZelImmWebToWinActionAdapter() = default;

HRESULT ZelImmWebToWinActionAdapter::GetActionName(ZelUnicodeString& name) {
  name = ZelUnicodeString();
  return E_NOTIMPL;
}

HRESULT ZelImmWebToWinActionAdapter::ExecuteAction(ZelICAfrComponent*, JSON::JIStream&) { return E_NOTIMPL; }

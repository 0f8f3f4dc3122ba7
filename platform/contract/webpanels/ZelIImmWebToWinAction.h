// Web-to-win actions: host-side operations that a panel's page asks for by name.
//
// An action offers ZelIImmWebToWinAction, usually by deriving from ZelImmWebToWinActionAdapter
// (the object is then its own interface). Whoever serves the page's request finds the action
// by its name and runs it with the panel's component and the request's data object.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"
#include "ZelUnicodeString.h"

namespace JSON {
class JIStream;
}
class ZelICAfrComponent;

class ZEL_PLATFORM_API ZelIImmWebToWinAction : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIImmWebToWinAction)
 public:
  // Copies the action's name into `name`.
  virtual HRESULT GetActionName(ZelUnicodeString& name) = 0;
  // Runs the action for the panel's component with the data object of the page's request.
  virtual HRESULT ExecuteAction(ZelICAfrComponent* component, JSON::JIStream& data) = 0;
};
ZEL_DECLARE_VAR(ZelIImmWebToWinAction)

// Base class of the actions: no name and nothing to run until a derived class says so.
class ZEL_PLATFORM_API ZelImmWebToWinActionAdapter : public ZelIImmWebToWinAction {
  ZEL_DECLARE_CLASS(ZelImmWebToWinActionAdapter)
 public:
  ZelImmWebToWinActionAdapter() = default;
  ~ZelImmWebToWinActionAdapter() override;
  // Empties `name`; E_NOTIMPL.
  HRESULT GetActionName(ZelUnicodeString& name) override;
  // E_NOTIMPL.
  HRESULT ExecuteAction(ZelICAfrComponent* component, JSON::JIStream& data) override;
};

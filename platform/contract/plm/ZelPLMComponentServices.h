// The PLM connections of the session and their parameters.
//
// ZelPLMComponentServices::GetConnectionService gives the connection service; it lists the
// connections of a repository (the empty repository name is the session's own). A
// connection whose state answers 0 is usable. Its parameters give the server's address:
// ENV_SERVERPROTOCOL "://" ENV_SERVERNAME ":" ENV_SERVERPORT "/" ENV_URI.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

enum ZelPLMConnectionParameter {
  ENV_SERVERPROTOCOL,
  ENV_SERVERNAME,
  ENV_SERVERPORT,
  ENV_URI,
};

// A connection's parameters. Counted; made by the connection.
class ZEL_PLATFORM_API ZelPLMConnectionParameters : public ZelBaseUnknown {
 public:
  static constexpr ZelPLMConnectionParameter ENV_SERVERPROTOCOL = ::ENV_SERVERPROTOCOL;
  static constexpr ZelPLMConnectionParameter ENV_SERVERNAME = ::ENV_SERVERNAME;
  static constexpr ZelPLMConnectionParameter ENV_SERVERPORT = ::ENV_SERVERPORT;
  static constexpr ZelPLMConnectionParameter ENV_URI = ::ENV_URI;

  ZelPLMConnectionParameters(ZelUnicodeString protocol, ZelUnicodeString host, ZelUnicodeString port,
                             ZelUnicodeString uri, unsigned presentMask);

  // S_OK and the value; E_FAIL (value untouched) when the connection has no such parameter.
  HRESULT GetParameterValue(ZelPLMConnectionParameter name, ZelUnicodeString& value) const;

 private:
  ZelUnicodeString _Values[4];
  unsigned _Present;
};
ZEL_DECLARE_VAR(ZelPLMConnectionParameters)

class ZEL_PLATFORM_API ZelPLMRepositoryName {
 public:
  ZelPLMRepositoryName() = default;
  explicit ZelPLMRepositoryName(const ZelString& name) : _Name(name) {}
  const ZelString& GetName() const { return _Name; }

 private:
  ZelString _Name;
};

class ZEL_PLATFORM_API ZelIPLMConnection : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMConnection)
 public:
  // 0 when the connection is open and usable; another value otherwise.
  virtual int GetState() = 0;
  // Writes a counted reference on the parameters (fill through ZelVar::Put()).
  virtual HRESULT GetConnectionParameters(ZelPLMConnectionParameters** parameters) = 0;
};
ZEL_DECLARE_VAR(ZelIPLMConnection)
using ZelListPtrZelIPLMConnection = ZelListPtr<ZelIPLMConnection>;

class ZEL_PLATFORM_API ZelIPLMCompConnectionService : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMCompConnectionService)
 public:
  // Appends the connections of the repository, in the world's order. S_OK (possibly none).
  virtual HRESULT GetConnections(const ZelPLMRepositoryName& repository,
                                 ZelListPtrZelIPLMConnection& connections) = 0;
};
ZEL_DECLARE_VAR(ZelIPLMCompConnectionService)

class ZEL_PLATFORM_API ZelPLMComponentServices {
 public:
  // Writes a counted reference on the connection service (fill through ZelVar::Put()).
  static HRESULT GetConnectionService(ZelIPLMCompConnectionService** service);
};

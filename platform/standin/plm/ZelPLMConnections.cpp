// The session's PLM connections, from the world's "connections".
#include "ZelPLMComponentServices.h"
#include "ZelPLMWorldState.h"

// Connection records are read from the world under its lock and handed out as objects that hold
// their own copy. The service picks them by repository, and a connection turns its record into a
// parameters object of four texts with a mask telling which are present. GetServerBaseUrl reads
// the same records directly and joins the texts into a URL.
ZEL_DEFINE_INTERFACE(ZelIPLMConnection, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIPLMCompConnectionService, ZelBaseUnknown)

using namespace zelplm;

namespace {

// A flag in the top bit of `present`, clear of the four low bits that mark single values. It makes
// GetConnectionParameters fail as a whole.
constexpr unsigned kNoParameters = 0x80000000u;

class ZelPLMConnection : public ZelIPLMConnection {
 public:
  explicit ZelPLMConnection(const Connection& connection) : _Connection(connection) {}
  int GetState() override { return _Connection.state; }
  HRESULT GetConnectionParameters(ZelPLMConnectionParameters** parameters) override {
    if (!parameters) return E_INVALIDARG;
    *parameters = nullptr;
    if (_Connection.present & kNoParameters) return E_FAIL;
    const ZelUnicodeString* v = _Connection.values;
    *parameters = ZelNew<ZelPLMConnectionParameters>(v[0], v[1], v[2], v[3], _Connection.present).Detach();
    return S_OK;
  }

 private:
  Connection _Connection;
};

class ZelPLMConnectionService : public ZelIPLMCompConnectionService {
 public:
  // Matches are added to whatever the caller's list already holds. A repository without
  // connections is no error: the result is S_OK with nothing appended.
  HRESULT GetConnections(const ZelPLMRepositoryName& repository, ZelListPtrZelIPLMConnection& connections) override {
    std::lock_guard lock(Lock());
    if (HRESULT failure = Failure("GetConnections"); FAILED(failure)) return failure;
    for (const Connection& connection : TheWorld().connections)
      if (connection.repository == repository.GetName().Str())
        connections.Append(ZelNew<ZelPLMConnection>(connection));
    return S_OK;
  }
};

}  // namespace

// Only the four low bits of the mask are kept, one for each slot: protocol, host, port and uri.
ZelPLMConnectionParameters::ZelPLMConnectionParameters(ZelUnicodeString protocol, ZelUnicodeString host,
                                                       ZelUnicodeString port, ZelUnicodeString uri,
                                                       unsigned presentMask)
    : _Values{std::move(protocol), std::move(host), std::move(port), std::move(uri)}, _Present(presentMask & 0xFu) {}

HRESULT ZelPLMConnectionParameters::GetParameterValue(ZelPLMConnectionParameter name, ZelUnicodeString& value) const {
  const int slot = static_cast<int>(name);
  // With a mask of 0xE (binary 1110), slot 0 fails and slots 1 to 3 are readable. On failure
  // `value` keeps what it held.
  if (slot < 0 || slot > 3 || !(_Present & (1u << slot))) return E_FAIL;
  value = _Values[slot];
  return S_OK;
}

HRESULT ZelPLMComponentServices::GetConnectionService(ZelIPLMCompConnectionService** service) {
  if (!service) return E_INVALIDARG;
  *service = nullptr;
  {
    // The lock covers the failure check only; the service takes it again when its connections are
    // asked for.
    std::lock_guard lock(Lock());
    if (HRESULT failure = Failure("GetConnectionService"); FAILED(failure)) return failure;
  }
  *service = ZelNew<ZelPLMConnectionService>().Detach();
  return S_OK;
}

ZelUnicodeString ZelPLMWorld::GetServerBaseUrl() {
  std::lock_guard lock(Lock());
  // The first connection with an empty repository and state 0 decides: if it lacks a needed part
  // the result is empty, and later connections are not tried.
  for (const Connection& connection : TheWorld().connections) {
    if (!connection.repository.empty() || connection.state != 0) continue;
    if (connection.present & kNoParameters) return {};
    if ((connection.present & 0xEu) != 0xEu) return {};  // host, port and uri are needed
    const ZelUnicodeString* v = connection.values;
    return v[0] + "://" + v[1] + ":" + v[2] + "/" + v[3];
  }
  return {};
}

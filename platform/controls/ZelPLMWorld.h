// The PLM world: the objects on the PLM server and in the session, and everything else the
// PLM services answer from (connections, security context, change actions, access rights,
// results browser, lifecycle command controls, failures to inject). One world per process;
// ZelResetPlatform empties it.
//
// A world is described by a session file (docs/session-file.md), loaded from a path or a
// JSON text. Loading is all or nothing: a malformed description is refused with a message
// "<origin>:<line>:<column>: <member path>: <problem>" (for instance
// "tests/plm/bad.json:3:39: objects[1].kind: unknown kind \"part\"") and the world stays as it
// was. A successful load replaces the whole world, puts the described current selection
// into the host's current selection and registers the PLM server's address with the web
// server registry.
//
// The server's state of the objects is kept apart from the host session's: a loaded world
// starts with both alike; the page's requests (ZelPageServer.h) change the server only, the
// host's session services (the session updater, reloads, refreshes) change the session
// (docs/session-file.md, "The server and the session").
//
// Objects are named in the file by their "name"; tests reach them by that name. Handles
// given out are new objects each time (nothing is cached by the world): two handles on the
// same object answer IsEqual.
//
// Failures: the world answers a failure status for an operation named in its "failures"
// (or set with SetFailure): a service operation ("GetPLMIDFromPhysicalID",
// "LoadObjectsInSession", "GetMaskValuesFromList", "CreateErrorMonitor", ...), a session
// updater call ("session.Create", "session.Start", "session.Apply", ...), or "server",
// which fails every server request. Objects may name failures of their own operations.
//
// Server requests are reported to the journal as "server.request" {service, count} and
// counted here per service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelIPLMComponent.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"
#include "ZelStatus.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelPLMWorld {
 public:
  // Loading. `error` is set on failure and emptied on success.
  static HRESULT LoadFile(const std::string& path, std::string& error);
  static HRESULT LoadText(std::string_view json, std::string& error,
                          std::string_view origin = "session text");
  // The empty world (what ZelResetPlatform leaves).
  static void Clear();

  // Objects by name. Unknown names answer null / empty / false.
  static bool HasObject(std::string_view name);
  static ZelPLMID_Any GetPhysicalId(std::string_view name);
  static ZelUnicodeString GetPhysicalIdText(std::string_view name);
  // The object's PLMID (simple, or composite for an object the file marks not simple).
  static ZelPLMID GetPLMID(std::string_view name);
  // A new handle on the object as the session shows it (occurrence, instance, reference or
  // other object); null when the object is not loaded in the session.
  static ZelBaseUnknown_var GetObject(std::string_view name);
  // The object's component in the session; null when not loaded or not a component.
  static ZelIPLMComponent_var GetComponent(std::string_view name);
  // The attribute's current text, as the session shows it.
  static std::optional<ZelUnicodeString> GetAttribute(std::string_view name, std::string_view attribute);
  static bool IsLoaded(std::string_view name);
  // The server's side, which the page's requests change (ZelPageServer.h) apart from the
  // session's: an attribute's text on the server, and whether the object is gone from it.
  // Objects the page's requests created on the server are reached by name or physical id text.
  static std::optional<ZelUnicodeString> GetServerAttribute(std::string_view name, std::string_view attribute);
  static bool IsDeletedOnServer(std::string_view name);
  // Changes made by tests during a scenario: of the server and the session alike.
  static void SetDeletedOnServer(std::string_view name, bool deleted);
  static void SetAttribute(std::string_view name, std::string_view attribute, const ZelUnicodeString& value);

  // Failures to inject: S_OK clears the operation's failure.
  static void SetFailure(std::string_view operation, HRESULT status);
  // The same for one object only: its own operations, or a service request that carries it
  // (GetPLMIDFromPhysicalID, LoadObjectsInSession, GetMaskValuesFromList,
  // UpdateMissingAttributesForFTS). No effect for a name the world does not know.
  static void SetObjectFailure(std::string_view name, std::string_view operation, HRESULT status);
  static void ClearFailures();

  // Server requests made since the world was loaded: of one service, or of all when
  // `service` is empty; and how many identifiers they carried.
  static int GetServerRequestCount(std::string_view service = {});
  static int GetServerIdentifierCount(std::string_view service = {});

  // What the results window was shown, in order.
  struct ResultsWindow {
    ZelUnicodeString title;
    std::vector<std::string> sources;  // aliases of the source components
    std::vector<std::string> created;  // physical id texts of the created PLMIDs
    int windowStatus = 0;
    bool fromBrowser = false;
    int flag = 0;
    std::vector<std::string> context;  // aliases of the third list's components
  };
  static std::vector<ResultsWindow> GetResultsWindows();

  // How many times the lifecycle command controls were cleaned up.
  static int GetLifeCycleControlCleanCount();
  // Extended-navigation unlockers alive.
  static int GetExtendedNavigationDepth();
  // PROTOCOL://HOST:PORT/URI of the first usable connection of the session's repository,
  // or the empty text.
  static ZelUnicodeString GetServerBaseUrl();
};

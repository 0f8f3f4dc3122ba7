// The host's results window: shows source objects beside the objects made from them.
// Each opening is reported to the journal as "results.window" {title, objects, created}
// (objects: the sources' aliases; created: the physical id texts of the created PLMIDs) and
// kept by the world (ZelPLMWorld::ResultsWindows).
#pragma once

#include "ZelIPLMComponent.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelPLMShowResultServices {
 public:
  // Opens the window with `sources` and, at the same positions, `created`; `context` is
  // the list the sources were picked from, `title` the window's title. `message` receives
  // the window's answer text. `windowStatus`, `fromBrowser` and `flag` are recorded.
  // E_INVALIDARG when the two lists differ in length; the world may make it fail.
  static HRESULT ShowResultsInWindow(ZelListPtrZelIPLMComponent sources, ZelListValZelPLMID created,
                                     ZelListPtrZelIPLMComponent context, ZelUnicodeString title,
                                     ZelUnicodeString& message, int windowStatus,
                                     unsigned char fromBrowser, int flag);
};

// The stand-in's way into the private state of contract classes that the host controls
// change (presence of a frame's windows, of an editor's selection, a session's refresh
// events, the recorder's modes). Contract classes name it as a friend; only the stand-in
// defines it.
#pragma once

#include "ZelApplicationFrame.h"
#include "ZelCSO.h"
#include "ZelEnvironment.h"
#include "ZelSession.h"

struct ZelHostControlsAccess {
  static void SetMainWindowPresent(ZelApplicationFrame& frame, bool present);
  static void SetApplicationDocumentPresent(ZelApplicationFrame& frame, bool present);
  static void SetCSOPresent(ZelFrmEditor& editor, bool present) { editor._CSOPresent = present; }
  static void SetRefreshEventsOffered(ZelSession& session, bool offered) { session._RefreshOffered = offered; }
  static void RaiseRefresh(ZelSession& session) { session.RaiseRefresh(); }
  static void SetCapture(ZelRecord& recorder, bool capture) { recorder._Capture = capture; }
  static void SetReplay(ZelRecord& recorder, bool replay) { recorder._Replay = replay; }
};

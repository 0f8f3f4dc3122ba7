// The web-to-win action "WebToWinAction_OnOKButton", run when the user confirms the
// operation in the panel: it runs the page's operation synchronously (the page function
// executeWebActionSync, with the operation's name), waits for the page's answer up to the
// time-out the page gives, hands the answer to the post-treatment action and closes the
// panel.
//
// The command creates it when the panel is displayed; it holds one reference on its
// post-treatment action. The panel controller's action list holds it.
#pragma once

#include "ZelPLMBaseWebToWinAction.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelUnicodeString.h"

class ZelICAfrComponent;

class ZelPLMBaseWebInWinLifecycleExecuteOnOk : public ZelPLMBaseWebToWinAction<ZelPLMBaseWebInWinLifecycleExecuteOnOk> {
 public:
  static constexpr char kClassName[] = "ZelPLMBaseWebInWinLifecycleExecuteOnOk";

  // `postTreatment` may be null: the page's answer is then only traced.
  ZelPLMBaseWebInWinLifecycleExecuteOnOk(const ZelUnicodeString& actionName,
                                         ZelPLMBaseWebInWinLifecyclePostTreatments* postTreatment);
  ~ZelPLMBaseWebInWinLifecycleExecuteOnOk() override;

  ZelPLMBaseWebInWinLifecyclePostTreatments* GetPostTreatment() const { return _PostTreatment.Get(); }

 private:
  friend class ZelPLMBaseWebToWinAction<ZelPLMBaseWebInWinLifecycleExecuteOnOk>;
  // The body of ExecuteAction (ZelPLMBaseWebToWinAction.h), run inside the host boundary.
  // `data` holds "ExecuteSync" (the page operation's name, a text) and "timeout" (an integer,
  // the longest wait in the host's clock, milliseconds); a value of another type counts as
  // missing. 0x80004005 for a null component or incomplete data; 0 otherwise, whatever the
  // page answered. The name reaches the page as a string argument, never as code.
  [[nodiscard]] HRESULT RunAction(ZelICAfrComponent* component, JSON::JIStream& data);
  ZelPLMBaseWebInWinLifecyclePostTreatments_var _PostTreatment;
};

ZEL_DECLARE_VAR(ZelPLMBaseWebInWinLifecycleExecuteOnOk)

// The adapter factory of the binding: answers the object itself, with a reference.
ZEL_PLMBASE_DECLARE_WEB_TO_WIN_ACTION_FACTORY(ZelPLMBaseWebInWinLifecycleExecuteOnOk);

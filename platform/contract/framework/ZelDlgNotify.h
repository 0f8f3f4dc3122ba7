// Blocking message boxes.
//
// ZelDlgNotify(parent, name, style) is a message box; DisplayBlocked(text, title) shows it
// and returns the user's answer: the scripted user's when a test or the simulator plays
// the user (the host controls), else ZelDlgNotify::kDefaultAnswer (1: the user accepts the
// box's default button).
// Answers: 1 OK / Yes, 2 No, 3 Cancel (what a box's buttons mean is up to its style).
// Each box shown is reported to the journal as "box" {name, style, title, text, answer,
// parent, visibility} before DisplayBlocked returns; the box remembers its last text, title
// and answer.
//
// A box is a counted dialog; its creator keeps it by a handle and ends it with
// RequestDelayedDestruction() (ZelCommand.h).
#pragma once

#include "ZelApplicationFrame.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelDlgNotify : public ZelDialog {
  ZEL_DECLARE_CLASS(ZelDlgNotify)
 public:
  static constexpr int kAnswerOK = 1;
  static constexpr int kAnswerNo = 2;
  static constexpr int kAnswerCancel = 3;
  static constexpr int kDefaultAnswer = kAnswerOK;

  ZelDlgNotify(ZelDialog* parent, const ZelString& name, int style);
  ~ZelDlgNotify() override;

  int GetStyle() const { return _Style; }
  // Shows the box and answers the scripted user's answer (see the header comment).
  int DisplayBlocked(const ZelUnicodeString& text, const ZelUnicodeString& title);
  const ZelUnicodeString& GetText() const { return _Text; }
  const ZelUnicodeString& GetTitle() const { return _Title; }
  int GetAnswer() const { return _Answer; }
  // A change of the visibility of a box is reported to the journal as "box.visibility".
  void SetVisibility(int visibility) override;

 private:
  int _Style;
  ZelUnicodeString _Text;
  ZelUnicodeString _Title;
  int _Answer = 0;
};
ZEL_DECLARE_VAR(ZelDlgNotify)

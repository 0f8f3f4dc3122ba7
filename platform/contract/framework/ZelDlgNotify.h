// Blocking message boxes.
//
// ZelDlgNotify(parent, name, style) is a message box; DisplayBlocked(text, title) shows it
// and returns the user's answer. Nobody sits at a terminal: the answer is the scripted
// user's —
//   1. the oldest answer queued with QueueAnswer (tests, scenarios), else
//   2. the answer provider, when one is set (the interactive simulator asks its user), else
//   3. ZelDlgNotify::kDefaultAnswer (1: the user accepts the box's default button).
// Answers: 1 OK / Yes, 2 No, 3 Cancel (what a box's buttons mean is up to its style).
// Each box shown is reported to the journal as "box" {name, style, title, text, answer}
// before DisplayBlocked returns; the box remembers its last text, title and answer.
//
// A box is a counted dialog; its creator keeps it by a handle and ends it with
// RequestDelayedDestruction() (ZelCommand.h).
#pragma once

#include <functional>

#include "ZelApplicationFrame.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelDlgNotify : public ZelDialog {
  ZEL_DECLARE_CLASS(ZelDlgNotify)
 public:
  static constexpr int kAnswerOK = 1;
  static constexpr int kAnswerNo = 2;
  static constexpr int kAnswerCancel = 3;
  static constexpr int kDefaultAnswer = kAnswerOK;

  struct Shown {
    ZelString name;
    int style;
    ZelUnicodeString title;
    ZelUnicodeString text;
  };
  using AnswerProvider = std::function<int(const Shown& box)>;

  ZelDlgNotify(ZelDialog* parent, const ZelString& name, int style);
  ~ZelDlgNotify() override;

  int GetStyle() const { return _Style; }
  // Shows the box and answers the scripted user's answer (see the header comment).
  int DisplayBlocked(const ZelUnicodeString& text, const ZelUnicodeString& title);
  const ZelUnicodeString& GetText() const { return _Text; }
  const ZelUnicodeString& GetTitle() const { return _Title; }
  int GetAnswer() const { return _Answer; }

  // The scripted user. Queued answers and the provider go back to none on ZelResetPlatform.
  static void QueueAnswer(int answer);
  static void ClearAnswers();
  static int PendingAnswers();
  static void SetAnswerProvider(AnswerProvider provider);

 private:
  int _Style;
  ZelUnicodeString _Text;
  ZelUnicodeString _Title;
  int _Answer = 0;
};
ZEL_DECLARE_VAR(ZelDlgNotify)

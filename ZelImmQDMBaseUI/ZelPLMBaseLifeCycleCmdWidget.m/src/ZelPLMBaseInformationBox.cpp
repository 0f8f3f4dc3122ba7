// The module's message boxes (ZelPLMBaseInformationBox.h): the blocking information box on
// the host's main window, made and shown for errors and notices.
#include "ZelPLMBaseInformationBox.h"

#include "ZelApplicationFrame.h"
#include "ZelDlgNotify.h"

bool ZelPLMBaseInformationBox::Show(const ZelUnicodeString& text, ZelPLMBaseBoxStyle style) {
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  ZelDialog* mainWindow = frame ? frame->GetMainWindow() : nullptr;
  if (!mainWindow) return false;
  ZelDlgNotify_var box = ZelNew<ZelDlgNotify>(mainWindow, ZelString("notif"), static_cast<int>(style));
  (void)box->DisplayBlocked(text, ZelUnicodeString("Information"));
  box->RequestDelayedDestruction();
  // The box's own answer is dropped, so true says only that one was displayed.
  return true;
}

ZelPLMBaseBoxStyle ZelPLMBaseInformationBox::StyleOfSeverity(int severity) {
  switch (severity) {
    case 1:
      return ZelPLMBaseBoxStyle::Sticky;
    case 2:
      return ZelPLMBaseBoxStyle::Error;
    default:
      return ZelPLMBaseBoxStyle::Notice;
  }
}

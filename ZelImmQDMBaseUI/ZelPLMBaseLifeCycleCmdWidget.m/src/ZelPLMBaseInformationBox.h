// The module's message boxes: their styles, and the blocking information box on the host's
// main window that the panel and the commands show for errors and notices.
#pragma once

#include "ZelUnicodeString.h"

// The style bits of the module's boxes, as the host's message box takes them.
enum class ZelPLMBaseBoxStyle : int {
  Notice = 0x8004000,      // a notice the user acknowledges
  Sticky = 0x8100000,      // a notice that stays until the user closes it
  Error = 0x10100000,      // an error the user acknowledges
  RecordMode = 0x8000400,  // the record-mode notices of the page's load and close
  Warning = 0x10000200,    // a warning with one button
  Question = 0x12200200,   // a question answered yes or no
};

class ZelPLMBaseInformationBox {
 public:
  ZelPLMBaseInformationBox() = delete;

  // Shows `text` in a blocking box "notif" titled "Information" on the main window, then
  // requests the box's destruction. Nothing without application frame or main window.
  // Answers whether a box was shown.
  static bool Show(const ZelUnicodeString& text, ZelPLMBaseBoxStyle style);
  // The style of the panel's severities: 1 sticky, 2 error, any other value a notice.
  static ZelPLMBaseBoxStyle StyleOfSeverity(int severity);
};

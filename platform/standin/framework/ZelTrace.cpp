// The stand-in's trace channel (ZelTrace.h): formatting, standard output, the journal and the
// host controls' observer and echo switch.
#include "ZelTrace.h"

#include "ZelHostControls.h"
#include "ZelHostJournal.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
// Formats trace text and passes each piece on in a fixed order: to standard output while the echo
// is on, to the observer if one is set, and to the journal while that is observed.
ZelTraceObserver& Observer() {
  static ZelTraceObserver observer;
  return observer;
}
bool g_Echo = true;

void Write(std::string text) {
  if (g_Echo) std::fwrite(text.data(), 1, text.size(), stdout);
  if (Observer()) Observer()(text);
  if (ZelHostJournal::IsObserved()) ZelHostJournal::Report({"trace", {{"text", std::move(text)}}});
}
}  // namespace

void ZelTrace(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measuring uses up an argument list, hence the copy. For "abc" the size is 3: the text grows to
  // 4 for the terminator, then is cut back to 3.
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(size));
  }
  va_end(args);
  Write(std::move(text));
}

void ZelTraceText(std::string_view text) { Write(std::string(text)); }

void ZelTraceFlush() { std::fflush(stdout); }

void ZelSetTraceObserver(ZelTraceObserver observer) { Observer() = std::move(observer); }

void ZelSetTraceEcho(bool echo) { g_Echo = echo; }
bool ZelGetTraceEcho() { return g_Echo; }

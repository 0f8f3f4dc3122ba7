// The trace channel: every trace of a module goes through ZelTrace, with printf semantics,
// to standard output. The format is always a fixed text of the caller's; texts built from
// names, page data or numbers are passed as arguments ("%s"), never as the format.
// Tests and the simulator can observe the traces, in order, through an observer.
#pragma once

#include <functional>
#include <string>

#if defined(__GNUC__)
#define ZEL_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define ZEL_PRINTF_FORMAT(a, b)
#endif

void ZelTrace(const char* format, ...) ZEL_PRINTF_FORMAT(1, 2);
// Flushes standard output (the traces that are followed by a flush).
void ZelTraceFlush();

// Receives each formatted trace text as it is written. Null removes the observer.
using ZelTraceObserver = std::function<void(const std::string& text)>;
void ZelSetTraceObserver(ZelTraceObserver observer);
// Whether traces are also written to standard output (on by default; tests may turn it off).
void ZelSetTraceEcho(bool echo);

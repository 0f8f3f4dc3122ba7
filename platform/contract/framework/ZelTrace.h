// The trace channel: every trace of a module goes through ZelTrace, with printf semantics,
// to standard output. The format is always a fixed text of the caller's; texts built from
// names, page data or numbers are passed as arguments ("%s"), never as the format.
// Tests and the simulator observe the traces, in order, through the host controls.
#pragma once

#include <string_view>

#include "ZelPlatformApi.h"

#if defined(__GNUC__)
#define ZEL_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define ZEL_PRINTF_FORMAT(a, b)
#endif

ZEL_PLATFORM_API void ZelTrace(const char* format, ...) ZEL_PRINTF_FORMAT(1, 2);
// Writes a text exactly as it is, every byte of it (NUL included, which "%s" would stop at),
// to the same places as ZelTrace.
ZEL_PLATFORM_API void ZelTraceText(std::string_view text);
// Flushes standard output (the traces that are followed by a flush).
ZEL_PLATFORM_API void ZelTraceFlush();


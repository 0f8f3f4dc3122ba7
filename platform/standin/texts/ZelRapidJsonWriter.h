// RapidJSON's writer, as every source of the stand-in includes it.
//
// The installed RapidJSON's internal stack adds an offset to its null buffer pointer on the
// writer's first push (stack.h, Reserve), which clang's undefined-behaviour sanitizer reports
// although the result is only compared. Its functions are compiled without that one check.
// Every source that writes JSON with RapidJSON includes it through this header: the templates
// are instantiated in each of them, and the linker keeps any one copy.
#pragma once

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

// RapidJSON's writer and string buffer, as the module's sources include them.
//
// The installed RapidJSON's internal stack adds an offset to its null buffer pointer on the
// writer's first push (stack.h, Reserve), which clang's undefined-behaviour sanitizer reports
// although the result is only compared. The templates are instantiated in the module's own
// sources, so they are compiled here without that one check.
#pragma once

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

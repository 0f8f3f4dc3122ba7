// The platform's check and assertion reporters. A failed internal check of a module is
// reported with the expression text (or the pointer's name) and where it was made; the report
// is printed on standard error, recorded, and sent to the host journal (kind "check", fields
// kind, expression, file, line); then processing goes on. Nothing here ever aborts.
//
//   ZEL_CHECK_TRUE(list.Size() == other.Size());   // reports the expression when false
//   ZEL_CHECK_POINTER(pEditor);                    // reports "pEditor" when null
//   ZEL_ASSERT(header);                            // an assertion failure when false
// Each macro evaluates its argument once and answers whether the check held.
//
// Tests read what was reported through the host controls; ZelResetPlatform forgets it.
#pragma once

#include "ZelPlatformApi.h"

ZEL_PLATFORM_API void Check_TRUE_Failed__(const char* expression, const char* file, int line);
ZEL_PLATFORM_API void Check_POINTER_Failed__(const char* pointerName, const char* file, int line);
ZEL_PLATFORM_API void __OmyAssertionFailed(const char* file, int line, const char* expression = "");

#define ZEL_CHECK_TRUE_IN(expression, file) \
  ((expression) ? true : (Check_TRUE_Failed__(#expression, file, __LINE__), false))
#define ZEL_CHECK_TRUE(expression) ZEL_CHECK_TRUE_IN(expression, __FILE__)
#define ZEL_CHECK_POINTER_IN(pointer, file) \
  ((pointer) ? true : (Check_POINTER_Failed__(#pointer, file, __LINE__), false))
#define ZEL_CHECK_POINTER(pointer) ZEL_CHECK_POINTER_IN(pointer, __FILE__)
#define ZEL_ASSERT_IN(expression, file) \
  ((expression) ? true : (__OmyAssertionFailed(file, __LINE__, #expression), false))
#define ZEL_ASSERT(expression) ZEL_ASSERT_IN(expression, __FILE__)

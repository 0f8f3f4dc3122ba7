// What the host's frameworks export. Everything is built with hidden visibility: a class or
// function of the host that a module may call is marked ZEL_PLATFORM_API where the contract
// declares it, and nothing else of the host is visible from outside its library.
#pragma once

#if defined(__GNUC__)
#define ZEL_PLATFORM_API __attribute__((visibility("default")))
#else
#define ZEL_PLATFORM_API
#endif

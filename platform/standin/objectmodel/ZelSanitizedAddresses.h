// ZEL_SANITIZED_ADDRESSES is defined in builds with the address sanitizer (GCC's and Clang's
// ways of saying so). The stand-in's own pools and kept storage step aside there, so that the
// sanitizer sees every block and every use after free itself.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_SANITIZED_ADDRESSES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_SANITIZED_ADDRESSES 1
#endif
#endif

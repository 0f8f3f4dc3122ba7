// What the lifecycle widget module exports. The module is built with hidden visibility: only
// the two command classes that other modules derive from or construct, and the factories and
// meta object the host finds by name, are marked ZEL_LIFECYCLE_WIDGET_API.
#pragma once

#if defined(__GNUC__)
#define ZEL_LIFECYCLE_WIDGET_API __attribute__((visibility("default")))
#else
#define ZEL_LIFECYCLE_WIDGET_API
#endif

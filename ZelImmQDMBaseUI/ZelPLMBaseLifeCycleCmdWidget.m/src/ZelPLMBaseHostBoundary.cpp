// The one boundary where the host calls into the module (ZelPLMBaseHostBoundary.h): what
// escapes a call becomes the status the host expects and a trace, never an exception.
#include "ZelPLMBaseHostBoundary.h"

#include <cstdio>
#include <exception>
#include <new>

#include "ZelTrace.h"

HRESULT ZelPLMBaseStatusOfCurrentException(const char* where) noexcept {
  HRESULT status = E_FAIL;
  const char* what = "unknown exception";
  try {
    // With no exception being handled, this bare throw would end the process through
    // std::terminate.
    throw;
  } catch (const std::bad_alloc& error) {
    status = E_OUTOFMEMORY;
    // The text outlives this handler because the caller's catch block still holds the exception.
    what = error.what();
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  const char* entry = where ? where : "?";
  try {
    ZelTrace("%s: exception caught at the host boundary (%s), status 0x%08X\n", entry, what,
             static_cast<unsigned>(status));
    ZelTraceFlush();
  } catch (...) {
    // The trace channel itself failed (memory is short): standard output still says it.
    std::fprintf(stdout, "%s: exception caught at the host boundary (%s), status 0x%08X\n", entry, what,
                 static_cast<unsigned>(status));
    std::fflush(stdout);
  }
  return status;
}

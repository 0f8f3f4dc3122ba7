// The stand-in's check reporters (ZelCheck.h): each failed check is traced and kept for the host
// controls' list of reports.
#include "ZelCheck.h"

#include <cstdio>
#include <mutex>

#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"

namespace {

// A failed check goes through one reporter, which prints it to stderr, passes it to the host
// journal when that is observed, and then appends it to a process-wide list guarded by a mutex.
// The three entry points differ only in the kind they pass on. Readers get a copy of the list, and
// clearing it is also registered as a platform reset.
struct Reports {
  std::mutex lock;
  std::vector<ZelCheckReport> reports;
};

Reports& TheReports() {
  static Reports* reports = new Reports;  // lives for the whole process
  return *reports;
}

// The initializer runs for its side effect, the registration; the value itself carries no
// information.
const bool g_ResetRegistered = [] {
  ZelRegisterReset(ZelClearCheckReports);
  return true;
}();

void Report(const char* kind, const char* expression, const char* file, int line) {
  (void)g_ResetRegistered;
  // Null texts become empty strings here, because a std::string must not be built from a null
  // pointer.
  ZelCheckReport report{kind, expression ? expression : "", file ? file : "", line};
  std::fprintf(stderr, "%s failed: %s (%s:%d)\n", kind, report.expression.c_str(),
               report.file.c_str(), line);
  if (ZelHostJournal::IsObserved())
    ZelHostJournal::Report({"check",
                            {{"kind", report.kind},
                             {"expression", report.expression},
                             {"file", report.file},
                             {"line", static_cast<std::int64_t>(line)}}});
  Reports& r = TheReports();
  // The lock is taken only now, so it is not held while the journal is called.
  std::lock_guard lock(r.lock);
  r.reports.push_back(std::move(report));
}

}  // namespace

void Check_TRUE_Failed__(const char* expression, const char* file, int line) {
  Report("check", expression, file, line);
}

void Check_POINTER_Failed__(const char* pointerName, const char* file, int line) {
  Report("pointer", pointerName, file, line);
}

void __OmyAssertionFailed(const char* file, int line, const char* expression) {
  Report("assertion", expression, file, line);
}

std::vector<ZelCheckReport> ZelCheckReports() {
  Reports& r = TheReports();
  std::lock_guard lock(r.lock);
  return r.reports;
}

void ZelClearCheckReports() {
  Reports& r = TheReports();
  std::lock_guard lock(r.lock);
  r.reports.clear();
}

// Runs a piece of a test in a child process, under a memory cap and a processor-time cap, so
// that an input which exhausts memory, aborts or never ends fails its own test instead of
// taking the test program (and the machine) down with it.
//
// The child writes its report as text to `out`; the parent gets that text, how the child
// ended and the child's peak resident memory.
//
// Memory cap. In a plain build the child's address space is capped (RLIMIT_AS) at what it
// holds when it starts plus `memoryBytes`: an allocation beyond it fails with std::bad_alloc.
// Under AddressSanitizer the address space cannot be capped (the sanitizer reserves terabytes
// of shadow memory at start-up, and RLIMIT_DATA counts those reservations as well), so no cap
// is set there; the child's peak resident memory is still measured and checked by the caller.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_UNDER_ASAN 1
#endif
#endif
#ifndef ZEL_UNDER_ASAN
#define ZEL_UNDER_ASAN 0
#endif

namespace zelchild {

inline constexpr bool kUnderAsan = ZEL_UNDER_ASAN != 0;

struct Limits {
  std::size_t memoryBytes = 0;  // beyond the address space at start; 0: no cap
  rlim_t cpuSeconds = 0;        // processor time before SIGXCPU; 0: no cap
};

struct Outcome {
  bool exited = false;  // ended by _exit / exit (otherwise by a signal)
  int status = -1;      // exit status, or the signal's number
  std::string report;   // what the child wrote
  long peakKb = 0;      // the child's peak resident memory (kB)
};

// A field "NAME kB" of /proc/self/status, 0 when unknown.
inline long StatusKb(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}

// Sets the peak resident memory back to what is resident now (Linux 4.0 and later).
inline void ResetPeakMemory() {
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

// Runs `body` in a child; its answer is the child's exit status.
inline Outcome Run(const Limits& limits, const std::function<int(std::FILE* out)>& body) {
  Outcome outcome;
  int channel[2];
  if (pipe(channel) != 0) return outcome;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return outcome;
  }
  if (child == 0) {
    close(channel[0]);
    if (limits.memoryBytes && !kUnderAsan) {
      const rlim_t cap = static_cast<rlim_t>(StatusKb("VmSize")) * 1024 + limits.memoryBytes;
      const rlimit limit{cap, cap};
      (void)setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.cpuSeconds) {
      const rlimit limit{limits.cpuSeconds, limits.cpuSeconds};
      (void)setrlimit(RLIMIT_CPU, &limit);
    }
    std::FILE* out = fdopen(channel[1], "w");
    int status = 3;
    // An exception must not reach the test framework in the child, which would go on with the
    // next test there: it ends the child, as an uncaught exception ends the host.
    try {
      if (out) status = body(out);
    } catch (const std::exception& exception) {
      std::fprintf(out, "FAILED: uncaught exception: %s\n", exception.what());
      status = 4;
    } catch (...) {
      std::fprintf(out, "FAILED: uncaught exception\n");
      status = 4;
    }
    if (out) std::fclose(out);
    // No exit handlers: the parent's test framework and leak check belong to the parent.
    _exit(status);
  }
  close(channel[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(channel[0], buffer, sizeof buffer);
    if (got > 0) {
      outcome.report.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  close(channel[0]);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.peakKb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.status = WTERMSIG(status);
  }
  return outcome;
}

}  // namespace zelchild

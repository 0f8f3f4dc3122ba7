// The browser's process as the DevTools client sees it: started with its pipe (commands on its
// descriptor 3, answers and events on its descriptor 4, one JSON text per NUL-terminated
// frame), its standard error watched for the one line that matters (a renderer that ran out of
// memory), and ended at once: its whole process group killed, the browser reaped, its profile
// removed. Nothing of a run outlives its browser context, and the profile goes with the
// browser, so the browser is not asked to close itself first (which costs it tens of
// milliseconds of tearing down what is removed anyway).
//
// Each browser gets a fresh profile folder in the temporary folder, marked with its owner's pid
// and start time; folders of owners that died without removing theirs are swept at the next
// start.
//
// Writes block SIGPIPE for their own duration only: a closed pipe is an error (EPIPE), the
// host's own disposition of the signal is left as it is, and the child starts with the default
// one. Every wait is bounded by a deadline on the monotonic clock; EINTR only waits the rest.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class ZelChromiumProcess {
 public:
  // What a read found.
  enum class Read { Some, Nothing, Closed };

  ZelChromiumProcess() = default;
  ~ZelChromiumProcess() { Stop(); }
  ZelChromiumProcess(const ZelChromiumProcess&) = delete;
  ZelChromiumProcess& operator=(const ZelChromiumProcess&) = delete;

  // Starts `executable` with `args` (the profile folder is added); false with the reason.
  bool Start(const std::string& executable, std::vector<std::string> args, std::string& error);
  // Writes one frame whole, by the deadline (NowMs() + ...); false once the pipe is closed or
  // the deadline has passed. While the pipe is full, what the browser sends is read meanwhile.
  bool Write(const std::string& frame, std::int64_t deadlineMs);
  // Waits until the deadline for bytes from the browser and appends the whole frames to
  // `frames`. Closed: the pipe is closed or broken.
  Read ReadFrames(std::int64_t deadlineMs, std::deque<std::string>& frames);
  // How many renderers have said they ran out of memory since the last call (their standard
  // error is read first).
  int TakeOutOfMemory();
  // Why the process ended, once it has ("it was killed by signal 9"); "" while it runs.
  std::string Ended();
  // Ends the browser: its process group is killed, the browser reaped and its profile removed.
  void Stop();
  bool Running() const { return _Pid > 0; }

  static std::int64_t NowMs();
  // The start time of a process (clock ticks since boot), which tells it from a later process
  // with the same pid; "" when there is no such process.
  static std::string StartTimeOf(pid_t pid);
  // Removes the profile folders in `folder` whose owner has died; answers how many.
  static int SweepProfiles(const std::string& folder);

 private:
  void ReadErrors();
  // Waits until the process has ended and is reaped, or the deadline; true when it has.
  bool AwaitEnd(std::int64_t deadlineMs);

  pid_t _Pid = -1;        // the browser, until reaped
  pid_t _Group = -1;      // its process group, killed at the end even once the browser is reaped
  int _Status = 0;        // the wait status, once reaped
  bool _Reaped = false;
  int _ToBrowser = -1;    // our end of the browser's descriptor 3
  int _FromBrowser = -1;  // our end of the browser's descriptor 4
  int _Errors = -1;       // our end of the browser's standard error
  std::string _Profile;
  std::string _In;         // bytes read, not yet a whole frame
  std::deque<std::string> _Early;  // frames read while a write waited
  std::string _ErrorLine;  // the standard error's last partial line
  int _OutOfMemory = 0;
};

// The host's user-interface thread: one single-threaded loop with a virtual clock.
// Tasks run in the order they were queued; timers run when the virtual clock reaches them;
// nothing ever sleeps. Tests and the simulator drive the loop (RunUntilIdle, AdvanceClock).
//
// Delayed destruction: DestroyLater(object) keeps a reference until the outermost task that
// is running has returned (or, outside any task, until the next RunUntilIdle), so an object
// that asks for its own destruction inside a call survives that call.
//
// Each task has a kind and an owner (any pointer). A nested wait (a blocked call waiting for
// a page's answer) runs only the tasks it selects, leaving the others queued in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"

enum class ZelTaskKind {
  General,      // anything
  PageScript,   // a page's own work: its timers, its navigation, its scripts
  PageMessage,  // a text a page posted to the host, on its way to the controller
};

class ZEL_PLATFORM_API ZelEventLoop {
 public:
  using Task = std::function<void()>;
  using Filter = std::function<bool(ZelTaskKind kind, const void* owner)>;

  static ZelEventLoop& Get();

  // Queues a task at the current time.
  void Post(Task task, ZelTaskKind kind = ZelTaskKind::General, const void* owner = nullptr);
  // Queues a task when the clock reaches now + delayMs; answers an id for Cancel.
  std::uint64_t PostDelayed(std::int64_t delayMs, Task task,
                            ZelTaskKind kind = ZelTaskKind::General, const void* owner = nullptr);
  void Cancel(std::uint64_t timerId);
  // Drops every queued task and timer of an owner (a page that goes away).
  void CancelOwner(const void* owner);

  void DestroyLater(ZelBaseUnknown_var object);

  // Runs queued tasks (and the timers due now) until there is nothing left to run now.
  // Answers how many tasks ran.
  int RunUntilIdle();
  // Moves the clock forward by ms, running every timer as it falls due and what it queues.
  void AdvanceClock(std::int64_t ms);
  // Runs, in order, only the selected tasks that are due now; with `advanceTo` > Now() it
  // also moves the clock up to it, timer by timer, until `done` answers true.
  // Used by blocking waits; answers true when `done` became true.
  bool RunSelectedUntil(const Filter& filter, const std::function<bool()>& done,
                        std::int64_t advanceTo);

  std::int64_t Now() const { return _Now; }
  bool HasPendingWork() const;
  int Depth() const { return _Depth; }

  // Drops everything queued, runs the pending destructions and sets the clock back to 0.
  void Reset();

 private:
  struct Entry {
    std::uint64_t id;
    std::int64_t due;
    ZelTaskKind kind;
    const void* owner;
    Task task;
  };
  bool RunOneDue(const Filter* filter);
  void RunEntry(Entry entry);
  void FlushDestructions();
  bool NextDue(const Filter* filter, std::int64_t& due) const;

  std::deque<Entry> _Queue;  // kept sorted by (due, id)
  std::vector<ZelBaseUnknown_var> _Destructions;
  std::int64_t _Now = 0;
  std::uint64_t _NextId = 1;
  int _Depth = 0;
};

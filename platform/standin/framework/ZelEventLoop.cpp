// The host's user-interface loop (ZelEventLoop.h): its queue of tasks and timers on the virtual
// clock, nested selective runs and delayed destruction.
#include "ZelEventLoop.h"

#include <algorithm>

// Runs posted tasks and timers from one queue, sorted by due time and then by id, on a clock that
// only moves when AdvanceClock or RunSelectedUntil moves it or Reset sets it back to zero.
// RunOneDue takes the first due entry its filter accepts and hands it to RunEntry, which counts
// the nesting depth. Objects given to DestroyLater are released by RunEntry and RunUntilIdle only
// at depth zero, so a nested run does not destroy what an outer task may still use.
ZelEventLoop& ZelEventLoop::Get() {
  static ZelEventLoop loop;
  return loop;
}

void ZelEventLoop::Post(Task task, ZelTaskKind kind, const void* owner) {
  PostDelayed(0, std::move(task), kind, owner);
}

std::uint64_t ZelEventLoop::PostDelayed(std::int64_t delayMs, Task task, ZelTaskKind kind,
                                        const void* owner) {
  if (delayMs < 0) delayMs = 0;
  Entry entry{_NextId++, _Now + delayMs, kind, owner, std::move(task)};
  // The new entry has the highest id, so it lands behind those due at the same time and equal
  // times run in posting order.
  auto at = std::upper_bound(_Queue.begin(), _Queue.end(), entry, [](const Entry& a, const Entry& b) {
    return a.due < b.due || (a.due == b.due && a.id < b.id);
  });
  const std::uint64_t id = entry.id;
  _Queue.insert(at, std::move(entry));
  return id;
}

void ZelEventLoop::Cancel(std::uint64_t timerId) {
  std::erase_if(_Queue, [timerId](const Entry& e) { return e.id == timerId; });
}

void ZelEventLoop::CancelOwner(const void* owner) {
  // Null would match every entry posted without an owner and remove them all.
  if (!owner) return;
  std::erase_if(_Queue, [owner](const Entry& e) { return e.owner == owner; });
}

void ZelEventLoop::DestroyLater(ZelBaseUnknown_var object) {
  if (object) _Destructions.push_back(std::move(object));
}

void ZelEventLoop::FlushDestructions() {
  // Releasing may queue more destructions (a destructor releasing another object).
  while (!_Destructions.empty()) {
    std::vector<ZelBaseUnknown_var> batch;
    // Swapped out first, so that destructors calling DestroyLater push to a different vector from
    // the one being cleared.
    batch.swap(_Destructions);
    batch.clear();
  }
}

void ZelEventLoop::RunEntry(Entry entry) {
  ++_Depth;
  entry.task();
  --_Depth;
  if (_Depth == 0) FlushDestructions();
}

bool ZelEventLoop::RunOneDue(const Filter* filter) {
  for (auto it = _Queue.begin(); it != _Queue.end() && it->due <= _Now; ++it) {
    if (filter && !(*filter)(it->kind, it->owner)) continue;
    // The entry leaves the queue before it runs, because its task may post, cancel or run a nested
    // loop, any of which can invalidate the iterator.
    Entry entry = std::move(*it);
    _Queue.erase(it);
    RunEntry(std::move(entry));
    return true;
  }
  return false;
}

bool ZelEventLoop::NextDue(const Filter* filter, std::int64_t& due) const {
  for (const Entry& e : _Queue) {
    if (filter && !(*filter)(e.kind, e.owner)) continue;
    due = e.due;
    return true;
  }
  return false;
}

int ZelEventLoop::RunUntilIdle() {
  int ran = 0;
  if (_Depth == 0) FlushDestructions();
  while (RunOneDue(nullptr)) ++ran;
  if (_Depth == 0) FlushDestructions();
  return ran;
}

void ZelEventLoop::AdvanceClock(std::int64_t ms) {
  const std::int64_t target = _Now + std::max<std::int64_t>(ms, 0);
  RunUntilIdle();
  std::int64_t due = 0;
  // Steps from one due time to the next so that each task sees its own time. From 0, advancing by
  // 100 with a timer at 30 that posts another 50 later runs them at 30 and 80, then leaves the
  // clock at 100.
  while (NextDue(nullptr, due) && due <= target) {
    _Now = std::max(_Now, due);
    RunUntilIdle();
  }
  _Now = target;
  RunUntilIdle();
}

// Entries the filter refuses stay queued, even when overdue. `done` is asked before each task, and
// once more after the clock reaches `advanceTo`, as it may depend on the time.
bool ZelEventLoop::RunSelectedUntil(const Filter& filter, const std::function<bool()>& done,
                                    std::int64_t advanceTo) {
  for (;;) {
    if (done && done()) return true;
    if (RunOneDue(&filter)) continue;
    std::int64_t due = 0;
    if (!NextDue(&filter, due) || due > advanceTo) break;
    _Now = std::max(_Now, due);
  }
  if (advanceTo > _Now) _Now = advanceTo;
  return done && done();
}

bool ZelEventLoop::HasPendingWork() const {
  return !_Destructions.empty() || std::any_of(_Queue.begin(), _Queue.end(), [this](const Entry& e) {
           return e.due <= _Now;
         });
}

void ZelEventLoop::Reset() {
  // Ids are not restarted, so a timer id kept from before the reset cannot cancel a later timer.
  _Queue.clear();
  FlushDestructions();
  _Now = 0;
}

// The host's journal: every effect of the host that a user or a page could observe is
// reported here, in the order it happens (a trace written, a panel URL set, a script run in a
// page and its result, a page message received, a box shown and its answer, a command header
// started or stopped, the current selection changed, a session-updater call, a server request,
// the results window, panels created and deleted, title changes, the busy cursor,
// navigations and page errors).
//
// Tests observe the host through it; the simulator writes it out as its transcript.
// Each event has a kind (a stable dotted name) and named fields in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ZelPlatformApi.h"

using ZelJournalValue = std::variant<std::string, std::int64_t, bool, std::vector<std::string>>;

struct ZEL_PLATFORM_API ZelJournalEvent {
  std::string kind;
  std::vector<std::pair<std::string, ZelJournalValue>> fields;

  // The field's text (a number or flag printed as text, a list joined by ","), "" if absent.
  std::string Text(std::string_view name) const;
  bool Has(std::string_view name) const;
};

class ZEL_PLATFORM_API ZelHostJournal {
 public:
  using Observer = std::function<void(const ZelJournalEvent&)>;

  // Reports an event to every observer. Cheap when nobody observes.
  static void Report(ZelJournalEvent event);
  static bool IsObserved();

  // Observers stay until removed by the id they were given.
  static int AddObserver(Observer observer);
  // An observer that keeps the events it is given, each as its own: the reported event itself
  // when no observer comes after it, a copy otherwise.
  using Taker = std::function<void(ZelJournalEvent&&)>;
  static int AddTaker(Taker taker);
  static void RemoveObserver(int id);

  // The fields an observer leaves out of what it keeps (`kind`, `field` -> true: left out),
  // asked each time a reporter asks Wants; an observer without one looks at every field.
  using LeavesOut = std::function<bool(std::string_view kind, std::string_view field)>;
  static void SetLeavesOut(int id, LeavesOut leavesOut);
  // Whether some observer looks at that field of that kind of event: a reporter may leave out
  // a field that costs much to make (a name for every object of a selection) when none does.
  static bool Wants(std::string_view kind, std::string_view field);
};

// Collects the events while it lives: what tests look at.
class ZEL_PLATFORM_API ZelJournalRecorder {
 public:
  ZelJournalRecorder();
  ~ZelJournalRecorder();
  ZelJournalRecorder(const ZelJournalRecorder&) = delete;
  ZelJournalRecorder& operator=(const ZelJournalRecorder&) = delete;

  const std::vector<ZelJournalEvent>& Events() const { return _Events; }
  // The events of one kind, in order.
  std::vector<ZelJournalEvent> OfKind(std::string_view kind) const;
  void Clear() { _Events.clear(); }

 private:
  int _Id;
  std::vector<ZelJournalEvent> _Events;
};

// The host's journal (ZelHostJournal.h): its observers and the reporting of each event to them;
// the events' field lookups.
#include "ZelHostJournal.h"

#include <map>
#include <span>

namespace {
// An observer that looks at each event, or one that takes it over (Taker).
struct Entry {
  ZelHostJournal::Observer observe;
  ZelHostJournal::Taker take;
  ZelHostJournal::LeavesOut leavesOut;
};
struct Observers {
  int nextId = 1;
  std::map<int, Entry> byId;
};
Observers& TheObservers() {
  static Observers observers;
  return observers;
}

std::string ValueText(const ZelJournalValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  std::string joined;
  for (const auto& item : std::get<std::vector<std::string>>(value)) {
    if (!joined.empty()) joined += ",";
    joined += item;
  }
  return joined;
}
}  // namespace

std::string ZelJournalEvent::Text(std::string_view name) const {
  for (const auto& [key, value] : fields)
    if (key == name) return ValueText(value);
  return {};
}

bool ZelJournalEvent::Has(std::string_view name) const {
  for (const auto& field : fields)
    if (field.first == name) return true;
  return false;
}

void ZelHostJournal::Report(ZelJournalEvent event) {
  auto& observers = TheObservers();
  if (observers.byId.empty()) return;
  // An observer may add or remove observers: walk a copy of the ids (on the stack for the
  // usual few observers, so that an event costs no block of its own here).
  constexpr std::size_t kFew = 8;
  int few[kFew];
  std::vector<int> many;
  std::span<const int> ids;
  if (observers.byId.size() <= kFew) {
    std::size_t n = 0;
    for (const auto& entry : observers.byId) few[n++] = entry.first;
    ids = std::span<const int>(few, n);
  } else {
    for (const auto& entry : observers.byId) many.push_back(entry.first);
    ids = many;
  }
  // In the order the observers came; a taker is given the event itself when it comes last
  // (nobody looks at the event after it), a copy otherwise.
  for (std::size_t k = 0; k < ids.size(); ++k) {
    auto it = observers.byId.find(ids[k]);
    if (it == observers.byId.end()) continue;
    if (it->second.take) {
      auto taker = it->second.take;
      if (k + 1 == ids.size())
        taker(std::move(event));
      else
        taker(ZelJournalEvent(event));
      continue;
    }
    auto observer = it->second.observe;
    observer(event);
  }
}

bool ZelHostJournal::IsObserved() { return !TheObservers().byId.empty(); }

int ZelHostJournal::AddObserver(Observer observer) {
  auto& observers = TheObservers();
  const int id = observers.nextId++;
  observers.byId.emplace(id, Entry{std::move(observer), {}, {}});
  return id;
}

int ZelHostJournal::AddTaker(Taker taker) {
  auto& observers = TheObservers();
  const int id = observers.nextId++;
  observers.byId.emplace(id, Entry{{}, std::move(taker), {}});
  return id;
}

void ZelHostJournal::RemoveObserver(int id) { TheObservers().byId.erase(id); }

void ZelHostJournal::SetLeavesOut(int id, LeavesOut leavesOut) {
  auto& observers = TheObservers();
  auto it = observers.byId.find(id);
  if (it != observers.byId.end()) it->second.leavesOut = std::move(leavesOut);
}

bool ZelHostJournal::Wants(std::string_view kind, std::string_view field) {
  for (const auto& [id, entry] : TheObservers().byId)
    if (!entry.leavesOut || !entry.leavesOut(kind, field)) return true;
  return false;
}

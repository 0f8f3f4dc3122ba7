// The host's journal (ZelHostJournal.h): its observers and the reporting of each event to them;
// the events' field lookups.
#include "ZelHostJournal.h"

#include <map>

namespace {
struct Observers {
  int nextId = 1;
  std::map<int, ZelHostJournal::Observer> byId;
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
  // An observer may add or remove observers: walk a copy of the ids.
  std::vector<int> ids;
  for (const auto& entry : observers.byId) ids.push_back(entry.first);
  for (int id : ids) {
    auto it = observers.byId.find(id);
    if (it != observers.byId.end()) {
      auto observer = it->second;
      observer(event);
    }
  }
}

bool ZelHostJournal::IsObserved() { return !TheObservers().byId.empty(); }

int ZelHostJournal::AddObserver(Observer observer) {
  auto& observers = TheObservers();
  const int id = observers.nextId++;
  observers.byId.emplace(id, std::move(observer));
  return id;
}

void ZelHostJournal::RemoveObserver(int id) { TheObservers().byId.erase(id); }

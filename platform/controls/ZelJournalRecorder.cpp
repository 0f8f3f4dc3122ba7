// The journal's recorder (ZelHostJournal.h): the events reported while it lives, kept for the
// tests that look at them. The controls' own: it observes the journal like any observer.
#include "ZelHostJournal.h"

ZelJournalRecorder::ZelJournalRecorder()
    : _Id(ZelHostJournal::AddObserver([this](const ZelJournalEvent& e) { _Events.push_back(e); })) {}

ZelJournalRecorder::~ZelJournalRecorder() { ZelHostJournal::RemoveObserver(_Id); }

std::vector<ZelJournalEvent> ZelJournalRecorder::OfKind(std::string_view kind) const {
  std::vector<ZelJournalEvent> out;
  for (const auto& e : _Events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

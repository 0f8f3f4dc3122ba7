// The likely causes of a failed expectation: the events since its anchor that say something
// went wrong (a page error, a protocol finding, a message no session updater took, a page
// script that threw, a refused or dropped message, a panel error, a console error or warning,
// a trace that speaks of an error or a failure), listed under the failure so that the cause is read with it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ZelHostJournal.h"

// The lines to add under a failure ("  seen since then, which may be the cause:" and one line
// per event with its number), or "" when nothing went wrong from event `from` on. At most
// `limit` events are listed, the count of the others said.
std::string ZelHostCauses(const std::vector<ZelJournalEvent>& events, std::size_t from, std::size_t limit = 8);

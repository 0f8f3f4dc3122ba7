// The host-side effects of the scenario's set-up and steps: the world, the command classes on
// command headers, and each step that acts on the host or the page. The runner
// (ZelHostRunner) calls these; each answers false with the problem (and the exit status to
// use) when the step cannot be done.
#pragma once

#include <string>

#include "ZelHostScenario.h"

// Builds the scenario's world (inline or from its session file).
bool ZelHostLoadWorld(const ZelHostScenario& scenario, std::string& problem);
// Registers the header and the command class it starts.
bool ZelHostRegisterHeader(const ZelHostHeader& header, std::string& problem);

bool ZelHostWindowStep(const std::string& operation, const std::string& window, std::string& problem);
bool ZelHostStartStep(const std::string& header, const ZelHostJson* arguments, std::string& problem, int& status);
// Every other step kind (select, cso, refresh, answers, failure, panelClosed, page, deliver).
// `panel` is the panel a page, deliver or panelClosed step acts on when it names none (the
// latest panel still open); `lastPanel` the latest panel opened at all, which a text posted
// or delivered when no panel is open is meant for (it is journaled as dropped).
bool ZelHostOtherStep(const std::string& what, const ZelHostJson& step, const std::string& panel,
                      const std::string& lastPanel, std::string& problem, int& status);

// An action on the page's document (a click, type, check, press or select step with a
// locator): tried until the page takes it, the virtual clock moving a tick between two tries,
// for at most the step's timeout. `panel` as for a page step. False with the problem (what it
// waited for, or why it cannot be done).
bool ZelHostDocumentStep(const ZelHostStep& step, const std::string& panel, std::string& problem, int& status);

// A page.dom expectation, read until it is met or its timeout has passed on the virtual clock;
// the page.dom event is journaled with what was read last. True when it was met; false with
// the problem when it was not (what the page showed) or could not be read.
bool ZelHostDomExpectationMet(const ZelHostExpectation& expectation, const std::string& panel, std::string& problem);

// Shared fixture of the framework tests: a clean host before each test, and no counted
// object left alive after it.
#pragma once

#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"

class FrameworkTest : public ZelHostTest {};

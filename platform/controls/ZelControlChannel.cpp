// The controls' end of the way to the stand-in (ZelControlChannel.h): the slots the stand-in
// offered, kept for the process.
#include "ZelControlChannel.h"

#include <cstdio>
#include <cstdlib>

extern const int kZelControlSlotCount;

namespace {
// Constant-initialised: the stand-in is set up, and offers its slots, before this library's own
// initialisation runs.
constinit const ZelControlSlot* g_Slots = nullptr;
constinit int g_Count = 0;
}  // namespace

extern "C" void ZelControlsAttachStandIn(const ZelControlSlot* slots, int count) {
  g_Slots = slots;
  g_Count = count;
}

ZelControlSlot ZelControlSlotAt(int index) {
  if (g_Slots == nullptr || g_Count != kZelControlSlotCount || index < 0 || index >= g_Count) {
    std::fprintf(stderr, "host controls: the stand-in offered %d controls, this library has %d\n", g_Count,
                 kZelControlSlotCount);
    std::abort();
  }
  return g_Slots[index];
}

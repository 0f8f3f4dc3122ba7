// The way from the host controls' library to the stand-in, which exports only the contract.
// The stand-in, when it is loaded, offers the controls' library one slot per control: a function
// that calls the stand-in's own definition (the build writes both sides from the control
// headers, ZelControlForwarders.cmake). A host without the controls' library offers nothing.
#pragma once

using ZelControlSlot = void (*)();

// Defined by the controls' library; the stand-in refers to it weakly, so that it is null when the
// controls' library is not loaded.
extern "C" __attribute__((visibility("default"))) void ZelControlsAttachStandIn(const ZelControlSlot* slots, int count);

// The slot of one control (the controls' library). A control called while no stand-in offered
// its slots, or a stand-in built from other headers, ends the process with a message.
ZelControlSlot ZelControlSlotAt(int index);

// The host's installation (ZelHostControls.h): where it serves local pages from and reads its
// resources, set once by the program that runs the host.
#include "ZelHostControls.h"

// The installation is the process's, not a session's: ZelResetPlatform leaves it alone.
namespace {
ZelHostInstallation& Installation() {
  static ZelHostInstallation* installation = new ZelHostInstallation();  // lives for the process
  return *installation;
}
}  // namespace

void ZelSetHostInstallation(ZelHostInstallation installation) { Installation() = std::move(installation); }

const ZelHostInstallation& ZelGetHostInstallation() { return Installation(); }

// The installation zelhost runs with. Installed, the program lies in the prefix's bin folder and
// its pages and resources in the package's data folder; both are found from the program's own
// place (/proc/self/exe), so a prefix can be moved or copied whole. Run from the build tree
// (or linked into a test program), the pages and resources are those of the source tree.
#include <unistd.h>

#include <climits>
#include <string>
#include <sys/stat.h>

#include "ZelHostMain.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running program, "" when it cannot be known.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

ZelHostInstallation ZelHostDefaultInstallation() {
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    const std::string webRoot = folder + "/" + ZEL_HOST_INSTALLED_WEB_ROOT;
    const std::string resources = folder + "/" + ZEL_HOST_INSTALLED_RESOURCE_FOLDER;
    if (IsFolder(webRoot) && IsFolder(resources)) return ZelHostInstallation{webRoot, resources};
  }
  return ZelHostInstallation{ZEL_HOST_WEB_ROOT, ZEL_HOST_RESOURCE_FOLDER};
}

std::string ZelHostSchemaFolder() {
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    const std::string schemas = folder + "/" + ZEL_HOST_INSTALLED_SCHEMA_FOLDER;
    if (IsFolder(schemas)) return schemas;
  }
  return ZEL_HOST_SCHEMA_FOLDER;
}

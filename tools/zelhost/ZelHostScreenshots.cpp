// The pictures of zelhost run --screenshots (ZelHostScreenshots.h): each panel's page before the
// panel goes, and the ones still open at the end.
#include "ZelHostScreenshots.h"

#include <filesystem>
#include <fstream>

#include "ZelCAfrComponentServices.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelHostControls.h"
#include "ZelWebCapture.h"

namespace {

// Works byte by byte against ASCII ranges, so a character that takes two bytes in UTF-8 becomes
// two underscores; an empty text gives "_", so the part is never empty.
std::string FileNamePart(const std::string& text) {
  std::string part = text.empty() ? std::string("_") : text;
  for (char& c : part) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    if (!kept) c = '_';
  }
  // "." and ".." alone would name folders.
  if (part.find_first_not_of('.') == std::string::npos) part = std::string(part.size(), '_');
  return part;
}

// Takes the first element, in list order, that answers for the viewer interface; the list counts
// from 1. The result is empty when no element does, which callers must test.
ZelICAfrUrlViewer_var ViewerOf(ZelICAfrComponent& component) {
  ZelListPtrZelICAfrComponentElement elements;
  component.GetElements(elements);
  for (int i = 1; i <= elements.Size(); ++i)
    if (auto viewer = ZelQueryInterface<ZelICAfrUrlViewer>(elements[i])) return viewer;
  return {};
}

}  // namespace

ZelHostScreenshots::ZelHostScreenshots(std::string folder, const std::string& scenarioFile)
    : _Folder(std::move(folder)) {
  std::string stem = std::filesystem::path(scenarioFile).filename().string();
  // Needs more than five characters, so a file named just ".json" keeps its name; "demo.json" (9)
  // is cut to 4, "demo". The match is case-sensitive.
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".json") == 0) stem.resize(stem.size() - 5);
  _Scenario = FileNamePart(stem);
  // The observer holds this object's address, so the object must stay where it is until the
  // destructor takes the observer out.
  ZelSetComponentDeletionObserver([this](const ZelString& name, ZelICAfrComponent& component) {
    // A new name starts at 0, so its first deletion gives 1 and plain "deleted", the next
    // "deleted-2". The count rises before Take, even when no picture results.
    const int n = ++_Deletions[name.Str()];
    Take(name.Str(), component, n == 1 ? std::string("deleted") : "deleted-" + std::to_string(n));
  });
}

// Puts an empty function in place of the observer, so a later deletion cannot call into the
// destroyed object.
ZelHostScreenshots::~ZelHostScreenshots() { ZelSetComponentDeletionObserver({}); }

std::vector<std::pair<std::string, std::string>> ZelHostPictureOpenPanels() {
  std::vector<std::pair<std::string, std::string>> pictures;
  const ZelListValZelString names = ZelGetComponentNames();
  for (int i = 1; i <= names.Size(); ++i) {
    ZelICAfrComponent_var component;
    if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(names[i], component.Put())) || !component) continue;
    ZelICAfrUrlViewer_var viewer = ViewerOf(*component);
    std::string png, problem;
    // The reason in problem is dropped here, whereas Take records it.
    if (!viewer || FAILED(ZelWebCaptureViewer(viewer.Get(), png, problem))) continue;
    pictures.emplace_back(names[i].Str(), std::move(png));
  }
  return pictures;
}

void ZelHostScreenshots::TakeOpenPanels() {
  const ZelListValZelString names = ZelGetComponentNames();
  for (int i = 1; i <= names.Size(); ++i) {
    ZelICAfrComponent_var component;
    if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(names[i], component.Put())) || !component) continue;
    // The moment is fixed, so a second call in the same run overwrites the same files and lists
    // their paths again.
    Take(names[i].Str(), *component, "end");
  }
}

void ZelHostScreenshots::Take(const std::string& panel, ZelICAfrComponent& component, const std::string& moment) {
  ZelICAfrUrlViewer_var viewer = ViewerOf(component);
  if (!viewer) return;  // a panel without a web page: nothing to look at
  std::string png, problem;
  // A failed capture is only noted; _WriteFailed stays as it was.
  if (FAILED(ZelWebCaptureViewer(viewer.Get(), png, problem))) {
    _Problems.push_back(panel + " (" + moment + "): " + problem);
    return;
  }
  const std::string path =
      (std::filesystem::path(_Folder) / (_Scenario + "." + FileNamePart(panel) + "." + moment + ".png")).string();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  // Closing flushes what is still buffered, so the test must come after it to catch a late write
  // error.
  file.close();
  if (!file) {
    _Problems.push_back(panel + " (" + moment + "): cannot write " + path);
    _WriteFailed = true;
    return;
  }
  _Written.push_back(path);
}

// zelhost run --screenshots DIR: a picture (PNG, the viewer's size: ZelWebCapture.h) of each
// panel's page just before the panel is deleted and of each panel still open at the end of the
// run, so that a person can look at what the widget showed. Only the Chromium engine draws
// pages.
//
// Names: SCENARIO.PANEL.MOMENT.png in DIR, where SCENARIO is the scenario file's name without
// ".json", PANEL the panel's component name and MOMENT "deleted" (a panel deleted again in the
// same run: "deleted-2", "deleted-3", ...) or "end". Characters other than letters, digits,
// '-', '_' and '.' become '_', so a name never leaves DIR.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZelICAfrComponent.h"

// A picture of each open panel's page now, in memory: (panel, PNG bytes), by panel name; what
// could not be pictured is left out.
std::vector<std::pair<std::string, std::string>> ZelHostPictureOpenPanels();

class ZelHostScreenshots {
 public:
  // Pictures of the run of `scenarioFile`, into `folder` (which must exist). Observes the
  // panels' deletions from now until destroyed.
  ZelHostScreenshots(std::string folder, const std::string& scenarioFile);
  ~ZelHostScreenshots();
  ZelHostScreenshots(const ZelHostScreenshots&) = delete;
  ZelHostScreenshots& operator=(const ZelHostScreenshots&) = delete;

  // The pictures of the panels open now: the end of the run.
  void TakeOpenPanels();

  // The files written, and what could not be pictured or written ("PANEL (MOMENT): why").
  const std::vector<std::string>& Written() const { return _Written; }
  const std::vector<std::string>& Problems() const { return _Problems; }
  // Whether a picture was taken but could not be written (the run then fails).
  bool WriteFailed() const { return _WriteFailed; }

 private:
  void Take(const std::string& panel, ZelICAfrComponent& component, const std::string& moment);

  std::string _Folder;
  std::string _Scenario;
  std::map<std::string, int> _Deletions;  // per panel, how many were pictured
  std::vector<std::string> _Written;
  std::vector<std::string> _Problems;
  bool _WriteFailed = false;
};

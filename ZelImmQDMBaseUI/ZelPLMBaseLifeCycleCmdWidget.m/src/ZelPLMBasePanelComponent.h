// The web component of a panel, found by the panel key under which the host registered it.
#pragma once

#include "ZelICAfrComponent.h"
#include "ZelString.h"

class ZelPLMBasePanelComponent {
 public:
  ZelPLMBasePanelComponent() = delete;

  // A counted handle on the component registered as `key`; null when there is none.
  static ZelICAfrComponent_var Find(const ZelString& key);
};

// The web component of a panel (ZelPLMBasePanelComponent.h), found by its panel key.
#include "ZelPLMBasePanelComponent.h"

#include "ZelCAfrComponentServices.h"

ZelICAfrComponent_var ZelPLMBasePanelComponent::Find(const ZelString& key) {
  ZelICAfrComponent_var component;
  if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(key, component.Put()))) return {};
  return component;
}

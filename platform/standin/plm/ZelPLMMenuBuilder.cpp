// The PLM world's menu builder (ZelPLMMenuBuilder.h): an object's context menu from the session
// file as the host's menu tree.
#include "ZelPLMMenuBuilder.h"

#include "ZelCmdContainer.h"

namespace zelplm {

namespace {

void AddItems(ZelCmdContainer* container, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    switch (item.type) {
      case MenuItem::Type::Separator:
        container->AddChild(ZelNew<ZelCmdSeparator>());
        break;
      case MenuItem::Type::Starter:
        container->AddChild(ZelNew<ZelCmdStarter>(item.name, item.title, item.headerId));
        break;
      case MenuItem::Type::Container: {
        ZelCmdContainer_var child = ZelNew<ZelCmdContainer>(item.name, item.title, item.headerId);
        AddItems(child, item.items);
        container->AddChild(child);
        break;
      }
    }
  }
}

}  // namespace

ZelCmdContainer* BuildMenu(const ZelUnicodeString& title, const std::vector<MenuItem>& items) {
  ZelCmdContainer_var menu = ZelNew<ZelCmdContainer>(title.ToZelString(), title);
  AddItems(menu, items);
  return menu.Detach();
}

}  // namespace zelplm

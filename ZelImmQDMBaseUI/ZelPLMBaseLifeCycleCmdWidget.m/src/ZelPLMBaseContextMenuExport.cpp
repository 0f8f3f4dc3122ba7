#include "ZelPLMBaseContextMenuExport.h"

#include <utility>

#include "ZelCmdContainer.h"
#include "ZelCommandHeader.h"
#include "ZelIContextualMenu.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"
#include "ZelPLMBasePageMessageLimits.h"

namespace {

// The module's constant texts of the menu documents, made once at load.
struct MenuTexts {
  const ZelUnicodeString _Success{"success"};
  const ZelUnicodeString _Empty{""};
  const ZelUnicodeString _SourceJs{"KVX/ResultWebInWin/ResultWebInWinAction"};
  // The keys, and the values that never change: a menu of a thousand objects sets them tens
  // of thousands of times, and a copy of a value shares its text instead of making one.
  const ZelUnicodeString _Title{"title"}, _MultiSel{"multisel"}, _SourceJsKey{"sourcejs"}, _Id{"id"},
      _Accelerator{"accelerator"}, _Image{"image"}, _AvailabilityMode{"availabilityMode"},
      _Disabled{"disabled"}, _Items{"items"};
  const ZelOmxAny _True = ZelOmxAny::CreateBoolean(true);
  const ZelOmxAny _EmptyValue{_Empty};
  const ZelOmxAny _SourceJsValue{_SourceJs};
  // The availability pieces of the five modes, state 1 then state 0.
  const ZelUnicodeString _Availability[5][2] = {{"Normal=YES ", "Normal=NO "},
                                                {"CommandSet=YES ", "CommandSet=NO "},
                                                {"Editability=YES ", "Editability=NO "},
                                                {"SmallScale=YES ", "SmallScale=NO "},
                                                {"LargeScale=YES ", "LargeScale=NO "}};
};
const MenuTexts g_MenuTexts;

ZelUnicodeString ImageNameOf(ZelCommandHeader* header) {
  ZelString image;
  header->GetIconName(image, 0);
  return ZelUnicodeString(image);
}

// The FLAT and the TREE list of one menu, in one walk. FLAT holds the menu's own starters and
// the starters directly in its submenus, in menu order; TREE holds a map per starter and per
// submenu (with its items at every depth). A starter's map is made once and appears in both
// documents: a copy of a value shares its entries.
void AppendMenuLists(ZelCmdContainer* menu, ZelOmxAny& flat, ZelOmxAny& tree) {
  for (ZelCmdAccess* child = menu->GetFirstChild(); child; child = child->GetNext()) {
    ZelOmxAny map = ZelOmxAny::CreateMap();
    if (child->IsAKindOf("ZelCmdContainer")) {
      auto* container = static_cast<ZelCmdContainer*>(child);
      ZelPLMBaseContextMenuExport::ExportContainer(container, map);
      // "items" has one entry per child of the submenu, in order.
      if (const ZelOmxAny* items = map.Find(g_MenuTexts._Items)) {
        int position = 1;
        for (ZelCmdAccess* item = container->GetFirstChild(); item; item = item->GetNext(), ++position)
          if (!item->IsAKindOf("ZelCmdContainer") && item->IsAKindOf("ZelCmdStarter"))
            flat.AppendItem(items->GetValueAt(position));
      }
    } else if (child->IsAKindOf("ZelCmdStarter")) {
      ZelPLMBaseContextMenuExport::ExportStarter(static_cast<ZelCmdStarter*>(child), map);
      flat.AppendItem(map);
    } else {
      continue;
    }
    tree.AppendItem(std::move(map));
  }
}

}  // namespace

int ZelPLMBaseContextMenuExport::GetAvailabilityMode(ZelCommandHeader* header, ZelUnicodeString& text) {
  if (!header) return 0;
  static constexpr int kModes[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i) {
    const int state = header->GetAvailability(kModes[i]);
    if (state == 1)
      text += g_MenuTexts._Availability[i][0];
    else if (state == 0)
      text += g_MenuTexts._Availability[i][1];
  }
  return 0;
}

void ZelPLMBaseContextMenuExport::ExportStarter(ZelCmdStarter* starter, ZelOmxAny& map) {
  if (!starter) return;
  const MenuTexts& t = g_MenuTexts;
  map.SetKey(t._Title, ZelOmxAny(starter->GetTitle()));
  map.SetKey(t._MultiSel, t._True);
  map.SetKey(t._SourceJsKey, t._SourceJsValue);
  ZelCommandHeader* header = starter->GetHeader(true);
  if (!header) return;
  map.SetKey(t._Id, ZelOmxAny(ZelUnicodeString(header->GetID())));
  map.SetKey(t._Accelerator, ZelOmxAny(header->GetAccelerator()));
  map.SetKey(t._Image, ZelOmxAny(ImageNameOf(header)));
  ZelUnicodeString availability;
  (void)GetAvailabilityMode(header, availability);
  map.SetKey(t._AvailabilityMode, ZelOmxAny(std::move(availability)));
  if (header->IsAvailable() == 0) map.SetKey(t._Disabled, t._True);
}

void ZelPLMBaseContextMenuExport::ExportContainer(ZelCmdContainer* container, ZelOmxAny& map) {
  if (!container) return;
  const MenuTexts& t = g_MenuTexts;
  map.SetKey(t._Title, ZelOmxAny(container->GetTitle()));
  map.SetKey(t._Accelerator, t._EmptyValue);
  map.SetKey(t._MultiSel, t._True);
  map.SetKey(t._SourceJsKey, t._SourceJsValue);
  ZelCommandHeader* header = container->GetHeader();
  ZelUnicodeString id = t._Empty, image = t._Empty, availability;
  if (header) {
    id = ZelUnicodeString(header->GetID());
    image = ImageNameOf(header);
    (void)GetAvailabilityMode(header, availability);
  }
  map.SetKey(t._Id, ZelOmxAny(std::move(id)));
  map.SetKey(t._Image, ZelOmxAny(std::move(image)));
  map.SetKey(t._AvailabilityMode, ZelOmxAny(std::move(availability)));
  ZelOmxAny items = ZelOmxAny::CreateSequence();
  for (ZelCmdAccess* child = container->GetFirstChild(); child; child = child->GetNext()) {
    ZelOmxAny item = ZelOmxAny::CreateMap();
    if (child->IsAKindOf("ZelCmdContainer"))
      ExportContainer(static_cast<ZelCmdContainer*>(child), item);
    else if (child->IsAKindOf("ZelCmdStarter"))
      ExportStarter(static_cast<ZelCmdStarter*>(child), item);
    items.AppendItem(std::move(item));
  }
  map.SetKey(g_MenuTexts._Items, std::move(items));
}

std::string ZelPLMBaseContextMenuExport::BuildSetCtxMenuScript(const ZelListPtr<ZelIQDMNavObjAttrRead>& objects) {
  ZelOmxAny flatActions = ZelOmxAny::CreateSequence();
  ZelOmxAny treeActions = ZelOmxAny::CreateSequence();
  for (ZelIQDMNavObjAttrRead* object : objects) {
    if (!object) continue;
    ZelOmxAny flat = ZelOmxAny::CreateMap();
    ZelOmxAny tree = ZelOmxAny::CreateMap();
    ZelVar<ZelCmdContainer> menu;
    if (ZelIContextualMenu_var contextual = ZelQueryInterface<ZelIContextualMenu>(object))
      (void)contextual->GetContextualMenu(menu.Put());
    if (menu) {
      ZelUnicodeString id;
      if (ZelISkarvoBrowserObject_var browser = ZelQueryInterface<ZelISkarvoBrowserObject>(object))
        (void)browser->GetIdentifier(id);
      flat.SetKey("id", ZelOmxAny(id));
      tree.SetKey("id", ZelOmxAny(id));
      ZelOmxAny flatList = ZelOmxAny::CreateSequence();
      ZelOmxAny treeList = ZelOmxAny::CreateSequence();
      AppendMenuLists(menu, flatList, treeList);
      flat.SetKey("actions", std::move(flatList));
      tree.SetKey("actions", std::move(treeList));
    }
    flatActions.AppendItem(std::move(flat));
    treeActions.AppendItem(std::move(tree));
  }
  ZelOmxAny flatDocument = ZelOmxAny::CreateMap();
  flatDocument.SetKey("status", ZelOmxAny(g_MenuTexts._Success));
  flatDocument.SetKey("actions", std::move(flatActions));
  ZelOmxAny treeDocument = ZelOmxAny::CreateMap();
  treeDocument.SetKey("status", ZelOmxAny(g_MenuTexts._Success));
  treeDocument.SetKey("actions", std::move(treeActions));
  // The JSON writer escapes every text, U+2028 and U+2029 included, so each document is a
  // valid JavaScript expression whatever the menus' titles hold.
  ZelOmxTextStream flatText(ZelOmxTextStream::JSON), treeText(ZelOmxTextStream::JSON);
  flatText << flatDocument;
  treeText << treeDocument;
  // Assembled in one buffer of the final size: the documents may be megabytes long.
  const std::string& flatJson = flatText.GetText();
  const std::string& treeJson = treeText.GetText();
  std::string script;
  std::size_t size = 16;
  if (ZelPLMBasePageMessageLimits::AddSize(size, flatJson.size()) &&
      ZelPLMBasePageMessageLimits::AddSize(size, treeJson.size()))
    script.reserve(size);
  script.append("SetCtxMenu(").append(flatJson).append(",").append(treeJson).append(");");
  return script;
}

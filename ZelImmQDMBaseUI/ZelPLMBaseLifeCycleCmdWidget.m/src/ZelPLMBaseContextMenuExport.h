// The context menus of objects, exported for the page: two JSON documents of the same menus,
// FLAT (each object's starters, those of its submenus included, in menu order) and TREE
// (a map per starter and per submenu, submenus with their items at every depth), and the
// page call SetCtxMenu(FLAT, TREE) that hands them over.
#pragma once

#include <string>

#include "ZelListVal.h"
#include "ZelOmxAny.h"
#include "ZelUnicodeString.h"

class ZelCmdContainer;
class ZelCmdStarter;
class ZelCommandHeader;
class ZelIQDMNavObjAttrRead;

class ZelPLMBaseContextMenuExport {
 public:
  ZelPLMBaseContextMenuExport() = delete;

  // The script SetCtxMenu(FLAT,TREE); that gives the page the menus of `objects` (null
  // objects are skipped; an object without a menu has an entry without id and actions).
  static std::string BuildSetCtxMenuScript(const ZelListPtr<ZelIQDMNavObjAttrRead>& objects);

  // The map of one starter / one submenu (with its "items"), into `map`.
  static void ExportStarter(ZelCmdStarter* starter, ZelOmxAny& map);
  static void ExportContainer(ZelCmdContainer* container, ZelOmxAny& map);
  // Appends "MODE=YES " / "MODE=NO " for each of the header's five availability modes that
  // answers 1 / 0. Answers 0.
  [[nodiscard]] static int GetAvailabilityMode(ZelCommandHeader* header, ZelUnicodeString& text);
};

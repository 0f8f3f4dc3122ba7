// The panel controller's calls into its page: the item lists, the object map and the other
// JavaScript functions the host calls, with their texts escaped for the page.
#include "ZelPLMBaseLifeCycleCmdController.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "ZelIAlias.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMBaseContextMenuExport.h"
#include "ZelPLMBasePageTextCodecs.h"
#include "ZelPLMBasePanelComponent.h"
#include "ZelPLMBasePhysicalIdText.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelQDMNavPLMServices.h"

// The controller's calls into the panel's page: the scripts it runs there (InitMap, addItem,
// addItems, SetCtxMenu, the actions' completions), with every text from the host or the page
// escaped into its string literal.

// ---------------------------------------------------------------------------------------------
// Host-to-page calls
// ---------------------------------------------------------------------------------------------

int ZelPLMBaseLifeCycleCmdController::RunJavaScript(ZelUnicodeString script) {
  ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_PanelKey);
  if (!component) return 0;
  ZelListPtrZelICAfrComponentElement elements;
  (void)component->GetElements(elements);
  for (ZelICAfrComponentElement* element : elements) {
    ZelICAfrUrlViewer_var viewer = ZelQueryInterface<ZelICAfrUrlViewer>(element);
    if (!viewer) continue;
    (void)viewer->ExecuteScript(script);
    script = ZelUnicodeString();
    (void)viewer->ExecuteScript(script);
    break;
  }
  return 0;
}

ZelUnicodeString ZelPLMBaseLifeCycleCmdController::EscapeForJavaScript(const ZelUnicodeString& text) {
  return ZelPLMBasePageTextCodecs::EscapeForJavaScript(text);
}

ZelUnicodeString ZelPLMBaseLifeCycleCmdController::AliasOf(ZelBaseUnknown* object) {
  ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(object);
  return alias ? alias->GetAlias() : ZelUnicodeString();
}

int ZelPLMBaseLifeCycleCmdController::GetPhysicalIdText(ZelIPLMComponent_var object, ZelUnicodeString& text) {
  ZelPLMID plmid;
  return ZelPLMBasePhysicalIdText::OfComponent(object, plmid, text);
}

int ZelPLMBaseLifeCycleCmdController::InitMap() {
  ZelUnicodeString serverUrl, tenant;
  (void)GetLaunchParameters(serverUrl, tenant);
  // The server URL comes from the command line: escaped, a quote in it cannot end the
  // literal and run the rest as code.
  (void)RunJavaScript(ZelUnicodeString("InitMap('") + EscapeForJavaScript(serverUrl) + "');");
  return 0;
}

namespace {

// The per-object attributes of an object literal: ",'KEY':'VALUE'" for each entry; keys and
// values both escaped (a key is page data too). A value that is not a text is sent as ''.
void AppendDataText(std::string& text, const ZelOmxAny& data) {
  if (!data.IsMap()) return;
  const int size = data.Size();
  for (int i = 1; i <= size; ++i) {
    text.append("','");
    ZelPLMBasePageTextCodecs::AppendEscapedForJavaScript(text, data.GetKeyAt(i).Utf8());
    text.append("':'");
    const ZelOmxAny& value = data.GetValueAt(i);
    if (value.IsString()) ZelPLMBasePageTextCodecs::AppendEscapedForJavaScript(text, value.GetStringView());
  }
}

ZelUnicodeString DataText(const ZelOmxAny& data) {
  std::string text;
  AppendDataText(text, data);
  return ZelUnicodeString(std::string_view(text));
}

// The panel's title without the suffix that a previous send added.
ZelUnicodeString TitleStem(ZelICAfrComponent* component) {
  ZelUnicodeString title;
  (void)component->GetTitle(title);
  const int cut = title.SearchSubString(ZelUnicodeString(" - "));
  return cut >= 0 ? title.SubString(0, cut) : title;
}

}  // namespace

int ZelPLMBaseLifeCycleCmdController::AddItem(const ZelBaseUnknown_var& object, const ZelOmxAny& data) {
  const ZelBaseUnknown_var held = object;
  const ZelUnicodeString name = AliasOf(held);
  if (ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_PanelKey)) {
    const ZelUnicodeString stem = TitleStem(component);
    if (!stem.IsEmpty()) (void)component->SetTitle(stem + " - " + name);
  }
  ZelUnicodeString id;
  if (FAILED(GetPhysicalIdText(ZelQueryInterface<ZelIPLMComponent>(held), id))) {
    (void)_sendErrorSel(ZelUnicodeString("Error with physicalId"), 0);
    return 0;
  }
  if (data.IsMap() && data.Size() > 0) {
    (void)RunJavaScript(ZelUnicodeString("addItems([{ physicalId:'") + id + "', name:'" +
                        EscapeForJavaScript(name) + DataText(data) + "'}]);");
  } else {
    (void)RunJavaScript(ZelUnicodeString("addItem('") + id + "', '" + EscapeForJavaScript(name) + "');");
  }
  return 0;
}

namespace {

// The PLMID of a component, or null when it gives none.
ZelPLMID PLMIDOf(ZelIPLMComponent* component) {
  ZelPLMID plmid;
  ZelIAdpPLMIdentificator_var identificator;
  if (component && SUCCEEDED(ZelQDMNavPLMServices::GetAdpID(component, identificator.Put())) && identificator)
    (void)ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid);
  return plmid;
}

}  // namespace

int ZelPLMBaseLifeCycleCmdController::AddItems(ZelListPtrZelIPLMComponent& objects,
                                               ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data) {
  if (objects.Size() == 1) {
    // The object's own entry first; the lone entry of the map only when it has none.
    ZelOmxAny value;
    const ZelPLMID plmid = PLMIDOf(objects[1]);
    if (const ZelOmxAny* own = plmid.IsNull() ? nullptr : data.Find(plmid))
      value = *own;
    else if (data.Size() == 1)
      value = data.begin()->second;
    return AddItem(ZelBaseUnknown_var(objects[1]), value);
  }

  if (ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_PanelKey)) {
    const ZelUnicodeString stem = TitleStem(component);
    if (!stem.IsEmpty()) {
      if (objects.Size() >= 2) {
        const ZelUnicodeString word = ZelMsgCatalog::BuildMessage(
            "ZelPLMBaseLifeCycleCmdManager", "Objects", ZelListValZelUnicodeString(), "Objects");
        (void)component->SetTitle(stem + " - " + std::to_string(objects.Size()).c_str() + " " + word);
      } else {
        (void)component->SetTitle(stem);
      }
    }
  }

  // The whole call is written into one buffer, and it becomes a text (one validation, its
  // buffer kept) only once it is complete. The buffer starts with room for what every entry
  // writes whatever its object (its fixed pieces and the id's digits). Once the first
  // entries are written, it takes room for the rest at their average size (and an eighth
  // more), but never more than four times the fixed pieces per entry: a size guessed from a
  // few entries alone would let one long name ask for any amount of memory. Past that the
  // buffer grows as it is written (amortised linear).
  constexpr std::string_view kEntryOpen = "{ physicalId:'";
  constexpr std::string_view kEntryName = "', name:'";
  constexpr std::string_view kEntryClose = "'}";
  constexpr std::size_t kEntryFixed = kEntryOpen.size() + 32 + kEntryName.size() + kEntryClose.size() + 1;
  constexpr std::size_t kEntryMost = 4 * kEntryFixed;
  constexpr int kSampled = 64;
  constexpr int kReadAhead = 4;
  // Large texts keep a few spare bytes after their end (ZelUnicodeString): room for them.
  constexpr std::size_t kSpare = 64;
  const int count = objects.Size();
  std::string script;
  script.reserve(std::string_view("addItems([]);").size() + static_cast<std::size_t>(count) * kEntryFixed + kSpare);
  script.append("addItems([");
  // The data usually comes in the order of the objects (the command built both from its
  // selection): the entry after the last one used is tried before the map is searched.
  const auto dataEnd = data.end();
  auto nextData = data.begin();
  const auto dataOf = [&](const ZelPLMID& plmid) -> const ZelOmxAny* {
    if (nextData != dataEnd && nextData->first == plmid) return &(nextData++)->second;
    return data.Find(plmid);
  };
  // One unlocker for the whole list: each object's identificator is read under it.
  const ZelPLMExtendedNavigationUnlocker unlocker;
  for (int i = 1; i <= count; ++i) {
    if (i == kSampled + 1 && count > 2 * kSampled) {
      const std::size_t average = script.size() / kSampled;
      const std::size_t perEntry = std::min(average + average / 8, kEntryMost);
      script.reserve(script.size() + perEntry * static_cast<std::size_t>(count - kSampled) + kSpare);
    }
    // The object a few places on is asked for next: its first bytes are read ahead (a
    // hint only), so that a long list does not wait for each object in turn.
    if (i + kReadAhead <= count) __builtin_prefetch(static_cast<const void*>(objects[i + kReadAhead]));
    ZelIPLMComponent* object = objects[i];
    if (!object) continue;
    const ZelUnicodeString name = AliasOf(object);
    ZelPLMID plmid;
    if (FAILED(ZelPLMBasePhysicalIdText::PLMIDOfComponentUnlocked(object, plmid))) continue;
    const std::size_t entry = script.size();
    script.append(kEntryOpen);
    if (FAILED(ZelPLMBasePhysicalIdText::AppendOf(plmid, script))) {
      script.resize(entry);
      continue;
    }
    script.append(kEntryName);
    ZelPLMBasePageTextCodecs::AppendEscapedForJavaScript(script, name.Utf8());
    if (const ZelOmxAny* value = plmid.IsNull() ? nullptr : dataOf(plmid)) AppendDataText(script, *value);
    script.append(kEntryClose);
    if (i != count) script.push_back(',');
  }
  script.append("]);");
  (void)RunJavaScript(ZelUnicodeString::Adopt(std::move(script)));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Context menus
// ---------------------------------------------------------------------------------------------

int ZelPLMBaseLifeCycleCmdController::GetAvailabilityMode(ZelCommandHeader* header, ZelUnicodeString& text) {
  return ZelPLMBaseContextMenuExport::GetAvailabilityMode(header, text);
}

void ZelPLMBaseLifeCycleCmdController::ExportStarter(ZelCmdStarter* starter, ZelOmxAny& map) {
  ZelPLMBaseContextMenuExport::ExportStarter(starter, map);
}

void ZelPLMBaseLifeCycleCmdController::ExportContainer(ZelCmdContainer* container, ZelOmxAny& map) {
  ZelPLMBaseContextMenuExport::ExportContainer(container, map);
}

int ZelPLMBaseLifeCycleCmdController::SendContextMenus(ZelListPtr<ZelIQDMNavObjAttrRead>& objects) {
  // The script may be megabytes long: the text takes its bytes over instead of copying them.
  (void)RunJavaScript(ZelUnicodeString::Adopt(ZelPLMBaseContextMenuExport::BuildSetCtxMenuScript(objects)));
  return 0;
}

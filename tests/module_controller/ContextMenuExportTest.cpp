// The context-menu script, written straight from the menus, against the same menus turned into
// values by the export's public hooks (ExportStarter, ExportContainer) and printed by the host's
// JSON printer: the two must be the same bytes, whatever the menus' texts and shapes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ZelCmdContainer.h"
#include "ZelCommandHeader.h"
#include "ZelHostTestFixture.h"
#include "ZelIContextualMenu.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"
#include "ZelOmxAny.h"
#include "ZelPLMBaseContextMenuExport.h"

namespace {

// Answers with S_OK even when it holds no menu and then gives out a null pointer, so a caller has
// to test the pointer and not the status.
class MenuFacet : public ZelIContextualMenu {
 public:
  explicit MenuFacet(ZelCmdContainer_var menu) : _Menu(std::move(menu)) {}
  HRESULT GetContextualMenu(ZelCmdContainer** menu) override {
    *menu = _Menu.Get();
    // The receiving smart pointer releases what it was given; without this reference the menu
    // would lose one it still needs for the next reader.
    if (_Menu) _Menu->AddRef();  // the out-parameter carries a reference
    return S_OK;
  }
  ZelCmdContainer_var _Menu;
};

// Exists only for objects with an identifier; an object made with a null id has no such facet and
// does not answer the interface.
class BrowserFacet : public ZelISkarvoBrowserObject {
 public:
  explicit BrowserFacet(ZelUnicodeString id) : _Id(std::move(id)) {}
  HRESULT GetIdentifier(ZelUnicodeString& identifier) override {
    identifier = _Id;
    return S_OK;
  }
  ZelUnicodeString _Id;
};

// A query object that answers the contextual-menu interface when it has a menu facet and the
// browser-object interface when it has an identifier.
class MenuObject : public ZelIQDMNavObjAttrRead {
 public:
  // With offersMenu false the menu passed in is dropped and no facet is made. That differs from a
  // facet with a null menu, where the interface is answered but yields nothing.
  MenuObject(ZelCmdContainer_var menu, const char* id, bool offersMenu)
      : _Menu(offersMenu ? ZelNew<MenuFacet>(std::move(menu)) : nullptr),
        _Browser(id ? ZelNew<BrowserFacet>(ZelUnicodeString(id)) : nullptr) {}
  // The facets are separate objects, so the pointer handed out is the facet's and not this
  // object's. An interface whose facet is missing goes to the base class like any unknown one.
  HRESULT QueryInterface(const ZelIID& iid, ZelBaseUnknown** out) override {
    ZelBaseUnknown* facet = nullptr;
    if (iid == ZelIContextualMenu::ClassId()) facet = _Menu.Get();
    if (iid == ZelISkarvoBrowserObject::ClassId()) facet = _Browser.Get();
    if (!facet) return ZelIQDMNavObjAttrRead::QueryInterface(iid, out);
    // The caller owns one reference to what it receives, while this object keeps its own in the
    // member.
    facet->AddRef();
    *out = facet;
    return S_OK;
  }
  using ZelIQDMNavObjAttrRead::QueryInterface;
  // The expected script in PrintedScript uses neither the PLMID nor the attributes, so these
  // answers are mere fillers.
  HRESULT GetPLMID(ZelPLMID&) override { return E_FAIL; }
  HRESULT GetAttributeValue(const ZelString&, ZelUnicodeString&) override { return E_FAIL; }
  bool HasAttributes() override { return true; }

 private:
  ZelVar<MenuFacet> _Menu;
  ZelVar<BrowserFacet> _Browser;
};

// The same documents through values and the printer: the export's hooks make each entry's map,
// FLAT takes a top-level submenu's own starters from its "items".
std::string PrintedScript(const ZelListPtr<ZelIQDMNavObjAttrRead>& objects) {
  // Builds both documents in one pass. For a menu of starter a and submenu c, which holds starter
  // d and submenu e, the tree lists a and c with its items, while the flat list holds a and d;
  // starters inside e stay out of it.
  ZelOmxAny flatActions = ZelOmxAny::CreateSequence(), treeActions = ZelOmxAny::CreateSequence();
  for (ZelIQDMNavObjAttrRead* object : objects) {
    // A null entry adds nothing, whereas an object without a menu adds an empty map to both lists.
    // The row with two null entries and three objects thus expects three maps.
    if (!object) continue;
    ZelOmxAny flat = ZelOmxAny::CreateMap(), tree = ZelOmxAny::CreateMap();
    ZelVar<ZelCmdContainer> menu;
    if (ZelIContextualMenu_var contextual = ZelQueryInterface<ZelIContextualMenu>(object))
      (void)contextual->GetContextualMenu(menu.Put());
    if (menu) {
      // Stays empty when the object has no browser interface; the "id" key is written all the
      // same.
      ZelUnicodeString id;
      if (ZelISkarvoBrowserObject_var browser = ZelQueryInterface<ZelISkarvoBrowserObject>(object))
        (void)browser->GetIdentifier(id);
      ZelOmxAny flatList = ZelOmxAny::CreateSequence(), treeList = ZelOmxAny::CreateSequence();
      for (ZelCmdAccess* child = menu->GetFirstChild(); child; child = child->GetNext()) {
        ZelOmxAny map = ZelOmxAny::CreateMap();
        // The container test comes first, here and in the loop below, so an entry that answered to
        // both kinds would be taken as a submenu.
        if (child->IsAKindOf("ZelCmdContainer")) {
          auto* container = static_cast<ZelCmdContainer*>(child);
          ZelPLMBaseContextMenuExport::ExportContainer(container, map);
          // Relies on ExportContainer writing "items" for an empty submenu too, since the result
          // of Find is used without a test. The reference points into the map, which must not
          // change while the loop reads it.
          const ZelOmxAny& items = *map.Find(ZelUnicodeString("items"));
          // Positions start at 1 and advance for each child, separators included, so "items" must
          // hold one value per child. For starter, separator, submenu, starter, the values at 1
          // and 4 are taken.
          int position = 1;
          for (ZelCmdAccess* item = container->GetFirstChild(); item; item = item->GetNext(), ++position)
            if (!item->IsAKindOf("ZelCmdContainer") && item->IsAKindOf("ZelCmdStarter"))
              flatList.AppendItem(items.GetValueAt(position));
        } else if (child->IsAKindOf("ZelCmdStarter")) {
          ZelPLMBaseContextMenuExport::ExportStarter(static_cast<ZelCmdStarter*>(child), map);
          flatList.AppendItem(map);
        } else {
          // A top-level separator goes into neither list.
          continue;
        }
        treeList.AppendItem(map);
      }
      for (ZelOmxAny* document : {&flat, &tree}) (void)document->SetKey("id", ZelOmxAny(id));
      (void)flat.SetKey("actions", flatList);
      (void)tree.SetKey("actions", treeList);
    }
    // Outside the test for a menu, so that both lists keep one map per object.
    flatActions.AppendItem(flat);
    treeActions.AppendItem(tree);
  }
  std::string script = "SetCtxMenu(";
  // The flat document is the first argument of the call and the tree the second; the address
  // comparison below picks the comma or the closing text.
  for (ZelOmxAny* actions : {&flatActions, &treeActions}) {
    ZelOmxAny document = ZelOmxAny::CreateMap();
    (void)document.SetKey("status", ZelOmxAny(ZelUnicodeString("success")));
    (void)document.SetKey("actions", *actions);
    // A new stream for each document, otherwise the second text would contain the first as well.
    ZelOmxTextStream text(ZelOmxTextStream::JSON);
    text << document;
    script += text.GetText();
    script += actions == &flatActions ? "," : ");";
  }
  return script;
}

// Menu building, short.
ZelCmdStarter_var Starter(const char* title, const char* header = "") {
  return ZelNew<ZelCmdStarter>(ZelString(title), ZelUnicodeString(title), ZelString(header));
}
// The children are taken by value so that each can be moved into the container. EXPECT_EQ is used
// because ASSERT_EQ needs a function that returns void.
ZelCmdContainer_var Container(const char* title, const char* header, std::vector<ZelCmdAccess_var> children) {
  ZelCmdContainer_var container = ZelNew<ZelCmdContainer>(ZelString(title), ZelUnicodeString(title), ZelString(header));
  for (ZelCmdAccess_var& child : children) EXPECT_EQ(container->AddChild(std::move(child)), S_OK);
  return container;
}
ZelCmdAccess_var Separator() { return ZelNew<ZelCmdSeparator>(); }

// Returns the header so that a row can go on to set its availability.
ZelCommandHeader* Header(const char* id, const char* accelerator, const char* icon) {
  ZelCommandHeader* header = ZelCommandHeader::Register(ZelString(id), "M", "C");
  header->SetAccelerator(ZelUnicodeString(accelerator));
  header->SetIconName(ZelString(icon));
  return header;
}

// An object of the list: its menu (none when null), its identifier (no browser interface when
// null), whether it offers the contextual-menu interface at all; or a null entry.
struct ListEntry {
  // A function and not a menu, so that the menu is built inside the running test and not when the
  // static table is initialized. It may stay empty for a null entry only, as calling an empty
  // function throws.
  std::function<ZelCmdContainer_var()> menu = nullptr;
  const char* id = "ID";
  bool offersMenu = true;
  bool null = false;
};

struct ExportCase {
  const char* label;
  std::function<void()> headers;
  std::vector<ListEntry> objects;
};
// Found by the test framework through argument-dependent lookup; failures then show the label
// instead of the raw bytes of the row.
void PrintTo(const ExportCase& test, std::ostream* out) { *out << test.label; }

// Mixes quotes, both slashes, control characters, DEL, the two Unicode line separators, UTF-8
// sequences of two to four bytes and a closing script tag. When editing, note that a hex escape
// swallows every hex digit that follows it, so the next character must not be one.
const char kAwkward[] = "q\"uote\" back\\slash /slash \x01\x08\t\n\f\r\x1F\x7F line\xE2\x80\xA8para\xE2\x80\xA9 "
                        "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 </script>";

// A chain of submenus `levels` deep, each holding a starter and the next submenu: deep enough
// and the printer's depth limit turns the deepest values into null.
ZelCmdContainer_var Chain(int levels) {
  // Built from the inside out: Chain(3) gives menu, level 1, level 2, level 3, bottom. Odd levels
  // name header H1 and even levels none, so both kinds of submenu occur along the chain.
  ZelCmdContainer_var inner = Container("bottom", "H1", {Starter("last", "H1")});
  for (int level = levels; level > 0; --level)
    inner = Container(("level " + std::to_string(level)).c_str(), level % 2 ? "H1" : "", {Starter("s", "H2"), inner});
  return Container("menu", "", {inner, Starter("top", "H1")});
}

const ExportCase kExportCases[] = {
    {"NoObjects", [] {}, {}},
    {"ObjectsWithoutMenusAndNullEntries",
     [] {},
     {{.null = true},
      {.menu = [] { return ZelCmdContainer_var(); }},
      {.menu = [] { return Container("m", "", {Starter("s")}); }, .offersMenu = false},
      {.menu = [] { return Container("m", "", {Starter("s")}); }, .id = nullptr},
      {.null = true}}},
    {"AwkwardTitles",
     [] { Header("H1", "Ctrl+1", "I1"); },
     {{.menu =
           [] {
             // Both lists get five entries by different ways. The tree has the three top-level
             // starters and the two submenus; the flat list has the same three starters plus the
             // first and last child of the second submenu, while "x" lies too deep.
             return Container(kAwkward, "",
                              {Separator(), Starter(kAwkward, "H1"), Starter(""), Starter("\xE2\x80\xA8"),
                               Container("", "", {}), Container(kAwkward, "H1",
                                                                {Starter("", "H1"), Separator(),
                                                                 Container("\xE2\x80\xA9", "", {Starter("x")}),
                                                                 Starter(kAwkward)}),
                               Separator()});
           },
       .id = kAwkward}}},
    {"AwkwardHeaders",
     [] {
       Header("H1", kAwkward, kAwkward)->SetAvailable(false);
       // The id holds a quote and a non-ASCII letter, and the icon name has bytes that are not
       // valid UTF-8: both ways of writing must treat broken text alike.
       ZelCommandHeader* h2 = Header("H\xC3\xA9\"2", "", "bad \xFF\xC3 icon");
       h2->SetAvailability(ZelCmdNormal, 0);
       h2->SetAvailability(ZelCmdEditability, 2);  // neither 1 nor 0: no piece
       h2->SetAvailability(ZelCmdLargeScale, 0);
       Header("bad \xFF id", "\xE2\x80\xA8", "");
     },
     {{.menu =
           [] {
             // No header named NoSuchHeader is registered in this row, so a starter and a submenu
             // each meet a header that cannot be found.
             return Container("m", "",
                              {Starter("a", "H1"), Starter("b", "H\xC3\xA9\"2"), Starter("c", "bad \xFF id"),
                               Starter("missing", "NoSuchHeader"),
                               Container("c1", "H\xC3\xA9\"2", {Starter("d", "H1"), Starter("e", "NoSuchHeader")}),
                               Container("c2", "NoSuchHeader", {Starter("f", "bad \xFF id")})});
           }},
      {.menu = [] { return Container("n", "", {Starter("g", "H1")}); }, .id = "second"}}},
    {"SubmenusNestedPastThePrintersDepth",
     [] {
       // Chain refers to these two ids. The short chain follows the one of 520 levels, so a cut in
       // the first object must not affect the next.
       Header("H1", "A", "I");
       Header("H2", "B", "J")->SetAvailable(false);
     },
     {{.menu = [] { return Chain(520); }}, {.menu = [] { return Chain(3); }}}},
};

class ContextMenuExport : public ZelHostTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ContextMenuExport, WritesThePrintersBytes) {
  const ExportCase& test = GetParam();
  // The headers must exist before the export runs, since menu entries refer to them by id alone.
  test.headers();
  ZelListPtr<ZelIQDMNavObjAttrRead> objects;
  for (const ListEntry& entry : test.objects) {
    // Tested before the menu function is called, because a null entry has none.
    if (entry.null) {
      objects.Append(ZelVar<ZelIQDMNavObjAttrRead>());
      continue;
    }
    objects.Append(ZelNew<MenuObject>(entry.menu(), entry.id, entry.offersMenu));
  }
  // The same live objects are then read again by PrintedScript, so the comparison holds only if
  // the export leaves the menus unchanged.
  const std::string streamed = ZelPLMBaseContextMenuExport::BuildSetCtxMenuScript(objects);
  EXPECT_EQ(streamed, PrintedScript(objects));
  // Texts are escaped: the script holds no raw control character or line separator.
  EXPECT_EQ(streamed.find('\n'), std::string::npos);
  // Equality alone would also pass if both sides left these separators raw, so their absence is
  // checked separately.
  EXPECT_EQ(streamed.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(streamed.find("\xE2\x80\xA9"), std::string::npos);
}

// The label becomes part of the test's name and must therefore be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Menus, ContextMenuExport, ::testing::ValuesIn(kExportCases),
                         [](const ::testing::TestParamInfo<ExportCase>& row) { return std::string(row.param.label); });

}  // namespace

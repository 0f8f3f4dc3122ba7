// The context menus of objects exported for the page (ZelPLMBaseContextMenuExport.h): the
// host's menus walked once into the FLAT and TREE documents the page receives.
#include "ZelPLMBaseContextMenuExport.h"

#include <string_view>
#include <utility>

#include "ZelCmdContainer.h"
#include "ZelCommandHeader.h"
#include "ZelIContextualMenu.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"
#include "ZelPLMBasePageMessageLimits.h"
#include "ZelPLMBaseRapidJsonWriter.h"

namespace {

// The module's constant texts of the menu documents.
constexpr std::string_view kSourceJs = "KVX/ResultWebInWin/ResultWebInWinAction";
// The availability pieces of the five modes, state 1 then state 0.
constexpr std::string_view kAvailability[5][2] = {{"Normal=YES ", "Normal=NO "},
                                                  {"CommandSet=YES ", "CommandSet=NO "},
                                                  {"Editability=YES ", "Editability=NO "},
                                                  {"SmallScale=YES ", "SmallScale=NO "},
                                                  {"LargeScale=YES ", "LargeScale=NO "}};

// The same as values, made once at load for the maps of ExportStarter and ExportContainer.
struct MenuTexts {
  const ZelUnicodeString _Empty{""};
  const ZelUnicodeString _SourceJs{kSourceJs};
  // The keys, and the values that never change: a menu of a thousand objects sets them tens
  // of thousands of times, and a copy of a value shares its text instead of making one.
  const ZelUnicodeString _Title{"title"}, _MultiSel{"multisel"}, _SourceJsKey{"sourcejs"}, _Id{"id"},
      _Accelerator{"accelerator"}, _Image{"image"}, _AvailabilityMode{"availabilityMode"},
      _Disabled{"disabled"}, _Items{"items"};
  const ZelOmxAny _True = ZelOmxAny::CreateBoolean(true);
  const ZelOmxAny _EmptyValue{_Empty};
  const ZelOmxAny _SourceJsValue{_SourceJs};
};
const MenuTexts g_MenuTexts;

// Calls `append` with the piece of each of the header's five availability modes, in order,
// whose state is 1 or 0 (another state adds nothing).
template <class Append>
void ForEachAvailabilityPiece(ZelCommandHeader* header, Append append) {
  static constexpr int kModes[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i) {
    const int state = header->GetAvailability(kModes[i]);
    if (state == 1)
      append(kAvailability[i][0]);
    else if (state == 0)
      append(kAvailability[i][1]);
  }
}

ZelUnicodeString ImageNameOf(ZelCommandHeader* header) {
  ZelString image;
  header->GetIconName(image, 0);
  return ZelUnicodeString(image);
}

// ---------------------------------------------------------------------------------------------
// The script's documents, written as the menus are walked.
// ---------------------------------------------------------------------------------------------

using DocumentWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// A value `depth` containers down the document is printed only above the printer's limit
// (the reader counts the value inside too); below it the value is null. Menus may nest that
// deep: a submenu adds two levels (its map and its "items").
bool Printable(int depth) { return depth + 1 < ZelOmxTextStream::MaxDepth; }

// JSON allows U+2028 and U+2029 raw in strings and JavaScript before ES2019 does not: they are
// written as escapes (E2 80 A8 / E2 80 A9 in UTF-8), so that each document is a valid
// JavaScript expression whatever the menus' texts hold.
bool HasLineSeparator(std::string_view text) {
  for (std::size_t at = text.find('\xE2'); at != std::string_view::npos; at = text.find('\xE2', at + 1))
    if (at + 2 < text.size() && text[at + 1] == '\x80' && (text[at + 2] == '\xA8' || text[at + 2] == '\xA9'))
      return true;
  return false;
}

void WriteText(DocumentWriter& writer, std::string_view text) {
  if (!HasLineSeparator(text)) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return;
  }
  // Rare: the writer escapes the text alone, then the separators are replaced in its output.
  rapidjson::StringBuffer quoted;
  DocumentWriter alone(quoted);
  alone.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  const std::string_view json(quoted.GetString(), quoted.GetSize());
  std::string safe;
  safe.reserve(json.size() + 8);
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
        (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      safe += json[i];
    }
  }
  writer.RawValue(safe.data(), safe.size(), rapidjson::kStringType);
}

void WriteKey(DocumentWriter& writer, std::string_view key) {
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// A key and its text value, the value null when `printable` is false.
void WriteTextEntry(DocumentWriter& writer, std::string_view key, std::string_view text, bool printable) {
  WriteKey(writer, key);
  if (printable)
    WriteText(writer, text);
  else
    writer.Null();
}

void WriteTrueEntry(DocumentWriter& writer, std::string_view key, bool printable) {
  WriteKey(writer, key);
  if (printable)
    writer.Bool(true);
  else
    writer.Null();
}

// The UTF-8 of an 8-bit text as a Unicode text holds it: ASCII as it stands, anything else
// through the Unicode text, which turns malformed bytes into U+FFFD.
std::string_view AsUnicode(const ZelString& text, ZelUnicodeString& converted) {
  const std::string& bytes = text.Str();
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      converted = ZelUnicodeString(text);
      return converted.Utf8();
    }
  return bytes;
}

// What a header gives a starter's or a submenu's map, read once.
struct HeaderFields {
  ZelUnicodeString idText, imageText;
  ZelString image;
  std::string_view id, imageName;
  char availability[96];  // the five longest pieces fit
  std::size_t availabilityLength = 0;

  void Read(ZelCommandHeader* header) {
    id = AsUnicode(header->GetID(), idText);
    (void)header->GetIconName(image, 0);
    imageName = AsUnicode(image, imageText);
    availabilityLength = 0;
    ForEachAvailabilityPiece(header, [this](std::string_view piece) {
      piece.copy(availability + availabilityLength, piece.size());
      availabilityLength += piece.size();
    });
  }
  std::string_view Availability() const { return {availability, availabilityLength}; }
};

// A starter's map, read once and written into one or both documents.
struct StarterMap {
  ZelUnicodeString title;
  bool hasHeader = false;
  HeaderFields header;
  ZelUnicodeString accelerator;
  bool disabled = false;

  void Read(ZelCmdStarter* starter) {
    title = starter->GetTitle();
    ZelCommandHeader* found = starter->GetHeader(true);
    hasHeader = found != nullptr;
    if (!found) return;
    header.Read(found);
    accelerator = found->GetAccelerator();
    disabled = found->IsAvailable() == 0;
  }

  // The map, `depth` containers down.
  void Write(DocumentWriter& writer, int depth) const {
    if (!Printable(depth)) {
      writer.Null();
      return;
    }
    const bool values = Printable(depth + 1);
    writer.StartObject();
    WriteTextEntry(writer, "title", title.Utf8(), values);
    WriteTrueEntry(writer, "multisel", values);
    WriteTextEntry(writer, "sourcejs", kSourceJs, values);
    if (hasHeader) {
      WriteTextEntry(writer, "id", header.id, values);
      WriteTextEntry(writer, "accelerator", accelerator.Utf8(), values);
      WriteTextEntry(writer, "image", header.imageName, values);
      WriteTextEntry(writer, "availabilityMode", header.Availability(), values);
      if (disabled) WriteTrueEntry(writer, "disabled", values);
    }
    writer.EndObject();
  }
};

enum class ChildKind { Container, Starter, Other };

ChildKind KindOf(ZelCmdAccess* child) {
  if (child->IsAKindOf("ZelCmdContainer")) return ChildKind::Container;
  if (child->IsAKindOf("ZelCmdStarter")) return ChildKind::Starter;
  return ChildKind::Other;
}

// The two documents, FLAT and TREE, filled side by side while each menu is walked once.
class MenuDocuments {
 public:
  MenuDocuments() : _Flat(_FlatBuffer), _Tree(_TreeBuffer) {
    for (DocumentWriter* writer : {&_Flat, &_Tree}) {
      writer->StartObject();
      WriteTextEntry(*writer, "status", "success", true);
      WriteKey(*writer, "actions");
      writer->StartArray();
    }
  }

  // An object's map in both documents: empty without a menu, else its "id" and "actions".
  void WriteObject(ZelCmdContainer* menu, std::string_view id) {
    _Flat.StartObject();
    _Tree.StartObject();
    if (menu) {
      for (DocumentWriter* writer : {&_Flat, &_Tree}) {
        WriteTextEntry(*writer, "id", id, true);
        WriteKey(*writer, "actions");
        writer->StartArray();
      }
      WriteMenuLists(menu);
      _Flat.EndArray();
      _Tree.EndArray();
    }
    _Flat.EndObject();
    _Tree.EndObject();
  }

  // SetCtxMenu(FLAT,TREE);
  std::string Finish() {
    for (DocumentWriter* writer : {&_Flat, &_Tree}) {
      writer->EndArray();
      writer->EndObject();
    }
    const std::string_view flat(_FlatBuffer.GetString(), _FlatBuffer.GetSize());
    const std::string_view tree(_TreeBuffer.GetString(), _TreeBuffer.GetSize());
    // Room for the call's own text, and for the spare bytes that a large Unicode text keeps
    // after its end: the text then takes this buffer over as it is.
    std::string script;
    std::size_t size = 16 + 64;
    if (ZelPLMBasePageMessageLimits::AddSize(size, flat.size()) &&
        ZelPLMBasePageMessageLimits::AddSize(size, tree.size()))
      script.reserve(size);
    script.append("SetCtxMenu(").append(flat).append(",").append(tree).append(");");
    return script;
  }

 private:
  // The depth of an entry of an object's "actions": document, its "actions", the object's
  // map, the object's "actions".
  static constexpr int kEntryDepth = 4;

  // FLAT: the menu's starters and the starters directly in its submenus, in menu order; TREE:
  // a map per starter and per submenu, with its items at every depth. Other items are in
  // neither.
  void WriteMenuLists(ZelCmdContainer* menu) {
    for (ZelCmdAccess* child = menu->GetFirstChild(); child; child = child->GetNext()) {
      switch (KindOf(child)) {
        case ChildKind::Container:
          WriteContainer(static_cast<ZelCmdContainer*>(child), kEntryDepth, &_Flat);
          break;
        case ChildKind::Starter:
          _Starter.Read(static_cast<ZelCmdStarter*>(child));
          _Starter.Write(_Flat, kEntryDepth);
          _Starter.Write(_Tree, kEntryDepth);
          break;
        case ChildKind::Other:
          break;
      }
    }
  }

  // A submenu's map into TREE, `depth` containers down; its own starters also go into
  // `flat` when given (a submenu at the top of an object's menu).
  void WriteContainer(ZelCmdContainer* container, int depth, DocumentWriter* flat) {
    if (!Printable(depth)) {
      _Tree.Null();
      return;
    }
    const bool values = Printable(depth + 1);
    _Tree.StartObject();
    WriteTextEntry(_Tree, "title", container->GetTitle().Utf8(), values);
    WriteTextEntry(_Tree, "accelerator", "", values);
    WriteTrueEntry(_Tree, "multisel", values);
    WriteTextEntry(_Tree, "sourcejs", kSourceJs, values);
    if (ZelCommandHeader* header = container->GetHeader()) {
      HeaderFields fields;
      fields.Read(header);
      WriteTextEntry(_Tree, "id", fields.id, values);
      WriteTextEntry(_Tree, "image", fields.imageName, values);
      WriteTextEntry(_Tree, "availabilityMode", fields.Availability(), values);
    } else {
      WriteTextEntry(_Tree, "id", "", values);
      WriteTextEntry(_Tree, "image", "", values);
      WriteTextEntry(_Tree, "availabilityMode", "", values);
    }
    WriteKey(_Tree, "items");
    if (!values) {
      _Tree.Null();
      _Tree.EndObject();
      return;
    }
    // One entry per child, in order; below the limit each is null and is not read.
    const int itemDepth = depth + 2;
    _Tree.StartArray();
    for (ZelCmdAccess* child = container->GetFirstChild(); child; child = child->GetNext()) {
      if (!Printable(itemDepth)) {
        _Tree.Null();
        continue;
      }
      switch (KindOf(child)) {
        case ChildKind::Container:
          WriteContainer(static_cast<ZelCmdContainer*>(child), itemDepth, nullptr);
          break;
        case ChildKind::Starter:
          _Starter.Read(static_cast<ZelCmdStarter*>(child));
          _Starter.Write(_Tree, itemDepth);
          if (flat) _Starter.Write(*flat, kEntryDepth);
          break;
        case ChildKind::Other:
          _Tree.StartObject();
          _Tree.EndObject();
          break;
      }
    }
    _Tree.EndArray();
    _Tree.EndObject();
  }

  rapidjson::StringBuffer _FlatBuffer, _TreeBuffer;
  DocumentWriter _Flat, _Tree;
  StarterMap _Starter;  // reused: its texts keep their buffers from one starter to the next
};
}  // namespace

int ZelPLMBaseContextMenuExport::GetAvailabilityMode(ZelCommandHeader* header, ZelUnicodeString& text) {
  if (!header) return 0;
  ForEachAvailabilityPiece(header, [&text](std::string_view piece) { text.Append(piece); });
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
  MenuDocuments documents;
  for (ZelIQDMNavObjAttrRead* object : objects) {
    if (!object) continue;
    ZelVar<ZelCmdContainer> menu;
    if (ZelIContextualMenu_var contextual = ZelQueryInterface<ZelIContextualMenu>(object))
      (void)contextual->GetContextualMenu(menu.Put());
    ZelUnicodeString id;
    if (menu)
      if (ZelISkarvoBrowserObject_var browser = ZelQueryInterface<ZelISkarvoBrowserObject>(object))
        (void)browser->GetIdentifier(id);
    documents.WriteObject(menu, id.Utf8());
  }
  return documents.Finish();
}

// Host-to-page and selection paths over generated worlds of up to a million objects:
//   AddItems          the script building and the hand-over to the URL viewer (whose page is
//                     not loaded), against a RapidJSON writer writing the same fields;
//   PLMID completion  the first call (one server request) and the cached call, identifiers in
//                     shuffled order;
//   SendContextMenus  menus of 40 starters two levels deep, against a RapidJSON writer
//                     writing the same two documents (checked to be the same bytes);
//   selection check   a current selection in shuffled order, 1% of it deleted on the server.
// Each size's benchmarks run one after the other on the same world, so that a world of a
// million objects is built once.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "ZelCmdContainer.h"
#include "ZelCommandHeader.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelIAlias.h"
#include "ZelIContextualMenu.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"
#include "ZelOmxAny.h"
#include "ZelPLMBasePLMIDResolver.h"
#include "ZelPLMWorld.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"

namespace {

// One generated world and panel at a time, kept while the benchmarks ask for the same one.
struct Bench {
  zelbench::WorldShape shape;
  ZelPLMBaseLifeCycleCmdController_var controller;
  ZelListPtrZelIPLMComponent components;
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data;
  ZelListValZelUnicodeString identifiers;  // the physical id texts, in shuffled order
};
std::unique_ptr<Bench> g_Bench;

bool Same(const zelbench::WorldShape& a, const zelbench::WorldShape& b) {
  return a.count == b.count && a.menu == b.menu && a.deletedEvery == b.deletedEvery && a.selectAll == b.selectAll &&
         a.shuffleSelection == b.shuffleSelection;
}

Bench& Ensure(const zelbench::WorldShape& shape) {
  if (g_Bench && Same(g_Bench->shape, shape)) return *g_Bench;
  g_Bench.reset();
  ZelEventLoop::Get().RunUntilIdle();
  zelbench::LoadWorld(shape);
  g_Bench = std::make_unique<Bench>();
  g_Bench->shape = shape;
  g_Bench->controller = zelbench::OpenPanel();
  for (int i : zelbench::ShuffledOrder(shape.count))
    g_Bench->identifiers.Append(ZelUnicodeString(zelbench::PartId(i + 1).c_str()));
  return *g_Bench;
}

// The components with two data entries each, as a command hands its selection to the page.
void WithComponents(Bench& bench) {
  if (bench.components.Size() == bench.shape.count) return;
  for (int i = 1; i <= bench.shape.count; ++i) {
    const std::string name = "Part" + std::to_string(i);
    bench.components.Append(ZelPLMWorld::GetComponent(name));
    ZelOmxAny entry = ZelOmxAny::CreateMap();
    (void)entry.SetKey("revision", ZelOmxAny(ZelUnicodeString("A.1")));
    (void)entry.SetKey("state", ZelOmxAny(ZelUnicodeString("IN_WORK")));
    (void)bench.data.Insert(ZelPLMWorld::GetPLMID(name), entry);
  }
}

// The text that the page is handed by one call, taken once with the journal watching.
std::string ScriptOf(const std::function<void()>& call) {
  std::string script;
  const int id = ZelHostJournal::AddObserver([&script](const ZelJournalEvent& event) {
    if (event.kind == "page.script" && !event.Text("script").empty()) script = event.Text("script");
  });
  call();
  ZelHostJournal::RemoveObserver(id);
  return script;
}

benchmark::Counter PerItem(int count) {
  return benchmark::Counter(static_cast<double>(count),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------------------------------------
// AddItems and its limit.
// ---------------------------------------------------------------------------------------------

void BM_AddItems(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  WithComponents(bench);
  const std::size_t bytes =
      ScriptOf([&bench] { (void)bench.controller->AddItems(bench.components, bench.data); }).size();
  for (auto _ : state)
    benchmark::DoNotOptimize(zelbench::Profiled([&] { return bench.controller->AddItems(bench.components, bench.data); }));
  state.counters["per_object"] = PerItem(count);
  state.counters["script_bytes"] = static_cast<double>(bytes);
}

// The fields AddItems writes for each object, read once from the same world: the physical id
// text, the name, the data entries.
struct ItemFields {
  std::string id, name;
  std::vector<std::pair<std::string, std::string>> data;
};

std::vector<ItemFields> FieldsOf(Bench& bench) {
  std::vector<ItemFields> fields;
  fields.reserve(static_cast<std::size_t>(bench.components.Size()));
  for (int i = 1; i <= bench.components.Size(); ++i) {
    ItemFields item;
    item.id = zelbench::PartId(i);
    if (ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(bench.components[i])) item.name = alias->GetAlias().Str();
    if (const ZelOmxAny* value = bench.data.Find(ZelPLMWorld::GetPLMID("Part" + std::to_string(i))))
      for (int k = 1; k <= value->Size(); ++k)
        item.data.emplace_back(value->GetKeyAt(k).Str(), value->GetValueAt(k).GetString().Str());
    fields.push_back(std::move(item));
  }
  return fields;
}

// The limit: a RapidJSON writer writing the same fields, as one "addItems(...);" call with a
// JSON array of objects (the module writes single-quoted literals: a few bytes more).
std::size_t WriteItems(const std::vector<ItemFields>& items) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  const auto text = [&writer](const std::string& s) {
    writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  };
  buffer.Put('a');  // "addItems(" as the module starts its call
  for (const char c : std::string_view("ddItems(")) buffer.Put(c);
  writer.StartArray();
  for (const ItemFields& item : items) {
    writer.StartObject();
    writer.Key("physicalId");
    text(item.id);
    writer.Key("name");
    text(item.name);
    for (const auto& [key, value] : item.data) {
      writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
      text(value);
    }
    writer.EndObject();
  }
  writer.EndArray();
  buffer.Put(')');
  buffer.Put(';');
  return buffer.GetSize();
}

void BM_AddItems_RapidJsonWriter(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  WithComponents(bench);
  const std::vector<ItemFields> items = FieldsOf(bench);
  const std::size_t bytes = WriteItems(items);
  for (auto _ : state) benchmark::DoNotOptimize(WriteItems(items));
  state.counters["per_object"] = PerItem(count);
  state.counters["script_bytes"] = static_cast<double>(bytes);
}

// ---------------------------------------------------------------------------------------------
// PLMID completion, identifiers in shuffled order.
// ---------------------------------------------------------------------------------------------

void BM_PLMIDCompletion_First(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  const int before = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID");
  for (auto _ : state) {
    ZelPLMIDCache cache;  // a new owner: nothing known yet
    ZelListValZelPLMID plmids;
    benchmark::DoNotOptimize(ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, bench.identifiers, plmids,
                                                                      ZelPLMIDStatusMode::ServerStatus));
  }
  state.counters["requests_per_call"] =
      static_cast<double>(ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") - before) /
      static_cast<double>(state.iterations());
  state.counters["per_id"] = PerItem(count);
}

void BM_PLMIDCompletion_Cached(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  ZelPLMIDCache cache;
  {
    ZelListValZelPLMID plmids;
    (void)ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, bench.identifiers, plmids, ZelPLMIDStatusMode::ServerStatus);
    if (plmids.Size() != count) state.SkipWithError("not every identifier was resolved");
  }
  const int before = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID");
  for (auto _ : state) {
    ZelListValZelPLMID plmids;
    benchmark::DoNotOptimize(ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, bench.identifiers, plmids,
                                                                      ZelPLMIDStatusMode::ServerStatus));
  }
  state.counters["requests"] = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") - before;
  state.counters["per_id"] = PerItem(count);
}

// ---------------------------------------------------------------------------------------------
// Context menus and their limit.
// ---------------------------------------------------------------------------------------------

// The query objects the "onActionClickDotted" handler makes for the page's identifiers.
ZelListPtrZelIQDMNavObjAttrRead QueryObjects(Bench& bench) {
  ZelListValZelPLMID plmids;
  (void)bench.controller->PLMIDCompletion(bench.identifiers, plmids);
  ZelListPtrZelIQDMNavObjAttrRead objects;
  for (const ZelPLMID& plmid : plmids) {
    ZelIQDMNavObjAttrRead_var object;
    if (SUCCEEDED(ZelQDMNavQueryServices::CreateEmptyQueryObj(plmid, object.Put())) && object) objects.Append(object);
  }
  (void)ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(objects, ZelListValZelString(), 0, nullptr);
  return objects;
}

void BM_SendContextMenus(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count, .menu = true});
  ZelListPtrZelIQDMNavObjAttrRead objects = QueryObjects(bench);
  const std::size_t bytes = ScriptOf([&] { (void)bench.controller->SendContextMenus(objects); }).size();
  if (bytes < static_cast<std::size_t>(count) * 1000) state.SkipWithError("the menus were not exported");
  for (auto _ : state)
    benchmark::DoNotOptimize(zelbench::Profiled([&] { return bench.controller->SendContextMenus(objects); }));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["per_object"] = PerItem(count);
  state.counters["script_bytes"] = static_cast<double>(bytes);
}

// The fields of one menu entry, read once from the host's menus as the export reads them.
struct MenuEntry {
  bool container = false;
  std::string title;
  bool header = false;  // the entry names a registered header
  std::string id, accelerator, image, availability;
  bool disabled = false;
  std::vector<MenuEntry> items;  // a container's children (separators as empty starters)
  bool separator = false;
};
struct ObjectMenu {
  bool menu = false;
  std::string id;
  std::vector<MenuEntry> entries;
};

std::string AvailabilityOf(ZelCommandHeader* header) {
  static const char* const kPieces[5][2] = {{"Normal=YES ", "Normal=NO "},
                                            {"CommandSet=YES ", "CommandSet=NO "},
                                            {"Editability=YES ", "Editability=NO "},
                                            {"SmallScale=YES ", "SmallScale=NO "},
                                            {"LargeScale=YES ", "LargeScale=NO "}};
  static constexpr int kModes[] = {1, 2, 4, 8, 16};
  std::string text;
  for (int i = 0; i < 5; ++i) {
    const int availability = header->GetAvailability(kModes[i]);
    if (availability == 1) text += kPieces[i][0];
    if (availability == 0) text += kPieces[i][1];
  }
  return text;
}

MenuEntry EntryOf(ZelCmdAccess* access) {
  MenuEntry entry;
  ZelCommandHeader* header = nullptr;
  if (access->IsAKindOf("ZelCmdContainer")) {
    auto* container = static_cast<ZelCmdContainer*>(access);
    entry.container = true;
    header = container->GetHeader();
    for (ZelCmdAccess* child = container->GetFirstChild(); child; child = child->GetNext())
      entry.items.push_back(EntryOf(child));
  } else if (access->IsAKindOf("ZelCmdStarter")) {
    header = static_cast<ZelCmdStarter*>(access)->GetHeader(true);
  } else {
    entry.separator = true;
    return entry;
  }
  entry.title = access->GetTitle().Str();
  if (header) {
    entry.header = true;
    entry.id = header->GetID().Str();
    entry.accelerator = header->GetAccelerator().Str();
    ZelString image;
    (void)header->GetIconName(image, 0);
    entry.image = image.Str();
    entry.availability = AvailabilityOf(header);
    entry.disabled = header->IsAvailable() == 0;
  }
  return entry;
}

std::vector<ObjectMenu> MenusOf(ZelListPtrZelIQDMNavObjAttrRead& objects) {
  std::vector<ObjectMenu> menus;
  for (ZelIQDMNavObjAttrRead* object : objects) {
    ObjectMenu menu;
    ZelVar<ZelCmdContainer> container;
    if (ZelIContextualMenu_var contextual = ZelQueryInterface<ZelIContextualMenu>(object))
      (void)contextual->GetContextualMenu(container.Put());
    if (container) {
      menu.menu = true;
      ZelUnicodeString id;
      if (ZelISkarvoBrowserObject_var browser = ZelQueryInterface<ZelISkarvoBrowserObject>(object))
        (void)browser->GetIdentifier(id);
      menu.id = id.Str();
      for (ZelCmdAccess* child = container->GetFirstChild(); child; child = child->GetNext()) {
        MenuEntry entry = EntryOf(child);
        if (!entry.separator) menu.entries.push_back(std::move(entry));
      }
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

using MenuWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(MenuWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// One entry's map, as the export makes it: a starter's keys, or a submenu's with its items.
void WriteEntry(MenuWriter& writer, const MenuEntry& entry) {
  writer.StartObject();
  if (entry.separator) {
    writer.EndObject();
    return;
  }
  writer.Key("title");
  WriteText(writer, entry.title);
  if (entry.container) {
    writer.Key("accelerator");
    writer.String("");
  }
  writer.Key("multisel");
  writer.Bool(true);
  writer.Key("sourcejs");
  writer.String("KVX/ResultWebInWin/ResultWebInWinAction");
  if (entry.container || entry.header) {
    writer.Key("id");
    WriteText(writer, entry.id);
    if (!entry.container) {
      writer.Key("accelerator");
      WriteText(writer, entry.accelerator);
    }
    writer.Key("image");
    WriteText(writer, entry.image);
    writer.Key("availabilityMode");
    WriteText(writer, entry.availability);
    if (!entry.container && entry.disabled) {
      writer.Key("disabled");
      writer.Bool(true);
    }
  }
  if (entry.container) {
    writer.Key("items");
    writer.StartArray();
    for (const MenuEntry& item : entry.items) WriteEntry(writer, item);
    writer.EndArray();
  }
  writer.EndObject();
}

// FLAT: the menu's starters and the starters directly in its submenus; TREE: every entry.
void WriteDocument(MenuWriter& writer, const std::vector<ObjectMenu>& menus, bool tree) {
  writer.StartObject();
  writer.Key("status");
  writer.String("success");
  writer.Key("actions");
  writer.StartArray();
  for (const ObjectMenu& menu : menus) {
    writer.StartObject();
    if (menu.menu) {
      writer.Key("id");
      WriteText(writer, menu.id);
      writer.Key("actions");
      writer.StartArray();
      for (const MenuEntry& entry : menu.entries) {
        if (tree || !entry.container) {
          WriteEntry(writer, entry);
          continue;
        }
        for (const MenuEntry& item : entry.items)
          if (!item.container && !item.separator) WriteEntry(writer, item);
      }
      writer.EndArray();
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
}

std::string WriteMenus(const std::vector<ObjectMenu>& menus) {
  rapidjson::StringBuffer buffer;
  for (const char c : std::string_view("SetCtxMenu(")) buffer.Put(c);
  {
    MenuWriter writer(buffer);
    WriteDocument(writer, menus, false);
  }
  buffer.Put(',');
  {
    MenuWriter writer(buffer);
    WriteDocument(writer, menus, true);
  }
  buffer.Put(')');
  buffer.Put(';');
  return std::string(buffer.GetString(), buffer.GetSize());
}

void BM_SendContextMenus_RapidJsonWriter(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count, .menu = true});
  ZelListPtrZelIQDMNavObjAttrRead objects = QueryObjects(bench);
  const std::vector<ObjectMenu> menus = MenusOf(objects);
  const std::string script = WriteMenus(menus);
  const std::string module = ScriptOf([&] { (void)bench.controller->SendContextMenus(objects); });
  state.counters["same_bytes"] = script == module ? 1 : 0;
  if (script != module) state.SkipWithError("the writer does not write the module's bytes");
  for (auto _ : state) benchmark::DoNotOptimize(WriteMenus(menus));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
  state.counters["per_object"] = PerItem(count);
  state.counters["script_bytes"] = static_cast<double>(script.size());
}

// ---------------------------------------------------------------------------------------------
// Selection check, selection in shuffled order.
// ---------------------------------------------------------------------------------------------

void BM_SelectionCheck(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count, .deletedEvery = 100, .selectAll = true, .shuffleSelection = true});
  (void)bench.controller->SetOperation(5);
  int batch = 0;
  for (auto _ : state) {
    bench.controller->CheckAndSendSelection();
    if (++batch == 64) {  // the message boxes end by delayed destruction
      state.PauseTiming();
      ZelEventLoop::Get().RunUntilIdle();
      batch = 0;
      state.ResumeTiming();
    }
  }
  ZelEventLoop::Get().RunUntilIdle();
  state.counters["per_component"] = PerItem(count);
}

// Last: the world of the benchmarks above is let go before the program ends.
void BM_ZZ_Release(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_Bench.get());
  g_Bench.reset();
  ZelEventLoop::Get().RunUntilIdle();
}

// Size by size, so that each world is built once.
const bool g_Registered = [] {
  for (const int n : {1000, 10000, 100000, 1000000}) {
    benchmark::RegisterBenchmark("BM_AddItems", BM_AddItems)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AddItems_RapidJsonWriter", BM_AddItems_RapidJsonWriter)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PLMIDCompletion_First", BM_PLMIDCompletion_First)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PLMIDCompletion_Cached", BM_PLMIDCompletion_Cached)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  }
  // A menu export is about 9 kB per object: 10,000 objects make a 90 MB script.
  for (const int n : {100, 1000, 10000}) {
    benchmark::RegisterBenchmark("BM_SendContextMenus", BM_SendContextMenus)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SendContextMenus_RapidJsonWriter", BM_SendContextMenus_RapidJsonWriter)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  }
  for (const int n : {1000, 10000, 100000, 1000000})
    benchmark::RegisterBenchmark("BM_SelectionCheck", BM_SelectionCheck)->Arg(n)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ZZ_Release", BM_ZZ_Release)->Iterations(1);
  return true;
}();

}  // namespace

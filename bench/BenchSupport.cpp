/*
 * Builds the worlds, panels and page messages that the benchmarks run on, and keeps named figures
 * for the final report. WorldJson turns a shape into JSON text, and LoadWorld resets the platform
 * and loads that text; OpenPanel then starts a controller in that world, so LoadWorld has to come
 * first. MessageEvent and PanelViewer look the panel up by its component name at each call, so
 * they need it open. Ids, names and seeded orders depend on the index and count alone, so equal
 * shapes give equal text.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>

#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelICAfrComponent.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"
#include "ZelWebServer.h"

namespace zelbench {

namespace {
// Built on first use and shared by Keep and Kept; the map's order makes the report list figures by
// name.
std::map<std::string, double>& Figures() {
  static std::map<std::string, double> figures;
  return figures;
}
}  // namespace

void Keep(const std::string& name, double value) { Figures()[name] = value; }
const std::map<std::string, double>& Kept() { return Figures(); }

// Takes its own copy because nth_element reorders it. An even count gives the upper middle value,
// not a mean: {4, 1, 3, 2} picks index 2 of the sorted order, so 3. No values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// A negative count gives an empty order.
std::vector<int> ShuffledOrder(int count, unsigned seed) {
  std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

// 4 fixed digits, 12 and 16 padded ones make 32, which with the terminator fit the 40 bytes;
// object 10 ends in 0A.
std::string PartId(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "B0E1%012X%016llX", 0x5EED, static_cast<unsigned long long>(i));
  return text;
}

namespace {
// Starts with a comma because it continues an object that already has members. Header names repeat
// from part to part; only the submenu starters' titles carry the part number.
void AppendMenu(std::string& json, int i) {
  // 40 starters: 5 at the top level and 5 submenus of 7, each with a header.
  json += R"(,"menu":[)";
  for (int s = 1; s <= 5; ++s) {
    // The trailing comma is valid because the submenus always follow.
    json += R"({"starter":"Command )" + std::to_string(s) + R"(","header":"Hdr)" + std::to_string(s) + R"("},)";
  }
  for (int c = 1; c <= 5; ++c) {
    json += R"({"container":"Submenu )" + std::to_string(c) + R"(","header":"Sub)" + std::to_string(c) +
            R"(","items":[)";
    for (int s = 1; s <= 7; ++s) {
      if (s > 1) json += ",";
      json += R"({"starter":"Command )" + std::to_string(c) + "." + std::to_string(s) + R"( of part )" +
              std::to_string(i) + R"(","header":"Hdr)" + std::to_string(c) + "_" + std::to_string(s) + R"("})";
    }
    json += c == 5 ? "]}" : "]},";
  }
  json += "]";
}
}  // namespace

std::string WorldJson(const WorldShape& shape) {
  std::string json = R"({"objects":[)";
  // Only an estimate to spare regrowth: 1000 objects without menus reserve 200,064 bytes, and
  // longer text still fits by growing.
  json.reserve(static_cast<std::size_t>(shape.count) * (shape.menu ? 2200 : 200) + 64);
  for (int i = 1; i <= shape.count; ++i) {
    if (i > 1) json += ",";
    const std::string n = std::to_string(i);
    // The alias holds both kinds of quote, so it needs escaping whichever kind delimits it in a
    // script.
    json += R"({"name":"Part)" + n + R"(","id":")" + PartId(i) + R"(","kind":"reference","alias":"Part )" + n +
            R"( 'rev' \"A\"","attributes":{"current":"IN_WORK","cestamp":"CE.)" + n +
            R"("},"operations":[5,12])";
    // With deletedEvery 100 and 1000 objects, parts 100, 200 .. 1000 are marked: 10 objects, 1%.
    if (shape.deletedEvery > 0 && i % shape.deletedEvery == 0) json += R"(,"deleted":true)";
    if (shape.menu) AppendMenu(json, i);
    json += "}";
  }
  json += "]";
  if (shape.selectAll) {
    json += R"(,"selection":[)";
    // The order is 0-based and the names 1-based, hence the + 1 below.
    std::vector<int> order = ShuffledOrder(shape.count);
    if (!shape.shuffleSelection) std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < order.size(); ++k)
      json += (k > 0 ? ",\"Part" : "\"Part") + std::to_string(order[k] + 1) + "\"";
    json += "]";
  }
  json += "}";
  return json;
}

void LoadWorld(const WorldShape& shape, Pages pages) {
  // The reference pages and the module's resources (folders given by the build).
  ZelSetHostInstallation(ZelHostInstallation{ZEL_BENCH_WEB_ROOT, ZEL_BENCH_RESOURCE_FOLDER});
  ZelResetPlatform();
  ZelSetTraceEcho(false);
  std::string error;
  if (FAILED(ZelPLMWorld::LoadText(WorldJson(shape), error, "bench world"))) {
    std::fprintf(stderr, "bench world refused: %s\n", error.c_str());
    std::abort();
  }
  // The panel URL is then a path of the local web root: a folder that does not exist makes
  // its navigation fail, so that no page is ever loaded.
  ZelWebServer::SetLocalWebRoot(pages == Pages::Reference ? std::string(ZEL_BENCH_WEB_ROOT)
                                                          : std::string("/nonexistent/zelbench-no-pages"));
}

// Backslash, single quote and line breaks would otherwise change or end the literal; other bytes
// pass unchanged. The three characters a'b become the six 'a\'b'.
std::string ScriptLiteral(const std::string& text) {
  std::string out = "'";
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += "'";
  return out;
}

ZelBaseUnknown_var PanelComponent() {
  ZelICAfrComponent_var component;
  (void)ZelCAfrComponentServices::ZelCAfrGetComponent("BenchCmd", component.Put());
  return ZelBaseUnknown_var(component.Get());
}

ZelPLMBaseLifeCycleCmdController_var OpenPanel() {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  controller->StartPanel("Bench", "W", ZelOmxOHMap<ZelString, ZelString>(), controller, 0);
  // The navigation fails (no server): the viewer stays without a page.
  ZelEventLoop::Get().RunUntilIdle();
  // A first event of the component tells the controller its panel key.
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>();
  event->SetEventID("NavigationCompleteNotification");
  // The lookup works only once StartPanel has created the component, so the event is built last.
  event->SetComponent(PanelComponent());
  (void)controller->ComponentAction(event);
  return controller;
}

// The A2X flag is set here, outside the event, when the event is built and not when it is
// delivered. Deliver an event before building one of the other kind, or the flag no longer matches
// it.
ZelCAfrComponentControllerArg_var MessageEvent(MessageKind kind, const std::string& text) {
  ZelListValZelBaseUnknown_var items;
  if (kind == MessageKind::ByteBlock) {
    ZelSetA2X(0);
    items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(text)));
  } else {
    ZelSetA2X(1);
    items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(text)));
  }
  return ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString(kind == MessageKind::ByteBlock ? "JavaScriptNotification" : "JSMessage"),
      PanelComponent(), std::move(items));
}

ZelICAfrUrlViewer_var PanelViewer() {
  ZelICAfrComponent_var component;
  if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent("BenchCmd", component.Put())) || !component)
    return ZelICAfrUrlViewer_var();
  ZelListPtrZelICAfrComponentElement elements;
  (void)component->GetElements(elements);
  // The first element that answers the viewer interface wins.
  for (ZelICAfrComponentElement* element : elements)
    if (ZelICAfrUrlViewer_var viewer = ZelQueryInterface<ZelICAfrUrlViewer>(element)) return viewer;
  return ZelICAfrUrlViewer_var();
}

}  // namespace zelbench

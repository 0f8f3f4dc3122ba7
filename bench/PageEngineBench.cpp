// The page engines side by side (docs/page-api.md): for each engine (argument 0 the embedded
// engine, 1 Chromium), the start of the engine with its first page, a load of the reference
// page, a host-to-page call and its answer, and a message the page posts until the panel's
// controller has it. Everything goes through a panel's URL viewer, as the module uses it.
// Times are wall time: Chromium does its work in processes of its own.
// Chromium's rows are skipped on a machine without the browser.
#include <benchmark/benchmark.h>

#include <string>

#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelEventLoop.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelHostControls.h"
#include "ZelPlatformReset.h"
#include "ZelWebEngine.h"
#include "ZelWebServer.h"

namespace {

constexpr const char* kServer = "http://bench.local:8080/plm";
const std::string kSmallPage = std::string(kServer) + "/webapps/App/state.html";
constexpr const char* kReferencePage = "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=LCM_MATURITY";

// Counts what the panel reports: loads and posted texts.
class CountingController : public ZelICAfrComponentController {
 public:
  HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) override {
    if (!event) return E_FAIL;
    const std::string id = event->GetEventID().Str();
    if (id == "NavigationCompleteNotification") ++loads;
    if (id == "NavigationError") ++errors;
    if (id == "JSMessage" || id == "JavaScriptNotification") ++messages;
    return S_OK;
  }
  long loads = 0, errors = 0, messages = 0;
};

// One panel of the host, its viewer and its controller, in the engine of the benchmark's row.
class Panel {
 public:
  explicit Panel(benchmark::State& state) {
    ZelResetPlatform();
    const ZelWebEngine engine = state.range(0) == 1 ? ZelWebEngine::Chromium : ZelWebEngine::Embedded;
    std::string problem;
    if (engine == ZelWebEngine::Chromium && FAILED(ZelWebCheckChromium(problem))) {
      state.SkipWithError(problem.c_str());
      return;
    }
    ZelWebSetEngine(engine);
    state.SetLabel(ZelWebEngineName(engine));
    ZelSetHostInstallation(ZelHostInstallation{ZEL_BENCH_WEB_ROOT, ZEL_BENCH_RESOURCE_FOLDER});
    ZelWebServer::RegisterServer(kServer, ZEL_BENCH_TEST_PAGES);
    _Controller = ZelNew<CountingController>();
    ZelCAfrComponentServices::ZelCAfrInstantiateComponent("CAfrBaseLifeCycleCmdViewer.xml", ZelUnicodeString("Bench"),
                                                          ZelString("BenchCmd"), _Component.Put());
    if (!_Component) {
      state.SkipWithError("no panel");
      return;
    }
    _Component->SetController(_Controller.Get());
    ZelListPtrZelICAfrComponentElement elements;
    _Component->GetElements(elements);
    for (int i = 1; i <= elements.Size() && !_Viewer; ++i) _Viewer = ZelQueryInterface<ZelICAfrUrlViewer>(elements[i]);
    ready = _Viewer;
    if (!ready) state.SkipWithError("no viewer");
  }
  ~Panel() {
    _Viewer = nullptr;
    _Component = nullptr;
    _Controller = nullptr;
    ZelResetPlatform();
    ZelWebSetEngine(ZelWebEngine::Embedded);
  }

  // Navigates and waits until the page has loaded; false when it did not.
  bool Load(const std::string& url) {
    const long before = _Controller->loads;
    _Viewer->Navigate(ZelUnicodeString(url));
    ZelEventLoop::Get().RunUntilIdle();
    return _Controller->loads == before + 1;
  }

  ZelICAfrUrlViewer* Viewer() { return _Viewer.Get(); }
  CountingController& Controller() { return *_Controller; }
  bool ready = false;

 private:
  ZelVar<CountingController> _Controller;
  ZelICAfrComponent_var _Component;
  ZelICAfrUrlViewer_var _Viewer;
};

// The engine's start with a small first page: Chromium's browser process started anew (and
// ended after), the embedded engine's fresh heap.
void BM_PageEngine_StartWithFirstPage(benchmark::State& state) {
  Panel panel(state);
  if (!panel.ready) return;
  for (auto _ : state) {
    ZelWebShutdownEngines();
    if (!panel.Load(kSmallPage + "?start")) {
      state.SkipWithError("the page did not load");
      break;
    }
    state.PauseTiming();
    panel.Viewer()->Navigate(ZelUnicodeString(""));
    ZelEventLoop::Get().RunUntilIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PageEngine_StartWithFirstPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A load of the reference page (its three scripts, its load events, "pageLoaded" posted), the
// engine already running.
void BM_PageEngine_LoadReferencePage(benchmark::State& state) {
  Panel panel(state);
  if (!panel.ready) return;
  long n = 0;
  if (!panel.Load(kReferencePage)) state.SkipWithError("the reference page did not load");
  for (auto _ : state) {
    if (!panel.Load(std::string(kReferencePage) + "&n=" + std::to_string(++n))) {
      state.SkipWithError("the reference page did not load");
      break;
    }
  }
}
BENCHMARK(BM_PageEngine_LoadReferencePage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A script run in the page with its answer waited for (ExecuteScriptWithResult).
void BM_PageEngine_HostToPageRoundTrip(benchmark::State& state) {
  Panel panel(state);
  if (!panel.ready || !panel.Load(kSmallPage)) {
    if (panel.ready) state.SkipWithError("the page did not load");
    return;
  }
  for (auto _ : state) {
    ZelSYPDeferredJSResult_var result = panel.Viewer()->ExecuteScriptWithResult(ZelUnicodeString("bump(1)"));
    result->WaitForResult(0);
    if (!result->HasValue()) {
      const std::string why = "no answer: " + result->GetError().GetText().Str();
      state.SkipWithError(why.c_str());
      break;
    }
  }
}
BENCHMARK(BM_PageEngine_HostToPageRoundTrip)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Texts the page posts (1,000 in one script) until the controller has received them all:
// the time per text, the host's call that makes the page post them included.
void BM_PageEngine_PageToHostMessage(benchmark::State& state) {
  constexpr int kTexts = 1000;
  Panel panel(state);
  if (!panel.ready || !panel.Load(kSmallPage)) {
    if (panel.ready) state.SkipWithError("the page did not load");
    return;
  }
  const ZelUnicodeString script(
      "for (var i = 0; i < " + std::to_string(kTexts) + "; i++) zelHost.postMessage('onLogToTRAMOXOUTPUT=' + i);");
  for (auto _ : state) {
    const long before = panel.Controller().messages;
    panel.Viewer()->ExecuteScript(script);
    ZelEventLoop::Get().RunUntilIdle();
    if (panel.Controller().messages != before + kTexts) {
      state.SkipWithError("not every text arrived");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
  state.counters["us_per_text"] = benchmark::Counter(static_cast<double>(kTexts) * 1e-6,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageEngine_PageToHostMessage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

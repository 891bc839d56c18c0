// The shape icons of the shipped game data: the process as Kilnworks runs it (a progress frame per
// icon, each capture served by the GUI's next frame), against the same subjects drawn straight into
// one render target of the canvas size and read back at the icon size, without the tool's frames.
// Both report icons per second (`icons_per_s`); the goal is the process within 1.5 x the direct
// time. One hidden tool window over a copy of the shipped data serves both.
#include "Kilnworks/ContentProcess.h"
#include "Kilnworks/Kilnworks.h"
#include "Kilnworks/ShapeIconProcess.h"
#include "Resources/TextureUtil.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/io/StartupDirectories.h"
#include "gui/render/GuiRenderManager.h"
#include "renderer/RenderStateManager.h"

#include <MyGUI.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

namespace {

struct IconBench {
  std::filesystem::path folder;
  RigworkBootstrap bootstrap;
  std::unique_ptr<Kilnworks> pKilnworks;

  IconBench() {
    folder = std::filesystem::temp_directory_path() /
             ("kilnworks-icons-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy(std::string(RIGWORK_SOURCE_DIR) + "/data", folder / "data",
                          std::filesystem::copy_options::recursive);
    StartupLocations locations;
    locations.sInstallDir = folder.string();
    locations.sUserDir = (folder / "user").string();
    locations.sLogDir = (folder / "logs").string();
    setStartupLocations(locations);
    BootstrapSettings settings;
    settings.programName = "KilnworksBench";
    settings.windowTitle = "Kilnworks Bench";
    settings.windowClass = "KILNWORKS_BENCH_CLASS";
    settings.hiddenWindow = true;
    bootstrap.init(BootstrapFlags::Window | BootstrapFlags::Gui | BootstrapFlags::DynamicData, settings);
    pKilnworks = std::make_unique<Kilnworks>(&bootstrap);
  }
  ~IconBench() {
    pKilnworks.reset();
    bootstrap.shutdown();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

IconBench& bench() {
  static IconBench s_bench;
  return s_bench;
}

void BM_ShapeIconProcess(benchmark::State& state) {
  bench();
  size_t uIcons = 0;
  for (auto _ : state) {
    ShapeIconProcess process;
    runProcess(process, "$GAME_DATA", "IconMap");
    uIcons += process.getItems().size();
  }
  state.counters["icons_per_s"] = benchmark::Counter(double(uIcons), benchmark::Counter::kIsRate);
}

void BM_DirectCapture(benchmark::State& state) {
  bench();
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  size_t uIcons = 0;
  for (auto _ : state) {
    ShapeIconProcess process;
    if (!process.init("$GAME_DATA")) {
      state.SkipWithError("the process does not start");
      break;
    }
    MyGUI::ITexture* pTexture = render.createTexture("DirectCaptureTarget");
    pTexture->createManual(ShapeIconProcess::kCanvasSize, ShapeIconProcess::kCanvasSize,
                           MyGUI::TextureUsage::RenderTarget, MyGUI::PixelFormat::R8G8B8A8);
    for (const Uuid& item : process.getItems()) {
      process.prepareSubject(item);
      PreviewRequest request;
      request.view = process.getView();
      request.projection = process.getProjection();
      request.uWidth = request.uHeight = uint32_t(ShapeIconProcess::kCanvasSize);
      request.fTargetHeight = float(ShapeIconProcess::kCanvasSize);
      request.fNearPlane = 0.01f;
      request.fFarPlane = 150.0f;
      pTexture->getRenderTarget()->begin();
      g_rigworkRenderStateManager->renderPreview(request);
      pTexture->getRenderTarget()->end();
      TextureUtil::saveTextureToImageFile(GuiRenderManager::getRenderedTexture(pTexture),
                                          "$TEMP_DATA/" + item.toString() + ".png",
                                          ShapeIconProcess::kIconSize, ShapeIconProcess::kIconSize, false);
      ++uIcons;
    }
    render.destroyTexture(pTexture);
    process.finish();
  }
  state.counters["icons_per_s"] = benchmark::Counter(double(uIcons), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ShapeIconProcess)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DirectCapture)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One frame of the tile editor over a tile of 4 x 4 cells holding 10,000 entities (the shipped
// assets and harvestables in turn on a 100 x 100 grid spread over every cell), as the Plotsmith
// program draws it on its own window: the editor's update, the render state manager's frame and
// the interface, presented (`BM_EditorFrame`); against the game drawing the same scene from the
// same view (`BM_GameFrame`): the same renderables placed as the render terrain places terrain
// asset instances (one culling group per cell, the game's default frame settings), the editor's
// own instances hidden, through the same render state manager, with the interface the game draws
// in play (its HUD: crosshair, hint lines and alert, and the hotbar of ten slots, here with no
// player and so no items), drawn through the GUI layer after the scene as the game's frame loop
// draws it, then its GUI scene, presented. `BM_GameSceneFrame` is the same frame without any
// interface, the editor's windows hidden as well. The editor's ground mesh stands in every frame.
// `BM_EditorDragFrame` is the editor's frame while one asset in the middle of the tile is dragged
// along x by its gizmo's arrow, a step each frame (every frame changes the one culling group the
// editor keeps its instances in), run last so that the other rows see the tile as placed. The
// editor's window is given the focus first (a synthesised focus event), as a person working in the
// editor has it, so the program keeps to its front rate. Every row's frame, timed or warming up,
// follows the same untimed pause of 3 ms: the workers have gone back to sleep and the caches have
// cooled by the same time on both sides, so neither row's frame pays a wake-up or a cold cache the
// other does not, and no row counts the workers' idle spin after a frame's last job. Time is the
// process's CPU time over the timed frame, summed over all its threads, per frame after a warm-up:
// the frame's culling and other parallel jobs count the same whether they ran on the calling thread
// or on a worker (pinned to one core either may take them). `cpu_ms` is the mean frame, `median_ms`
// the median one, `thread_ms` the calling thread's own share and `gui_draws` the GUI layer's draw
// calls a frame. The game's run prints the ratio of the means and of the medians (goal: within
// 1.5x). Under Mesa's software rasteriser the driver's threads rasterise and count as well: run it
// with GALLIUM_NOOP=1 GALLIUM_THREAD=0, pinned to one core (taskset), to see the submission alone.
// SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise; reads the source tree's data. With
// RIGWORK_SHOT_DIR set, keeps the last measured frame of each side there as "editor-frame.ppm",
// "game-frame.ppm" (the scene alone) and "game-hud-frame.ppm".
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/items/InventoryGui.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "Resources/ResourceManager.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/ToolWindow.h"
#include "core/FrameGlobals.h"
#include "core/math/Transform.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/ThreadContext.h"
#include "gui/GuiSystemManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"
#include "terrain/TerrainGrid.h"
#include "world/StaticAssetRendering.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 4;
constexpr int kSide = 100; // 10,000 entities
constexpr int kWarmUp = 60;
constexpr int kFrames = 30;
constexpr float kFrameTime = 1.0f / 60.0f;

double clockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU time of a piece of frame work: the process's (all threads) and the calling thread's.
struct Spent {
  double fProcess = 0.0, fThread = 0.0;
  Spent& operator+=(const Spent& other) {
    fProcess += other.fProcess;
    fThread += other.fThread;
    return *this;
  }
};

// The timed frames of a row.
struct Frames {
  std::vector<Spent> vecFrames;
  Frames& operator+=(const Spent& spent) {
    vecFrames.push_back(spent);
    return *this;
  }
};

class SpentClock {
public:
  SpentClock()
      : m_fProcess(clockSeconds(CLOCK_PROCESS_CPUTIME_ID)), m_fThread(clockSeconds(CLOCK_THREAD_CPUTIME_ID)) {
  }
  Spent spent() const {
    const double fThread = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    return {clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_fProcess, fThread - m_fThread};
  }

private:
  double m_fProcess, m_fThread;
};

// The untimed pause before every frame of every row: the workers go back to sleep in it, as they
// do while a program waits for its frame rate.
void settle() {
  const timespec pause{0, 3'000'000};
  nanosleep(&pause, nullptr);
}

uint32_t guiDraws() {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getDrawCount() : 0;
}

// The figures of a row's frames in milliseconds: the mean and the median of the process's CPU time.
struct Figures {
  double fMeanMs = 0.0, fMedianMs = 0.0;
};

// The per-frame counters of a row: `cpu_ms` all threads (the mean), `median_ms` their median frame
// (an odd frame disturbed by the machine moves it less), `thread_ms` the calling thread alone,
// `gui_draws` the GUI layer's draw calls since uGuiDrawsBefore.
Figures report(benchmark::State& state, const Frames& frames, uint32_t uGuiDrawsBefore) {
  const double fFrames = double(std::max<size_t>(frames.vecFrames.size(), 1));
  Spent total;
  std::vector<double> vecProcess;
  for (const Spent& spent : frames.vecFrames) {
    total += spent;
    vecProcess.push_back(spent.fProcess);
  }
  Figures figures;
  figures.fMeanMs = 1000.0 * total.fProcess / fFrames;
  if (!vecProcess.empty()) {
    std::sort(vecProcess.begin(), vecProcess.end());
    const size_t uHalf = vecProcess.size() / 2;
    figures.fMedianMs = 500.0 * (vecProcess[uHalf] + vecProcess[(vecProcess.size() - 1) / 2]);
  }
  state.counters["cpu_ms"] = figures.fMeanMs;
  state.counters["median_ms"] = figures.fMedianMs;
  state.counters["thread_ms"] = 1000.0 * total.fThread / fFrames;
  state.counters["gui_draws"] = double(guiDraws() - uGuiDrawsBefore) / fFrames;
  return figures;
}

// The back buffer as a picture to look at, when RIGWORK_SHOT_DIR is set.
void keepShot(rend::D3D11Device& device, const char* szName) {
  const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
  if (szDir == nullptr) return;
  const std::vector<uint8_t> vecPixels = readBackBuffer(device);
  const gpu::Texture2DDesc desc = device.getBackBuffer()->getDesc();
  if (vecPixels.size() < size_t(desc.uWidth) * desc.uHeight * 4) return;
  std::ofstream out(std::filesystem::path(szDir) / szName, std::ios::binary);
  out << "P6\n" << desc.uWidth << " " << desc.uHeight << "\n255\n";
  for (size_t i = 0; i < vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&vecPixels[i]), 3);
}

struct EditorScene {
  std::filesystem::path folder;
  std::unique_ptr<PlotsmithStandalone> pProgram;
  size_t uPlaced = 0, uAssets = 0, uHarvestables = 0;
  Figures editor;
  bool bReady = false;

  EditorScene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    folder = std::filesystem::temp_directory_path() /
             ("plotsmith-frame-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
    setenv("RIGWORK_USER_DIR", (folder / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (folder / "logs").c_str(), 1);
    cxxopts::Options options = plotsmith_program::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(plotsmith_program::kProgramName, options, {});
    if (!outcome.result.has_value()) return;
    pProgram = std::make_unique<PlotsmithStandalone>();
    if (!pProgram->setUp(*outcome.result, false) || pProgram->getCore() == nullptr) return;
    plotsmith::Plotsmith& core = *pProgram->getCore();
    core.newTile(kCells, kCells);
    place(core);
    // From above the tile's near edge, looking across it.
    const float fSize = float(kCells * terrain::kCellSize);
    EditorCamera& camera = pProgram->getCamera();
    camera.m_position = Vec3(0.5f * fSize, -0.15f * fSize, 0.3f * fSize);
    camera.m_targetPosition = camera.m_position;
    camera.m_fFar = 2.0f * fSize;
    camera.lookAt(Vec3(0.0f, 1.0f, -0.55f), Vec3(0.0f, 0.0f, 1.0f));
    focus();
    bReady = uPlaced == size_t(kSide) * kSide && hasFocus();
  }
  bool hasFocus() {
    ToolWindowRecord* pWindow = pProgram->getBootstrap().getWindow();
    return pWindow != nullptr && pWindow->pWindow && pWindow->pWindow->hasFocus();
  }
  ~EditorScene() {
    if (pProgram) pProgram->shutDown();
    pProgram.reset();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  // Assets and harvestables in turn, each with a turn and scale of its own.
  void place(plotsmith::Plotsmith& core) {
    auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
    auto* pHarvestables = core.m_pEntities->getEntityType<plotsmith::HarvestableEntityType>();
    if (pAssets == nullptr || pHarvestables == nullptr) return;
    const std::vector<Uuid> vecAssets = pAssets->getVisibleAssets();
    std::vector<Uuid> vecHarvestables;
    for (const auto& pDesc : pHarvestables->getHarvestables())
      if (pHarvestables->getRendering().findAsset(pDesc->uuid) != nullptr)
        vecHarvestables.push_back(pDesc->uuid);
    if (vecAssets.empty() || vecHarvestables.empty()) return;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f), size(0.8f, 1.2f);
    const float fStep = float(kCells * terrain::kCellSize) / float(kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int i = y * kSide + x;
        const Transform transform(Vec3((float(x) + 0.5f) * fStep, (float(y) + 0.5f) * fStep, 0.0f),
                                  glm::angleAxis(turn(random), Vec3(0.0f, 0.0f, 1.0f)), Vec3(size(random)));
        plotsmith::EntityCreateArgs args =
            (i & 1) == 0 ? plotsmith::EntityCreateArgs::makeAsset(vecAssets[size_t(i / 2) % vecAssets.size()],
                                                                  transform, {}, {})
                         : plotsmith::EntityCreateArgs::makeHarvestable(
                               vecHarvestables[size_t(i / 2) % vecHarvestables.size()], transform,
                               0xFFFFFFFFu, {}, {});
        if (!core.m_pEntities->createEntity(args).isNull()) ++uPlaced;
      }
    uAssets = pAssets->getInstances().size();
    uHarvestables = pHarvestables->getRendering().getInstances().size();
  }

  // Gives the editor's window the focus, as the window a person works in has: the program keeps
  // to its front rate, and after the pause before a frame its first pass draws.
  void focus() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_PushEvent(&event);
    pProgram->runFrame();
  }

  // After the untimed pause, one pass of the program's loop that draws and presents a frame; the
  // CPU time of that pass. Should a pass only wait for the least frame time, it is left out: it is
  // no frame work.
  Spent editorFrame() {
    settle();
    const uint64_t uBefore = pProgram->getRenderedFrames();
    for (;;) {
      const SpentClock clock;
      const bool bRunning = pProgram->runFrame();
      const Spent spent = clock.spent();
      if (!bRunning || pProgram->getRenderedFrames() != uBefore) return spent;
    }
  }
};

EditorScene& scene() {
  static EditorScene s_scene;
  return s_scene;
}

void BM_EditorFrame(benchmark::State& state) {
  EditorScene& s = scene();
  if (!s.bReady) {
    state.SkipWithError("the editor does not start with its 10,000 entities and its window focused");
    return;
  }
  for (int i = 0; i < kWarmUp; ++i)
    s.editorFrame();
  Frames frames;
  const uint32_t uGuiDraws = guiDraws();
  for (auto _ : state)
    frames += s.editorFrame();
  keepShot(*s.pProgram->getBootstrap().getRenderer()->getDevice(), "editor-frame.ppm");
  s.editor = report(state, frames, uGuiDraws);
  state.counters["assets"] = double(s.uAssets);
  state.counters["harvestables"] = double(s.uHarvestables);
}

void BM_EditorDragFrame(benchmark::State& state) {
  EditorScene& s = scene();
  if (!s.bReady) {
    state.SkipWithError("the editor does not start with its 10,000 entities and its window focused");
    return;
  }
  plotsmith::Entities& entities = *s.pProgram->getCore()->m_pEntities;
  // An asset near the middle of the grid (even indexes are assets).
  const plotsmith::Entity dragged = entities.getEntities()[size_t(kSide / 2 * kSide + kSide / 2)];
  entities.selectEntity(dragged, false);
  const Vec3 start = entities.getEditTransform(dragged).getPosition();
  entities.startTransformDrag(0, start, false);
  float fStep = 0.0f;
  auto dragFrame = [&] {
    const SpentClock clock;
    fStep += 0.01f;
    entities.applyTransformDelta(Transform(Vec3(fStep, 0.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)),
                                 false);
    Spent spent = clock.spent();
    spent += s.editorFrame();
    return spent;
  };
  for (int i = 0; i < kWarmUp; ++i)
    dragFrame();
  Frames frames;
  const uint32_t uGuiDraws = guiDraws();
  for (auto _ : state)
    frames += dragFrame();
  entities.applyTransformDelta(Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), false);
  entities.endTransformDrag();
  entities.clearSelection();
  const Figures drag = report(state, frames, uGuiDraws);
  state.counters["over_still_frame"] = s.editor.fMeanMs > 0.0 ? drag.fMeanMs / s.editor.fMeanMs : 0.0;
}

// The editor's descriptions, shared by the game's renderings as the render terrain's sets would
// give them.
void copyAssets(const terrain::AssetRendering& from, terrain::AssetRendering& to) {
  for (const auto& [uId, instance] : from.getInstances()) {
    if (to.findAsset(instance.uuid) == nullptr && instance.pAsset != nullptr) {
      auto pAsset = std::make_unique<terrain::AssetRendering::Asset>();
      pAsset->m_uFlags = instance.pAsset->m_uFlags;
      pAsset->m_pRenderable = instance.pAsset->m_pRenderable;
      to.addAsset(instance.uuid, std::move(pAsset));
    }
    to.addInstance(uId, instance.uuid, instance.position, instance.rotation, instance.scale,
                   instance.slopeNormal, instance.colors);
  }
}

// The interface the game shows in creative play, in place of the editor's: the editor's windows
// hidden while it lives, the game's HUD and hotbar built from the game's own layouts on the GUI area
// the game lays out for this window (it follows the window's size, where the editor's stays at its
// reference size).
class GameInterface {
public:
  GameInterface() {
    if (MyGUI::Gui::getInstancePtr() == nullptr || g_rigworkGuiSystemManager == nullptr) return;
    GuiSystemManager& gui = *g_rigworkGuiSystemManager;
    m_editorArea = {gui.m_layoutResolution, gui.m_iOffsetX, gui.m_iOffsetY, gui.m_bFollowWindowSize,
                    gui.m_bFixedReferenceHeight};
    MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
    while (roots.next())
      if (roots.current()->getVisible()) m_vecHidden.push_back(roots.current());
    for (MyGUI::Widget* pWidget : m_vecHidden)
      pWidget->setVisible(false);
  }
  ~GameInterface() {
    m_inventory.shutdown();
    m_hud.shutdown();
    for (MyGUI::Widget* pWidget : m_vecHidden)
      pWidget->setVisible(true);
    if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
      pGui->m_layoutResolution = m_editorArea.resolution;
      pGui->m_iOffsetX = m_editorArea.iOffsetX;
      pGui->m_iOffsetY = m_editorArea.iOffsetY;
      pGui->m_bFollowWindowSize = m_editorArea.bFollow;
      pGui->m_bFixedReferenceHeight = m_editorArea.bFixedHeight;
    }
  }
  void show(uint32_t uWidth, uint32_t uHeight) {
    if (GuiSystemManager* pGui = g_rigworkGuiSystemManager) {
      pGui->m_bFollowWindowSize = true;
      pGui->m_bFixedReferenceHeight = false;
      pGui->m_layoutResolution = pGui->getGuiResolution(uWidth, uHeight);
      pGui->m_iOffsetX = (int32_t(uWidth) - int32_t(pGui->m_layoutResolution.uWidth)) / 2;
      pGui->m_iOffsetY = (int32_t(uHeight) - int32_t(pGui->m_layoutResolution.uHeight)) / 2;
    }
    m_hud.initialize();
    m_inventory.initialize();
  }
  // As the in-game GUI manager updates them each frame while no window is open.
  void update(float fDt) {
    m_hud.update(fDt);
    m_inventory.update(fDt);
    m_hud.setInteractionSuppressed(false);
    m_hud.setCrosshairShown(true);
    m_inventory.setHotbarShown(true);
  }

private:
  struct Area {
    GuiSystemManager::Resolution resolution;
    int32_t iOffsetX = 0, iOffsetY = 0;
    bool bFollow = false, bFixedHeight = false;
  } m_editorArea;
  std::vector<MyGUI::Widget*> m_vecHidden;
  HudGui2 m_hud;
  InventoryGui m_inventory;
};

// The game's frame of the same scene, with the game's interface or without any.
void gameFrame(benchmark::State& state, bool bInterface) {
  EditorScene& s = scene();
  if (!s.bReady || s.editor.fMeanMs <= 0.0 || s.editor.fMedianMs <= 0.0) {
    state.SkipWithError("the editor's frame was not measured");
    return;
  }
  PlotsmithStandalone& program = *s.pProgram;
  plotsmith::Plotsmith& core = *program.getCore();
  auto& editorAssets = *core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
  auto& editorHarvestables =
      core.m_pEntities->getEntityType<plotsmith::HarvestableEntityType>()->getRendering();
  terrain::StaticAssetRendering assets(true), harvestables(true);
  copyAssets(editorAssets, assets);
  copyAssets(editorHarvestables, harvestables);
  editorAssets.setVisible(false);
  editorHarvestables.setVisible(false);
  rend::D3D11Device* pDevice = program.getBootstrap().getRenderer()->getDevice();
  GameInterface gameInterface;
  if (bInterface) gameInterface.show(pDevice->getBackBufferWidth(), pDevice->getBackBufferHeight());

  const EditorCamera& camera = program.getCamera();
  FrameSettings settings;
  settings.m_fNearPlane = camera.m_fNear;
  settings.m_fFarPlane = camera.m_fFar;
  auto frame = [&] {
    ++g_rigworkFrameCounter;
    FrameAllocator::resetAll();
    if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->update();
    if (bInterface) gameInterface.update(kFrameTime);
    const ThreadContext previous = tls_threadContext;
    tls_threadContext = ThreadContext::Render;
    const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    pDevice->bindBackBuffer();
    pDevice->clearBackBuffer(arrClear);
    g_rigworkRenderStateManager->render(kFrameTime, camera.getViewMatrix(), camera.getProjectionMatrix(),
                                        settings);
    pDevice->bindBackBuffer();
    if (GuiSystemManager* pGui = g_rigworkGuiSystemManager; bInterface && pGui != nullptr) {
      pGui->render();
      const uint32_t uLayoutHeight = pGui->m_layoutResolution.uHeight;
      if (uLayoutHeight != 0)
        g_rigworkRenderStateManager->renderGuiScene(float(pDevice->getBackBufferHeight()) /
                                                    float(uLayoutHeight) * 9.0f);
    }
    program.getBootstrap().present();
    tls_threadContext = previous;
  };
  for (int i = 0; i < kWarmUp; ++i) {
    settle();
    frame();
  }
  Frames frames;
  const uint32_t uGuiDraws = guiDraws();
  for (auto _ : state) {
    settle();
    const SpentClock clock;
    frame();
    frames += clock.spent();
  }
  keepShot(*pDevice, bInterface ? "game-hud-frame.ppm" : "game-frame.ppm");
  const Figures game = report(state, frames, uGuiDraws);
  const double fRatio = s.editor.fMeanMs / std::max(game.fMeanMs, 1e-9);
  const double fMedianRatio = s.editor.fMedianMs / std::max(game.fMedianMs, 1e-9);
  state.counters["editor_over_game"] = fRatio;
  state.counters["editor_over_game_median"] = fMedianRatio;
  std::printf("editor frame %.2f ms, game frame %s %.2f ms (the process's CPU): the editor takes %.2fx "
              "the game's frame (goal: within 1.5x); of the median frames %.2f against %.2f ms, %.2fx\n",
              s.editor.fMeanMs, bInterface ? "with its interface" : "without any interface", game.fMeanMs,
              fRatio, s.editor.fMedianMs, game.fMedianMs, fMedianRatio);
  // The game's instances leave their groups before the editor's come back.
  assets.setVisible(false);
  harvestables.setVisible(false);
  editorAssets.setVisible(true);
  editorHarvestables.setVisible(true);
}

void BM_GameFrame(benchmark::State& state) { gameFrame(state, true); }
void BM_GameSceneFrame(benchmark::State& state) { gameFrame(state, false); }

} // namespace

BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_GameSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_EditorDragFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

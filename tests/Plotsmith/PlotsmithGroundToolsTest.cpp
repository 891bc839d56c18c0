// The Plotsmith program's ground tools through its window on the offscreen video driver, driven by
// the window's own mouse and key events: key 2 takes the height tool, whose panel's "Flatten" and
// "Height" buttons pick the operation, and a drag of the raise brush lifts the ground where it
// went (the editor's heights, and the drawn ground there moves and, seen from the side, stands
// above the flat ground); key 3 takes the material tool, and
// two materials picked in the ground material window's cells paint two places, which are drawn in
// the two materials' colours, filled; the panel's "Water (on/off)" floods the tile, and the water
// plane's lines show blue; the tile's type set in the tile settings window and the tile
// saved, the game's reader finds the heights, the materials, the water plane and the type. Key 5
// takes the clutter tool: a kind ticked in its grass list and a drag of the brush grow that clutter
// on the ground there, drawn in the view, where before the ground showed alone.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/TerrainBrushPanel.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/BackBufferReadBack.h"
#include "support/EditorViewPixels.h"
#include "support/StartCache.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

#include <MyGUI.h>
#include <SDL.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plotsmith_ground_tools_test {

namespace {

using plotsmith_driver::cellsOf;

namespace fs = std::filesystem;

struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels; // top row first, RGBA
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the box around a point that pass the test.
  template <typename Test> int count(std::array<int, 2> centre, int iHalf, Test test) const {
    int iCount = 0;
    for (int y = centre[1] - iHalf; y <= centre[1] + iHalf; ++y)
      for (int x = centre[0] - iHalf; x <= centre[0] + iHalf; ++x)
        if (x >= 0 && y >= 0 && uint32_t(x) < uWidth && uint32_t(y) < uHeight)
          iCount += test(at(x, y)) ? 1 : 0;
    return iCount;
  }
  // Pixels of the box that differ from the other frame's by more than 60 (over the channels).
  int differing(const Frame& other, std::array<int, 2> centre, int iHalf) const {
    int iCount = 0;
    for (int y = centre[1] - iHalf; y <= centre[1] + iHalf; ++y)
      for (int x = centre[0] - iHalf; x <= centre[0] + iHalf; ++x)
        if (x >= 0 && y >= 0 && uint32_t(x) < uWidth && uint32_t(y) < uHeight) {
          const std::array<int, 3> a = at(x, y), b = other.at(x, y);
          iCount += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60 ? 1 : 0;
        }
    return iCount;
  }
};

Frame readFrame(PlotsmithStandalone& program) {
  Frame frame;
  rend::Renderer* pRenderer = program.getBootstrap().getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr || pDevice->getGpuDevice() == nullptr || !pDevice->getBackBuffer()) return frame;
  frame.vecPixels = readBackBuffer(*pDevice);
  frame.uWidth = pDevice->getBackBuffer()->getDesc().uWidth;
  frame.uHeight = frame.uWidth != 0 ? uint32_t(frame.vecPixels.size() / 4 / frame.uWidth) : 0;
  return frame;
}

// With RIGWORK_TEST_SHOTS set, the frame is kept there as a picture to look at.
void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || frame.vecPixels.empty()) return;
  std::ofstream out(fs::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&event);
}

void pointTo(std::array<int, 2> at) {
  static std::array<int, 2> s_last{};
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = at[0];
  event.motion.y = at[1];
  event.motion.xrel = at[0] - s_last[0];
  event.motion.yrel = at[1] - s_last[1];
  s_last = at;
  push(event);
}

void leftButton(bool bDown, std::array<int, 2> at) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = at[0];
  event.button.y = at[1];
  push(event);
}

void tap(SDL_Scancode eCode, SDL_Keycode iSym) {
  for (bool bDown : {true, false}) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = eCode;
    event.key.keysym.sym = iSym;
    push(event);
  }
}

// The window pixel at the middle of a widget.
std::array<int, 2> middleOf(const MyGUI::Widget* pWidget) {
  const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
  return {coord.left + coord.width / 2, coord.top + coord.height / 2};
}

// The shown button of a panel row with the caption.
MyGUI::Widget* buttonOf(const WidgetLayout& layout, const std::string& sCaption) {
  for (const auto& [uId, row] : layout.getRows())
    for (const auto& [sRole, pWidget] : row.widgets)
      if (row.used && pWidget != nullptr && pWidget->getInheritedVisible())
        if (auto* pButton = pWidget->castType<EditorButton>(false))
          if (pButton->mText && pButton->mText->getCaption() == sCaption) return pWidget;
  return nullptr;
}

// No window lies over the square of half side iHalf round a point of the view.
bool openView(std::array<int, 2> at, int iHalf) {
  const MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  for (int y : {at[1] - iHalf, at[1], at[1] + iHalf})
    for (int x : {at[0] - iHalf, at[0], at[0] + iHalf})
      if (layers.getWidgetFromPoint(x, y) != nullptr) return false;
  return true;
}

// The sky's light blue, unlike any of the ground's materials.
bool skyBlue(const std::array<int, 3>& c) { return c[2] > c[0] + 40 && c[2] > c[1]; }

// The highest row of a column of the view (below the menu bar, no window over it) that is not sky.
int topOfGround(const Frame& frame, int iX) {
  const MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  for (int y = 40; y < int(frame.uHeight); ++y)
    if (layers.getWidgetFromPoint(iX, y) == nullptr && !skyBlue(frame.at(iX, y))) return y;
  return int(frame.uHeight);
}

bool greenish(const std::array<int, 3>& c) { return c[1] > c[0] + 25 && c[1] > c[2] + 40; }
bool brownish(const std::array<int, 3>& c) { return c[0] > c[1] + 15 && c[1] > c[2] + 12 && c[0] > 80; }
// The water's lines, unlike the sky's lighter blue and the ground's white.
bool waterBlue(const std::array<int, 3>& c) { return c[0] < 85 && c[1] < 140 && c[2] > 200; }

// The shown check box of a panel row with the label.
MyGUI::Widget* checkBoxOf(const WidgetLayout& layout, const std::string& sLabel) {
  for (const auto& [uId, row] : layout.getRows()) {
    MyGUI::Widget* pText = row.get("text");
    MyGUI::Widget* pBox = row.get("button");
    auto* pLabel = pText != nullptr ? pText->castType<MyGUI::TextBox>(false) : nullptr;
    if (row.used && pLabel != nullptr && pBox != nullptr && pBox->getInheritedVisible() &&
        pLabel->getCaption() == sLabel)
      return pBox;
  }
  return nullptr;
}

// The clutter items the editor's clutter renderer has placed in the view's culling groups.
size_t drawnClutter(const plotsmith::EditorTerrainClutter& clutter) {
  size_t uItems = 0;
  if (const Terrain3ClutterManager* pRenderer = clutter.getRenderer())
    for (const auto& [key, vecItems] : pRenderer->getDrawnTiles())
      for (const ClutterItem& item : vecItems)
        uItems += item.iSlot != -1 ? 1 : 0;
  return uItems;
}

class PlotsmithGroundTools : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    const fs::path data = szData;
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", data.parent_path().c_str(), 1);
    // The folders are read from the environment once a process: each test names its own.
    setStartupLocations(StartupLocations::fromEnvironment());
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_dir.path());
  }
  void TearDown() override {
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }
  TempDir m_dir;
};

TEST_F(PlotsmithGroundTools, RaisePaintFloodSetTheTypeAndSave) {
  cxxopts::Options options = plotsmith_program::makeOptions();
  const cxxopts::ParseResult result =
      CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, {});
  PlotsmithStandalone program;
  enum class Step {
    Wait,
    Look,
    HeightTool,
    Flatten,
    Height,
    Press,
    Raising,
    Raised,
    Side,
    Back,
    MaterialTool,
    SetChosen,
    Grass,
    PaintA,
    PaintingA,
    Dirt,
    PaintingB,
    Painted,
    Dry,
    WaterTool,
    Water,
    Flooded,
    Settings,
    Done
  } eStep = Step::Wait;
  int iStepFrames = 0;
  // The painted points lie in the view clear of the ground tools' docked windows (the terrain brush
  // panel on the left, the brush and ground material windows beside it, the outliner on the right),
  // near the view's lower edge and wide enough apart that neither brush reaches the other.
  const Vec3 vRaise(32.0f, 48.0f, 0.0f), vGrass(12.0f, 16.0f, 0.0f), vDirt(40.0f, 16.0f, 0.0f);
  std::array<int, 2> raise{}, grass{}, dirt{};
  Frame before, raised, side, painted, dry, flooded;
  std::array<int, 2> underMiddle{};
  // Above the tile's south edge looking down onto it, and between the ground and the water plane
  // below it, looking at the plane's middle.
  const auto lookDown = [](EditorCamera& camera) {
    camera.m_position = Vec3(32.0f, -6.0f, 34.0f);
    camera.lookAt(glm::normalize(Vec3(32.0f, 34.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
  };
  const auto lookUnder = [](EditorCamera& camera) {
    camera.m_position = Vec3(32.0f, 8.0f, -1.0f);
    camera.lookAt(glm::normalize(Vec3(32.0f, 32.0f, -2.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
  };
  std::array<int, 3> arrSideTops{};
  // The ground's GPU writes (vertices, indices, weight textures) at the press, after the raise
  // and after the paint, and whether the world scene's ground record held the ground's mesh.
  std::array<std::array<uint32_t, 3>, 3> arrUploads{};
  bool bRecordHeld = false;
  const auto uploadsOf = [](const plotsmith::EditorTerrainSurface& surface) {
    const plotsmith::EditorTerrainSurface::GpuResources& gpu = surface.getGpu();
    return std::array<uint32_t, 3>{gpu.uVertexUploads, gpu.uIndexUploads, gpu.uTextureUploads};
  };
  uint32_t uStepsAtPress = 0;
  uint8_t uOperationAfterFlatten = 255, uOperationAfterHeight = 255;
  int iMaterialA = -1, iMaterialB = -1;
  float fRaised = 0.0f;
  std::string sSaved;
  bool bOpenBefore = false, bOpenPainted = false;
  program.m_onFrameDrawn = [&](PlotsmithStandalone& app) {
    if (app.getRenderedFrames() > 6000) {
      ADD_FAILURE() << "step " << int(eStep) << " never finished";
      eStep = Step::Done;
    }
    if (eStep == Step::Done) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      return;
    }
    plotsmith::Plotsmith& core = *app.getCore();
    plotsmith::PlotsmithInterface& windows = *core.m_pInterface;
    EditorCamera& camera = app.getCamera();
    ++iStepFrames;
    const auto next = [&](Step eNext) {
      eStep = eNext, iStepFrames = 0;
      std::fprintf(stderr, "ground tools test: step %d at frame %llu\n", int(eNext),
                   static_cast<unsigned long long>(app.getRenderedFrames()));
    };
    switch (eStep) {
    case Step::Wait: {
      if (iStepFrames < 3) return;
      SDL_Event focus{};
      focus.type = SDL_WINDOWEVENT;
      focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      push(focus);
      if (core.getHelp().isOn()) core.getHelp().toggle();
      // Above the tile's south edge, looking down onto it.
      camera.stopFocus();
      camera.m_position = Vec3(32.0f, -6.0f, 34.0f);
      camera.lookAt(glm::normalize(Vec3(32.0f, 34.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
      return next(Step::Look);
    }
    case Step::Look:
      if (iStepFrames < 3) return;
      raise = pixelOf(camera, vRaise), grass = pixelOf(camera, vGrass), dirt = pixelOf(camera, vDirt);
      pointTo(raise);
      tap(SDL_SCANCODE_2, SDLK_2);
      return next(Step::HeightTool);
    case Step::HeightTool:
      if (core.getToolState().uToolMode != 0 || buttonOf(*windows.m_pTerrainBrushPanel, "Flatten") == nullptr)
        return;
      pointTo(middleOf(buttonOf(*windows.m_pTerrainBrushPanel, "Flatten")));
      leftButton(true, middleOf(buttonOf(*windows.m_pTerrainBrushPanel, "Flatten")));
      leftButton(false, middleOf(buttonOf(*windows.m_pTerrainBrushPanel, "Flatten")));
      return next(Step::Flatten);
    case Step::Flatten:
      if (core.m_groundPaint.uGroundTool != 1) return;
      uOperationAfterFlatten = core.m_groundPaint.uGroundTool;
      pointTo(middleOf(buttonOf(*windows.m_pTerrainBrushPanel, "Height")));
      leftButton(true, middleOf(buttonOf(*windows.m_pTerrainBrushPanel, "Height")));
      leftButton(false, middleOf(buttonOf(*windows.m_pTerrainBrushPanel, "Height")));
      return next(Step::Height);
    case Step::Height:
      if (core.m_groundPaint.uGroundTool != 0) return;
      uOperationAfterHeight = core.m_groundPaint.uGroundTool;
      pointTo(raise);
      return next(Step::Press);
    case Step::Press:
      if (iStepFrames < 3) return;
      // The frame before the drag shows the height tool's windows, as the one after it does.
      before = readFrame(app);
      bOpenBefore = openView(grass, 20) && openView(raise, 30);
      uStepsAtPress = core.getBrushSteps();
      arrUploads[0] = uploadsOf(core.getSurface());
      if (const rend::EditorTerrainSurface* pRecord =
              g_rigworkRenderStateManager->getScene(0).findEditorSurfaceRecord())
        bRecordHeld = pRecord->pIndexBuffer != nullptr &&
                      pRecord->pIndexBuffer == core.getSurface().getGpu().pIndexBuffer &&
                      pRecord->arrTextures[3] == core.getSurface().getGpu().pTextureA;
      leftButton(true, raise);
      return next(Step::Raising);
    case Step::Raising:
      if (core.getBrushSteps() < uStepsAtPress + 8) return;
      if (iStepFrames < 1000 && core.getBrushSteps() < uStepsAtPress + 16) {
        if (iStepFrames == 1) pointTo({raise[0] + 10, raise[1]});
        return;
      }
      leftButton(false, {raise[0] + 10, raise[1]});
      return next(Step::Raised);
    case Step::Raised:
      if (iStepFrames < 5) return;
      fRaised = core.getSurface().heightAt(16, 24);
      arrUploads[1] = uploadsOf(core.getSurface());
      raised = readFrame(app);
      keepShot(raised, "h185-raised-ground");
      // Seen from the side, a little above the ground and far enough back that the hill and the
      // flat ground beside it lie between the brush panel and the statistics box: the hill stands
      // above the flat ground's far edge.
      camera.m_position = Vec3(40.0f, -60.0f, 0.6f);
      camera.lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
      return next(Step::Side);
    case Step::Side:
      if (iStepFrames < 3) return;
      side = readFrame(app);
      keepShot(side, "h198-raised-from-the-side");
      arrSideTops = {topOfGround(side, pixelOf(camera, Vec3(4.0f, 48.0f, 0.0f))[0]),
                     topOfGround(side, pixelOf(camera, Vec3(32.0f, 48.0f, 0.0f))[0]),
                     topOfGround(side, pixelOf(camera, Vec3(56.0f, 48.0f, 0.0f))[0])};
      camera.m_position = Vec3(32.0f, -6.0f, 34.0f);
      camera.lookAt(glm::normalize(Vec3(32.0f, 34.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
      return next(Step::Back);
    case Step::Back:
      if (iStepFrames < 3) return;
      pointTo(grass);
      tap(SDL_SCANCODE_3, SDLK_3);
      return next(Step::MaterialTool);
    case Step::MaterialTool:
      if (core.getToolState().uToolMode != 1 || !windows.m_pGroundMaterialWindow->isVisible()) return;
      // The set's name typed into the set box, as a user would.
      windows.m_pGroundMaterialWindow->getSetBox()->setValueFromText("Standard");
      return next(Step::SetChosen);
    case Step::SetChosen: {
      const std::vector<MyGUI::Widget*> vecCells = cellsOf(*windows.m_pGroundMaterialWindow->getItems());
      if (vecCells.size() != 2 || iStepFrames < 3) return;
      // The second cell first, so that the first one's press is seen to choose it.
      pointTo(middleOf(vecCells[1]));
      leftButton(true, middleOf(vecCells[1]));
      leftButton(false, middleOf(vecCells[1]));
      return next(Step::Grass);
    }
    case Step::Grass: {
      if (core.m_groundPaint.iMaterial != 1) return;
      const std::vector<MyGUI::Widget*> vecCells = cellsOf(*windows.m_pGroundMaterialWindow->getItems());
      pointTo(middleOf(vecCells[0]));
      leftButton(true, middleOf(vecCells[0]));
      leftButton(false, middleOf(vecCells[0]));
      return next(Step::PaintA);
    }
    case Step::PaintA:
      if (core.m_groundPaint.iMaterial != 0) return;
      iMaterialA = core.m_groundPaint.iMaterial;
      pointTo(grass);
      if (iStepFrames < 3) return;
      uStepsAtPress = core.getBrushSteps();
      leftButton(true, grass);
      return next(Step::PaintingA);
    case Step::PaintingA: {
      if (core.getBrushSteps() < uStepsAtPress + 16) return;
      leftButton(false, grass);
      const std::vector<MyGUI::Widget*> vecCells = cellsOf(*windows.m_pGroundMaterialWindow->getItems());
      pointTo(middleOf(vecCells[1]));
      leftButton(true, middleOf(vecCells[1]));
      leftButton(false, middleOf(vecCells[1]));
      return next(Step::Dirt);
    }
    case Step::Dirt:
      if (core.m_groundPaint.iMaterial != 1) return;
      iMaterialB = core.m_groundPaint.iMaterial;
      pointTo(dirt);
      if (iStepFrames < 3) return;
      uStepsAtPress = core.getBrushSteps();
      leftButton(true, dirt);
      return next(Step::PaintingB);
    case Step::PaintingB:
      if (core.getBrushSteps() < uStepsAtPress + 16) return;
      leftButton(false, dirt);
      return next(Step::Painted);
    case Step::Painted:
      if (iStepFrames < 5) return;
      painted = readFrame(app);
      arrUploads[2] = uploadsOf(core.getSurface());
      bOpenPainted = openView(grass, 30) && openView(dirt, 30);
      keepShot(painted, "h185-painted-materials");
      return next(Step::Dry);
    case Step::Dry:
      // The water plane lies below the flat ground, which hides it from above: it is looked at
      // from between the two, before and after the flood.
      if (iStepFrames == 1) lookUnder(camera);
      if (iStepFrames < 5) return;
      dry = readFrame(app);
      underMiddle = pixelOf(camera, Vec3(32.0f, 32.0f, -2.0f));
      lookDown(camera);
      tap(SDL_SCANCODE_2, SDLK_2);
      return next(Step::WaterTool);
    case Step::WaterTool: {
      MyGUI::Widget* pWater = core.getToolState().uToolMode == 0
                                  ? buttonOf(*windows.m_pTerrainBrushPanel, "Water (on/off)")
                                  : nullptr;
      if (pWater == nullptr) return;
      pointTo(middleOf(pWater));
      leftButton(true, middleOf(pWater));
      leftButton(false, middleOf(pWater));
      return next(Step::Water);
    }
    case Step::Water:
      if (plotsmith::findWaterPlanes(core).empty()) return;
      // Away from the windows, so that the frame shows the ground and the water.
      pointTo({raise[0], raise[1] + 200});
      return next(Step::Flooded);
    case Step::Flooded:
      if (iStepFrames == 1) lookUnder(camera);
      if (iStepFrames < 5) return;
      flooded = readFrame(app);
      keepShot(flooded, "h185-water-planes");
      lookDown(camera);
      windows.m_pTileSettingsWindow->setVisible(true);
      windows.m_pTileSettingsWindow->setType(3, 5);
      return next(Step::Settings);
    case Step::Settings:
      if (iStepFrames < 3) return;
      keepShot(readFrame(app), "h185-tile-settings");
      core.saveTile("Ground tools", "$TEMP_DATA");
      sSaved = DirectoryManager::resolvePath(core.getTile().getPath());
      return next(Step::Done);
    case Step::Done:
      return;
    }
  };
  EXPECT_EQ(program.run(result), 0);
  ASSERT_EQ(eStep, Step::Done);

  EXPECT_EQ(uOperationAfterFlatten, 1) << "the panel's Flatten button";
  EXPECT_EQ(uOperationAfterHeight, 0) << "the panel's Height button";
  EXPECT_GT(fRaised, 1.0f) << "the drag raised the ground where it went";
  EXPECT_TRUE(bOpenBefore) << "no window lies over the raised or the grass point";
  EXPECT_TRUE(bOpenPainted) << "no window lies over the painted points";
  EXPECT_GT(raised.differing(before, raise, 30), 60) << "the raised ground's lines moved";
  EXPECT_EQ(raised.differing(before, grass, 20), 0) << "nothing changed away from the drag";
  EXPECT_TRUE(bRecordHeld) << "the world scene draws the ground's own mesh and weight textures";
  EXPECT_GE(arrUploads[1][0], arrUploads[0][0] + 8) << "every raising step wrote the vertices";
  EXPECT_GT(arrUploads[1][1], arrUploads[0][1]) << "the hill turned quads: the indices were written";
  EXPECT_GE(arrUploads[2][2], arrUploads[1][2] + 32) << "every painting step wrote the weights";
  EXPECT_EQ(arrUploads[2][1], arrUploads[1][1]) << "painting turns no quad: the indices stay as they were";
  ASSERT_LT(arrSideTops[1], int(side.uHeight)) << "the hill's column shows ground";
  EXPECT_LT(arrSideTops[1], arrSideTops[0] - 4)
      << "the raised ground stands above the flat ground on the left";
  EXPECT_LT(arrSideTops[1], arrSideTops[2] - 4) << "and above the flat ground on the right";
  EXPECT_EQ(iMaterialA, 0);
  EXPECT_EQ(iMaterialB, 1);
  // The ground is drawn filled, every pixel of a box (grid lines or not) in the ground's colour:
  // unpainted ground shows the set's first material, grass, as the game draws it.
  const int iBox = 61 * 61;
  EXPECT_EQ(before.count(grass, 30, greenish), iBox) << "unpainted ground is drawn as grass";
  EXPECT_EQ(before.count(dirt, 30, greenish), iBox);
  EXPECT_EQ(before.count(dirt, 30, brownish), 0);
  EXPECT_EQ(painted.count(grass, 30, greenish), iBox) << "grass is drawn green where it was painted";
  EXPECT_EQ(painted.count(grass, 30, brownish), 0);
  EXPECT_EQ(painted.count(dirt, 12, brownish), 25 * 25) << "dirt is drawn brown where it was painted";
  EXPECT_GT(painted.count(dirt, 30, brownish), 40);
  EXPECT_EQ(painted.count(dirt, 12, greenish), 0);
  const std::array<int, 2> middle = pixelOf(program.getCamera(), Vec3(32.0f, 32.0f, -2.0f));
  EXPECT_EQ(raised.count(middle, 40, waterBlue), 0);
  EXPECT_EQ(dry.count(underMiddle, 40, waterBlue), 0);
  EXPECT_GT(flooded.count(underMiddle, 40, waterBlue), 40) << "the water plane is drawn";

  // The game's reader: the raised ground, the two materials, the water plane and the tile's type.
  ASSERT_FALSE(sSaved.empty());
  ASSERT_TRUE(fs::exists(sSaved)) << sSaved;
  Uuid uuid;
  ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(sSaved, uuid));
  terrain::TerrainTileReader reader([sSaved](const Uuid&) { return sSaved; });
  const terrain::TileCellKey key{uuid, {0, 0}};
  EXPECT_EQ(reader.getHeightSample(key, 0, 32, 48), fRaised);
  EXPECT_EQ(reader.getHeightSample(key, 0, 12, 16), 0.0f);
  uint32_t uWord0 = 0, uWord1 = 0;
  reader.getMaterialSample(key, 0, 12, 16, uWord0, uWord1);
  EXPECT_GT(uWord0 & 0xFFu, 200u) << "grass, the first material, at the first place";
  EXPECT_EQ((uWord0 >> 8) & 0xFFu, 0u);
  reader.getMaterialSample(key, 0, 40, 16, uWord0, uWord1);
  EXPECT_GT((uWord0 >> 8) & 0xFFu, 200u) << "dirt, the second, at the other";
  EXPECT_EQ(uWord0 & 0xFFu, 0u);
  const std::vector<terrain::TerrainPrefab>& vecPrefabs = reader.getPrefabs(key);
  ASSERT_EQ(vecPrefabs.size(), 1u);
  EXPECT_EQ(vecPrefabs[0].name, plotsmith::kWaterPrefabPath);
  EXPECT_EQ(vecPrefabs[0].pos, Vec3(32.0f, 32.0f, -48.5f));
  EXPECT_EQ(vecPrefabs[0].scale, Vec3(64.0f, 93.0f, 64.0f));
  tile::Header header;
  ASSERT_TRUE(terrain::TerrainTileReader::readTileHeader(sSaved, header));
  EXPECT_EQ((header.uTypeWord >> 12) & 0xFu, 3u) << "a lake tile";
  EXPECT_EQ(header.uTypeWord & 0xFFFu, 5u) << "the lake on every side";
}

TEST_F(PlotsmithGroundTools, PaintedClutterIsDrawnOnTheGround) {
  cxxopts::Options options = plotsmith_program::makeOptions();
  const cxxopts::ParseResult result =
      CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, {});
  PlotsmithStandalone program;
  enum class Step { Wait, Look, ClutterTool, Ticked, Press, Painting, Grown, Close, Done } eStep = Step::Wait;
  int iStepFrames = 0;
  // The painted point, clear of the clutter tool's windows, where the keys go to the view too. The
  // frames are read from a little above the ground (tufts seen from high above show only their
  // blades' edges), looking at it and at a point beyond the brush's reach.
  const Vec3 vPaint(20.0f, 44.0f, 0.0f), vAway(40.0f, 58.0f, 0.0f);
  const auto lookClose = [&](EditorCamera& camera) {
    camera.m_position = Vec3(24.0f, 26.0f, 3.0f);
    camera.lookAt(glm::normalize(Vec3(26.0f, 48.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
  };
  const auto lookFar = [&](EditorCamera& camera) {
    camera.m_position = Vec3(32.0f, -6.0f, 34.0f);
    camera.lookAt(glm::normalize(Vec3(32.0f, 34.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
  };
  std::array<int, 2> paint{}, closePaint{}, closeAway{};
  Frame before, grown;
  size_t uDrawnBefore = 0, uDrawnAfter = 0;
  uint64_t uGrownAtPress = 0;
  uint32_t uStepsAtPress = 0;
  std::vector<uint8_t> vecCandidates;
  bool bOpen = false;
  int iPaintedSamples = 0;
  program.m_onFrameDrawn = [&](PlotsmithStandalone& app) {
    if (app.getRenderedFrames() > 6000) {
      ADD_FAILURE() << "step " << int(eStep) << " never finished";
      eStep = Step::Done;
    }
    if (eStep == Step::Done) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      return;
    }
    plotsmith::Plotsmith& core = *app.getCore();
    plotsmith::PlotsmithInterface& windows = *core.m_pInterface;
    const plotsmith::EditorTerrainClutter& clutter = core.getClutter();
    EditorCamera& camera = app.getCamera();
    ++iStepFrames;
    const auto next = [&](Step eNext) {
      eStep = eNext, iStepFrames = 0;
      std::fprintf(stderr, "clutter test: step %d at frame %llu\n", int(eNext),
                   static_cast<unsigned long long>(app.getRenderedFrames()));
    };
    switch (eStep) {
    case Step::Wait: {
      if (iStepFrames < 3) return;
      SDL_Event focus{};
      focus.type = SDL_WINDOWEVENT;
      focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      push(focus);
      if (core.getHelp().isOn()) core.getHelp().toggle();
      camera.stopFocus();
      lookFar(camera);
      return next(Step::Look);
    }
    case Step::Look:
      if (iStepFrames < 3) return;
      paint = pixelOf(camera, vPaint);
      pointTo(paint);
      tap(SDL_SCANCODE_5, SDLK_5);
      return next(Step::ClutterTool);
    case Step::ClutterTool: {
      MyGUI::Widget* pGrass = core.getToolState().uToolMode == 3 && windows.m_pClutterPanel != nullptr
                                  ? checkBoxOf(*windows.m_pClutterPanel, "clutter_grass")
                                  : nullptr;
      if (pGrass == nullptr || iStepFrames < 3) return;
      if (iStepFrames == 3) {
        // The frame before anything grows, from close by, with the clutter tool's windows shown as
        // after.
        lookClose(camera);
        return;
      }
      if (iStepFrames < 7) return;
      before = readFrame(app);
      closePaint = pixelOf(camera, vPaint), closeAway = pixelOf(camera, vAway);
      uDrawnBefore = drawnClutter(clutter);
      bOpen = openView(closePaint, 30) && openView(closeAway, 20);
      keepShot(before, "h203-clutter-before");
      lookFar(camera);
      bOpen = bOpen && openView(paint, 10);
      pointTo(middleOf(pGrass));
      leftButton(true, middleOf(pGrass));
      leftButton(false, middleOf(pGrass));
      return next(Step::Ticked);
    }
    case Step::Ticked:
      if (core.m_groundPaint.vecClutter.empty()) return;
      vecCandidates = core.m_groundPaint.vecClutter;
      pointTo(paint);
      return next(Step::Press);
    case Step::Press:
      if (iStepFrames < 3) return;
      uStepsAtPress = core.getBrushSteps();
      uGrownAtPress = clutter.getGrownCells();
      leftButton(true, paint);
      return next(Step::Painting);
    case Step::Painting:
      if (core.getBrushSteps() < uStepsAtPress + 16) return;
      leftButton(false, paint);
      return next(Step::Grown);
    case Step::Grown:
      // The painted cell is grown again in the frame after the stroke.
      if (clutter.getGrownCells() <= uGrownAtPress || drawnClutter(clutter) == 0) return;
      lookClose(camera);
      return next(Step::Close);
    case Step::Close:
      // The clutter's texture array may still be streaming in: the frame is taken once the painted
      // ground has changed.
      if (iStepFrames < 3) return;
      grown = readFrame(app);
      if (grown.differing(before, closePaint, 30) < 200 && iStepFrames < 2000) return;
      uDrawnAfter = drawnClutter(clutter);
      for (int gy = 0; gy < 128; ++gy)
        for (int gx = 0; gx < 128; ++gx)
          iPaintedSamples += clutter.getSample(gx, gy) != plotsmith::EditorTerrainClutter::kNone ? 1 : 0;
      keepShot(grown, "h203-clutter-painted");
      return next(Step::Done);
    case Step::Done:
      return;
    }
  };
  EXPECT_EQ(program.run(result), 0);
  ASSERT_EQ(eStep, Step::Done);

  ASSERT_FALSE(vecCandidates.empty()) << "the grass list's check box chose a clutter kind";
  EXPECT_TRUE(bOpen) << "no window lies over the painted or the far point";
  EXPECT_EQ(uDrawnBefore, 0u) << "an unpainted tile grows no clutter";
  EXPECT_GT(iPaintedSamples, 100) << "the stroke painted clutter into the tile";
  EXPECT_GT(uDrawnAfter, 100u) << "the painted samples grew clutter in the view's culling groups";
  EXPECT_GT(grown.differing(before, closePaint, 30), 200) << "the clutter is drawn over the painted ground";
  EXPECT_EQ(grown.differing(before, closeAway, 20), 0) << "nothing grows beyond the brush";
}

} // namespace

} // namespace plotsmith_ground_tools_test

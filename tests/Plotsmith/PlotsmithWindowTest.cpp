// The Plotsmith program's window on the offscreen video driver, run in the test's own process: it
// starts on a shipped tile from its command line, draws the tile's ground where the tile lies,
// shows its statistics box until View > Info hides it, follows a new window size, and ends with
// exit code 0 when the window gets the quit event. Each step waits for what the one before it must have done,
// so any machine speed passes.
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/StatisticsOverlay.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/input/InputManager.h"
#include "core/io/StartupDirectories.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/CaseNames.h"
#include "support/StartCache.h"
#include "support/TempDir.h"

#include <MyGUI_TextBox.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace plotsmith_window_test {

namespace {

namespace fs = std::filesystem;

// Rows from the top, RGBA.
struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The share of a box's pixels (clipped to the frame) that the test accepts.
  template <typename Test> double share(int iLeft, int iTop, int iWidth, int iHeight, Test test) const {
    int iTaken = 0, iAll = 0;
    for (int y = std::max(0, iTop); y < std::min(int(uHeight), iTop + iHeight); ++y)
      for (int x = std::max(0, iLeft); x < std::min(int(uWidth), iLeft + iWidth); ++x) {
        iTaken += test(at(x, y)) ? 1 : 0;
        ++iAll;
      }
    return iAll != 0 ? double(iTaken) / iAll : 0.0;
  }
  // Of pixels further than 60 (summed over the channels) from a colour.
  double unlikeShare(int iLeft, int iTop, int iWidth, int iHeight, const std::array<int, 3>& colour) const {
    return share(iLeft, iTop, iWidth, iHeight, [&colour](const std::array<int, 3>& c) {
      return std::abs(c[0] - colour[0]) + std::abs(c[1] - colour[1]) + std::abs(c[2] - colour[2]) > 60;
    });
  }
  // Of pixels whose channels sum to less than iMost (dark) or more than iLeast (bright).
  double darkShare(int iLeft, int iTop, int iWidth, int iHeight, int iMost) const {
    return share(iLeft, iTop, iWidth, iHeight,
                 [iMost](const std::array<int, 3>& c) { return c[0] + c[1] + c[2] < iMost; });
  }
  double brightShare(int iLeft, int iTop, int iWidth, int iHeight, int iLeast) const {
    return share(iLeft, iTop, iWidth, iHeight,
                 [iLeast](const std::array<int, 3>& c) { return c[0] + c[1] + c[2] > iLeast; });
  }
};

Frame readFrame(PlotsmithStandalone& program) {
  Frame frame;
  rend::Renderer* pRenderer = program.getBootstrap().getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr || pDevice->getGpuDevice() == nullptr || !pDevice->getBackBuffer()) return frame;
  const gpu::Texture2DPtr& pBackBuffer = pDevice->getBackBuffer();
  gpu::Device& gpuDevice = *pDevice->getGpuDevice();
  gpu::Texture2DDesc desc = pBackBuffer->getDesc();
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  desc.uMipLevels = 1;
  gpu::Texture2DPtr pStaging;
  if (gpuDevice.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return frame;
  gpu::Context& context = gpuDevice.getImmediateContext();
  context.copyResource(pStaging.get(), pBackBuffer.get());
  gpu::MappedSubresource mapped;
  if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return frame;
  frame.uWidth = desc.uWidth;
  frame.uHeight = desc.uHeight;
  frame.vecPixels.resize(size_t(desc.uWidth) * desc.uHeight * 4);
  // Rendered rows are bottom first: turn them over.
  for (uint32_t uRow = 0; uRow < desc.uHeight; ++uRow)
    std::memcpy(&frame.vecPixels[size_t(uRow) * desc.uWidth * 4],
                static_cast<const uint8_t*>(mapped.pData) +
                    size_t(desc.uHeight - 1 - uRow) * mapped.uRowPitch,
                size_t(desc.uWidth) * 4);
  context.unmap(pStaging.get(), 0);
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

// Where a world point shows in the frame, in pixels from the top left.
bool project(const EditorCamera& camera, const Vec3& vPoint, int& iX, int& iY) {
  const glm::vec4 clip = static_cast<const glm::mat4&>(camera.getProjectionMatrix()) *
                         static_cast<const glm::mat4&>(camera.getViewMatrix()) * glm::vec4(vPoint, 1.0f);
  if (clip.w <= 0.0f) return false;
  iX = int((clip.x / clip.w * 0.5f + 0.5f) * camera.m_fViewportWidth);
  iY = int((0.5f - clip.y / clip.w * 0.5f) * camera.m_fViewportHeight);
  return true;
}

std::array<int, 3> skyOf(const Frame& frame) { return frame.at(int(frame.uWidth) / 2, 100); }

void pushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

class PlotsmithWindow : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_data = szData;
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", m_data.parent_path().c_str(), 1);
    // The folders are read from the environment once a process: each test names its own.
    setStartupLocations(StartupLocations::fromEnvironment());
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_dir.path());
  }
  void TearDown() override {
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }

  fs::path m_data;
  TempDir m_dir;
};

TEST_F(PlotsmithWindow, StartsOnATileDrawsItsGroundAndTheStatisticsBoxAndEndsAtTheQuitEvent) {
  cxxopts::Options options = plotsmith_program::makeOptions();
  const std::string sTile = (m_data / "Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile").string();
  const cxxopts::ParseResult result =
      CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, {"--open", sTile});

  PlotsmithStandalone program;
  enum class Step { Ground, Hidden, Resized, Closing } eStep = Step::Ground;
  Frame shown, hidden, resized;
  int iCentreX = 0, iCentreY = 0;
  uint64_t uHiddenAt = 0;
  std::string sShownText;
  bool bCountedBefore = false;
  program.m_onFrameDrawn = [&](PlotsmithStandalone& app) {
    // A bound on the frames, so that a picture that never comes fails instead of hanging.
    if (app.getRenderedFrames() > 3000) {
      ADD_FAILURE() << "the expected frame never came";
      pushQuit();
      return;
    }
    plotsmith::StatisticsOverlay& overlay = app.getOverlay();
    if (eStep == Step::Ground) {
      // The first full second of frames has to pass before the box shows a frame rate.
      // The box drawn in a frame shows the text of the frame before.
      const bool bCounted = overlay.getText().rfind("FPS: 0\n", 0) != 0;
      const bool bDrawnCounted = bCounted && bCountedBefore;
      bCountedBefore = bCounted;
      if (!bDrawnCounted) return;
      if (!project(app.getCamera(), Vec3(32.0f, 32.0f, 0.0f), iCentreX, iCentreY)) return;
      const Frame frame = readFrame(app);
      // The sky shows at the top middle, between the editor's windows and beyond the tile.
      if (frame.vecPixels.empty() ||
          frame.unlikeShare(iCentreX - 40, iCentreY - 40, 80, 80, skyOf(frame)) < 0.05)
        return;
      shown = frame;
      sShownText = overlay.getText();
      plotsmith::PlotsmithWindows& windows = *app.getCore()->m_pInterface->m_pWindows;
      ASSERT_TRUE(windows.m_setInfoShown);
      windows.m_setInfoShown(false);
      uHiddenAt = app.getRenderedFrames();
      eStep = Step::Hidden;
    } else if (eStep == Step::Hidden && app.getRenderedFrames() > uHiddenAt) {
      hidden = readFrame(app);
      // A key held while the window loses the focus is let go.
      g_rigworkInputManager->m_arrKeyDown['W'] = 1;
      g_rigworkInputManager->m_arrButtonDown[0] = 1;
      app.onActivate(false);
      EXPECT_FALSE(g_rigworkInputManager->isKeyDown('W'));
      EXPECT_FALSE(g_rigworkInputManager->isButtonDown(0));
      // Minimised, nothing changes; a new size reaches the camera and the render targets.
      app.resize(0, 0);
      EXPECT_EQ(app.getCamera().m_fViewportWidth, float(hidden.uWidth));
      app.getBootstrap().getWindow()->pWindow->setClientSize(1024, 600);
      eStep = Step::Resized;
    } else if (eStep == Step::Resized && app.getCamera().m_fViewportWidth == 1024.0f) {
      resized = readFrame(app);
      eStep = Step::Closing;
      pushQuit();
    }
  };
  EXPECT_EQ(program.run(result), 0);
  ASSERT_EQ(eStep, Step::Closing);
  EXPECT_EQ(program.getWindowTitle(), "Plotsmith");
  keepShot(shown, "h170-plotsmith-tile");
  keepShot(hidden, "h170-plotsmith-info-hidden");

  // The ground's lines are drawn over the tile, and nothing but sky beyond its far edge.
  ASSERT_FALSE(shown.vecPixels.empty());
  const std::array<int, 3> sky = skyOf(shown);
  EXPECT_GT(shown.unlikeShare(iCentreX - 40, iCentreY - 40, 80, 80, sky), 0.05);
  int iFarX = 0, iFarY = 0;
  ASSERT_TRUE(project(program.getCamera(), Vec3(32.0f, 64.0f, 0.0f), iFarX, iFarY));
  EXPECT_GT(shown.unlikeShare(iFarX - 40, iFarY + 4, 80, 40, sky), 0.05);
  EXPECT_LT(shown.unlikeShare(iFarX - 40, iFarY - 44, 80, 40, sky), 0.01);

  // The statistics box in the top right corner: a dark panel with lit text while shown; the sky
  // once View > Info hid it.
  using Overlay = plotsmith::StatisticsOverlay;
  const int iBoxLeft = int(shown.uWidth) - Overlay::kRightMargin - Overlay::kWidth;
  EXPECT_GT(shown.darkShare(iBoxLeft, Overlay::kTop, Overlay::kWidth, Overlay::kHeight, 300), 0.5);
  EXPECT_GT(shown.brightShare(iBoxLeft, Overlay::kTop, Overlay::kWidth, Overlay::kHeight, 450), 0.01);
  // Where the box stood above the ground's far edge, the sky shows again (below it, the ground's
  // own darker materials do).
  const int iSkyHeight = std::min(Overlay::kHeight, iFarY - 4 - Overlay::kTop);
  ASSERT_GT(iSkyHeight, 40);
  EXPECT_LT(hidden.darkShare(iBoxLeft, Overlay::kTop, Overlay::kWidth, iSkyHeight, 300), 0.01);
  EXPECT_TRUE(program.getOverlay().getText().empty());
  EXPECT_EQ(sShownText.rfind("FPS: ", 0), 0u) << sShownText;
  EXPECT_EQ(resized.uWidth, 1024u);
  EXPECT_EQ(resized.uHeight, 600u);
  EXPECT_EQ(program.getCamera().m_fViewportHeight, 600.0f);
  EXPECT_NE(sShownText.find("\nCamera Position 32 -22.4 57.6\n"), std::string::npos) << sShownText;
}

// The figure after a line's label in the statistics box, or nothing when the box has no such line.
std::optional<float> shownValue(const std::string& sText, const std::string& sLabel) {
  const size_t uAt = sText.find(sLabel);
  if (uAt == std::string::npos) return std::nullopt;
  return std::strtof(sText.c_str() + uAt + sLabel.size(), nullptr);
}

// The box shows the GPU time the renderer measured for the frames of the last full second (not 0
// once a second of frames with work in them has passed), and the grid's spacing, which follows the
// grid when the transform tool sizes it.
TEST_F(PlotsmithWindow, StatisticsBoxShowsTheMeasuredGpuTimeAndFollowsTheGridSpacing) {
  cxxopts::Options options = plotsmith_program::makeOptions();
  const std::string sTile = (m_data / "Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile").string();
  const cxxopts::ParseResult result =
      CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, {"--open", sTile});

  PlotsmithStandalone program;
  enum class Step { Measured, Resized, Closing } eStep = Step::Measured;
  std::string sMeasured, sResized;
  float fRenderGpuMs = 0.0f;
  // Full seconds of frames counted, and the count when the grid was sized.
  int iWindows = 0, iSizedAt = 0;
  int iTextHeight = 0, iBoxHeight = 0;
  program.m_onFrameDrawn = [&](PlotsmithStandalone& app) {
    // A frame whose statistics window has no frame yet is the first after a full second closed.
    if (app.getStatistics().uFrames == 0) ++iWindows;
    const std::string& sText = app.getOverlay().getText();
    plotsmith::GridEntityType* pGrid = app.getCore()->m_pEntities->getEntityType<plotsmith::GridEntityType>();
    ASSERT_NE(pGrid, nullptr);
    if (eStep == Step::Measured) {
      // The second full second: the timer's answers, a few frames behind, are in both.
      if (iWindows < 2) return;
      sMeasured = sText;
      fRenderGpuMs = g_rigworkRenderStateManager->getGpuFrameMs();
      // Every line, the grid's last, lies inside the box (the text drawn is the last frame's).
      if (const MyGUI::TextBox* pBox = app.getOverlay().getBox()) {
        iTextHeight = pBox->getTextSize().height;
        iBoxHeight = pBox->getHeight();
      }
      // What the transform tool writes when it sizes the grid to a step of 2.5 units (a scale
      // snapped down to quarter units).
      Transform sized = pGrid->getPivotWorldTransform(0);
      sized.setScale(Vec3(2.6f, 0.0f, 0.0f));
      pGrid->setPivotWorldTransform(0, sized);
      iSizedAt = iWindows;
      eStep = Step::Resized;
    } else if (eStep == Step::Resized) {
      // The box is written every frame: the next one drawn shows the new step, before another
      // full second closed to rewrite its figures (it was sized as one closed).
      EXPECT_EQ(iWindows, iSizedAt);
      sResized = sText;
      eStep = Step::Closing;
      pushQuit();
    }
  };
  EXPECT_EQ(program.run(result), 0);
  ASSERT_EQ(eStep, Step::Closing);
  // Frames of the tile's ground took GPU time, and the box shows it with four digits.
  EXPECT_GT(fRenderGpuMs, 0.0f);
  const std::optional<float> gpuMs = shownValue(sMeasured, "\nRendering Time GPU ");
  ASSERT_TRUE(gpuMs.has_value()) << sMeasured;
  EXPECT_GT(*gpuMs, 0.0f) << sMeasured;
  // The grid's own step (16 units at start) ends the text, with no line break after it; then
  // the step it was sized to.
  auto lastLine = [](const std::string& sText) {
    const size_t uAt = sText.rfind('\n');
    return uAt == std::string::npos ? sText : sText.substr(uAt + 1);
  };
  EXPECT_EQ(lastLine(sMeasured), "Grid Spacing 16") << sMeasured;
  EXPECT_EQ(lastLine(sResized), "Grid Spacing 2.5") << sResized;
  EXPECT_GT(iTextHeight, 0);
  EXPECT_LE(iTextHeight, iBoxHeight) << sMeasured;
}

// "--ugc" with the local id of an installed content names it in the window title; a text that is
// no uuid, or the uuid of no installed content, leaves the title as it is, silently.
struct UgcCase {
  const char* szUgc;
  const char* szTitle;
};

class PlotsmithUgc : public PlotsmithWindow, public testing::WithParamInterface<UgcCase> {};

TEST_P(PlotsmithUgc, NamesAnInstalledContentInTheWindowTitle) {
  const fs::path content = m_dir / "user/User/DefaultUser/Tiles/hills";
  fs::create_directories(content);
  std::ofstream(content / "description.json")
      << R"({"type": "Tile", "name": "Rolling hills", "localId": "6f0c2a4e-1b7d-4c3a-9e55-0a1b2c3d4e5f"})";
  cxxopts::Options options = plotsmith_program::makeOptions();
  const cxxopts::ParseResult result =
      CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, {"--ugc", GetParam().szUgc});
  PlotsmithStandalone program;
  ASSERT_TRUE(program.setUp(result, false));
  EXPECT_EQ(program.getWindowTitle(), GetParam().szTitle);
  program.shutDown();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotsmithUgc,
                         testing::Values(UgcCase{"6f0c2a4e-1b7d-4c3a-9e55-0a1b2c3d4e5f",
                                                 "Plotsmith - Rolling hills"},
                                         UgcCase{"6f0c2a4e-1b7d-4c3a-9e55-0a1b2c3d4e50", "Plotsmith"},
                                         UgcCase{"hills", "Plotsmith"}),
                         namedBy([](const UgcCase& c) { return c.szUgc; }));

} // namespace

} // namespace plotsmith_window_test

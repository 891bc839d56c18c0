#pragma once
// What the Mapwright program's tests share: the program run in the test's own process in a folder
// of its own (`MapwrightProgramTest`), what the window shows, read back from its back buffer after
// the GUI was drawn (rows from the top, RGBA) and kept as a PNG under RIGWORK_TEST_SHOTS for a
// person to look at, the pixel a ground point is drawn at, and a shipped tile installed as a tile
// content of the player's.
#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/OrbitCamera.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/io/StartupDirectories.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/StartCache.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

#include "Boltvale/program/MenuDriver.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mapwright_driver {

struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  bool valid() const { return uWidth != 0 && !vecPixels.empty(); }
  std::array<int, 3> at(int iX, int iY) const {
    const uint8_t* p = &vecPixels[(size_t(iY) * uWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }
  // The share of a box's pixels for which the test holds.
  template <class Fn> double share(int iLeft, int iTop, int iWidth, int iHeight, Fn&& fn) const {
    int iHits = 0;
    for (int y = iTop; y < iTop + iHeight; ++y)
      for (int x = iLeft; x < iLeft + iWidth; ++x)
        iHits += fn(at(x, y)) ? 1 : 0;
    return double(iHits) / double(iWidth * iHeight);
  }
};

// Grass green: green well above red and blue.
inline bool isGrass(const std::array<int, 3>& p) { return p[1] > p[0] + 15 && p[1] > p[2] + 15; }
// Sky blue: blue well above red, brighter than the ground's shade.
inline bool isSky(const std::array<int, 3>& p) { return p[2] > p[0] + 30 && p[2] > 150; }

inline Frame readFrame(RigworkBootstrap& bootstrap) {
  Frame frame;
  rend::Renderer* pRenderer = bootstrap.getRenderer();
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

// With RIGWORK_TEST_SHOTS set, the frame is kept there as "<name>.png".
inline void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || !frame.valid()) return;
  FIBITMAP* pBitmap = FreeImage_Allocate(int(frame.uWidth), int(frame.uHeight), 24);
  if (pBitmap == nullptr) return;
  for (uint32_t y = 0; y < frame.uHeight; ++y) {
    // The picture's rows are bottom first.
    BYTE* pRow = FreeImage_GetScanLine(pBitmap, int(frame.uHeight - 1 - y));
    for (uint32_t x = 0; x < frame.uWidth; ++x) {
      const std::array<int, 3> p = frame.at(int(x), int(y));
      pRow[x * 3 + FI_RGBA_RED] = BYTE(p[0]);
      pRow[x * 3 + FI_RGBA_GREEN] = BYTE(p[1]);
      pRow[x * 3 + FI_RGBA_BLUE] = BYTE(p[2]);
    }
  }
  const std::string sPath = (std::filesystem::path(szDir) / (sName + ".png")).string();
  FreeImage_Save(FIF_PNG, pBitmap, sPath.c_str(), 0);
  FreeImage_Unload(pBitmap);
}

// A copy of a shipped tile as a tile content of the player's, with the picture by the tile's uuid
// that makes it placeable (the checkerboard unless a picture of the data is named); the content's
// tile path (empty when the tile does not read).
inline std::string installTile(const std::filesystem::path& data, const std::string& sName, int iContent,
                               const std::string& sPicture = "Data/Gui/Editor/checkerboard.png") {
  namespace fs = std::filesystem;
  const fs::path source = data / "Data/Terrain/Tiles/ClassicCreativeTiles" / sName;
  Uuid tileId;
  if (!terrain::TerrainTileReader::readTileUuid(source.string(), tileId)) return "";
  const std::string sLocalId = "6a0c4e1f-2b3d-4c5e-8f70-81920a1b2c" + std::to_string(10 + iContent);
  const fs::path folder = fs::path(g_sTilesPath) / sLocalId;
  fs::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({ "name": "Tile )" << iContent << R"(", "type": "Tile", "version": 1, "localId": ")" << sLocalId
      << R"(" })";
  fs::copy_file(source, folder / sName);
  fs::copy_file(data / sPicture, folder / (tileId.toString() + ".png"));
  return "$CONTENT_" + sLocalId + "/" + sName;
}

// A shipped picture a world's card can show.
inline constexpr const char* kWorldPicture = "Data/Gui/Editor/tumb_terrain_custom.png";

// A world content of the player's (or, with a workshop file id, an item of the local workshop
// folder): its description, its world file of 4 x 4 cells and its picture; the world file's path
// (empty when it could not be written).
inline std::string installWorld(const std::filesystem::path& data, const std::string& sName, int iContent,
                                const char* szPicture = kWorldPicture, uint64_t uFileId = 0) {
  namespace fs = std::filesystem;
  const std::string sLocalId = "7b1d5f20-3c4e-4d6f-9081-a2b3c4d5e6" + std::to_string(10 + iContent);
  const fs::path folder = uFileId != 0 ? fs::path(g_sUserPath) / "Workshop" / std::to_string(uFileId)
                                       : fs::path(g_sWorldsPath) / sLocalId;
  fs::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({ "name": ")" << sName << R"(", "type": "World", "version": 0, "localId": ")" << sLocalId << '"'
      << (uFileId != 0 ? R"(, "fileId": )" + std::to_string(uFileId) : std::string()) << " }";
  mw::WorldData world({-2, -2}, {2, 2}, nullptr);
  const std::string sTemp = "$TEMP_DATA/" + sName + ".world";
  if (!world.saveAs(sTemp, {})) return "";
  fs::copy_file(DirectoryManager::resolvePath(sTemp), folder / (sName + ".world"));
  fs::copy_file(data / szPicture, folder / (sName + ".png"));
  return (folder / (sName + ".world")).string();
}

// The window system's quit event, as closing the window sends it.
inline void pushQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// The pixel a ground point is drawn at by the editor's camera.
inline MyGUI::IntPoint screenOf(const mw::Mapwright& core, const Vec3& point) {
  const mw::OrbitCamera& camera = core.m_camera;
  const glm::vec3 window =
      glm::project(glm::vec3(point), glm::mat4(camera.m_view), glm::mat4(camera.m_projection),
                   glm::vec4(0.0f, 0.0f, camera.m_fViewWidth, camera.m_fViewHeight));
  return {int(window.x), int(camera.m_fViewHeight - window.y)};
}

// The pixel over a ground point, within the view above the tile browser.
inline MyGUI::IntPoint pixelOver(const mw::Mapwright& core, float fX, float fY) {
  MyGUI::IntPoint best;
  float fBest = 1e9f;
  for (int y = 80; y < int(core.m_camera.m_fViewHeight * 0.6f); y += 4)
    for (int x = 0; x < int(core.m_camera.m_fViewWidth); x += 4) {
      const Vec3 at = core.screenToGround(x, y);
      const float fDistance = std::abs(at.x - fX) + std::abs(at.y - fY);
      if (fDistance < fBest) {
        fBest = fDistance;
        best = {x, y};
      }
    }
  return best;
}

// The Mapwright program in the test's process on the offscreen video driver, with a user folder of
// its own: the tools' bootstrap set up as the program's entry sets it up, then the program started
// on a command line (`start`) and driven pass by pass. The program is taken down before the
// bootstrap.
class MapwrightProgramTest : public ::testing::Test {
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
    ASSERT_TRUE(
        m_bootstrap.init(mapwright_program::kBootstrapFlags, mapwright_program::makeBootstrapSettings()));
    // As the program's entry does: the camera takes its field of view from these.
    g_rigworkRenderStateManager->setQualitySettings(mapwright_program::fixedRenderSettings());
  }
  void TearDown() override {
    if (m_pProgram) m_pProgram->tearDown();
    m_pProgram.reset();
    g_rigworkWindowEventReceiver = nullptr;
    m_bootstrap.shutdown();
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }

  // The program started on its command line, the window given the focus.
  void start(const std::vector<std::string>& vecArguments) {
    cxxopts::Options options = mapwright_program::makeOptions();
    const cxxopts::ParseResult result =
        CommandLineUtil::parseArguments(mapwright_program::kProgramName, options, vecArguments);
    m_pProgram = std::make_unique<MapwrightStandalone>(m_bootstrap);
    g_rigworkWindowEventReceiver = m_pProgram.get();
    ASSERT_TRUE(m_pProgram->setUp(result));
    menu_driver::focus();
  }
  // An empty world of the cells from first to end saved as "<name>.world" in the user's temporary
  // folder; its file path (empty when it could not be saved).
  std::string saveWorld(const std::string& sName, const mw::IntPos& first, const mw::IntPos& end) const {
    mw::WorldData world(first, end, nullptr);
    if (!world.saveAs("$TEMP_DATA/" + sName + ".world", {})) return "";
    return (m_dir / "user/Temp" / (sName + ".world")).string();
  }

  // Started on an empty world of 6 x 6 cells from its file, with a shipped tile installed as the
  // player's; the tile's content path (empty when any of it failed).
  std::string startWithTile(const std::string& sTile) {
    const std::string sStart = saveWorld("Start", {-3, -3}, {3, 3});
    const std::string sTilePath = installTile(m_data, sTile, 0);
    if (sStart.empty() || sTilePath.empty()) return "";
    start({"--open", sStart});
    return m_pProgram && m_pProgram->getCore() != nullptr ? sTilePath : "";
  }

  // Passes of the loop until the test holds; false when the editor stopped or it never did.
  bool waitFor(const std::function<bool()>& fnDone, int iPasses = 600) {
    for (int i = 0; i < iPasses; ++i) {
      if (!m_pProgram->runFrame()) return false;
      if (fnDone()) return true;
    }
    return false;
  }
  void frames(int iCount) {
    for (int i = 0; i < iCount; ++i)
      m_pProgram->runFrame();
  }
  // The next frame as drawn, read back.
  Frame drawn() {
    Frame frame;
    m_pProgram->m_onFrameDrawn = [&](MapwrightStandalone&) { frame = readFrame(m_bootstrap); };
    m_pProgram->runFrame();
    m_pProgram->m_onFrameDrawn = nullptr;
    return frame;
  }
  // Ctrl (and Shift) with a letter, held over two frames as fingers do, then let go.
  void chord(SDL_Scancode eKey, SDL_Keycode iSym, bool bShift) {
    const uint16_t uMod = uint16_t(KMOD_LCTRL | (bShift ? KMOD_LSHIFT : 0));
    menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
    if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
    menu_driver::key(eKey, iSym, true, uMod);
    frames(2);
    menu_driver::key(eKey, iSym, false, uMod);
    if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
    menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
  }
  // The shown name prompt answered as a person answers it: a click in its box, the name typed and
  // its OK clicked. False when a part of it is not there.
  bool answerNamePrompt(const std::string& sName) {
    MyGUI::Widget* pInput = menu_driver::visible("Input");
    if (pInput == nullptr) return false;
    menu_driver::click(menu_driver::middle(pInput).left, menu_driver::middle(pInput).top);
    if (!waitFor([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pInput; }))
      return false;
    menu_driver::type(sName);
    frames(2);
    MyGUI::Widget* pOk = menu_driver::visible("Ok");
    if (pOk == nullptr) return false;
    menu_driver::click(menu_driver::middle(pOk).left, menu_driver::middle(pOk).top);
    return true;
  }
  // The frame drawn after the test holds, read back (invalid when it never held).
  Frame drawnAfter(const std::function<bool()>& fnDone) { return waitFor(fnDone) ? drawn() : Frame(); }

  // The world list put away with its close button.
  void closeWorldBrowser() {
    const MyGUI::IntPoint close =
        menu_driver::middle(screen().getWorldBrowser()->getWindow()->getCloseButton());
    menu_driver::click(close.left, close.top);
    ASSERT_TRUE(waitFor([&] { return !screen().isWorldBrowserVisible(); }));
  }

  MapwrightStandalone& program() const { return *m_pProgram; }
  mw::Mapwright& core() const { return *m_pProgram->getCore(); }
  mw::MapwrightInterface& screen() const { return *core().getInterface(); }
  mw::EditorWorld& world() const { return *core().getEditorWorld(); }

  std::filesystem::path m_data;
  TempDir m_dir;
  RigworkBootstrap m_bootstrap;
  std::unique_ptr<MapwrightStandalone> m_pProgram;
};

} // namespace mapwright_driver

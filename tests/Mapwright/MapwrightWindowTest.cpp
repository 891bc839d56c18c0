// The Mapwright program's window on the offscreen video driver, run in the test's own process: it
// starts on a world file from its command line, three shipped tiles (installed as the player's tile
// contents) are laid out on it with the editor's Brush, one turned a quarter, and saved; the window
// draws its frames, and the loop ends when the window gets the quit event. Each step waits for what
// the one before must have done, so any machine speed passes.
#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MapwrightDriver.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/dd/DynamicData.h"
#include "core/io/PathGlobals.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using mapwright_driver::Frame;
using mapwright_driver::installTile;

Frame readFrame(RigworkBootstrap& bootstrap) { return mapwright_driver::readFrame(bootstrap); }

void pushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

TEST(MapwrightWindow, LaysThreeTilesOutOnTheOpenedWorldSavesThemAndEndsAtTheQuitEvent) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  const fs::path data = szData;
  TempDir dir;
  setenv("RIGWORK_USER_DIR", (dir / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (dir / "logs").c_str(), 1);
  setenv("RIGWORK_INSTALL_DIR", data.parent_path().c_str(), 1);

  RigworkBootstrap bootstrap;
  ASSERT_TRUE(bootstrap.init(mapwright_program::kBootstrapFlags, mapwright_program::makeBootstrapSettings()));
  {
    // The starting world: an empty one of 6 x 6 cells saved where the command line names it.
    mw::WorldData start({-3, -3}, {3, 3}, nullptr);
    ASSERT_TRUE(start.saveAs("$TEMP_DATA/Laid out.world", {}));
  }
  std::vector<std::string> vecTilePaths;
  for (const char* szName : {"sand_01.tile", "hill_01.tile", "flat_01.tile"}) {
    vecTilePaths.push_back(installTile(data, szName, int(vecTilePaths.size())));
    ASSERT_FALSE(vecTilePaths.back().empty()) << szName;
  }
  cxxopts::Options options = mapwright_program::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      mapwright_program::kProgramName, options, {"--open", (dir / "user/Temp/Laid out.world").string()});
  {
    MapwrightStandalone program(bootstrap);
    g_rigworkWindowEventReceiver = &program;
    ASSERT_TRUE(program.setUp(result));
    mw::Mapwright& core = *program.getCore();
    mw::EditorWorld& world = *core.getEditorWorld();
    ASSERT_EQ(world.getWorldPath(), "$TEMP_DATA/Laid out.world");

    // Three tiles with the Brush from the tile table, the last one turned a quarter.
    struct Placed {
      const char* szName;
      Vec3 at;
      int32_t iRotation;
    };
    const Placed arrPlaced[] = {{"sand_01.tile", {-160.0f, -160.0f, 0.0f}, 0},
                                {"hill_01.tile", {160.0f, -160.0f, 0.0f}, 0},
                                {"flat_01.tile", {-160.0f, 160.0f, 0.0f}, 1}};
    mw::ToolRouter& tools = *core.getTools();
    for (size_t i = 0; i < std::size(arrPlaced); ++i) {
      const Placed& placed = arrPlaced[i];
      const uint64_t uKey = mw::TileTable::keyOf(vecTilePaths[i]);
      ASSERT_TRUE(core.getTiles().contains(uKey)) << vecTilePaths[i];
      core.selectTile(uKey);
      mw::g_toolEdit.m_iCurrentRotation = placed.iRotation;
      mw::ToolInput input{placed.at, 1, false, 0};
      tools.press(input);
      tools.hover(input);
      input.iLeftPhase = 3;
      tools.release(input);
      const mw::IntPos cell = mw::cellUnder(placed.at);
      EXPECT_EQ(world.getWorldData()->getTileHash(cell), uKey) << placed.szName;
    }
    EXPECT_TRUE(world.hasUnsavedChanges());
    ASSERT_TRUE(world.save());
    EXPECT_FALSE(world.hasUnsavedChanges());

    // The saved file holds the three tiles, the last one turned.
    {
      const std::unique_ptr<mw::WorldData> pSaved = mw::WorldData::load("$TEMP_DATA/Laid out.world");
      ASSERT_NE(pSaved, nullptr);
      const mw::WorldData& saved = *pSaved;
      for (size_t i = 0; i < std::size(arrPlaced); ++i) {
        const DynamicData::Object* pCell = saved.getCell(mw::cellUnder(arrPlaced[i].at)).getObject();
        ASSERT_NE(pCell, nullptr);
        EXPECT_EQ(pCell->find(DynamicData::nameHash("path")).asString(""), vecTilePaths[i]);
        EXPECT_EQ(pCell->find(DynamicData::nameHash("rotation")).asInt(-1), arrPlaced[i].iRotation);
      }
    }

    Frame shown;
    program.m_onFrameDrawn = [&](MapwrightStandalone& app) {
      // A few frames in, what the window shows is kept and the window is closed.
      if (app.getRenderedFrames() < 30 || !shown.vecPixels.empty()) return;
      shown = readFrame(bootstrap);
      mapwright_driver::keepShot(shown, "h178-mapwright-laid-out");
      pushQuit();
    };
    program.runFrames();
    g_rigworkWindowEventReceiver = nullptr;
    ASSERT_FALSE(shown.vecPixels.empty());
    // The quit ended the editor: the world had no unsaved changes, so nothing asked first.
    EXPECT_FALSE(core.isRunning());
  }
  bootstrap.shutdown();
}

} // namespace

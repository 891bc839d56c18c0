// The Mapwright program's window on the offscreen video driver, run in the test's own process: it
// starts on a world file from its command line, three shipped tiles (installed as the player's tile
// contents) are laid out on it with the editor's Brush, one turned a quarter, and Ctrl+S saves them
// once the world list is put away; the window draws its frames, and the loop ends when the window
// gets the quit event. Each step waits for what the one before must have done, so any machine speed
// passes.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MapwrightDriver.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/dd/DynamicData.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapwright_window_test {

namespace {

namespace fs = std::filesystem;

using mapwright_driver::Frame;
using mapwright_driver::installTile;

using MapwrightWindow = mapwright_driver::MapwrightProgramTest;

TEST_F(MapwrightWindow, LaysThreeTilesOutOnTheOpenedWorldSavesThemAndEndsAtTheQuitEvent) {
  // The starting world: an empty one of 6 x 6 cells saved where the command line names it.
  const std::string sStart = saveWorld("Laid out", {-3, -3}, {3, 3});
  ASSERT_FALSE(sStart.empty());
  std::vector<std::string> vecTilePaths;
  for (const char* szName : {"sand_01.tile", "hill_01.tile", "flat_01.tile"}) {
    vecTilePaths.push_back(installTile(m_data, szName, int(vecTilePaths.size())));
    ASSERT_FALSE(vecTilePaths.back().empty()) << szName;
  }
  ASSERT_NO_FATAL_FAILURE(start({"--open", sStart}));
  MapwrightStandalone& program = this->program();
  {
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
    // Saved as a person saves: the world list put away with its close button, then Ctrl+S.
    ASSERT_TRUE(screen().isWorldBrowserVisible());
    ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());
    chord(SDL_SCANCODE_S, SDLK_s, false);
    ASSERT_TRUE(waitFor([&] { return !world.hasUnsavedChanges(); }));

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
      shown = mapwright_driver::readFrame(m_bootstrap);
      mapwright_driver::keepShot(shown, "h178-mapwright-laid-out");
      mapwright_driver::pushQuit();
    };
    program.runFrames();
    ASSERT_FALSE(shown.vecPixels.empty());
    // The quit ended the editor: the world had no unsaved changes, so nothing asked first.
    EXPECT_FALSE(core.isRunning());
  }
}

} // namespace

} // namespace mapwright_window_test

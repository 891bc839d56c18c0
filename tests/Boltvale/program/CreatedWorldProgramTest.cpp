// A world laid out in the world editor and played: the creative menu's Mapwright button opens the
// editor on its world list, whose create card and "4 x 4" start a new world; the tile browser's
// card of the player's sand tile gives the Brush that tile, a click on the ground puts it on one
// cell, and the world is saved as a world content of the player's. The creative menu's new world
// page then has a card of that world, which starts a created-terrain game on it; "-open" with that
// game's save brings it back. The world the game loads holds the tile on its cell, and a character
// put there stands on the tile's dunes, where on an empty cell it stands on flat ground.
#include "Boltvale/shell/EditorStates.h"
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MapwrightCommon/WorldData.h"
#include "MenuDriver.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "PlayerScript.h"
#include "gui/PopUpManager.h"
#include "savedb/DatabaseManager.h"
#include "terrain/TerrainTileReader.h"
#include "world/Terrain3.h"
#include "world/Terrain3Surface.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <cmath>
#include <sstream>

namespace {

using namespace building_driver;
namespace fs = std::filesystem;

class CreatedWorldProgram : public BuildingProgram {
protected:
  CreatedWorldProgram() { m_bPlayAtFrameEnd = true; }

  fs::path userFolder() const { return m_user.path() / "user" / "User" / "DefaultUser"; }

  // The shipped desert tile (sand all over) as a tile content of the player's, with its picture; its tile
  // path.
  std::string installSandTile() {
    const fs::path source =
        fs::path(m_sInstallDir) / "data/Data/Terrain/Tiles/ClassicCreativeTiles/sand_02.tile";
    Uuid tileId;
    if (!terrain::TerrainTileReader::readTileUuid(source.string(), tileId)) return "";
    const std::string sLocalId = "5e0c4e1f-2b3d-4c5e-8f70-81920a1b2c01";
    const fs::path folder = userFolder() / "Tiles" / sLocalId;
    fs::create_directories(folder);
    std::ofstream(folder / "description.json")
        << R"({ "name": "Sand", "type": "Tile", "version": 1, "localId": ")" << sLocalId << R"(" })";
    fs::copy_file(source, folder / "sand_02.tile");
    fs::copy_file(fs::path(m_sInstallDir) / "data/Data/Gui/Editor/tumb_terrain_custom.png",
                  folder / (tileId.toString() + ".png"));
    return "$CONTENT_" + sLocalId + "/sand_02.tile";
  }
};

TEST_F(CreatedWorldProgram, AWorldLaidOutInTheEditorIsPlayedWithItsTileOnItsCell) {
  const std::string sTile = installSandTile();
  ASSERT_FALSE(sTile.empty()) << m_sInstallDir;
  {
    // A creative save, so that the creative menu opens on its saves page with the editors' buttons.
    fs::create_directories(userFolder() / "Save");
    DatabaseManager manager;
    manager.openSave((userFolder() / "Save" / "Old.db").string(), false);
    GameInfo info;
    info.m_eGameMode = 1;
    manager.writeGameInfo(info);
  }
  const uint64_t uTile = mw::TileTable::keyOf(sTile);
  // The tile's cell: (1, 0), east of the spawn's cell.
  const mw::IntPos tileCell{1, 0};
  enum class Phase { Menu, Opening, Creating, Picking, Pointing, Pressing, Releasing, Saving, Leaving, Done };
  Phase eStep = Phase::Menu;
  int iFrames = 0, iStepFrames = 0;
  std::string sWorldPath;
  UgcIdPair worldId;
  bool bSaved = false;
  MyGUI::IntPoint ground;
  GameProgramHooks hooks;
  auto next = [&](Phase e) { eStep = e, iStepFrames = 0; };
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 20000) game.getWindow()->postQuit();
    if (game.getLoadingScreen()->isShown()) return;
    ++iStepFrames;
    auto* pState = dynamic_cast<MapwrightState*>(game.getCurrentState().get());
    mw::Mapwright* pEditor = pState != nullptr ? pState->getMapwright() : nullptr;
    mw::MapwrightInterface* pScreen = pEditor != nullptr ? pEditor->getInterface() : nullptr;
    auto* pWorlds =
        pScreen != nullptr ? dynamic_cast<mw::WorldBrowserWindow*>(pScreen->getWorldBrowser()) : nullptr;
    auto* pTiles =
        pScreen != nullptr ? dynamic_cast<mw::TileBrowserWindow*>(pScreen->getTileBrowser()) : nullptr;
    auto* pCreate =
        pScreen != nullptr ? dynamic_cast<mw::CreateWorldWindow*>(pScreen->getCreateWorldWindow()) : nullptr;
    switch (eStep) {
    case Phase::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || iStepFrames < 3) return;
      auto press = [](MyGUI::Widget* pWidget) {
        if (pWidget != nullptr) pWidget->eventMouseButtonClick(pWidget);
      };
      press(menu_driver::visible("Play"));
      MyGUI::Widget* pCard = menu_driver::visible("Creative");
      press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
      press(menu_driver::visible("Mapwright"));
      next(Phase::Opening);
      return;
    }
    case Phase::Opening: {
      // The editor opens on its world list; its create card shows the create-world window.
      if (pEditor == nullptr || pWorlds == nullptr || !pWorlds->isVisible() || iStepFrames < 5) return;
      const auto pTerrain = pEditor->getEditorWorld()->getTerrain()->getTerrain3();
      if (!pTerrain || pTerrain->getSurface()->getTileMap().empty()) return;
      MyGUI::Widget* pItem = pWorlds->getList()->getWidgetByIndex(0);
      MyGUI::Widget* pCard = pItem != nullptr ? pItem->findWidget("WorldIcon") : nullptr;
      if (pCard == nullptr) return;
      menu_driver::focus();
      const MyGUI::IntPoint at = menu_driver::middle(pCard);
      menu_driver::click(at.left, at.top);
      next(Phase::Creating);
      return;
    }
    case Phase::Creating: {
      if (pCreate == nullptr || !pCreate->isVisible() || iStepFrames < 3) return;
      const MyGUI::IntPoint at = menu_driver::middle(pCreate->getButtons()[1]);
      menu_driver::click(at.left, at.top);
      next(Phase::Picking);
      return;
    }
    case Phase::Picking: {
      // The new world of 4 x 4 cells; the sand tile's card gives the Brush its tile.
      const mw::WorldData* pData = pEditor->getEditorWorld()->getWorldData();
      if (pData->m_endCell.x != 2 || pTiles == nullptr || iStepFrames < 3) return;
      for (size_t u = 0; u < pTiles->getItems().size(); ++u) {
        MyGUI::Widget* pItem = pTiles->getList()->getWidgetByIndex(u);
        if (pTiles->getItems()[u].hash != uTile || pItem == nullptr) continue;
        const MyGUI::IntPoint at = menu_driver::middle(pItem->findWidget("TileIcon"));
        menu_driver::click(at.left, at.top);
        next(Phase::Pointing);
      }
      return;
    }
    case Phase::Pointing: {
      // Over the middle of the tile's cell, above the tile browser, as the editor picks ground.
      if (pEditor->getCurrentTile() != uTile) return;
      float fBest = 1e9f;
      const mw::OrbitCamera& camera = pEditor->m_camera;
      for (int y = 80; y < int(camera.m_fViewHeight * 0.7f); y += 4)
        for (int x = 0; x < int(camera.m_fViewWidth); x += 4) {
          const Vec3 at = pEditor->screenToGround(x, y);
          const float fDistance = std::abs(at.x - (float(tileCell.x) * 64.0f + 32.0f)) +
                                  std::abs(at.y - (float(tileCell.y) * 64.0f + 32.0f));
          if (fDistance < fBest) fBest = fDistance, ground = {x, y};
        }
      menu_driver::moveTo(ground.left, ground.top);
      next(Phase::Pressing);
      return;
    }
    case Phase::Pressing:
      if (MyGUI::InputManager::getInstance().getMousePosition() != ground) return;
      menu_driver::button(ground.left, ground.top, true);
      next(Phase::Releasing);
      return;
    case Phase::Releasing:
      menu_driver::button(ground.left, ground.top, false);
      next(Phase::Saving);
      return;
    case Phase::Saving: {
      // Placed: the world is saved as a world content of the player's, and the editor left.
      mw::EditorWorld& world = *pEditor->getEditorWorld();
      if (world.getWorldData()->getTileHash(tileCell) != uTile) return;
      bSaved = world.saveAs("Sandy Cell");
      sWorldPath = world.getWorldPath();
      worldId = world.getWorldId();
      menu_driver::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
      menu_driver::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
      next(Phase::Leaving);
      return;
    }
    case Phase::Leaving:
      if (game.getCurrentStateType() != GameStateType::Menu) return;
      next(Phase::Done);
      game.getWindow()->postQuit();
      return;
    case Phase::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  ASSERT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Phase::Done) << int(eStep) << "\n" << readAll(g_sLogFilePath);
  ASSERT_TRUE(bSaved);
  ASSERT_NE(sWorldPath.find("/Sandy Cell.world"), std::string::npos) << sWorldPath;
  ASSERT_FALSE(worldId.m_localId.isNil());

  // Without creative saves the creative menu opens on its new world page, which has a card of the
  // player's world.
  fs::remove(userFolder() / "Save" / "Old.db");
  std::string sFailed, sState, sCellPath, sErrors, sWorldInfo;
  float fOnTile = NAN, fOnEmpty = NAN;
  auto standAt = [&](MyPlayer& player, const mw::IntPos& cell) {
    int32_t iRef = 0;
    sErrors += player_script::runInPlayerScript(player,
                                                "self.player.character:setWorldPosition( bv.vec3.new( " +
                                                    std::to_string(cell.x * 64 + 32) + ", " +
                                                    std::to_string(cell.y * 64 + 32) + ", 12 ) )",
                                                iRef, true);
  };
  // A while after landing, where the character stands; the frame it sees is kept under the name.
  auto standing = [&](MyPlayer& player, float& fZ, int& iFrame, const char* szShot) {
    // The game's note that the world is only on this computer is put away first.
    if (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive()) {
      menu_driver::clickWidget("Button");
      iFrame = 0;
      return false;
    }
    if (++iFrame < 120 || !player.getCharacter()) return false;
    const Vec3 at = player.getCharacter()->getWorldPosition();
    fZ = at.z;
    sState = "at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z);
    frame_readback::keepShot(frame_readback::readFrame(*g_rigwork), szShot);
    return true;
  };
  int iTileFrames = 0, iEmptyFrames = 0;
  const std::vector<Step> vecSteps = {
      {"the world the game loads holds the tile on its cell", [](MyPlayer&) {},
       [&](MyPlayer&) {
         const std::shared_ptr<World> pWorld =
             g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(1) : nullptr;
         if (!pWorld) return false;
         sWorldInfo = "mode " + std::to_string(pWorld->m_uGameMode) + ", data " +
                      Json::FastWriter().write(pWorld->m_data) + ", " +
                      std::to_string(pWorld->m_worldFile["cellData"].size()) + " cells";
         for (const Json::Value& cell : pWorld->m_worldFile["cellData"])
           if (cell["x"].asInt() == tileCell.x && cell["y"].asInt() == tileCell.y)
             sCellPath = cell["path"].asString();
         return true;
       }},
      {"on the tile's cell the character stands on the tile's dunes",
       [&](MyPlayer& player) { standAt(player, tileCell); },
       [&](MyPlayer& player) {
         return standing(player, fOnTile, iTileFrames, "h183-created-world-on-tile");
       }},
      {"on an empty cell it stands on the flat ground",
       [&](MyPlayer& player) {
         standAt(player, {-2, -2});
       },
       [&](MyPlayer& player) {
         return standing(player, fOnEmpty, iEmptyFrames, "h183-created-world-empty-cell");
       }},
  };
  m_sNewWorldCard = "Sandy Cell";
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  const auto log = [&] {
    std::string sLines;
    std::istringstream lines(m_sLog);
    for (std::string sLine; std::getline(lines, sLine);)
      if (sLine.find("orld") != std::string::npos || sLine.find("ERROR") != std::string::npos)
        sLines += sLine + "\n";
    return sLines;
  };
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << log();
  EXPECT_EQ(sErrors, "");
  EXPECT_EQ(sCellPath, sTile) << sWorldInfo << "\n" << log();
  // The desert tile's dunes rise well over a metre at its middle; the empty cells are flat.
  EXPECT_GT(fOnTile - fOnEmpty, 1.0f) << fOnTile << " against " << fOnEmpty;
  EXPECT_TRUE(m_bLeft);

  // "-open" with that save: the world comes back with its layout.
  ASSERT_FALSE(m_sSave.empty());
  // Quoted, as a path with blanks is given on a command line.
  const std::string sSave = "\"" + m_sSave + "\"";
  const float fFirst = fOnTile;
  sCellPath.clear();
  fOnTile = NAN;
  iTileFrames = 0;
  const std::vector<Step> vecReopened = {vecSteps[0], vecSteps[1]};
  EXPECT_EQ(run(playSteps(vecReopened, sFailed), {"-open", sSave.c_str()}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << log();
  EXPECT_EQ(sCellPath, sTile) << sWorldInfo << "\n" << log();
  EXPECT_NEAR(fOnTile, fFirst, 0.25f);
  EXPECT_TRUE(m_bLeft);
}

} // namespace

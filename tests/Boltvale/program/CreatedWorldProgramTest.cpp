// A world laid out in the world editor and played: the creative menu's Mapwright button opens the
// editor on its world list, whose create card and "4 x 4" start a new world; the tile browser's
// cards of the player's desert and hill tiles give the Brush each tile, and clicks on the ground put
// three tiles on their cells (the desert twice); the Rotator's hotkey and a click turn one of the
// deserts a quarter. The preview then shows each tile's ground, turned where the tile is, and the
// flat ground of the custom terrain script between them, in its heights and in the drawn frame;
// Ctrl+S asks for a name, and the one typed into the prompt saves the world as a world content of
// the player's. The creative menu's new world page then has a
// card of that world, which starts a created-terrain game on it; "-open" with that game's save
// brings it back. The world the game loads holds each tile on its cell with its rotation, and a
// character put on each stands on that tile's ground (the turned desert's dunes turned with it) and
// sees it drawn: sand on the deserts, grass on the hill and on the empty cells.
#include "Boltvale/shell/EditorStates.h"
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "LayoutDriver.h"
#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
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

#include "core/dd/DynamicData.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace created_world_program_test {

namespace {

using namespace building_driver;
namespace fs = std::filesystem;
using frame_readback::Frame;
using Colour = std::array<int, 3>;

using namespace layout_driver;

class CreatedWorldProgram : public BuildingProgram {
protected:
  CreatedWorldProgram() { m_bPlayAtFrameEnd = true; }

  fs::path userFolder() const { return m_user.path() / "user" / "User" / "DefaultUser"; }

  // A shipped classic creative tile as a tile content of the player's, with its picture; its tile
  // path.
  std::string installTile(const std::string& sFile, const std::string& sName, const std::string& sLocalId) {
    const fs::path source = fs::path(m_sInstallDir) / "data/Data/Terrain/Tiles/ClassicCreativeTiles" / sFile;
    Uuid tileId;
    if (!terrain::TerrainTileReader::readTileUuid(source.string(), tileId)) return "";
    const fs::path folder = userFolder() / "Tiles" / sLocalId;
    fs::create_directories(folder);
    std::ofstream(folder / "description.json")
        << R"({ "name": ")" << sName << R"(", "type": "Tile", "version": 1, "localId": ")" << sLocalId
        << R"(" })";
    fs::copy_file(source, folder / sFile);
    fs::copy_file(fs::path(m_sInstallDir) / "data/Data/Gui/Editor/tumb_terrain_custom.png",
                  folder / (tileId.toString() + ".png"));
    return "$CONTENT_" + sLocalId + "/" + sFile;
  }

  void saveCreativeGame() {
    // A creative save, so that the creative menu opens on its saves page with the editors' buttons.
    fs::create_directories(userFolder() / "Save");
    DatabaseManager manager;
    manager.openSave((userFolder() / "Save" / "Old.db").string(), false);
    GameInfo info;
    info.m_eGameMode = 1;
    manager.writeGameInfo(info);
  }

  std::string worldLog() const {
    std::string sLines;
    std::istringstream lines(m_sLog);
    for (std::string sLine; std::getline(lines, sLine);)
      if (sLine.find("orld") != std::string::npos || sLine.find("ERROR") != std::string::npos)
        sLines += sLine + "\n";
    return sLines;
  }
};

// Where a character put on a cell came to stand, and how the ground in front of it was drawn.
struct Stood {
  float fZ = NAN;
  double fSand = 0.0, fGrass = 0.0;
  int iFrames = 0;
};

// The played world's cells as its world file lists them: path and rotation by cell.
struct PlayedCell {
  std::string sPath;
  int32_t iRotation = -1;
};

TEST_F(CreatedWorldProgram, AWorldLaidOutInTheEditorIsPlayedWithItsTileOnItsCell) {
  const std::string sSand = installTile("sand_02.tile", "Sand", "5e0c4e1f-2b3d-4c5e-8f70-81920a1b2c01");
  const std::string sHill = installTile("hill_01.tile", "Hill", "5e0c4e1f-2b3d-4c5e-8f70-81920a1b2c02");
  ASSERT_FALSE(sSand.empty() || sHill.empty()) << m_sInstallDir;
  saveCreativeGame();
  // In the world's 4 x 4 cells (-2 to 1): the desert east of the spawn, the same desert turned a
  // quarter to the north-west and the hill in the middle; the cell between them stays empty, as
  // does the one where the flat ground is stood on.
  LayoutDriver editor({{"the desert", sSand, {1, 0}, 0, true},
                       {"the turned desert", sSand, {-1, 1}, 1, true},
                       {"the hill", sHill, {-1, -1}, 0, false}},
                      {0, 0});
  const mw::IntPos emptyCell{0, -2};
  GameProgramHooks hooks;
  int iFrames = 0;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 30000) game.getWindow()->postQuit();
    editor.frame(game);
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  ASSERT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(editor.m_ePhase, LayoutDriver::Phase::Done) << int(editor.m_ePhase) << "\n"
                                                        << readAll(g_sLogFilePath);
  ASSERT_TRUE(editor.m_bSaved);
  ASSERT_NE(editor.m_sWorldPath.find("/Three Tiles.world"), std::string::npos) << editor.m_sWorldPath;
  ASSERT_FALSE(editor.m_worldId.m_localId.isNil());
  // The preview: each tile's ground (the deserts' dunes, the turned one's turned: its tile point P
  // lies under Q), the hill's top, and the script's flat grass between them.
  const PreviewedCell& desert = editor.m_vecPreviewed[0];
  const PreviewedCell& turned = editor.m_vecPreviewed[1];
  const PreviewedCell& hill = editor.m_vecPreviewed[2];
  EXPECT_GT(desert.fMiddle, 1.0f);
  EXPECT_NEAR(turned.fAtQ, desert.fAtP, 1e-3f);
  EXPECT_GT(turned.fAtP - desert.fAtP, 1.5f);
  EXPECT_GT(hill.fMiddle, 10.0f);
  EXPECT_EQ(editor.m_betweenPreviewed.fMiddle, 0.0f);
  for (size_t u = 0; u < editor.m_vecLaid.size(); ++u)
    EXPECT_GT(editor.m_vecLaid[u].bSand ? editor.m_vecPreviewed[u].fSand : editor.m_vecPreviewed[u].fGrass,
              0.6)
        << "the preview draws " << editor.m_vecLaid[u].szName;
  EXPECT_GT(editor.m_betweenPreviewed.fGrass, 0.6) << "the preview draws the cell between them";

  // Without creative saves the creative menu opens on its new world page, which has a card of the
  // player's world.
  fs::remove(userFolder() / "Save" / "Old.db");
  std::string sFailed, sState, sErrors, sWorldInfo;
  std::vector<PlayedCell> vecPlayed(editor.m_vecLaid.size());
  auto standAt = [&](MyPlayer& player, const Vec3& at) {
    int32_t iRef = 0;
    sErrors += player_script::runInPlayerScript(player,
                                                "self.player.character:setWorldPosition( bv.vec3.new( " +
                                                    std::to_string(at.x) + ", " + std::to_string(at.y) +
                                                    ", " + std::to_string(at.z) + " ) )",
                                                iRef, true);
  };
  // A while after landing, where the character stands and how the ground in front of it is drawn
  // (below the horizon, above the hot bar); the frame it sees is kept under the name.
  auto standing = [&](MyPlayer& player, Stood& stood, bool bSand, const char* szShot) {
    // The game's note that the world is only on this computer is put away first.
    if (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive()) {
      menu_driver::clickWidget("Button");
      stood.iFrames = 0;
      return false;
    }
    if (++stood.iFrames < 120 || !player.getCharacter()) return false;
    const Frame frame = frame_readback::readFrame(*g_rigwork);
    const int iLeft = int(frame.uWidth) / 2 - 300, iTop = int(frame.uHeight) * 2 / 3;
    const int iHeight = int(frame.uHeight) * 85 / 100 - iTop;
    stood.fSand = share(frame, iLeft, iTop, 600, iHeight, isSand);
    stood.fGrass = share(frame, iLeft, iTop, 600, iHeight, isGrass);
    // The ground near the character is drawn anew after the move: wait for it (or a long while).
    if ((bSand ? stood.fSand : stood.fGrass) < 0.6 && stood.iFrames < 360) return false;
    const Vec3 at = player.getCharacter()->getWorldPosition();
    stood.fZ = at.z;
    sState = "at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z);
    frame_readback::keepShot(frame, szShot);
    return true;
  };
  auto standStep = [&](const char* szName, const Vec3& at, Stood& stood, bool bSand, const char* szShot) {
    return Step{szName, [&standAt, at, &stood](MyPlayer& player) { stood.iFrames = 0, standAt(player, at); },
                [&standing, &stood, bSand, szShot](MyPlayer& player) {
                  return standing(player, stood, bSand, szShot);
                }};
  };
  const std::vector<Laid>& vecLaid = editor.m_vecLaid;
  Stood onDesert, onDesertP, onTurnedP, onTurnedQ, onHill, onEmpty;
  const float fDrop = 12.0f;
  const std::vector<Step> vecSteps = {
      {"the world the game loads holds each tile on its cell", [](MyPlayer&) {},
       [&](MyPlayer&) {
         const std::shared_ptr<World> pWorld =
             g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(1) : nullptr;
         if (!pWorld) return false;
         sWorldInfo = "mode " + std::to_string(pWorld->m_uGameMode) + ", data " +
                      Json::FastWriter().write(pWorld->m_data) + ", " +
                      std::to_string(pWorld->m_worldFile["cellData"].size()) + " cells";
         for (const Json::Value& cell : pWorld->m_worldFile["cellData"])
           for (size_t u = 0; u < vecLaid.size(); ++u)
             if (cell["x"].asInt() == vecLaid[u].cell.x && cell["y"].asInt() == vecLaid[u].cell.y)
               vecPlayed[u] = {cell["path"].asString(), cell["rotation"].asInt()};
         return true;
       }},
      standStep("in the desert's middle the character stands on its dunes, drawn as sand",
                inCell(vecLaid[0].cell, 32.0f, 32.0f) + Vec3(0.0f, 0.0f, fDrop), onDesert, true,
                "h192-created-world-on-desert"),
      standStep("on the flat ground of an empty cell, drawn as grass",
                inCell(emptyCell, 32.0f, 32.0f) + Vec3(0.0f, 0.0f, fDrop), onEmpty, false,
                "h192-created-world-empty-cell"),
      standStep("at P in the desert", inCell(vecLaid[0].cell, kPX, kPY) + Vec3(0.0f, 0.0f, fDrop), onDesertP,
                true, "h192-created-world-desert-p"),
      standStep("at P in the turned desert, a dune's crest",
                inCell(vecLaid[1].cell, kPX, kPY) + Vec3(0.0f, 0.0f, fDrop), onTurnedP, true,
                "h192-turned-tile"),
      standStep("at Q in the turned desert, the desert's P",
                inCell(vecLaid[1].cell, kQX, kQY) + Vec3(0.0f, 0.0f, fDrop), onTurnedQ, true,
                "h192-created-world-turned-q"),
      standStep("on the hill's top, drawn as grass",
                inCell(vecLaid[2].cell, 32.0f, 32.0f) + Vec3(0.0f, 0.0f, fDrop + 12.0f), onHill, false,
                "h192-created-world-on-hill"),
  };
  m_sNewWorldCard = "Three Tiles";
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << worldLog();
  EXPECT_EQ(sErrors, "");
  for (size_t u = 0; u < vecLaid.size(); ++u) {
    SCOPED_TRACE(vecLaid[u].szName);
    EXPECT_EQ(vecPlayed[u].sPath, vecLaid[u].sTile) << sWorldInfo << "\n" << worldLog();
    EXPECT_EQ(vecPlayed[u].iRotation, vecLaid[u].iRotation);
  }
  // The desert's dunes rise well over a metre at its middle, the hill twelve metres; the empty
  // cells are flat. The turned desert's ground is the desert's turned a quarter: its Q stands as
  // high as the desert's P, and its P on a crest two metres higher.
  EXPECT_GT(onDesert.fZ - onEmpty.fZ, 1.0f) << onDesert.fZ << " against " << onEmpty.fZ;
  EXPECT_GT(onHill.fZ - onEmpty.fZ, 10.0f) << onHill.fZ << " against " << onEmpty.fZ;
  EXPECT_NEAR(onTurnedQ.fZ, onDesertP.fZ, 0.3f);
  EXPECT_GT(onTurnedP.fZ - onDesertP.fZ, 1.5f) << onTurnedP.fZ << " against " << onDesertP.fZ;
  // Drawn: the deserts as sand (their own colour on the sand material), the hill and the empty
  // cell as grass.
  for (const Stood* pSand : {&onDesert, &onDesertP, &onTurnedP, &onTurnedQ})
    EXPECT_GT(pSand->fSand, 0.6) << "sand " << pSand->fSand << ", grass " << pSand->fGrass;
  for (const Stood* pGrass : {&onHill, &onEmpty})
    EXPECT_GT(pGrass->fGrass, 0.6) << "sand " << pGrass->fSand << ", grass " << pGrass->fGrass;
  EXPECT_TRUE(m_bLeft);

  // "-open" with that save: the world comes back with its layout.
  ASSERT_FALSE(m_sSave.empty());
  // Quoted, as a path with blanks is given on a command line.
  const std::string sSave = "\"" + m_sSave + "\"";
  const Stood first = onDesert;
  vecPlayed.assign(vecLaid.size(), PlayedCell());
  onDesert = Stood();
  // The character comes back where the first game left it, on the hill's top, not at the spawn.
  const Vec3 hillTop = inCell(vecLaid[2].cell, 32.0f, 32.0f);
  std::string sReopenedAt;
  const Step placeKept = {"the reopened character stands on the hill's top, where it was left",
                          [](MyPlayer&) {},
                          [&](MyPlayer& player) {
                            const std::shared_ptr<Character> pCharacter = player.getCharacter();
                            if (!pCharacter) return false;
                            const Vec3 at = pCharacter->getWorldPosition();
                            sReopenedAt = std::to_string(at.x) + ", " + std::to_string(at.y);
                            return std::hypot(at.x - hillTop.x, at.y - hillTop.y) < 3.0f;
                          }};
  const std::vector<Step> vecReopened = {vecSteps[0], placeKept, vecSteps[1]};
  EXPECT_EQ(run(playSteps(vecReopened, sFailed), {"-open", sSave.c_str()}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ", reopened at "
                               << sReopenedAt << ")\n"
                               << worldLog();
  EXPECT_EQ(vecPlayed[0].sPath, sSand) << sWorldInfo << "\n" << worldLog();
  EXPECT_EQ(vecPlayed[1].iRotation, 1);
  EXPECT_NEAR(onDesert.fZ, first.fZ, 0.25f);
  EXPECT_GT(onDesert.fSand, 0.6);
  EXPECT_TRUE(m_bLeft);
}

} // namespace

} // namespace created_world_program_test

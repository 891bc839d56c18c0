// The modder's path from tile to world to game, through the windows alone and with no file put in
// place by the test: the creative menu's Plotsmith button opens the tile editor, Ctrl+N and the
// new-tile window's smallest size make a new tile, key 2's raise brush lifts a place of it and key
// 3's second ground material paints dirt over it, and Ctrl+S saves it under a typed name; Escape goes
// back to the menu, whose Mapwright button opens the world editor, where the tile's card (found by
// that name in the tile browser) puts the tile on a cell of a new 4 x 4 world, which Ctrl+S saves
// under a typed name. The creative menu's new world page then has that world's card, and the game
// it starts stands the character higher on the tile than on an empty cell, over dirt drawn where
// the empty cell shows grass. The only thing the test writes itself is a creative save of an
// earlier game, the player's history that puts the editors' buttons on the creative menu.
#include "Boltvale/shell/EditorStates.h"
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "LayoutDriver.h"
#include "LookSteering.h"
#include "MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlayerScript.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWindows.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "savedb/DatabaseManager.h"
#include "support/EditorViewPixels.h"
#include "terrain/TerrainTileReader.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <cmath>
#include <functional>
#include <sstream>

namespace modder_path_program_test {

namespace {

namespace fs = std::filesystem;
using building_driver::Step;
using layout_driver::Colour;
using layout_driver::Frame;
using layout_driver::LayoutDriver;
using plotsmith::Plotsmith;
using plotsmith::PlotsmithInterface;

const char* const kTileName = "Quarry";
const char* const kWorldName = "Quarry Fields";
// The place of the tile where the brush raises the ground and paints the dirt: near the editor's
// camera, clear of its docked windows.
const Vec3 kSpot(14.0f, 18.0f, 0.0f);
// The ground's vertex there (a vertex every 2 m).
constexpr int kSpotVertexX = 7, kSpotVertexY = 9;
// The tile's cell in the new world of 4 x 4 cells (-2 to 1), and an empty cell beside it.
const mw::IntPos kTileCell{0, 0}, kEmptyCell{1, -2}, kBetween{-1, -1};

// Dirt as drawn: no green above its red (grass has well more green than red).
bool isDirt(const Colour& p) { return p[0] >= p[1] && p[0] > p[2]; }

void chord(SDL_Scancode eCode, SDL_Keycode iSym) {
  using menu_driver::key;
  key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  key(eCode, iSym, true, KMOD_LCTRL);
  key(eCode, iSym, false, KMOD_LCTRL);
  key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_NONE);
}

// No window lies over the square of half side iHalf round a point of the view.
bool openView(std::array<int, 2> at, int iHalf) {
  const MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  for (int y : {at[1] - iHalf, at[1], at[1] + iHalf})
    for (int x : {at[0] - iHalf, at[0], at[0] + iHalf})
      if (layers.getWidgetFromPoint(x, y) != nullptr) return false;
  return true;
}

// The material cells of the ground material window, in their order on the screen.
std::vector<MyGUI::Widget*> cellsOf(const WidgetLayout& layout) {
  std::vector<MyGUI::Widget*> vecCells;
  for (const auto& [uId, row] : layout.getRows())
    if (MyGUI::Widget* pTile = row.get("tbox"); row.used && pTile != nullptr && pTile->getInheritedVisible())
      vecCells.push_back(pTile);
  std::sort(vecCells.begin(), vecCells.end(), [](const MyGUI::Widget* a, const MyGUI::Widget* b) {
    return a->getAbsoluteTop() != b->getAbsoluteTop() ? a->getAbsoluteTop() < b->getAbsoluteTop()
                                                      : a->getAbsoluteLeft() < b->getAbsoluteLeft();
  });
  return vecCells;
}

// The tile editor of the running game, as a step sees it.
struct Editor {
  PlotsmithState& state;
  Plotsmith& core;
  PlotsmithInterface& shell() const { return *core.m_pInterface; }
  std::array<int, 2> at(const Vec3& v) const { return pixelOf(state.getCamera(), v); }
};

// A step of the tile editor's run: it acts once its condition holds.
struct EditorStep {
  std::string sName;
  std::function<bool(Editor&)> ready;
  std::function<void(Editor&)> act;
};

class ModderPathProgram : public building_driver::BuildingProgram {
protected:
  ModderPathProgram() { m_bPlayAtFrameEnd = true; }

  fs::path userFolder() const { return m_user.path() / "user" / "User" / "DefaultUser"; }

  void saveCreativeGame() {
    fs::create_directories(userFolder() / "Save");
    DatabaseManager manager;
    manager.openSave((userFolder() / "Save" / "Earlier.db").string(), false);
    GameInfo info;
    info.m_eGameMode = 1;
    manager.writeGameInfo(info);
  }

  std::vector<EditorStep> tileSteps();
  // A stroke of the brush, begun once ready holds and ended once done does.
  std::vector<EditorStep> strokeSteps(const std::string& sWhat, std::function<bool(Editor&)> ready,
                                      std::function<bool(Editor&)> done);
  // One program run: the tile made and saved in the tile editor, then laid out in the world editor.
  void makeTileAndWorld(LayoutDriver& layout);

  std::string logLines(const std::vector<std::string>& vecWords) const {
    std::string sLines;
    std::istringstream lines(m_sLog);
    for (std::string sLine; std::getline(lines, sLine);)
      for (const std::string& sWord : vecWords)
        if (sLine.find(sWord) != std::string::npos) {
          sLines += sLine + "\n";
          break;
        }
    return sLines;
  }

  uint32_t m_uStepsAtPress = 0;
  size_t m_uStatesBefore = 0;
  float m_fRaised = NAN;
  std::string m_sTilePath, m_sTileFile, m_sEditorFailed, m_sSaw;
  bool m_bTileSaved = false;
  // The pixel the pointer is put at for a stroke.
  std::array<int, 2> m_aimed{};
  // Where each stroke's brush stepped last.
  std::vector<plotsmith::BrushStroke> m_vecStrokes;
};

std::vector<EditorStep> ModderPathProgram::strokeSteps(const std::string& sWhat,
                                                       std::function<bool(Editor&)> ready,
                                                       std::function<bool(Editor&)> done) {
  // A held left button over the brushed place, pressed once the pointer is there and let go once
  // the stroke has done its work. The pointer goes where the brushed place is drawn: on the
  // ground as it stands, raised by the strokes before (the brush paints where the ray through the
  // pointer meets the ground).
  return {
      {sWhat + ": the pointer over the brushed place, clear of every window",
       [this, ready](Editor& e) {
         m_aimed = e.at(Vec3(kSpot.x, kSpot.y, e.core.getSurface().heightAt(kSpotVertexX, kSpotVertexY)));
         return ready(e) && openView(m_aimed, 30);
       },
       [this](Editor&) { menu_driver::moveTo(m_aimed[0], m_aimed[1]); }},
      {sWhat + ": the press",
       [this](Editor&) {
         return MyGUI::InputManager::getInstance().getMousePosition() ==
                MyGUI::IntPoint(m_aimed[0], m_aimed[1]);
       },
       [this](Editor& e) {
         m_uStepsAtPress = e.core.getBrushSteps();
         m_uStatesBefore = e.core.getTile().getHistory().size();
         menu_driver::button(m_aimed[0], m_aimed[1], true);
       }},
      {sWhat + ": the brush steps", [done](Editor& e) { return done(e); },
       [this](Editor& e) {
         m_vecStrokes.push_back(e.core.getLastStroke());
         menu_driver::button(m_aimed[0], m_aimed[1], false);
       }},
      {sWhat + ": the stroke is an undo state",
       [this](Editor& e) { return e.core.getTile().getHistory().size() == m_uStatesBefore + 1; },
       [](Editor&) {}},
  };
}

std::vector<EditorStep> ModderPathProgram::tileSteps() {
  std::vector<EditorStep> vecSteps = {
      {"the editor shows its shell",
       [](Editor& e) {
         return e.shell().isBuilt() && menu_driver::visible("File") != nullptr &&
                !e.state.getCamera().isAnimating();
       },
       [](Editor& e) {
         menu_driver::focus();
         if (e.core.getHelp().isOn()) e.core.getHelp().toggle();
         chord(SDL_SCANCODE_N, SDLK_n);
       }},
      {"Ctrl+N shows the new-tile window",
       [](Editor& e) {
         plotsmith::TileCreateWindow* pNew = e.shell().m_pTileCreateWindow.get();
         return pNew != nullptr && pNew->getWindow()->getInheritedVisible() && pNew->getButtons().size() == 5;
       },
       [](Editor& e) {
         const MyGUI::IntPoint small = menu_driver::middle(e.shell().m_pTileCreateWindow->getButtons()[0]);
         menu_driver::click(small.left, small.top);
       }},
      {"the Small button makes a new tile of one cell",
       [](Editor& e) {
         return e.core.getTile().m_iSizeX == 1 && e.core.getTile().getHistory().size() == 1 &&
                e.core.getTile().m_sName.empty();
       },
       [](Editor& e) {
         // Above the tile's south-west, looking down towards its middle: the brushed place is drawn
         // left of the windows docked in the middle, and steeply enough that the hill the raise
         // makes there moves the ground under the pointer little.
         EditorCamera& camera = e.core.getCamera();
         camera.stopFocus();
         camera.m_position = Vec3(24.0f, -2.0f, 40.0f);
         camera.lookAt(glm::normalize(Vec3(38.0f, 18.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         // A wide brush, gentle enough for a hill of a few metres: the brushed place stands out
         // from the ground round it.
         e.core.m_groundPaint.iSize = 40;
         e.core.m_groundPaint.iStrength = 25;
         menu_driver::tap(SDL_SCANCODE_2, SDLK_2);
       }},
  };
  const auto append = [&vecSteps](std::vector<EditorStep> vecMore) {
    for (EditorStep& step : vecMore)
      vecSteps.push_back(std::move(step));
  };
  // The raise goes on until the place stands 2 m high (a slow frame makes one stronger step, so a
  // count of steps would raise it by how slow the machine is); the dirt covers it at once at full
  // strength, and thirty steps leave no doubt.
  append(strokeSteps(
      "the raise", [](Editor& e) { return e.core.getToolState().uToolMode == 0; },
      [](Editor& e) { return e.core.getSurface().heightAt(kSpotVertexX, kSpotVertexY) >= 2.0f; }));
  append({
      {"the raised place",
       [](Editor& e) { return e.core.getSurface().heightAt(kSpotVertexX, kSpotVertexY) >= 2.0f; },
       [this](Editor& e) {
         m_fRaised = e.core.getSurface().heightAt(kSpotVertexX, kSpotVertexY);
         menu_driver::tap(SDL_SCANCODE_3, SDLK_3);
       }},
      {"key 3 shows the ground material window",
       [](Editor& e) {
         return e.core.getToolState().uToolMode == 1 && e.shell().m_pGroundMaterialWindow->isVisible();
       },
       [](Editor& e) {
         e.shell().m_pGroundMaterialWindow->getSetBox()->setValueFromText("Standard");
         // The dirt at full strength: the place is dirt through and through.
         e.core.m_groundPaint.iStrength = 100;
       }},
      {"the standard set's two cells",
       [](Editor& e) { return cellsOf(*e.shell().m_pGroundMaterialWindow->getItems()).size() == 2; },
       [](Editor& e) {
         const MyGUI::IntPoint dirt =
             menu_driver::middle(cellsOf(*e.shell().m_pGroundMaterialWindow->getItems())[1]);
         menu_driver::click(dirt.left, dirt.top);
       }},
  });
  append(strokeSteps(
      "the dirt", [](Editor& e) { return e.core.m_groundPaint.iMaterial == 1; },
      [this](Editor& e) { return e.core.getBrushSteps() >= m_uStepsAtPress + 30; }));
  append({
      {"no key focus for Ctrl+S",
       [](Editor&) { return !MyGUI::InputManager::getInstance().getKeyFocusWidget(); },
       [](Editor&) { chord(SDL_SCANCODE_S, SDLK_s); }},
      {"Ctrl+S asks for the tile's name",
       [](Editor&) {
         const PopUpManager::PopUpRequest* pShown = g_rigworkPopUpManager->getShown();
         return pShown != nullptr && pShown->iKind == PopUpManager::Kind_TextInput;
       },
       [](Editor&) { menu_driver::type(kTileName); }},
      {"the name typed in the prompt",
       [](Editor&) {
         auto* pBox = dynamic_cast<MyGUI::EditBox*>(MyGUI::InputManager::getInstance().getKeyFocusWidget());
         return pBox != nullptr && pBox->getOnlyText() == kTileName;
       },
       [](Editor&) { menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }},
      {"the tile saved under its name",
       [](Editor& e) { return e.core.getTile().m_sName == std::string(kTileName) + ".tile"; },
       [this](Editor& e) {
         m_bTileSaved = !e.core.getTile().hasUnsavedChanges();
         m_sTilePath = e.core.getTile().getPath();
         // The file itself: the content's key resolves only while the game runs.
         m_sTileFile = DirectoryManager::resolvePath(m_sTilePath);
         menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
       }},
  });
  return vecSteps;
}

void ModderPathProgram::makeTileAndWorld(LayoutDriver& layout) {
  enum class Phase { Menu, Editing, Leaving, Layout } ePhase = Phase::Menu;
  const std::vector<EditorStep> vecSteps = tileSteps();
  size_t uStep = 0;
  int iFrames = 0, iWaited = 0;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 40000) game.getWindow()->postQuit();
    if (game.getLoadingScreen()->isShown()) return;
    ++iWaited;
    switch (ePhase) {
    case Phase::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || iWaited < 3) return;
      // The creative menu opens on its saves page, beside which stand the editors' buttons.
      menu_driver::focus();
      const auto press = [](MyGUI::Widget* pWidget) {
        if (pWidget != nullptr) pWidget->eventMouseButtonClick(pWidget);
      };
      press(menu_driver::visible("Play"));
      MyGUI::Widget* pCard = menu_driver::visible("Creative");
      press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
      press(menu_driver::visible("Plotsmith"));
      ePhase = Phase::Editing, iWaited = 0;
      return;
    }
    case Phase::Editing: {
      auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
      if (pState == nullptr || pState->getPlotsmith() == nullptr) return;
      Editor editor{*pState, *pState->getPlotsmith()};
      if (iWaited > 1500) {
        m_sEditorFailed = vecSteps[uStep].sName;
        frame_readback::keepShot(frame_readback::readFrame(game), "h101-tile-editor-stuck");
        game.getWindow()->postQuit();
        return;
      }
      if (!vecSteps[uStep].ready(editor)) return;
      vecSteps[uStep].act(editor);
      ++uStep, iWaited = 0;
      if (uStep == vecSteps.size()) ePhase = Phase::Leaving;
      return;
    }
    case Phase::Leaving:
      // Escape in the saved tile's view goes back to the menu, and the world editor's path starts.
      if (game.getCurrentStateType() != GameStateType::Menu) {
        if (iWaited > 1500) {
          m_sEditorFailed = "Escape leaves the tile editor for the menu";
          game.getWindow()->postQuit();
        }
        return;
      }
      ePhase = Phase::Layout;
      return;
    case Phase::Layout:
      layout.frame(game);
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
}

// Where a character put on a cell came to stand, and how the ground before it was drawn.
struct Stood {
  float fZ = NAN;
  double fDirt = 0.0, fGrass = 0.0;
  int iFrames = 0;
  bool bSteered = false;
};

TEST_F(ModderPathProgram, ATileMadeInPlotsmithIsLaidOutInMapwrightAndPlayedInTheGame) {
  saveCreativeGame();
  LayoutDriver layout(
      {{"the player's tile", std::string(), kTileCell, 0, false, kTileName, isDirt, kSpot.x, kSpot.y}},
      kBetween);
  layout.m_sWorldName = kWorldName;
  layout.m_sPreviewShot = "h101-world-editor-preview";
  makeTileAndWorld(layout);
  ASSERT_EQ(m_sEditorFailed, "") << "the tile editor's step never became ready\n"
                                 << logLines({"ERROR", "ile"});
  EXPECT_TRUE(m_bTileSaved);
  EXPECT_GE(m_fRaised, 2.0f);
  // Each stroke's brush went where the pointer showed the place: the ground under the pointer.
  ASSERT_EQ(m_vecStrokes.size(), 2u);
  for (const plotsmith::BrushStroke& stroke : m_vecStrokes)
    EXPECT_LT(std::hypot(stroke.fX - kSpot.x, stroke.fY - kSpot.y), 3.0f)
        << "the brush stepped at " << stroke.fX << ", " << stroke.fY;
  // The tile file, and the copy of it the game reads, hold the raised ground and the dirt where
  // they were brushed (read by the file's own path: its content's key resolves only while the game
  // runs).
  for (const std::string& sFile : {m_sTileFile, m_sTileFile + ".export"}) {
    Uuid uuid;
    if (!terrain::TerrainTileReader::readTileUuid(sFile, uuid)) {
      ADD_FAILURE() << sFile << " is not a tile file";
      continue;
    }
    terrain::TerrainTileReader reader([sFile](const Uuid&) { return sFile; });
    const terrain::TileCellKey key{uuid, {0, 0}};
    EXPECT_NEAR(reader.getHeightSample(key, 0, uint32_t(kSpot.x), uint32_t(kSpot.y)), m_fRaised, 0.01f)
        << sFile << ": the raised ground";
    uint32_t uWord0 = 0, uWord1 = 0;
    reader.getMaterialSample(key, 0, uint32_t(kSpot.x), uint32_t(kSpot.y), uWord0, uWord1);
    EXPECT_GT((uWord0 >> 8) & 0xFFu, 200u) << sFile << ": the dirt, the set's second material";
  }
  ASSERT_EQ(layout.m_ePhase, LayoutDriver::Phase::Done)
      << "the world editor stopped at phase " << int(layout.m_ePhase) << " (tile saved as " << m_sTilePath
      << ")\n"
      << logLines({"ERROR", "ile", "orld"});
  // The world editor listed the saved tile by its name, and the world holds it under the path the
  // tile editor saved it as.
  const std::string sLaid = layout.m_vecLaid[0].sTile;
  EXPECT_EQ(DirectoryManager::resolvePath(DirectoryManager::expandContentPath(sLaid, Uuid())),
            DirectoryManager::resolvePath(m_sTilePath))
      << sLaid << " against " << m_sTilePath;
  EXPECT_TRUE(layout.m_bSaved);
  EXPECT_NE(layout.m_sWorldPath.find(std::string("/") + kWorldName + ".world"), std::string::npos)
      << layout.m_sWorldPath;
  EXPECT_GT(layout.m_vecPreviewed[0].fKind, 0.6) << "the world editor's preview draws the tile's dirt";
  EXPECT_NEAR(layout.m_vecPreviewed[0].fMiddle, m_fRaised, 0.25f) << "and its raised ground";

  // The new world page's card of the world starts a game on it.
  std::string sFailed, sState, sErrors, sCellPath;
  auto standAt = [&](MyPlayer& player, const Vec3& at) {
    int32_t iRef = 0;
    sErrors += player_script::runInPlayerScript(player,
                                                "self.player.character:setWorldPosition( bv.vec3.new( " +
                                                    std::to_string(at.x) + ", " + std::to_string(at.y) +
                                                    ", " + std::to_string(at.z) + " ) )",
                                                iRef, true);
  };
  // A while after landing, where the character stands; then the look turned down onto the ground
  // a few metres ahead, and how the ground round the middle of the view is drawn. The frame it
  // sees is kept under the name.
  auto standing = [&](MyPlayer& player, Stood& stood, bool bDirt, const char* szShot) {
    if (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive()) {
      menu_driver::clickWidget("Button");
      stood.iFrames = 0;
      return false;
    }
    if (++stood.iFrames < 120 || !player.getCharacter()) return false;
    const Vec3 at = player.getCharacter()->getWorldPosition();
    if (std::isnan(stood.fZ)) {
      stood.fZ = at.z;
      sState = "at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z);
    }
    if (!stood.bSteered)
      stood.bSteered = look_steering::steer(player, Vec3(at.x, at.y + 4.0f, stood.fZ - 1.5f));
    if (!stood.bSteered && stood.iFrames < 300) return false;
    const Frame frame = frame_readback::readFrame(*g_rigwork);
    const int iLeft = int(frame.uWidth) / 2 - 80, iTop = int(frame.uHeight) / 2 - 50;
    stood.fDirt = layout_driver::share(frame, iLeft, iTop, 160, 100, isDirt);
    stood.fGrass = layout_driver::share(frame, iLeft, iTop, 160, 100, layout_driver::isGrass);
    // The ground near the character is drawn anew after the move: wait for it (or a long while).
    if ((bDirt ? stood.fDirt : stood.fGrass) < 0.6 && stood.iFrames < 380) return false;
    frame_readback::keepShot(frame, szShot);
    return true;
  };
  Stood onTile, onEmpty;
  const auto standStep = [&](const char* szName, const mw::IntPos& cell, Stood& stood, bool bDirt,
                             const char* szShot) {
    const Vec3 at = layout_driver::inCell(cell, kSpot.x, kSpot.y) + Vec3(0.0f, 0.0f, 16.0f);
    return Step{szName, [&standAt, at, &stood](MyPlayer& player) { stood = Stood(), standAt(player, at); },
                [&standing, &stood, bDirt, szShot](MyPlayer& player) {
                  return standing(player, stood, bDirt, szShot);
                }};
  };
  const std::vector<Step> vecSteps = {
      {"the world the game loads holds the tile on its cell", [](MyPlayer&) {},
       [&](MyPlayer&) {
         const std::shared_ptr<World> pWorld =
             g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(1) : nullptr;
         if (!pWorld) return false;
         for (const Json::Value& cell : pWorld->m_worldFile["cellData"])
           if (cell["x"].asInt() == kTileCell.x && cell["y"].asInt() == kTileCell.y)
             sCellPath = cell["path"].asString();
         return true;
       }},
      standStep("on the brushed place, over its dirt", kTileCell, onTile, true, "h101-game-on-the-tile"),
      standStep("on an empty cell, over the grass", kEmptyCell, onEmpty, false, "h101-game-empty-cell"),
  };
  m_sNewWorldCard = kWorldName;
  EXPECT_EQ(run(building_driver::playSteps(vecSteps, sFailed)), 0);
  ASSERT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n"
                               << logLines({"ERROR", "orld"});
  EXPECT_EQ(sErrors, "");
  EXPECT_EQ(sCellPath, sLaid);
  // The character stands on the raised place about as high above the empty cell's flat ground as
  // the brush raised it, and sees the dirt drawn there and the grass on the empty cell.
  EXPECT_NEAR(onTile.fZ - onEmpty.fZ, m_fRaised, 0.5f) << onTile.fZ << " against " << onEmpty.fZ;
  EXPECT_GT(onTile.fDirt, 0.6) << "dirt " << onTile.fDirt << ", grass " << onTile.fGrass;
  EXPECT_GT(onEmpty.fGrass, 0.6) << "dirt " << onEmpty.fDirt << ", grass " << onEmpty.fGrass;
}

} // namespace

} // namespace modder_path_program_test

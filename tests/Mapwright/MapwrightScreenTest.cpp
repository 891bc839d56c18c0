// The Mapwright program's screen driven as a person drives it, through its window with SDL's mouse
// and keyboard events: it starts on the world of its command line behind the world list, which its
// close button dismisses; the world's ground is drawn (grass over the world's cells, the sky above
// the horizon); a tile placed with the tool bar's Brush shows in the drawn frame; Ctrl+S saves it
// and the file reads back; Save As refuses a name a file cannot hold and takes a good one, which
// makes the world a world content of the player's; sharing it is refused while its tile content has
// not been shared, and once it has, the world goes into the local workshop folder after a yes.
// Each step waits for what the one before must have done, so any machine speed passes.
#include "../Boltvale/program/MenuDriver.h"
#include "MapwrightDriver.h"

#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/dd/DynamicData.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "support/TempDir.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using mapwright_driver::Frame;

// The pixel a ground point is drawn at.
MyGUI::IntPoint screenOf(const mw::Mapwright& core, const Vec3& point) {
  const mw::OrbitCamera& camera = core.m_camera;
  const glm::vec3 window =
      glm::project(glm::vec3(point), glm::mat4(camera.m_view), glm::mat4(camera.m_projection),
                   glm::vec4(0.0f, 0.0f, camera.m_fViewWidth, camera.m_fViewHeight));
  return {int(window.x), int(camera.m_fViewHeight - window.y)};
}

void clickAt(const MyGUI::IntPoint& point) { menu_driver::click(point.left, point.top); }

bool clickMenuEntry(EditorMenu* pMenu, const std::string& sKey) {
  MyGUI::Widget* pButton = pMenu != nullptr ? pMenu->findButton(sKey) : nullptr;
  if (pButton == nullptr || !pButton->getInheritedVisible()) return false;
  clickAt(menu_driver::middle(pButton));
  return true;
}

// The pop-up showing now, or null.
const PopUpManager::PopUpRequest* shownPopUp() {
  return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
}

double grassAround(const Frame& frame, const MyGUI::IntPoint& point) {
  return frame.share(point.left - 10, point.top - 10, 20, 20, mapwright_driver::isGrass);
}

TEST(MapwrightScreen, DrawsTheWorldPlacesATileSavesItAndSharesItToTheWorkshop) {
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
    mw::WorldData start({-3, -3}, {3, 3}, nullptr);
    ASSERT_TRUE(start.saveAs("$TEMP_DATA/Start.world", {}));
  }
  const std::string sTilePath = mapwright_driver::installTile(data, "sand_01.tile", 0);
  ASSERT_FALSE(sTilePath.empty());
  cxxopts::Options options = mapwright_program::makeOptions();
  const cxxopts::ParseResult result = CommandLineUtil::parseArguments(
      mapwright_program::kProgramName, options, {"--open", (dir / "user/Temp/Start.world").string()});

  MapwrightStandalone program(bootstrap);
  g_rigworkWindowEventReceiver = &program;
  ASSERT_TRUE(program.setUp(result));
  mw::Mapwright& core = *program.getCore();
  mw::MapwrightInterface* pScreen = core.getInterface();
  ASSERT_NE(pScreen, nullptr);
  mw::EditorWorld& world = *core.getEditorWorld();
  const uint64_t uTileKey = mw::TileTable::keyOf(sTilePath);
  ASSERT_TRUE(core.getTiles().contains(uTileKey));
  ASSERT_TRUE(pScreen->isWorldBrowserVisible()) << "the editor starts with the world list in front";
  // The layout is made for 1920 x 1080: the window takes that size, as a maximised one would.
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 1920, 1080);
  menu_driver::focus();

  enum class Step {
    Sizing,
    Browser,
    Ground,
    Tool,
    Placing,
    TileDrawn,
    Saving,
    Naming,
    Refused,
    Renaming,
    Sharing,
    Dependency,
    Publishing,
    Confirm,
    Uploading,
    Done
  } eStep = Step::Sizing;
  int iStepFrames = 0;
  const Vec3 kTileGround{96.0f, 96.0f, 0.0f}; // the middle of cell (1, 1)
  const Vec3 kGrassGround{-128.0f, -128.0f, 0.0f};
  Frame before;
  double fGrassBefore = -1.0, fGrassAfter = -1.0, fSky = -1.0, fOtherGrass = -1.0;
  std::string sDependencyText, sShareWorldPath;
  std::shared_ptr<UgcBase> pTileContent;
  uint64_t uTileItem = 0, uWorldItem = 0;
  bool bOwn = false;
  auto next = [&](Step eNext) {
    eStep = eNext;
    iStepFrames = 0;
  };
  program.m_onFrameDrawn = [&](MapwrightStandalone& app) {
    ++iStepFrames;
    if (iStepFrames % 100 == 1)
      fprintf(stderr, "STEP %d frames %d tool %d\n", int(eStep), iStepFrames,
              int(core.getTools()->getState().m_eTool));
    if (app.getRenderedFrames() > 1500) {
      ADD_FAILURE() << "stuck at step " << int(eStep);
      eStep = Step::Done;
    }
    switch (eStep) {
    case Step::Sizing:
      if (core.m_camera.m_fViewWidth != 1920.0f) return;
      if (EditorWindow* pBrowser = pScreen->getWorldBrowser()->getWindow())
        clickAt(menu_driver::middle(pBrowser->getCloseButton()));
      next(Step::Browser);
      return;
    case Step::Browser:
      if (pScreen->isWorldBrowserVisible()) return;
      next(Step::Ground);
      return;
    case Step::Ground: {
      // The preview is built a few cells a frame: the middle of the world shows grass once done.
      const Frame frame = mapwright_driver::readFrame(bootstrap);
      if (grassAround(frame, screenOf(core, kTileGround)) < 0.9 && iStepFrames < 3000) return;
      before = frame;
      fGrassBefore = grassAround(frame, screenOf(core, kTileGround));
      // Above the horizon, left of the tool bar and under the menu strip: the sky.
      fSky = frame.share(20, 80, 40, 40, mapwright_driver::isSky);
      mapwright_driver::keepShot(frame, "h182-mapwright-world");
      // The Erasor from the tool bar, then the tile (as the tile browser picks it) takes the Brush.
      EXPECT_TRUE(clickMenuEntry(pScreen->getCenterMenuBar(), "Erasor"));
      next(Step::Tool);
      return;
    }
    case Step::Tool:
      if (core.getTools()->getState().m_eTool != mw::LayoutTool::Erasor) return;
      core.selectTile(uTileKey);
      EXPECT_TRUE(clickMenuEntry(pScreen->getCenterMenuBar(), "Brush"));
      next(Step::Placing);
      return;
    case Step::Placing:
      if (core.getTools()->getState().m_eTool != mw::LayoutTool::Brush || iStepFrames < 3) return;
      menu_driver::moveTo(screenOf(core, kTileGround).left, screenOf(core, kTileGround).top);
      if (iStepFrames < 6) return;
      clickAt(screenOf(core, kTileGround));
      next(Step::TileDrawn);
      return;
    case Step::TileDrawn: {
      if (world.getWorldData()->getTileHash({1, 1}) != uTileKey) return;
      const Frame frame = mapwright_driver::readFrame(bootstrap);
      fGrassAfter = grassAround(frame, screenOf(core, kTileGround));
      if (fGrassAfter > 0.5 && iStepFrames < 3000) return;
      fOtherGrass = grassAround(frame, screenOf(core, kGrassGround));
      mapwright_driver::keepShot(frame, "h182-mapwright-tile-placed");
      menu_driver::moveTo(960, 700);
      menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
      menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL);
      next(Step::Saving);
      return;
    }
    case Step::Saving:
      if (iStepFrames == 2) {
        menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL);
        menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
      }
      if (world.hasUnsavedChanges() || iStepFrames < 3) return;
      // Save As with a name that starts with a blank.
      menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
      menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LCTRL | KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL | KMOD_LSHIFT);
      next(Step::Naming);
      return;
    case Step::Naming:
      if (iStepFrames == 2) {
        menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL | KMOD_LSHIFT);
        menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
        menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
      }
      if (shownPopUp() == nullptr || shownPopUp()->iKind != PopUpManager::Kind_TextInput || iStepFrames < 4)
        return;
      menu_driver::type(" Leading");
      menu_driver::clickWidget("Ok");
      next(Step::Refused);
      return;
    case Step::Refused:
      if (shownPopUp() == nullptr || shownPopUp()->sTitle != "#{MAPWRIGHT_INVALID_NAME}") return;
      if (iStepFrames < 3) return;
      // Its OK asks for the name again.
      menu_driver::clickWidget("Button");
      next(Step::Renaming);
      return;
    case Step::Renaming:
      if (shownPopUp() == nullptr || shownPopUp()->iKind != PopUpManager::Kind_TextInput || iStepFrames < 4)
        return;
      menu_driver::type("Shared World");
      menu_driver::clickWidget("Ok");
      next(Step::Sharing);
      return;
    case Step::Sharing:
      if (world.getWorldId().m_localId.isNil() || shownPopUp() != nullptr || iStepFrames < 3) return;
      sShareWorldPath = world.getWorldPath();
      EXPECT_TRUE(clickMenuEntry(pScreen->getRightMenuBar(), "Share World"));
      next(Step::Dependency);
      return;
    case Step::Dependency:
      if (shownPopUp() == nullptr || iStepFrames < 3) return;
      sDependencyText = shownPopUp()->sMessage;
      menu_driver::clickWidget("Button");
      // The tile content is shared first.
      pTileContent = g_rigworkUgcManager->getContent(core.getTile(uTileKey).m_content);
      if (pTileContent) uTileItem = g_rigworkSteamWorkshopManager->publishItem(*pTileContent, "");
      next(Step::Publishing);
      return;
    case Step::Publishing:
      if (uTileItem == 0) {
        ADD_FAILURE() << "the tile content could not be published";
        next(Step::Done);
        return;
      }
      if (g_rigworkSteamWorkshopManager->getPublishState(uTileItem).uCode != SteamWorkshopManager::Complete ||
          shownPopUp() != nullptr)
        return;
      EXPECT_TRUE(clickMenuEntry(pScreen->getRightMenuBar(), "Share World"));
      next(Step::Confirm);
      return;
    case Step::Confirm:
      if (shownPopUp() == nullptr || shownPopUp()->iKind != PopUpManager::Kind_YesNo || iStepFrames < 3)
        return;
      EXPECT_EQ(shownPopUp()->sMessage, "#{MENU_YN_MESSAGE_SHARE_WORLD}");
      menu_driver::clickWidget("Yes");
      next(Step::Uploading);
      return;
    case Step::Uploading: {
      const std::shared_ptr<UgcBase> pWorldContent = g_rigworkUgcManager->getContent(world.getWorldId());
      uWorldItem = pWorldContent ? g_rigworkSteamWorkshopManager->findPublishedItem(*pWorldContent, bOwn) : 0;
      if (uWorldItem == 0 ||
          g_rigworkSteamWorkshopManager->getPublishState(uWorldItem).uCode !=
              SteamWorkshopManager::Complete ||
          shownPopUp() != nullptr)
        return;
      next(Step::Done);
      return;
    }
    case Step::Done:
      if (iStepFrames == 1) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      return;
    }
  };
  program.runFrames();
  g_rigworkWindowEventReceiver = nullptr;

  EXPECT_GT(fGrassBefore, 0.9) << "the world's middle shows its grass";
  EXPECT_GT(fSky, 0.9) << "the sky shows above the horizon";
  EXPECT_LT(fGrassAfter, 0.5) << "the placed tile's ground replaces the grass in the drawn frame";
  EXPECT_GT(fOtherGrass, 0.9) << "cells without a tile keep their grass";
  {
    // The first save wrote the opened file, with the tile.
    const std::unique_ptr<mw::WorldData> pSaved = mw::WorldData::load("$TEMP_DATA/Start.world");
    ASSERT_NE(pSaved, nullptr);
    const DynamicData::Object* pCell = pSaved->getCell({1, 1}).getObject();
    ASSERT_NE(pCell, nullptr);
    EXPECT_EQ(pCell->find(DynamicData::nameHash("path")).asString(""), sTilePath);
  }
  // The good name made a world content of the player's; the refused one made nothing.
  EXPECT_NE(sShareWorldPath.find("/Shared World.world"), std::string::npos) << sShareWorldPath;
  size_t uWorldFolders = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(g_sWorldsPath))
    uWorldFolders += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(uWorldFolders, 1u);
  EXPECT_EQ(sDependencyText,
            "This world uses content from Tile 0 which has not been uploaded.\nPlease upload Tile 0 "
            "before sharing this world with the community");
  ASSERT_NE(uWorldItem, 0u);
  EXPECT_TRUE(bOwn);
  const fs::path item = fs::path(g_rigworkSteamWorkshopManager->getFolder()) / std::to_string(uWorldItem);
  EXPECT_TRUE(fs::is_regular_file(item / "Shared World.world")) << item;
  EXPECT_TRUE(fs::is_regular_file(item / "preview.png")) << "the world's picture from above goes with it";
  EXPECT_FALSE(core.isRunning());
  program.tearDown();
  bootstrap.shutdown();
}

} // namespace

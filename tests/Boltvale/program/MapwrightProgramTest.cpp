// The world editor in the running game: the creative menu's Mapwright button opens it on a new empty
// world behind its world list (closed with its close button), whose preview terrain (the custom terrain
// script's grass over the world's cells) is drawn under the orbit camera; Ctrl+S and the name typed into its
// prompt save it as a new world, writing the world file, which the world loader reads back, and its picture
// of the preview from above; holding W pans the camera over the world, and Escape returns to the menu.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/WorldData.h"
#include "MenuDriver.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PictureFile.h"
#include "ProgramFolders.h"
#include "core/io/DirectoryManager.h"
#include "savedb/DatabaseManager.h"
#include "support/TempDir.h"
#include "world/Terrain3.h"
#include "world/Terrain3Surface.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace mapwright_program_test {

namespace {

void push(SDL_Event event) {
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void key(bool bDown, SDL_Scancode eCode, SDL_Keycode iSym) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eCode;
  event.key.keysym.sym = iSym;
  push(event);
}

// The share of a box's pixels that are grass green: green well above red and blue.
double grassShare(const frame_readback::Frame& frame, int iLeft, int iTop, int iSize) {
  int iGrass = 0;
  for (int y = iTop; y < iTop + iSize; ++y)
    for (int x = iLeft; x < iLeft + iSize; ++x) {
      const std::array<int, 3> p = frame.at(x, y);
      iGrass += p[1] > p[0] + 15 && p[1] > p[2] + 15 ? 1 : 0;
    }
  return double(iGrass) / double(iSize * iSize);
}

TEST(MapwrightProgram, TheEditorShowsThePreviewTerrainAndTheOrbitCameraPans) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  {
    // A creative save, so that the creative menu opens on its saves page with the editors' buttons.
    const std::filesystem::path save = user.path() / "user" / "User" / "DefaultUser" / "Save";
    std::filesystem::create_directories(save);
    DatabaseManager manager;
    manager.openSave((save / "Old.db").string(), false);
    GameInfo info;
    info.m_eGameMode = 1;
    manager.writeGameInfo(info);
  }
  enum class Step {
    Menu,
    Opening,
    Drawn,
    Naming,
    Typing,
    Confirming,
    Saved,
    Panning,
    Leaving,
    Done
  } eStep = Step::Menu;
  MyGUI::Widget* pNameBox = nullptr;
  int iFrames = 0, iStepFrames = 0;
  double fGrassCentre = -1.0, fGrassCorner = -1.0;
  float fTargetBefore = 0.0f, fTargetAfter = 0.0f;
  std::string sWorldPath, sPicturePath;
  bool bSaved = false, bReadBack = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 20000) game.getWindow()->postQuit();
    if (game.getLoadingScreen()->isShown()) return;
    ++iStepFrames;
    auto* pState = dynamic_cast<MapwrightState*>(game.getCurrentState().get());
    mw::Mapwright* pEditor = pState != nullptr ? pState->getMapwright() : nullptr;
    switch (eStep) {
    case Step::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || iStepFrames < 3) return;
      auto press = [](MyGUI::Widget* pWidget) {
        if (pWidget != nullptr) pWidget->eventMouseButtonClick(pWidget);
      };
      press(menu_driver::visible("Play"));
      MyGUI::Widget* pCard = menu_driver::visible("Creative");
      press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
      press(menu_driver::visible("Mapwright"));
      eStep = Step::Opening, iStepFrames = 0;
      return;
    }
    case Step::Opening: {
      if (pEditor == nullptr) return;
      // The editor starts with its world list in front; its close button dismisses it.
      if (mw::MapwrightInterface* pScreen = pEditor->getInterface();
          pScreen && pScreen->isWorldBrowserVisible()) {
        if (iStepFrames == 3) {
          SDL_Event focus{};
          focus.type = SDL_WINDOWEVENT;
          focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
          push(focus);
          const MyGUI::IntPoint point =
              menu_driver::middle(pScreen->getWorldBrowser()->getWindow()->getCloseButton());
          menu_driver::click(point.left, point.top);
        }
        if (iStepFrames > 60) iStepFrames = 0;
        return;
      }
      const auto pTerrain = pEditor->getEditorWorld()->getTerrain()->getTerrain3();
      // The preview has published its first surface; a few frames later it is drawn.
      if (!pTerrain || pTerrain->getSurface()->getTileMap().empty()) {
        iStepFrames = 0;
        return;
      }
      // The editor opens on its world list, which covers the world and keeps the keys from the
      // editor until its close button puts it away.
      if (mw::MapwrightWindow* pWorlds =
              pEditor->getInterface() ? pEditor->getInterface()->getWorldBrowser() : nullptr;
          pWorlds != nullptr && pWorlds->isVisible()) {
        if (MyGUI::Widget* pClose = pWorlds->getWindow()->getCloseButton())
          pClose->eventMouseButtonClick(pClose);
        iStepFrames = 0;
        return;
      }
      // The preview streams in a few regions an update, nearest first, and a loaded machine draws
      // many frames before the last arrives: look every few frames until the middle is filled in,
      // for at most 2000 frames.
      if (iStepFrames < 5 || iStepFrames % 5 != 0) return;
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      ASSERT_TRUE(frame.valid());
      // The camera looks at the world's middle: the screen's middle shows its grass.
      fGrassCentre = grassShare(frame, int(frame.uWidth / 2) - 50, int(frame.uHeight / 2) - 50, 100);
      // The sky above the horizon is no grass.
      fGrassCorner = grassShare(frame, 0, 0, 40);
      if (fGrassCentre <= 0.8 && iStepFrames < 2000) return;
      frame_readback::keepShot(frame, "h171-mapwright-preview");
      SDL_Event focus{};
      focus.type = SDL_WINDOWEVENT;
      focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      push(focus);
      eStep = Step::Drawn, iStepFrames = 0;
      return;
    }
    case Step::Drawn:
      // Ctrl+S, held over two frames, asks for the new world's name.
      if (iStepFrames == 3) {
        menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
        menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL);
      } else if (iStepFrames == 5) {
        menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL);
        menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
        eStep = Step::Naming, iStepFrames = 0;
      }
      return;
    case Step::Naming:
      pNameBox = menu_driver::visible("Input");
      if (pNameBox == nullptr) return;
      menu_driver::click(menu_driver::middle(pNameBox).left, menu_driver::middle(pNameBox).top);
      eStep = Step::Typing, iStepFrames = 0;
      return;
    case Step::Typing:
      if (MyGUI::InputManager::getInstance().getKeyFocusWidget() != pNameBox) return;
      menu_driver::type("Meadow");
      eStep = Step::Confirming, iStepFrames = 0;
      return;
    case Step::Confirming:
      if (iStepFrames < 2 || menu_driver::visible("Ok") == nullptr) return;
      menu_driver::click(menu_driver::middle(menu_driver::visible("Ok")).left,
                         menu_driver::middle(menu_driver::visible("Ok")).top);
      eStep = Step::Saved, iStepFrames = 0;
      return;
    case Step::Saved:
      if (pEditor->getEditorWorld()->getWorldPath().empty()) return;
      if (sWorldPath.empty()) {
        bSaved = !pEditor->getEditorWorld()->hasUnsavedChanges();
        sWorldPath = pEditor->getEditorWorld()->getWorldPath();
        bReadBack = mw::WorldData::load(sWorldPath) != nullptr;
        sPicturePath = DirectoryManager::resolvePath(sWorldPath.substr(0, sWorldPath.size() - 6) + ".png");
        iStepFrames = 0;
        return;
      }
      if (iStepFrames < 3) return;
      fTargetBefore = pEditor->m_camera.m_target.x + pEditor->m_camera.m_target.y;
      key(true, SDL_SCANCODE_W, SDLK_w);
      eStep = Step::Panning, iStepFrames = 0;
      return;
    case Step::Panning:
      // Forward at the start yaw is (1, 1): W moves the target up both axes, 512 units a second.
      fTargetAfter = pEditor->m_camera.m_target.x + pEditor->m_camera.m_target.y;
      if (fTargetAfter - fTargetBefore < 200.0f) return;
      key(false, SDL_SCANCODE_W, SDLK_w);
      key(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      key(false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      eStep = Step::Leaving, iStepFrames = 0;
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() != GameStateType::Menu) return;
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  EXPECT_GT(fGrassCentre, 0.8);
  EXPECT_LT(fGrassCorner, 0.05);
  EXPECT_GE(fTargetAfter - fTargetBefore, 200.0f);
  EXPECT_TRUE(bSaved);
  EXPECT_TRUE(bReadBack) << sWorldPath;
  EXPECT_NE(sWorldPath.find("/Meadow.world"), std::string::npos) << sWorldPath;
  // The picture shows the world's grass from above, filling its middle.
  const program_pictures::PictureFile picture = program_pictures::loadPictureFile(sPicturePath);
  ASSERT_EQ(picture.uWidth, 310u) << sPicturePath;
  ASSERT_EQ(picture.uHeight, 310u);
  int iGrass = 0;
  for (unsigned y = 105; y < 205; ++y)
    for (unsigned x = 105; x < 205; ++x) {
      const std::array<int, 3>& p = picture.at(x, y);
      iGrass += p[1] > p[0] + 15 && p[1] > p[2] + 15 ? 1 : 0;
    }
  EXPECT_GT(iGrass, 8000);
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS"))
    std::filesystem::copy_file(sPicturePath, std::filesystem::path(szShots) / "h171-world-picture.png",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace

} // namespace mapwright_program_test

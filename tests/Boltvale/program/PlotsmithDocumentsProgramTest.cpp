// The tile editor's documents in the running program, driven through its window: "-plotsmith"
// opens the editor; Ctrl+N makes a new tile (nothing was changed, so it asks nothing); key 2 takes
// the height tool and a held left button raises the ground under the pointer; once the stroke has
// settled the tile has a second undo state, Ctrl+Z lowers the ground again and Ctrl+Shift+Z
// raises it back; Ctrl+S on the unnamed tile asks for a name in a pop-up, and the name typed there
// saves it among the user's tiles, where the game's tile reader finds the raised ground. Escape on
// the saved tile then leaves the editor without a question.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWindows.h"
#include "ProgramFolders.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

namespace plotsmith_documents_program_test {

namespace {

using menu_driver::key;

// A key tapped with the modifiers held, as a hand presses it.
void chord(SDL_Scancode eCode, SDL_Keycode iSym, bool bShift) {
  // Modifiers go down before the key and come up after it, in reverse order. Each event carries
  // the modifier state that holds once it has happened, so the Shift release still reports Ctrl
  // and the Ctrl release reports none. With bShift set the call sends six events, without it four.
  const uint16_t uMod = uint16_t(KMOD_LCTRL | (bShift ? KMOD_LSHIFT : 0));
  key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  if (bShift) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
  key(eCode, iSym, true, uMod);
  key(eCode, iSym, false, uMod);
  if (bShift) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
  key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_NONE);
}

// The frame hook works as a state machine: a step acts, names the next step and sets iStepFrames
// to zero, and a later frame looks at the result. The hook only records values; the expectations
// run after the program has ended, on the locals that the hook captured by reference.
TEST(PlotsmithDocumentsProgram, ANewTileIsEditedUndoneRedoneAndSavedUnderATypedName) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step {
    Wait,
    NewTile,
    Over,
    Size,
    Tool,
    Press,
    Raising,
    Settle,
    Undo,
    Redo,
    Save,
    Name,
    Saved,
    Leave,
    Done
  };
  Step eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  Uuid firstUuid;
  bool bNewTile = false;
  int iTool = -1;
  int iNewSize = 0;
  // The starting values are ones the final checks reject, so a step that was never reached shows
  // up as a failure: fUndone at -1 cannot pass for ground lowered to 0.
  float fRaised = 0.0f, fUndone = -1.0f, fRedone = 0.0f;
  size_t uStates = 0;
  bool bPrompted = false, bSavedClean = false;
  std::string sSavedPath;
  std::array<int, 2> arrCentre{};
  std::string sUnder = "?", sFocus = "?", sMessage;
  bool bStillAsking = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    // This limit counts every frame, loading included, and covers the steps with no limit of their
    // own, such as Raising. The equality makes it post the quit once, and eStep then stays short
    // of Done.
    if (++iFrames == 8000) game.getWindow()->postQuit();
    // This stands ahead of the guard below, which lets only frames with a live editor through and
    // would return before the menu was noticed.
    if (eStep == Step::Leave && game.getCurrentStateType() == GameStateType::Menu) {
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    }
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    const EditorCamera& camera = core.getCamera();
    const auto centreHeight = [&core] { return core.getSurface().heightAt(16, 16); };
    // Counted only past the guard, so loading frames do not use up a step's wait. After a reset to
    // zero the next frame counts as 1, and a test for fewer than 3 lets the third frame through.
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait:
      if (iStepFrames < 3) return;
      menu_driver::focus();
      core.getHelp().toggle(); // the help box goes
      // Kept so that the Tool step can tell when another tile has taken the first one's place.
      firstUuid = core.getTile().m_uuid;
      eStep = Step::NewTile, iStepFrames = 0;
      return;
    case Step::NewTile:
      if (iStepFrames < 3) return;
      // The new tile is framed: its middle is where the pointer goes.
      arrCentre = pixelOf(camera, Vec3(32.0f, 32.0f, 0.0f));
      menu_driver::moveTo(arrCentre[0], arrCentre[1]);
      eStep = Step::Over, iStepFrames = 0;
      return;
    case Step::Over: {
      if (iStepFrames < 3) return;
      MyGUI::InputManager& gui = MyGUI::InputManager::getInstance();
      sUnder = gui.getMouseFocusWidget() ? gui.getMouseFocusWidget()->getName() : "";
      sFocus = gui.getKeyFocusWidget() ? gui.getKeyFocusWidget()->getName() : "";
      chord(SDL_SCANCODE_N, SDLK_n, false);
      eStep = Step::Size, iStepFrames = 0;
      return;
    }
    case Step::Size: {
      // Ctrl+N opens the new-tile window: its smallest size is chosen.
      plotsmith::TileCreateWindow* pNew = core.m_pInterface->m_pTileCreateWindow.get();
      if (pNew == nullptr || !pNew->getWindow()->getVisible() || pNew->getButtons().empty() ||
          iStepFrames < 3) {
        // Giving up also sets Done, so the check on eStep passes on this path; the failure shows
        // in the values never recorded, such as iNewSize still at 0.
        if (iStepFrames > 600) eStep = Step::Done, game.getWindow()->postQuit();
        return;
      }
      pNew->choose(1);
      menu_driver::moveTo(arrCentre[0], arrCentre[1]);
      eStep = Step::Tool, iStepFrames = 0;
      return;
    }
    case Step::Tool:
      if (core.getTile().m_uuid == firstUuid) {
        if (iStepFrames > 600) eStep = Step::Done, game.getWindow()->postQuit();
        return;
      }
      // Read before any edit: a fresh tile has one history state, and the stroke has to add the
      // second.
      bNewTile = core.getTile().getHistory().size() == 1 && !core.getTile().hasUnsavedChanges();
      iNewSize = core.getTile().m_iSizeX;
      menu_driver::tap(SDL_SCANCODE_2, SDLK_2);
      eStep = Step::Press, iStepFrames = 0;
      return;
    case Step::Press:
      if (iStepFrames < 3) return;
      iTool = core.getToolState().uToolMode;
      core.m_groundPaint.iStrength = 100;
      menu_driver::moveTo(arrCentre[0], arrCentre[1]);
      menu_driver::button(arrCentre[0], arrCentre[1], true);
      eStep = Step::Raising, iStepFrames = 0;
      return;
    case Step::Raising:
      // The stroke's length is measured in brush steps, not frames, so it does not depend on how
      // fast the program draws.
      if (core.getBrushSteps() < 8) return;
      menu_driver::button(arrCentre[0], arrCentre[1], false);
      eStep = Step::Settle, iStepFrames = 0;
      return;
    case Step::Settle:
      // The stroke becomes a history state some time after the button is released. Undoing before
      // that would find no stroke to take back.
      if (core.getTile().getHistory().size() < 2 || iStepFrames < 3) return;
      uStates = core.getTile().getHistory().size();
      fRaised = centreHeight();
      frame_readback::keepShot(frame_readback::readFrame(game), "h172-raised-ground");
      chord(SDL_SCANCODE_Z, SDLK_z, false);
      eStep = Step::Undo, iStepFrames = 0;
      return;
    case Step::Undo:
      // States count from zero: the new tile is 0 and the stroke is 1. Ctrl+Z has to bring the
      // current state from 1 to 0, and the redo has to bring it back to 1.
      if (core.getTile().getCurrent() != 0) return;
      fUndone = centreHeight();
      chord(SDL_SCANCODE_Z, SDLK_z, true);
      eStep = Step::Redo, iStepFrames = 0;
      return;
    case Step::Redo:
      if (core.getTile().getCurrent() != 1) return;
      fRedone = centreHeight();
      menu_driver::moveTo(arrCentre[0], arrCentre[1]);
      chord(SDL_SCANCODE_S, SDLK_s, false);
      eStep = Step::Save, iStepFrames = 0;
      return;
    case Step::Save: {
      const PopUpManager::PopUpRequest* pShown = g_rigworkPopUpManager->getShown();
      if (pShown == nullptr || pShown->iKind != PopUpManager::Kind_TextInput || iStepFrames < 3) return;
      bPrompted = true;
      // The name is typed without an extension; the Saved step waits for the tile to be called
      // drawn.tile.
      menu_driver::type("drawn");
      eStep = Step::Name, iStepFrames = 0;
      return;
    }
    case Step::Name:
      if (iStepFrames < 3) return;
      frame_readback::keepShot(frame_readback::readFrame(game), "h172-save-prompt");
      menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
      eStep = Step::Saved, iStepFrames = 0;
      return;
    case Step::Saved:
      if (core.getTile().m_sName != "drawn.tile") {
        if (iStepFrames > 600) {
          // Filled in only when the save did not come through in time, so that the failed run
          // reports the editor's last message and whether a pop-up was still open.
          sMessage = plotsmith::lastEditorMessage();
          bStillAsking = g_rigworkPopUpManager->getShown() != nullptr;
          eStep = Step::Done, game.getWindow()->postQuit();
        }
        return;
      }
      // The tile's state and path are taken before Escape, because the hook can no longer reach
      // the tile once the editor is left.
      bSavedClean = !core.getTile().hasUnsavedChanges();
      sSavedPath = DirectoryManager::resolvePath(core.getTile().getPath());
      menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      eStep = Step::Leave, iStepFrames = 0;
      return;
    // Nothing is done while leaving; the check at the top of the hook sees the menu. If the editor
    // stayed open, eStep would remain at Leave until the frame limit ended the run.
    case Step::Leave:
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  EXPECT_EQ(eStep, Step::Done);
  EXPECT_TRUE(bNewTile) << "Ctrl+N made a new, clean tile";
  EXPECT_EQ(sUnder, "") << "nothing over the view's middle";
  EXPECT_EQ(sFocus, "") << "no key focus";
  EXPECT_EQ(iTool, 0) << "key 2 is the height tool";
  EXPECT_EQ(uStates, 2u) << "one stroke, one undo state";
  EXPECT_EQ(iNewSize, 1) << "the smallest size was clicked";
  EXPECT_GT(fRaised, 0.5f);
  EXPECT_EQ(fUndone, 0.0f);
  // Compared without a tolerance: redo has to restore the very height the stroke left.
  EXPECT_EQ(fRedone, fRaised);
  EXPECT_TRUE(bPrompted) << "an unnamed tile asks for its name";
  EXPECT_TRUE(bSavedClean);
  EXPECT_EQ(sMessage, "");
  EXPECT_FALSE(bStillAsking);
  ASSERT_FALSE(sSavedPath.empty());

  // The game's reader finds the raised ground in the saved file.
  ASSERT_TRUE(std::filesystem::exists(sSavedPath)) << sSavedPath;
  // The file lies one folder below Tiles, so the second parent of its path is the one compared.
  EXPECT_EQ(std::filesystem::path(sSavedPath).parent_path().parent_path().filename(), "Tiles");
  Uuid uuid;
  ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(sSavedPath, uuid));
  // The reader asks for a path by uuid, and this function answers with the saved file whatever the
  // uuid, so no search of the data folders is involved.
  terrain::TerrainTileReader reader([sSavedPath](const Uuid&) { return sSavedPath; });
  // The height read from the file has to equal the one seen in the editor exactly, so a loss of
  // precision in saving would fail here.
  EXPECT_EQ(reader.getHeightSample({uuid, {0, 0}}, 0, 32, 32), fRaised);
  EXPECT_EQ(reader.getHeightSample({uuid, {0, 0}}, 0, 0, 0), 0.0f) << "the corner was not raised";
}

} // namespace

} // namespace plotsmith_documents_program_test

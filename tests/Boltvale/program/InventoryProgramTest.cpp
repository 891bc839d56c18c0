// The inventory window in the whole program: the real window's event queue carries synthesised keys,
// mouse moves and presses. The Inventory key opens the window over the catalogue, an item dragged
// onto a hotbar slot stays there, and once the window is closed that slot's number key holds the item
// and a click builds it on the host.
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "core/Util.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "shape/ShapeManager.h"
#include "support/TestFiles.h"

#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "support/TempDir.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <json/value.h>

#include <map>
#include <regex>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace inventory_program_test {

namespace {

using namespace frame_readback;

using namespace menu_driver;

// The share of the pixels of a rectangle that two frames show differently (any channel by more than
// 24 levels).
double changedShare(const Frame& a, const Frame& b, MyGUI::IntCoord c) {
  // Every second pixel each way is sampled, so a 10 by 10 rectangle gives 25 samples, and 5
  // changed ones make 0.2. The rectangle is clipped to frame a alone and b is read at the same
  // coordinates, so b must be at least as large as a.
  size_t uChanged = 0, uAll = 0;
  for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(a.uHeight)); y += 2)
    for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(a.uWidth)); x += 2) {
      const auto p = a.at(x, y), q = b.at(x, y);
      ++uAll;
      // One channel off by 25 is enough; a pixel that drifts by 24 in all three channels still
      // counts as unchanged.
      if (std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24) ++uChanged;
    }
  // A rectangle with nothing inside the frame gives 0.0 instead of a division by zero, so it meets
  // any upper bound and fails any lower one.
  return uAll == 0 ? 0.0 : double(uChanged) / double(uAll);
}

// The share of a rectangle's pixels in the gas engine's red (the part's own colour, shaded).
double redShare(const Frame& frame, MyGUI::IntCoord c) {
  // Every pixel inside the frame counts here, with no skipping as in changedShare, because a small
  // widget has few pixels to judge by.
  size_t uRed = 0, uAll = 0;
  for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(frame.uHeight)); ++y)
    for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(frame.uWidth)); ++x) {
      const auto p = frame.at(x, y);
      ++uAll;
      // The halves are integer divisions: for a red of 121 the limit is 60, so green and blue may
      // reach 59. The floor of 110 leaves out dark pixels, where a tiny difference between
      // channels would already pass the ratio.
      if (p[0] > 110 && p[1] < p[0] / 2 && p[2] < p[0] / 2) ++uRed;
    }
  return uAll == 0 ? 0.0 : double(uRed) / double(uAll);
}

// What an icon shows over its widget: the share of the widget it covers (pixels that differ from
// the slot's own ground, the commonest colour of the widget's edge), the share of those that are red, and how
// many shades (colours cut to 5 bits a channel) they take. A lit mesh takes many shades; a flat
// box of three faces a few.
struct IconLook {
  // fCovered is a share of the whole widget, while fRedOfCovered is a share of the covered pixels
  // only. A small but wholly red icon may thus read 0.1 and 1.0.
  double fCovered = 0.0, fRedOfCovered = 0.0;
  size_t uShades = 0;
};
// The ground colour is found from the widget's border first, and then every pixel is measured
// against it. No reference picture is needed, but the icon must leave most of its border free, or
// the icon's own colour is taken for the ground.
IconLook iconLook(const Frame& frame, MyGUI::IntCoord c) {
  IconLook look;
  // Unlike the share functions, nothing is clipped here: a rectangle that overhangs the frame
  // gives the all-zero look, which fails every lower bound a test sets. The size check also keeps
  // the later division by the area from being one by zero.
  if (c.left < 0 || c.top < 0 || c.left + c.width > int(frame.uWidth) ||
      c.top + c.height > int(frame.uHeight) || c.width <= 0 || c.height <= 0)
    return look;
  // Both border rows and both border columns go in, so a widget of w by h gives 2w + 2h samples,
  // with the four corners counted twice.
  std::vector<std::array<int, 3>> vecEdge;
  for (int x = c.left; x < c.left + c.width; ++x)
    vecEdge.insert(vecEdge.end(), {frame.at(x, c.top), frame.at(x, c.top + c.height - 1)});
  for (int y = c.top; y < c.top + c.height; ++y)
    vecEdge.insert(vecEdge.end(), {frame.at(c.left, y), frame.at(c.left + c.width - 1, y)});
  std::array<int, 3> ground{};
  size_t uBest = 0;
  // Each border sample is compared with all the others, and the one with the most near neighbours
  // wins. The cost is quadratic: a 64 by 64 widget has 256 samples and takes 65,536 comparisons,
  // fine for an icon but slow for a large panel.
  for (const auto& a : vecEdge) {
    size_t uNear = 0;
    // The comparison is worked out before the addition, so each neighbour adds 0 or 1. A sample is
    // always near itself, so uNear is at least 1 and a ground is always chosen.
    for (const auto& b : vecEdge)
      uNear += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24;
    // The strict comparison keeps the first sample found among equals, so the result does not
    // change from run to run for the same frame.
    if (uNear > uBest) {
      uBest = uNear;
      ground = a;
    }
  }
  size_t uCovered = 0, uRed = 0;
  // One flag for each colour of 5 bits a channel: 2 to the power 15 is 32,768 entries.
  std::vector<bool> vecShades(1 << 15, false);
  for (int y = c.top; y < c.top + c.height; ++y)
    for (int x = c.left; x < c.left + c.width; ++x) {
      const auto p = frame.at(x, y);
      // The limit is looser than the 24 used to find the ground, so a slight gradient in the slot
      // or a soft edge of the icon is not taken for coverage.
      if (std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]) <= 45)
        continue;
      ++uCovered;
      // The floor for red is 60 here and 110 in redShare, so the shaded sides of a red model still
      // count as red.
      if (p[0] > 60 && p[1] < p[0] / 2 && p[2] < p[0] / 2) ++uRed;
      // Dropping the low 3 bits puts near-equal colours into one shade. The colour (200, 40, 30)
      // becomes 25, 5 and 3, which pack to 25 * 1024 + 5 * 32 + 3 = 25,763, inside the table.
      const size_t uShade = size_t(p[0] >> 3) << 10 | size_t(p[1] >> 3) << 5 | size_t(p[2] >> 3);
      if (!vecShades[uShade]) ++look.uShades;
      vecShades[uShade] = true;
    }
  look.fCovered = double(uCovered) / double(c.width * c.height);
  look.fRedOfCovered = uCovered == 0 ? 0.0 : double(uRed) / double(uCovered);
  return look;
}

// Only the relative motion varies; the absolute position stays at (640, 360), the point where the
// build click lands later. The tests use this to turn the view, and moveTo to place the pointer on
// the window.
void relativeMove(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

// SDL counts a wheel turned away from the user as positive, so wheel(-1) is one notch towards the
// user, which scrolls a list down.
void wheel(int iY) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = iY;
  push(event);
}

// The count goes over every body of the host's creation, so the tests compare it before and after
// a click and do not rely on an empty world.
size_t hostCount(const Uuid& uuid) {
  size_t u = 0;
  if (g_rigworkCreationManager == nullptr) return 0;
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody))
      u += pShape->getUuid() == uuid ? 1 : 0;
  return u;
}

// play runs act once, on the step's first frame, and calls done in that same frame and on each
// later one until it returns true. A counter raised inside done therefore counts frames, and input
// sent by act is queued before the first check.
struct Step {
  const char* szName;
  std::function<void(Rigwork&, MyPlayer&)> act;
  std::function<bool(Rigwork&, MyPlayer&)> done;
};

// play drives the whole program from its frame hook, and each test is only a list of steps that
// share captured variables. Everything is done on the program's own frames, so a step must never
// block: it returns false and is asked again on the next frame.
class InventoryProgram : public testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test starts the program
  // without its folders.
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  // Plays the steps in a new creative game (or in the game the command-line arguments open); each
  // step acts once and is done when its check holds (a step still not done after 600 frames fails
  // the test).
  void play(const std::vector<Step>& vecSteps, const std::vector<const char*>& vecGameArgs = {}) {
    // With command-line arguments the program opens a game by itself, so the menu phase is left
    // out. From then on the phases only move forward, from loading to playing to leaving.
    enum class Phase { Menu, Loading, Playing, Leaving };
    Phase ePhase = vecGameArgs.empty() ? Phase::Menu : Phase::Loading;
    size_t uStep = 0;
    int iStepFrames = 0, iFrames = 0, iMenuFrames = 0;
    GameProgramHooks hooks;
    // The hook captures play's locals by reference, so it must not be called after play has
    // returned. Its early returns end only the work of the current frame.
    hooks.onFrame = [&](Rigwork& game) {
      // This is the last resort against a hang in any phase, since the limit on a step counts only
      // while playing. The equality posts the quit once. If steps are still open then, the check
      // of uStep at the end fails.
      if (++iFrames == 9000) game.getWindow()->postQuit();
      switch (ePhase) {
      case Phase::Menu: {
        if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
        focus();
        auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
        // An ASSERT inside the hook returns from the hook and not from play, so it marks the test
        // as failed while the program keeps running.
        ASSERT_NE(pMenu, nullptr);
        pMenu->startNewCreativeGame();
        // The game uses the packages the test installed.
        if (!m_vecMods.empty()) pMenu->getStartRequest().m_gameInfo.m_vecUsedUgcIdPairs = m_vecMods;
        ePhase = Phase::Loading;
        return;
      }
      case Phase::Loading:
        // The game state alone is not enough: the steps are handed the player and send it input,
        // so the player must exist, have a character and be out from under the loading screen.
        if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
            g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
          return;
        focus();
        ePhase = Phase::Playing;
        return;
      case Phase::Playing: {
        auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
        ASSERT_NE(pPlay, nullptr);
        // An empty list, or one whose last step was done on the frame before, leads straight to
        // leaving.
        bool bLeave = uStep >= vecSteps.size();
        if (!bLeave) {
          const Step& step = vecSteps[uStep];
          // The post-increment makes the first frame of a step see 0, so act runs exactly once.
          // The counter is set back to 0 when the step is done, which arms act for the next step
          // on the next frame.
          if (iStepFrames++ == 0) step.act(game, *g_rigworkMyPlayer);
          if (step.done(game, *g_rigworkMyPlayer)) {
            // At most one step is finished in a frame, so the act of the next step always comes a
            // frame later, after the program has handled what this one did.
            ++uStep;
            iStepFrames = 0;
          } else if (iStepFrames > 600) {
            // done is asked before the limit is looked at, so a step may still succeed on its
            // 601st frame. uStep stays where it is after a failure, so the step count checked at
            // the end disagrees as well.
            m_sFailed = step.szName;
            bLeave = true;
          }
        }
        if (bLeave) {
          // The game is left through its own exit to the menu and not by quitting outright, so
          // leaving is exercised too and the program ends from the menu.
          pPlay->requestLeave();
          ePhase = Phase::Leaving;
        }
        return;
      }
      case Phase::Leaving:
        // The short circuit lets the counter rise only in the menu state, so the quit is posted on
        // the third menu frame, and just once.
        if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
          game.getWindow()->postQuit();
        return;
      }
    };
    std::vector<const char*> vecArgs = {"Boltvale", "-window"};
    vecArgs.insert(vecArgs.end(), vecGameArgs.begin(), vecGameArgs.end());
    // The caches must be in the user folder before the program starts. They are published only
    // after a run without failures, so a broken run cannot hand its caches on to later ones.
    if (m_bStartCache) start_cache::seed(m_user.path());
    EXPECT_EQ(runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks), 0);
    // The steps run inside the hook, where a failure cannot leave play, so their outcome is
    // carried out in m_sFailed and uStep and judged here. The step's name tells which one hung.
    EXPECT_EQ(m_sFailed, "") << "the step that did not finish";
    EXPECT_EQ(uStep, vecSteps.size());
    if (m_bStartCache && !HasFailure()) start_cache::publish(m_user.path());
  }

  // A blocks-and-parts package of one block in the user's mods folder, used by the next game.
  void installModOfOneBlock(const std::string& sLocalId, const std::string& sName, const Uuid& block) {
    // The name serves as a folder name and is also pasted into the JSON text without escaping, so
    // it must hold no slash, quote or backslash.
    const std::filesystem::path folder = m_user / "user" / "User" / "DefaultUser" / "Mods" / sName;
    // Parent folders are created for each file, so the files can be written in any order. The
    // stream is a temporary, so the file is closed and complete when the statement ends.
    auto write = [&](const std::filesystem::path& path, const std::string& sText) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << sText;
    };
    write(folder / "description.json", R"({"name": ")" + sName +
                                           R"(", "type": "Blocks and Parts", "localId": ")" + sLocalId +
                                           R"(", "version": 1, "creatorName": "Test maker"})");
    write(folder / "Objects/Database/shapesets.shapedb",
          R"({"shapeSetList": ["$CONTENT_DATA/Objects/Database/ShapeSets/mod.json"]})");
    // The shape set borrows the textures of the game's own concrete block, so the package needs no
    // picture files. The three files form a chain: the description names the package, the database
    // lists the shape set, and the shape set holds the block.
    write(
        folder / "Objects/Database/ShapeSets/mod.json",
        R"({"blockList": [{"uuid": ")" + block.toString() +
            R"(", "name": "Mod brick", "physicsMaterial": "Concrete", "color": "b04020", "tiling": 4, )"
            R"("dif": "$GAME_DATA/Textures/Blocks/concrete_dif.tga", "asg": "$GAME_DATA/Textures/Blocks/concrete_asg.tga", )"
            R"("nor": "$GAME_DATA/Textures/Blocks/concrete_nor.tga"}]})");
    // The local id must be the same text as in description.json, as it is what ties the game's
    // package list to the folder.
    UgcIdPair id;
    id.m_localId = Uuid::fromString(sLocalId);
    // play reads this list only in its menu phase, so the package must be installed before play is
    // called, and a game opened through arguments does not receive it.
    m_vecMods.push_back(id);
  }

  // All plays of one test share this folder, so a second play finds the game that the first one
  // left there.
  TempDir m_user;
  // Whether the user folder starts from the start caches earlier runs left (and adds to them).
  bool m_bStartCache = true;
  // It is empty while every step has finished, and no play clears it, so a failure in a first play
  // is reported by a second one too.
  std::string m_sFailed;
  std::vector<UgcIdPair> m_vecMods;
};

// The reference is good only while a game is running, so it is fetched inside the steps each time.
// A test that plays twice must not carry it from one run to the next.
InventoryGui& inventory() { return g_rigworkInGameGuiManager->getInventoryGui(); }

// The index of an item in a grid; -1 when it shows none.
int32_t indexOf(ShapeGridGui& grid, const Uuid& uuid) {
  // A cell may hold no item, so each is checked for null before its uuid is read. With duplicates
  // the first index is returned.
  for (size_t u = 0; u < grid.getItemCount(); ++u)
    if (grid.getItem(u) != nullptr && grid.getItem(u)->uuid == uuid) return int32_t(u);
  return -1;
}

// The cell's centre when the cell is laid out wholly inside its grid.
bool cellCentre(ShapeGridGui& grid, int32_t iIndex, MyGUI::IntPoint& point) {
  // An index of -1 is accepted, so the result of indexOf can be passed straight in: an item not in
  // the grid simply counts as not shown. The point is left untouched whenever the answer is false.
  MyGUI::Widget* pCell = iIndex >= 0 ? grid.getCellWidget(size_t(iIndex)) : nullptr;
  if (pCell == nullptr || grid.getItemBox() == nullptr) return false;
  // Only the vertical position is tested, as the grid scrolls that way. For a box from 100 to 300
  // and a cell 60 high, a top of 98 passes (98 is not below 100 - 2, and the middle 128 is
  // inside), while a top of 97 is refused.
  const MyGUI::IntCoord c = pCell->getAbsoluteCoord(), box = grid.getItemBox()->getAbsoluteCoord();
  // Its middle inside the grid's frame (a cell may overhang the frame by a pixel).
  if (c.top + c.height / 2 < box.top || c.top + c.height / 2 >= box.top + box.height || c.top < box.top - 2 ||
      c.top + c.height > box.top + box.height + 2)
    return false;
  point = MyGUI::IntPoint(c.left + c.width / 2, c.top + c.height / 2);
  return true;
}

// The steps depend on each other in order: the scroll step fills from, the press step fills to,
// the drag uses both, and the last steps need the engine already in slot 2. Slots are counted from
// 0 in the code, so slot 2 is index 1 throughout.
TEST_F(InventoryProgram, TheInventoryKeyOpensTheCatalogueAndAnEngineDraggedOntoSlotTwoIsBuiltWithKeyTwo) {
  const Uuid kEngine = Uuid::fromString("6263c2e6-60cd-5b79-86da-75ba5e30f0d0"); // the gas engine
  const std::vector<Uuid> vecParts = {kEngine,
                                      Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d"), // driver seat
                                      Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b"), // bearing
                                      Uuid::fromString("0bdd55a7-e832-5e8f-9b32-b6f085be2a3d"), // wheel
                                      Uuid::fromString("c8c15449-e14c-54f6-8a03-e4d691feaa6d"), // switch
                                      Uuid::fromString("adaebf9c-1f01-5548-b46a-e8d7f235ca20")}; // headlight
  // These outlive the single step: the steps capture them by reference to pass frames, pointer
  // positions and counts on to later steps.
  Frame closed, opened;
  MyGUI::IntPoint from, to;
  int iWait = 0;
  size_t uEnginesBefore = 0;
  const std::vector<Step> vecSteps = {
      {"the game settles", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         // The 30 frames let the picture come to rest before the reference frame is taken; what
         // still moved would later count as a change made by the window. An invalid frame is
         // simply read again on the next frame.
         if (++iWait < 30) return false;
         closed = readFrame(game);
         return closed.valid();
       }},
      {"I opens the inventory window and the HUD hotbar hides",
       [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) {
         // The window must be the exclusive gui, be active and have a filled grid, since the steps
         // that follow read the grid without waiting for it.
         return g_rigworkInGameGuiManager->getExclusiveGui() == &inventory() && inventory().isActive() &&
                inventory().getMainGrid().getItemCount() > 0 &&
                !inventory().getHotbarPanel()->getInheritedVisible();
       }},
      {"the window is drawn where its layout puts it, above the hotbar",
       [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 5) return false;
         opened = readFrame(game);
         if (!opened.valid()) return false;
         keepShot(opened, "inventory-open");
         const MyGUI::IntCoord panel = inventory().getWindowPanel()->getAbsoluteCoord();
         EXPECT_GT(panel.left, 0);
         EXPECT_LE(panel.top + panel.height, inventory().getFreeArea().height) << "above the HUD hotbar";
         EXPECT_GT(changedShare(closed, opened, panel), 0.5) << "the panel covers the world";
         // The world to the left of the panel still shows as it did.
         EXPECT_LT(changedShare(closed, opened, MyGUI::IntCoord(0, 100, panel.left - 10, 300)), 0.15);
         // Once a valid frame is there the step ends whatever the expectations said. They are
         // judged on this one frame and recorded, not retried until they hold.
         return true;
       }},
      {"the main grid lists the catalogue with the parts", [](Rigwork&, MyPlayer&) {},
       [&](Rigwork&, MyPlayer&) {
         const Container* pCatalogue = g_rigworkContainerManager2->getContainer(0);
         EXPECT_NE(pCatalogue, nullptr);
         if (pCatalogue != nullptr) {
           // The grid must hold as many items as the container has slots, so a part missing from
           // the list shows up even if it is none of those named above.
           EXPECT_EQ(inventory().getMainGrid().getItemCount(), pCatalogue->getSize());
         }
         for (const Uuid& part : vecParts)
           EXPECT_GE(indexOf(inventory().getMainGrid(), part), 0) << part.toString();
         return true;
       }},
      {"the wheel scrolls the grid until the engine's cell shows",
       [&](Rigwork&, MyPlayer&) {
         // The pointer is put over the middle of the grid first, because MyGUI gives the wheel to
         // the widget under the pointer.
         const MyGUI::IntCoord box = inventory().getMainGrid().getItemBox()->getAbsoluteCoord();
         moveTo(box.left + box.width / 2, box.top + box.height / 2);
         iWait = 0;
       },
       [&](Rigwork&, MyPlayer&) {
         // A success also stores the cell's centre in from, which the press and the drag use. The
         // grid must therefore not scroll again before the button goes down.
         if (cellCentre(inventory().getMainGrid(), indexOf(inventory().getMainGrid(), kEngine), from))
           return true;
         // One notch every fourth frame gives the grid time to move and lay out its cells before
         // they are looked at again. Within the 600 frames of a step that makes about 150 notches.
         if (++iWait % 4 == 0) wheel(-1);
         return false;
       }},
      {"the engine's cell shows its icon in the engine's red", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "inventory-icons");
         // The cast to an unsigned index relies on the step before, which ended only when the
         // engine was found in the grid; a -1 would turn into a huge index here.
         MyGUI::Widget* pCell =
             inventory().getMainGrid().getCellWidget(size_t(indexOf(inventory().getMainGrid(), kEngine)));
         EXPECT_NE(pCell, nullptr);
         // Returning true ends the step without reading the missing cell; the expectation above
         // has already failed the test.
         if (pCell == nullptr) return true;
         // The engine's mesh drawn lit in its red: many shades of it, not the three faces of a box.
         const IconLook engine = iconLook(frame, pCell->getAbsoluteCoord());
         // Together these bounds rule out different wrong pictures: an empty cell fails the
         // coverage, another item's icon fails the red share, and a plain red box fails the count
         // of shades.
         EXPECT_GT(engine.fCovered, 0.2);
         EXPECT_GT(engine.fRedOfCovered, 0.8) << "the gas engine is red";
         EXPECT_GT(engine.uShades, 12u) << "a lit mesh, not a flat box";
         // The search box serves as a counter-check: if the whole window were tinted red, the
         // icon's share would pass and this one would not.
         EXPECT_LT(redShare(frame, inventory().getSearchBox()->getAbsoluteCoord()), 0.05);
         return true;
       }},
      {"the button goes down on the engine's cell",
       [&](Rigwork&, MyPlayer&) {
         // The target cell is measured while the window is open and before the drag starts. A
         // failed ASSERT leaves only this act, so the button would still be pressed by the step's
         // check.
         ASSERT_TRUE(cellCentre(inventory().getHotbarGrid(), 1, to));
         moveTo(from.left, from.top);
         iWait = 0;
       },
       [&](Rigwork&, MyPlayer&) {
         // A frame for each event: the program reads the pointer once a frame.
         if (++iWait == 2) button(from.left, from.top, true);
         // The pointer moved in act, the press goes out on the second frame, and two more frames
         // pass before the drag begins, so the program sees the press with the pointer at rest on
         // the cell.
         return iWait > 3;
       }},
      {"the pointer carries it onto hotbar slot 2 and lets go", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork&, MyPlayer& player) {
         // The way is cut into eight moves, one a frame, so the window sees a real drag and not a
         // jump. From x = 100 to x = 500 the first move goes to 150 and the eighth to exactly 500.
         if (++iWait <= 8) {
           moveTo(from.left + (to.left - from.left) * iWait / 8, from.top + (to.top - from.top) * iWait / 8);
           return false;
         }
         // Frame 9 sends nothing, so the pointer has been seen resting on the slot before the
         // button is released there.
         if (iWait == 10) button(to.left, to.top, false);
         // The player's hotbar and the window's own grid are both asked, so the step waits until
         // the drop has reached the inventory and has come back to the display.
         return iWait > 10 && player.getHotbarItem(1) == kEngine &&
                inventory().getHotbarGrid().getItem(1) != nullptr &&
                inventory().getHotbarGrid().getItem(1)->uuid == kEngine;
       }},
      {"I closes the window and the HUD hotbar shows again",
       [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) {
         // With the window closed, the HUD must still name the dragged item, which shows that the
         // drop did not live in the window alone.
         return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr && !inventory().isActive() &&
                inventory().getHotbarPanel()->getInheritedVisible() &&
                inventory().getShownName(1) == "Gas engine";
       }},
      {"the HUD hotbar's second slot shows the engine's icon", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "hud-hotbar-icons");
         EXPECT_TRUE(inventory().getHudIcon(1)->getInheritedVisible());
         // The engine's picture: its mesh drawn lit in its red over the slot, not a flat box.
         const IconLook engine = iconLook(frame, inventory().getHudIcon(1)->getAbsoluteCoord());
         // The block in slot 1 is measured in the same frame as a contrast: a tint over the whole
         // hotbar would raise its red share too.
         const IconLook block = iconLook(frame, inventory().getHudIcon(0)->getAbsoluteCoord());
         EXPECT_GT(engine.fCovered, 0.2);
         EXPECT_GT(engine.fRedOfCovered, 0.5);
         EXPECT_LT(block.fRedOfCovered, 0.05) << "a block in the first";
         // The eighth slot holds the connect tool, which has no shape: its model shows, drawn
         // lit (many shades over the slot), and not its name.
         MyGUI::ImageBox* pConnect = inventory().getHudIcon(7);
         EXPECT_TRUE(pConnect->getInheritedVisible()) << inventory().getShownName(7);
         const IconLook connect = iconLook(frame, pConnect->getAbsoluteCoord());
         // The tool's model is thin, so little coverage is asked for, but the count of shades
         // still has to be that of a lit mesh.
         EXPECT_GT(connect.fCovered, 0.04) << "the connect tool's model";
         EXPECT_GT(connect.uShades, 12u) << "a lit mesh, not a flat picture";
         return true;
       }},
      {"the view turns down to the ground", [](Rigwork&, MyPlayer&) { relativeMove(0, 573); },
       [](Rigwork&, MyPlayer& player) {
         // The view must have turned down and also hit something: a building item needs a surface
         // to be placed on.
         return player.getPitch() < -0.6f && player.getLookTarget().valid != 0;
       }},
      {"2 selects the engine", [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_2, SDLK_2); },
       [&](Rigwork&, MyPlayer& player) {
         // The click of the next step builds only where the placement is allowed, so the step
         // waits for a valid construction and not just for the right item in hand.
         return player.getInventory().getSelectedSlot() == 1 && player.getHeldItem().uuid == kEngine &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the engine on the host",
       [&](Rigwork&, MyPlayer&) {
         // The count is taken before the click, and the check asks for exactly one more, so a
         // click that built twice would fail as well.
         uEnginesBefore = hostCount(kEngine);
         button(640, 360, true);
         button(640, 360, false);
       },
       [&](Rigwork&, MyPlayer&) { return hostCount(kEngine) == uEnginesBefore + 1; }},
  };
  play(vecSteps);
}

// The catalogue's paint tool is the one that paints: dragged onto hotbar slot 2, key 2 takes it into
// the hands as the paint tool. The builder guide's tool, which does nothing on its own, is not
// offered under a painter's name.
TEST_F(InventoryProgram, TheCataloguesPaintToolDraggedOntoTheHotbarIsTakenIntoTheHandsAsThePaintTool) {
  // The item's uuid comes from the player class itself, so the test follows the tool that the game
  // treats as the paint tool.
  const Uuid kPaint = MyPlayer::kPaintToolItem;
  const Uuid kGuide = Uuid::fromString("8c7efc37-cd7c-4262-976e-39585f8527bf");
  MyGUI::IntPoint from, to;
  int iWait = 0;
  const std::vector<Step> vecSteps = {
      {"I opens the inventory over the catalogue", [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) {
         return inventory().isActive() && inventory().getMainGrid().getItemCount() > 0;
       }},
      {"the catalogue offers the paint tool and not the guide tool", [](Rigwork&, MyPlayer&) {},
       [&](Rigwork&, MyPlayer&) {
         EXPECT_GE(indexOf(inventory().getMainGrid(), kPaint), 0) << "the paint tool";
         // A negative index means that the item is not listed. This says something only on a
         // filled grid, which the step before waits for.
         EXPECT_LT(indexOf(inventory().getMainGrid(), kGuide), 0) << "a tool that paints nothing";
         return true;
       }},
      {"the wheel scrolls the grid until the paint tool's cell shows",
       [&](Rigwork&, MyPlayer&) {
         const MyGUI::IntCoord box = inventory().getMainGrid().getItemBox()->getAbsoluteCoord();
         moveTo(box.left + box.width / 2, box.top + box.height / 2);
         iWait = 0;
       },
       [&](Rigwork&, MyPlayer&) {
         // As with the engine, the wheel turns until the whole cell is in view, and its centre is
         // kept for the drag.
         if (cellCentre(inventory().getMainGrid(), indexOf(inventory().getMainGrid(), kPaint), from))
           return true;
         if (++iWait % 4 == 0) wheel(-1);
         return false;
       }},
      {"the button goes down on the paint tool's cell",
       [&](Rigwork&, MyPlayer&) {
         ASSERT_TRUE(cellCentre(inventory().getHotbarGrid(), 1, to));
         moveTo(from.left, from.top);
         iWait = 0;
       },
       [&](Rigwork&, MyPlayer&) {
         if (++iWait == 2) button(from.left, from.top, true);
         return iWait > 3;
       }},
      {"the pointer carries it onto hotbar slot 2 and lets go", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork&, MyPlayer& player) {
         if (++iWait <= 8) {
           moveTo(from.left + (to.left - from.left) * iWait / 8, from.top + (to.top - from.top) * iWait / 8);
           return false;
         }
         if (iWait == 10) button(to.left, to.top, false);
         // The drag has the same timing as the engine's: eight moves, a frame of rest, the release
         // on frame 10 and the check from frame 11.
         return iWait > 10 && player.getHotbarItem(1) == kPaint;
       }},
      {"I closes the window", [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) { return !inventory().isActive(); }},
      {"2 takes the paint tool into the hands", [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_2, SDLK_2); },
       [&](Rigwork&, MyPlayer& player) {
         // Holding the right uuid is not enough: the cast requires that the equipped tool is of
         // the paint tool's class, so another kind of tool under this uuid would not pass.
         return player.getInventory().getSelectedSlot() == 1 && player.getHeldItem().uuid == kPaint &&
                std::dynamic_pointer_cast<PaintTool>(player.getEquippedTool()) != nullptr;
       }},
  };
  play(vecSteps);
}

// The share of a rectangle's pixels that show ink: bright, nearly grey (the tooltip's text).
double inkShare(const Frame& frame, MyGUI::IntCoord c) {
  size_t uInk = 0, uAll = 0;
  for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(frame.uHeight)); ++y)
    for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(frame.uWidth)); ++x) {
      const auto p = frame.at(x, y);
      ++uAll;
      // With every channel above 170, the channels can differ by at most 84, which is what keeps
      // strong colours out; the red engine never counts as ink.
      if (p[0] > 170 && p[1] > 170 && p[2] > 170) ++uInk;
    }
  return uAll == 0 ? 0.0 : double(uInk) / double(uAll);
}

// A missing panel, a missing widget and a widget that is not a text box all give an empty string,
// since castType is told not to throw. A step can therefore poll a caption before the tooltip is
// there.
std::string captionOf(MyGUI::Widget* pPanel, const char* szName) {
  MyGUI::Widget* pWidget = pPanel != nullptr ? pPanel->findWidget(szName) : nullptr;
  auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr;
  return pText != nullptr ? std::string(pText->getCaption()) : std::string();
}

// The first frame and the angle at that moment are kept from one step to the next, so that the
// turning can be proved by a later frame and a larger angle. Both cell centres are measured once,
// before the pointer moves.
TEST_F(InventoryProgram, HoveringAHotbarCellShowsTheItemsNameAndItsModelTurningInTheTooltip) {
  const Uuid kEngine = Uuid::fromString("6263c2e6-60cd-5b79-86da-75ba5e30f0d0"); // the gas engine, red
  MyGUI::IntPoint engineCell, blockCell;
  MyGUI::IntCoord preview, panel;
  Frame first;
  float fFirstAngle = 0.0f;
  int iWait = 0;
  auto tip = [] { return inventory().getToolTipPanel(); };
  // A missing canvas gives an empty rectangle, whose shares come out as 0.0 or whose look is all
  // zero, so the checks that expect a model fail without reading a null widget.
  auto previewCoord = [&] {
    MyGUI::Widget* pCanvas = tip() != nullptr ? tip()->findWidget("Preview") : nullptr;
    return pCanvas != nullptr ? pCanvas->getAbsoluteCoord() : MyGUI::IntCoord();
  };
  const std::vector<Step> vecSteps = {
      {"the engine goes into hotbar slot 2 and I opens the window",
       [&](Rigwork&, MyPlayer& player) {
         // The engine is put straight into the inventory, with no drag, so this test does not
         // depend on scrolling or dropping.
         player.getInventory().setHotbarItem(1, kEngine);
         tap(SDL_SCANCODE_I, SDLK_i);
       },
       [&](Rigwork&, MyPlayer& player) {
         // The order matters: the panel and the item are checked for null before they are used.
         // The tooltip must be hidden at this point, or the next step could not tell that hovering
         // made it appear.
         return inventory().isActive() && player.getHotbarItem(1) == kEngine && tip() != nullptr &&
                !tip()->getInheritedVisible() && inventory().getHotbarGrid().getItem(1) != nullptr &&
                inventory().getHotbarGrid().getItem(1)->uuid == kEngine &&
                cellCentre(inventory().getHotbarGrid(), 1, engineCell) &&
                cellCentre(inventory().getHotbarGrid(), 0, blockCell);
       }},
      {"the pointer rests on the engine's cell and the tooltip names it",
       [&](Rigwork&, MyPlayer&) { moveTo(engineCell.left, engineCell.top); },
       [&](Rigwork&, MyPlayer&) {
         return tip()->getInheritedVisible() && captionOf(tip(), "ItemName") == "Gas engine" &&
                inventory().getItemPreview().getItem() == kEngine;
       }},
      {"the tooltip is drawn beside the pointer with the name's text and the engine's model",
       [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 6) return false;
         first = readFrame(game);
         if (!first.valid()) return false;
         keepShot(first, "inventory-tooltip");
         // The angle is read in the same frame as the picture, so the two belong together when the
         // later step compares them.
         fFirstAngle = inventory().getItemPreview().m_fAngle;
         panel = tip()->getAbsoluteCoord();
         preview = previewCoord();
         // The panel may lie on either side of the pointer. With the cell at x = 600 and a panel
         // 300 wide, its left edge must be between 270 and 630, and the checks below keep it
         // within the frame.
         EXPECT_GE(panel.left, engineCell.left - panel.width - 30) << "beside the pointer";
         EXPECT_LE(panel.left, engineCell.left + 30);
         EXPECT_GE(panel.left, 0);
         EXPECT_LE(panel.top + panel.height, int(first.uHeight));
         EXPECT_GT(preview.width, 100);
         EXPECT_GT(preview.height, 50);
         EXPECT_GT(inventory().getItemPreview().getBodyCount(), 0u);
         // The name's text is drawn in ink.
         MyGUI::Widget* pName = tip()->findWidget("ItemName");
         // The widget is used without a null check, because the step before has already read the
         // caption of the widget of this name.
         EXPECT_GT(inkShare(first, pName->getAbsoluteCoord()), 0.02) << "the name is drawn";
         // The engine, red, inside the preview; none of its red outside it on the panel, and the
         // preview's corners show the background around the model.
         EXPECT_GT(redShare(first, preview), 0.04) << "the engine's model in the preview";
         // The corner is an eighth of the width by a sixth of the height. If it were as red as the
         // middle, the canvas would be filled with red and would not show a model.
         EXPECT_LT(redShare(first, MyGUI::IntCoord(preview.left, preview.top, preview.width / 8,
                                                   preview.height / 6)),
                   0.02)
             << "background in the preview's corner";
         // The strip starts 4 pixels below the preview and ends at the panel's bottom. For a panel
         // from 100 to 500 and a preview from 150 to 350, it starts at 354 and is 146 high.
         EXPECT_LT(
             redShare(first, MyGUI::IntCoord(panel.left, preview.top + preview.height + 4, panel.width,
                                             panel.top + panel.height - preview.top - preview.height - 4)),
             0.01)
             << "nothing red below the preview";
         return true;
       }},
      {"the model turns while the pointer rests there", [&](Rigwork&, MyPlayer&) {},
       [&](Rigwork& game, MyPlayer&) {
         // The step waits for the angle and not for a number of frames, so the frame rate does not
         // matter.
         if (inventory().getItemPreview().m_fAngle < fFirstAngle + 0.6f) return false;
         const Frame later = readFrame(game);
         if (!later.valid()) return false;
         EXPECT_TRUE(tip()->getInheritedVisible());
         EXPECT_GT(changedShare(first, later, preview), 0.01) << "the picture in the preview changed";
         // The frame's top left corner, away from the tooltip, is the contrast: if the whole
         // picture had changed, the change in the preview would prove nothing.
         EXPECT_LT(changedShare(first, later, MyGUI::IntCoord(0, 0, 200, 100)), 0.15)
             << "the rest holds still";
         return true;
       }},
      {"the first cell's block replaces it with its own name",
       [&](Rigwork&, MyPlayer&) { moveTo(blockCell.left, blockCell.top); },
       [&](Rigwork&, MyPlayer& player) {
         // The expected name is asked of the same lookup by uuid, because which block stands in
         // slot 1 is the game's choice and not the test's.
         const std::string sBlock = InventoryGui::itemName(player.getHotbarItem(0));
         // By now the engine's angle had grown by at least 0.6, so a value under 0.3 shows that
         // the turn began again with the new item.
         return tip()->getInheritedVisible() && !sBlock.empty() && captionOf(tip(), "ItemName") == sBlock &&
                inventory().getItemPreview().getItem() == player.getHotbarItem(0) &&
                inventory().getItemPreview().m_fAngle < 0.3f;
       }},
      {"the block's model shows and the engine's red is gone", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 6) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "inventory-tooltip-block");
         const MyGUI::IntCoord c = previewCoord();
         EXPECT_LT(redShare(frame, c), 0.01);
         EXPECT_GT(iconLook(frame, c).fCovered, 0.05) << "a model over the preview's background";
         return true;
       }},
      {"the pointer leaves the cells and the tooltip hides",
       [&](Rigwork&, MyPlayer&) {
         // The point lies just inside the window's corner, away from the cells, so the pointer is
         // still on the window when the tooltip has to hide.
         const MyGUI::IntCoord window = inventory().getWindowPanel()->getAbsoluteCoord();
         moveTo(window.left + 20, window.top + 20);
       },
       [&](Rigwork&, MyPlayer&) {
         // Hiding must also empty the preview: the body count going back to 0 shows that the model
         // was let go and not only covered up.
         return !tip()->getInheritedVisible() && inventory().getItemPreview().getBodyCount() == 0;
       }},
  };
  play(vecSteps);
}

// In a survival game the tooltip of an item the player starts with shows the title and the
// description that the survival data's item texts give it (not its shape's name), drawn in ink.
TEST_F(InventoryProgram, ASurvivalItemsTooltipShowsTheSurvivalTextsTitleAndDescription) {
  const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
  Json::Value texts;
  // The expected texts are read from the same data folder that the test run supplies, so the test
  // holds when the wording in the data changes.
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  std::string sErrors;
  ASSERT_TRUE(parseJsonText(
      readAll(std::filesystem::path(szData) / "Survival/Gui/Language/English/inventoryDescriptions.json"),
      texts, sErrors))
      << sErrors;
  // A missing entry does not throw: jsoncpp gives a null value for an absent key, and its text is
  // empty. The check below turns that into a clear failure before the game is started.
  const std::string sTitle = texts[kWood.toString()]["title"].asString();
  const std::string sDescription = texts[kWood.toString()]["description"].asString();
  ASSERT_FALSE(sTitle.empty() || sDescription.empty());
  MyGUI::IntPoint woodCell;
  int iWait = 0;
  auto tip = [] { return inventory().getToolTipPanel(); };
  // The wood's cell in the window's hotbar strip or its main grid.
  auto findWood = [&] {
    // The hotbar strip is searched first, then the main grid. The first cell that is wholly in
    // view sets woodCell; there is no scrolling, so the wood must be visible when the window
    // opens.
    for (ShapeGridGui* pGrid : {&inventory().getHotbarGrid(), &inventory().getMainGrid()})
      if (cellCentre(*pGrid, indexOf(*pGrid, kWood), woodCell)) return true;
    return false;
  };
  const std::vector<Step> vecSteps = {
      {"I opens the window with the starting wood in a cell",
       [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) { return inventory().isActive() && tip() != nullptr && findWood(); }},
      {"the pointer rests on the wood and the tooltip shows its survival texts",
       [&](Rigwork&, MyPlayer&) { moveTo(woodCell.left, woodCell.top); },
       [&](Rigwork&, MyPlayer&) {
         // The check asks for the exact title and description, so a fallback to the shape's own
         // name would leave the step waiting until it fails.
         return tip()->getInheritedVisible() && captionOf(tip(), "ItemName") == sTitle &&
                captionOf(tip(), "ItemDescription") == sDescription;
       }},
      {"both texts are drawn", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 6) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "inventory-tooltip-survival");
         // Matching captions say only what the widgets hold, while the ink shows that the text
         // reached the screen. The share asked for is small because letters fill little of their
         // box.
         for (const char* szWidget : {"ItemName", "ItemDescription"})
           EXPECT_GT(inkShare(frame, tip()->findWidget(szWidget)->getAbsoluteCoord()), 0.01) << szWidget;
         return true;
       }},
  };
  // The arguments make play skip the menu phase and wait directly for the opened game.
  play(vecSteps, {"-open", "RANDOM"});
}

// The share of a rectangle's pixels in the paint tool's cyan tint (its steel shaded: green and blue
// high, red low).
double cyanShare(const Frame& frame, MyGUI::IntCoord c) {
  size_t uCyan = 0, uAll = 0;
  for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(frame.uHeight)); ++y)
    for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(frame.uWidth)); ++x) {
      const auto p = frame.at(x, y);
      ++uAll;
      // Red must be under a third of both green and blue. The pixel (30, 150, 140) passes, since
      // 30 is under 50 and under 46; white and grey fail because their channels are about equal.
      if (p[1] > 90 && p[2] > 80 && p[0] < p[1] / 3 && p[0] < p[2] / 3) ++uCyan;
    }
  return uAll == 0 ? 0.0 : double(uCyan) / double(uAll);
}

// A tool in the hotbar shows the model its tool set gives for previews in the tooltip's canvas:
// the paint tool tinted cyan, the sledgehammer in its own colours (white tint), neither outside
// the canvas.
TEST_F(InventoryProgram, AToolsTooltipShowsItsPreviewModelThePaintToolTintedCyan) {
  const Uuid kPaintTool = Uuid::fromString("c60b9627-fc2b-4319-97c5-05921cb976c6");
  const Uuid kSledgehammer = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01");
  MyGUI::IntPoint paintCell, hammerCell;
  int iWait = 0;
  auto tip = [] { return inventory().getToolTipPanel(); };
  auto previewCoord = [&] {
    MyGUI::Widget* pCanvas = tip() != nullptr ? tip()->findWidget("Preview") : nullptr;
    return pCanvas != nullptr ? pCanvas->getAbsoluteCoord() : MyGUI::IntCoord();
  };
  // The item alone does not prove a picture: the preview must also have its tool mesh, so the
  // steps that read the frame start only when there is something to draw.
  auto shows = [&](const Uuid& tool) {
    return tip()->getInheritedVisible() && inventory().getItemPreview().getItem() == tool &&
           inventory().getItemPreview().getToolMesh() != nullptr;
  };
  const std::vector<Step> vecSteps = {
      {"the two tools go into hotbar slots 2 and 3 and I opens the window",
       [&](Rigwork&, MyPlayer& player) {
         player.getInventory().setHotbarItem(1, kPaintTool);
         player.getInventory().setHotbarItem(2, kSledgehammer);
         tap(SDL_SCANCODE_I, SDLK_i);
       },
       [&](Rigwork&, MyPlayer&) {
         // The third slot must be filled in the window's grid and both cells laid out before their
         // centres are used; the paint tool is checked through its preview in the next step.
         return inventory().isActive() && tip() != nullptr &&
                inventory().getHotbarGrid().getItem(2) != nullptr &&
                cellCentre(inventory().getHotbarGrid(), 1, paintCell) &&
                cellCentre(inventory().getHotbarGrid(), 2, hammerCell);
       }},
      {"the pointer rests on the paint tool",
       [&](Rigwork&, MyPlayer&) { moveTo(paintCell.left, paintCell.top); },
       [&](Rigwork&, MyPlayer&) { return shows(kPaintTool); }},
      {"its model is drawn in the canvas in cyan", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 6) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "h92-tool-preview-paint");
         const MyGUI::IntCoord c = previewCoord();
         // A tool is drawn from its mesh and not as a shape, so no bodies may be in the preview;
         // for the engine the same count had to be above 0.
         EXPECT_EQ(inventory().getItemPreview().getBodyCount(), 0u) << "no shape of it";
         EXPECT_GT(cyanShare(frame, c), 0.01) << "the tinted model in the canvas";
         // The strip runs over the full width from the frame's top to the canvas, so a tinted
         // model drawn outside its canvas would be seen there.
         EXPECT_LT(cyanShare(frame, MyGUI::IntCoord(0, 0, int(frame.uWidth), c.top)), 0.002)
             << "none of it above the canvas";
         return true;
       }},
      {"the pointer moves to the sledgehammer",
       [&](Rigwork&, MyPlayer&) { moveTo(hammerCell.left, hammerCell.top); },
       [&](Rigwork&, MyPlayer&) { return shows(kSledgehammer); }},
      {"its model is drawn in its own colours", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 6) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "h92-tool-preview-sledgehammer");
         const MyGUI::IntCoord c = previewCoord();
         EXPECT_GT(iconLook(frame, c).fCovered, 0.02) << "a model over the canvas's background";
         // After the paint tool, nearly no cyan may be left, which shows that the tint belongs to
         // the tool and does not stay on for the next model.
         EXPECT_LT(cyanShare(frame, c), 0.002) << "not tinted";
         return true;
       }},
  };
  play(vecSteps);
}

// A tool's icon read back from its texture, RGBA a pixel, in the texture's row order.
using Texels = std::vector<std::array<int, 4>>;
// The icon lives in a texture of the graphics card, which the CPU cannot read directly, so it is
// copied into a staging texture and mapped. Every failure gives an empty vector, and the callers
// check the size before they use it.
Texels readTexture(MyGUI::ITexture* pTexture) {
  const std::shared_ptr<gpu::Texture2D> pSource = GuiRenderManager::getRenderedTexture(pTexture);
  if (!pSource || rend::D3D11Device::getInstance() == nullptr) return {};
  gpu::Device& device = *rend::D3D11Device::getInstance()->getGpuDevice();
  gpu::Context& context = *rend::D3D11Device::getInstance()->getContext();
  // Starting from the source's own description keeps size and format equal, as copying a whole
  // resource requires. Only the usage changes: a staging texture may not have bind flags and needs
  // CPU read access.
  gpu::Texture2DDesc desc = pSource->getDesc();
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  desc.uMiscFlags = 0;
  std::shared_ptr<gpu::Texture2D> pStaging;
  if (device.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return {};
  context.copyResource(pStaging.get(), pSource.get());
  gpu::MappedSubresource mapped;
  if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return {};
  Texels vec(size_t(desc.uWidth) * desc.uHeight);
  // Rows are found through the row pitch, because the driver may pad them: a row of 100 texels
  // takes 400 bytes but may be stored 512 bytes apart. Four bytes a texel are taken in stored
  // order, so the source must be an 8-bit format with four channels.
  const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
  for (uint32_t y = 0; y < desc.uHeight; ++y)
    for (uint32_t x = 0; x < desc.uWidth; ++x)
      for (size_t c = 0; c < 4; ++c)
        vec[size_t(y) * desc.uWidth + x][c] = pBytes[size_t(y) * mapped.uRowPitch + x * 4 + c];
  context.unmap(pStaging.get(), 0);
  return vec;
}

// A picture file as RGBA, bottom row first, scaled to a square of the side (nearest texel).
Texels loadPicture(const std::string& sPath, uint32_t uSide) {
  // A file that cannot be read or converted gives an empty result, which the caller recognises by
  // its size.
  FIBITMAP* pFile = FreeImage_Load(FIF_PNG, sPath.c_str(), 0);
  if (pFile == nullptr) return {};
  FIBITMAP* pRgba = FreeImage_ConvertTo32Bits(pFile);
  // The conversion makes a new bitmap, so the loaded one is released at once and the converted one
  // at the end.
  FreeImage_Unload(pFile);
  if (pRgba == nullptr) return {};
  const uint32_t uWidth = FreeImage_GetWidth(pRgba), uHeight = FreeImage_GetHeight(pRgba);
  Texels vec(size_t(uSide) * uSide);
  for (uint32_t y = 0; y < uSide; ++y)
    for (uint32_t x = 0; x < uSide; ++x) {
      // FreeImage keeps the bottom row first, so row 0 here is the lowest one. With a picture 96
      // wide and a side of 64, column 10 takes the file's column 10 * 96 / 64 = 15. The channel
      // constants are needed because the byte order depends on the platform.
      const BYTE* p = FreeImage_GetScanLine(pRgba, int(y * uHeight / uSide)) + (x * uWidth / uSide) * 4;
      vec[size_t(y) * uSide + x] = {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE], p[FI_RGBA_ALPHA]};
    }
  FreeImage_Unload(pRgba);
  return vec;
}

// The colour over black of a texel: what a cell shows of it over a dark ground.
std::array<int, 3> overBlack(const std::array<int, 4>& t) {
  // The texel (200, 100, 50) with an alpha of 128 becomes (100, 50, 25). Colours hidden under an
  // alpha of 0 all turn black, so they cannot make two pictures differ.
  return {t[0] * t[3] / 255, t[1] * t[3] / 255, t[2] * t[3] / 255};
}

// Of the texels either picture covers, the share where the two differ by more than 60 (summed over
// the channels, each over black); the second picture read upside down when bFlip.
double differingShare(const Texels& a, const Texels& b, uint32_t uSide, bool bFlip) {
  // Both pictures must hold uSide times uSide texels, as nothing is checked here. Texels that are
  // clear in both are left out, or a large empty margin would make any two icons look alike.
  size_t uUnion = 0, uDiffer = 0;
  for (uint32_t y = 0; y < uSide; ++y)
    for (uint32_t x = 0; x < uSide; ++x) {
      const auto& p = a[size_t(y) * uSide + x];
      const auto& q = b[size_t(bFlip ? uSide - 1 - y : y) * uSide + x];
      if (p[3] < 128 && q[3] < 128) continue;
      ++uUnion;
      const auto cp = overBlack(p), cq = overBlack(q);
      // The comparison adds 0 or 1. Differences of 25, 25 and 20 sum to 70 and count; three of 20
      // make exactly 60 and do not.
      uDiffer += std::abs(cp[0] - cq[0]) + std::abs(cp[1] - cq[1]) + std::abs(cp[2] - cq[2]) > 60;
    }
  return uUnion == 0 ? 0.0 : double(uDiffer) / double(uUnion);
}

// A tool's icon is its model drawn through the preview pass into a texture of its own: not the
// tool's picture file, covering part of the icon in many shades (not blank, not flat), and drawn
// again into another texture it comes out the same.
TEST_F(InventoryProgram, AToolsIconIsItsModelDrawnTheSameEachTimeAndNotItsPictureFile) {
  const Uuid kConnectTool = Uuid::fromString("fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce");
  const Uuid kPaintTool = Uuid::fromString("c60b9627-fc2b-4319-97c5-05921cb976c6");
  const uint32_t uSide = ItemIcons::kRenderSize;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  int iWait = 0;
  const std::vector<Step> vecSteps = {
      {"the HUD hotbar's icons are drawn", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork&, MyPlayer&) {
         // The icons are asked for on every frame, and the step then waits until none is pending,
         // since a texture name can be there before its picture is drawn. The counter comes first
         // in the condition, so it rises on each frame.
         ItemIcons& icons = inventory().getIcons();
         icons.textureFor(kConnectTool);
         icons.textureFor(kPaintTool);
         return ++iWait > 4 && icons.getPendingCount() == 0 &&
                inventory().getHudIcon(7)->getInheritedVisible();
       }},
      {"each tool's icon is its model, the same on a second draw", [](Rigwork&, MyPlayer&) {},
       [&](Rigwork&, MyPlayer&) {
         ItemIcons& icons = inventory().getIcons();
         MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
         for (const Uuid& tool : {kConnectTool, kPaintTool}) {
           const std::string sTexture = icons.textureFor(tool);
           // The texture's name tells the two sources apart: a drawn icon has this prefix and the
           // uuid, while a fallback would carry the picture file's name.
           EXPECT_EQ(sTexture, "ItemIcon_" + tool.toString()) << "not " << ItemIcons::pictureFileName(tool);
           MyGUI::ITexture* pIcon = render.getTexture(sTexture);
           EXPECT_NE(pIcon, nullptr);
           if (pIcon == nullptr) continue;
           const Texels first = readTexture(pIcon);
           EXPECT_EQ(first.size(), size_t(uSide) * uSide) << tool.toString();
           // The loops below walk all the texels and compare them by index, so an icon of the
           // wrong size is left out once its failure is recorded.
           if (first.size() != size_t(uSide) * uSide) continue;
           // Covered in part, in many shades.
           size_t uCovered = 0;
           // The sum and the sum of squares give the variance in one pass: the mean of the squares
           // less the square of the mean. Brightnesses of 100 and 120 give 12,200 - 12,100 = 100,
           // over the limit of 60, while one flat colour gives 0.
           double fSum = 0.0, fSquares = 0.0;
           for (const auto& t : first) {
             if (t[3] < 128) continue;
             ++uCovered;
             const double fLuma = 0.3 * t[0] + 0.59 * t[1] + 0.11 * t[2];
             fSum += fLuma;
             fSquares += fLuma * fLuma;
           }
           const double fShare = double(uCovered) / double(first.size());
           EXPECT_GT(fShare, 0.05) << tool.toString() << ": a model, not a blank icon";
           EXPECT_LT(fShare, 0.95) << tool.toString() << ": the model, not a filled square";
           const double fMean = uCovered != 0 ? fSum / double(uCovered) : 0.0;
           const double fVariance = uCovered != 0 ? fSquares / double(uCovered) - fMean * fMean : 0.0;
           EXPECT_GT(fVariance, 60.0) << tool.toString() << ": lit, not one flat colour";
           // Not the picture file, whichever way up the texture's rows run.
           const Texels picture = loadPicture(std::string(szData) + "/Data/Textures/Gui/ToolIcons/" +
                                                  ItemIcons::pictureFileName(tool),
                                              uSide);
           // The picture must really load. Without this check a missing file would skip the
           // comparison below without a word.
           EXPECT_EQ(picture.size(), first.size()) << "the tool's picture file is shipped";
           if (picture.size() == first.size()) {
             // Both ways up are tested, because a flipped copy of the file would differ from it in
             // one reading and would slip through a single check.
             EXPECT_GT(differingShare(first, picture, uSide, false), 0.4) << tool.toString();
             EXPECT_GT(differingShare(first, picture, uSide, true), 0.4) << tool.toString();
           }
           // A second draw into a texture of the test's own.
           MyGUI::ITexture* pAgain = render.createTexture("IconDrawnAgain");
           // Size and format are those of the icon, so the two read-backs can be compared texel by
           // texel.
           pAgain->createManual(int(uSide), int(uSide), MyGUI::TextureUsage::RenderTarget,
                                MyGUI::PixelFormat::R8G8B8A8);
           EXPECT_TRUE(icons.drawInto(tool, pAgain));
           const Texels second = readTexture(pAgain);
           // The texture is read back before it is destroyed, and it must be gone before the loop
           // comes to the next tool, which creates one under the same name.
           render.destroyTexture(pAgain);
           EXPECT_EQ(second.size(), first.size());
           if (second.size() != first.size()) continue;
           int iWorst = 0;
           for (size_t u = 0; u < first.size(); ++u)
             for (size_t c = 0; c < 4; ++c)
               iWorst = std::max(iWorst, std::abs(first[u][c] - second[u][c]));
           // The worst single channel counts and not an average, so one wrong texel is enough to
           // fail. Two levels are left for rounding.
           EXPECT_LE(iWorst, 2) << tool.toString() << ": the same picture each draw";
         }
         return true;
       }},
  };
  play(vecSteps);
}

// The "Mod" tab of a creative game with a package installed: it shows the package's section, headed
// by its name and creator, holding its block (the catalogue grid and the search results hidden);
// the block dragged from the section onto hotbar slot 4 is the player's there; "All" brings the
// catalogue back.
TEST_F(InventoryProgram, TheModTabShowsTheInstalledPackagesItemsAndOneDraggedOntoTheHotbarStaysThere) {
  const Uuid kBrick = Uuid::fromString("7b0d1c2e-3f40-4a51-8b62-c7d8e9f0a1b2");
  // The package has to be on disk and in the list before play starts the new game.
  installModOfOneBlock("6a0d1c2e-3f40-4a51-8b62-c7d8e9f0a1b3", "Brick kit", kBrick);
  MyGUI::IntPoint from, to;
  int iWait = 0;
  // Null is returned unless there is exactly one section, so a step waits while the section is
  // being built and fails if a second one appears.
  auto section = []() -> InventoryModGui::ModItem* {
    const auto& vecSections = inventory().getModBox().getSections();
    return vecSections.size() == 1 ? vecSections.front().get() : nullptr;
  };
  const std::vector<Step> vecSteps = {
      {"the package's block is a shape of the game", [](Rigwork&, MyPlayer&) {},
       [&](Rigwork&, MyPlayer&) { return g_rigworkShapeManager->exists(kBrick); }},
      {"I opens the inventory window, whose tabs offer Mod",
       [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) {
         // The tab must be offered while its panel is still hidden, so that the click in a later
         // step is what brings the panel up.
         return inventory().isActive() && inventory().getModTab() != nullptr &&
                inventory().getModTab()->getInheritedVisible() &&
                !inventory().getModPanel()->getInheritedVisible();
       }},
      {"each of the seven tabs shows its whole caption inside its button",
       [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 4) return false;
         size_t uTabs = 0;
         for (const char* szTab : {"All", "tool", "block", "interactive", "part", "consumable", "Mod"}) {
           auto* pTab = GuiHelpersCommon::findWidget<MyGUI::Button>(inventory().getWindowPanel(), szTab);
           // A tab that is missing or hidden is passed over here, and the count of seven after the
           // loop reports it.
           if (pTab == nullptr || !pTab->getInheritedVisible()) continue;
           ++uTabs;
           const std::string sCaption = pTab->getCaption().asUTF8();
           // A caption that still holds the opening of a MyGUI language tag was never replaced by
           // its translated text.
           EXPECT_FALSE(sCaption.empty() || sCaption.find("#{") != std::string::npos) << szTab;
           // A caption wider than its text area is drawn cut at both ends.
           EXPECT_LE(pTab->getTextSize().width, pTab->getTextRegion().width)
               << szTab << " '" << sCaption << "' in a button " << pTab->getWidth() << " px wide";
         }
         EXPECT_EQ(uTabs, 7u);
         const Frame frame = readFrame(game);
         if (frame.valid()) keepShot(frame, "h73-inventory-tabs");
         return frame.valid();
       }},
      {"a click on Mod shows the package's section in place of the catalogue",
       [&](Rigwork&, MyPlayer& player) {
         // Hotbar slot 4 starts empty, so that only the drag can put the block there.
         player.setHotbarItem(3, Uuid());
         // The slot was emptied just before, and the check below waits until the player reports it
         // empty, so a leftover item cannot pass for the dragged one.
         const MyGUI::IntPoint at = middle(inventory().getModTab());
         click(at.left, at.top);
         iWait = 0;
       },
       [&](Rigwork& game, MyPlayer& player) {
         if (!player.getHotbarItem(3).isNil()) return false;
         InventoryModGui::ModItem* pSection = section();
         if (pSection == nullptr || !inventory().getModPanel()->getInheritedVisible()) return false;
         // These are judged on each frame from the moment the panel shows until the step ends, so
         // the section has to be complete as soon as it is visible.
         EXPECT_EQ(inventory().getCategory(), "Mod");
         EXPECT_FALSE(inventory().getMainGrid().getItemBox()->getInheritedVisible());
         EXPECT_FALSE(inventory().getSearchGrid().getItemBox()->getInheritedVisible());
         EXPECT_EQ(captionOf(pSection->pLabelPanel, "ModName"), "Brick kit");
         EXPECT_EQ(captionOf(pSection->pLabelPanel, "CreatorName"), "Test maker");
         EXPECT_EQ(pSection->grid.getItemCount(), 1u);
         // The order guards the item against null, and the frame counter comes last, so the four
         // frames are counted only while both cells are laid out. This also fills from and to for
         // the drag.
         if (pSection->grid.getItem(0) == nullptr || pSection->grid.getItem(0)->uuid != kBrick ||
             !cellCentre(pSection->grid, 0, from) || !cellCentre(inventory().getHotbarGrid(), 3, to) ||
             ++iWait < 4)
           return false;
         const Frame frame = readFrame(game);
         if (frame.valid()) keepShot(frame, "h67-inventory-mod-tab");
         return frame.valid();
       }},
      {"the block dragged from the section onto hotbar slot 4 is the player's there",
       [&](Rigwork&, MyPlayer&) {
         moveTo(from.left, from.top);
         iWait = 0;
       },
       [&](Rigwork&, MyPlayer& player) {
         // Press, drag and release share one step here: the press on frame 2, the moves on frames
         // 4 to 11, the release on frame 13. On frame 4 the pointer has gone 1/8 of the way and on
         // frame 11 all of it.
         ++iWait;
         if (iWait == 2) button(from.left, from.top, true);
         if (iWait > 3 && iWait <= 11)
           moveTo(from.left + (to.left - from.left) * (iWait - 3) / 8,
                  from.top + (to.top - from.top) * (iWait - 3) / 8);
         if (iWait == 13) button(to.left, to.top, false);
         return iWait > 13 && player.getHotbarItem(3) == kBrick;
       }},
      {"All brings the catalogue back and hides the section",
       [](Rigwork&, MyPlayer&) {
         MyGUI::Widget* pAll = inventory().getWindowPanel()->findWidget("All");
         ASSERT_NE(pAll, nullptr);
         const MyGUI::IntPoint at = middle(pAll);
         click(at.left, at.top);
       },
       [&](Rigwork&, MyPlayer&) {
         // The empty category stands for the whole catalogue. The panel must be gone and the grid
         // back, so that both sides of the switch are checked.
         return inventory().getCategory().empty() && !inventory().getModPanel()->getInheritedVisible() &&
                inventory().getMainGrid().getItemBox()->getInheritedVisible();
       }},
  };
  play(vecSteps);
}

} // namespace

namespace {

// What a tool's icon shows: the share of it covered, how varied its shades and how much of the
// covered part is in colour rather than grey.
struct ToolIconLook {
  // Coverage is a share of all texels and colour a share of the covered ones. The variance is in
  // squared brightness levels, so it has no upper limit of 1.
  double fCovered = 0.0, fVariance = 0.0, fColoured = 0.0;
};
ToolIconLook toolIconLook(const Texels& texels) {
  ToolIconLook look;
  size_t uCovered = 0, uColoured = 0;
  double fSum = 0.0, fSquares = 0.0;
  for (const auto& t : texels) {
    // The alpha limit, the brightness weights and the variance formula match those of the
    // single-icon test, so the limits of 0.05, 0.95 and 60 mean the same in both.
    if (t[3] < 128) continue;
    ++uCovered;
    const double fLuma = 0.3 * t[0] + 0.59 * t[1] + 0.11 * t[2];
    fSum += fLuma;
    fSquares += fLuma * fLuma;
    // The spread between the strongest and the weakest channel tells colour from grey: (200, 60,
    // 50) spreads by 150 and counts, (120, 115, 110) by 10 and does not.
    uColoured += std::max({t[0], t[1], t[2]}) - std::min({t[0], t[1], t[2]}) > 40;
  }
  // A texture that could not be read, or one that is wholly clear, gives zeros without dividing by
  // zero, and the caller's lower bounds then fail.
  if (uCovered == 0 || texels.empty()) return look;
  look.fCovered = double(uCovered) / double(texels.size());
  const double fMean = fSum / double(uCovered);
  look.fVariance = fSquares / double(uCovered) - fMean * fMean;
  look.fColoured = double(uColoured) / double(uCovered);
  return look;
}

// Every tool the creative catalogue lists shows its model in its own colours, in a new game and in
// the same game opened again with -last_save.
TEST_F(InventoryProgram, EveryCatalogueToolsIconShowsItsModelInColourInANewGameAndAfterLastSave) {
  struct Tool {
    const char* szName;
    const char* szUuid;
  };
  const std::vector<Tool> vecTools = {
      {"connect tool", "fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce"},
      {"handbook", "3384010e-bc1c-42bb-83ef-dbc78a1f9636"},
      {"builder", "ed185725-ea12-43fc-9cd7-4295d0dbf88b"},
      {"lifter", "5cc12f03-275e-4c8e-b013-79fc0f913e1b"},
      {"painter", "8c7efc37-cd7c-4262-976e-39585f8527bf"},
      {"hammer", "262aa73a-ca62-4d27-8c96-c3566352bd8a"},
      {"paint tool", "c60b9627-fc2b-4319-97c5-05921cb976c6"},
      {"welder", "3cbe7ddb-f57f-43e8-b2bd-18a6df88da12"},
      {"sledgehammer", "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01"},
  };
  // The key joins the start and the tool, as in "new game hammer". The map outlives both runs of
  // the program, which is how their icons come to be compared.
  std::map<std::string, ToolIconLook> mapLooks;
  int iWait = 0;
  auto steps = [&](const std::string& sStart) {
    // The second step copies sStart, since the parameter is gone when the step runs, long after
    // this function has returned. The other captures refer to the test's own locals, which live
    // until both plays are over.
    return std::vector<Step>{
        {"the catalogue's tool icons are drawn", [&](Rigwork&, MyPlayer&) { iWait = 0; },
         [&](Rigwork&, MyPlayer&) {
           ItemIcons& icons = inventory().getIcons();
           for (const Tool& tool : vecTools)
             icons.textureFor(Uuid::fromString(tool.szUuid));
           return ++iWait > 4 && icons.getPendingCount() == 0;
         }},
        {"each icon is looked at", [](Rigwork&, MyPlayer&) {},
         [&, sStart](Rigwork&, MyPlayer&) {
           ItemIcons& icons = inventory().getIcons();
           for (const Tool& tool : vecTools) {
             MyGUI::ITexture* pIcon = MyGUI::RenderManager::getInstance().getTexture(
                 icons.textureFor(Uuid::fromString(tool.szUuid)));
             // An icon without a texture is stored as an all-zero look, so the tool is still
             // judged below and fails there under its own name.
             mapLooks[sStart + " " + tool.szName] =
                 pIcon != nullptr ? toolIconLook(readTexture(pIcon)) : ToolIconLook();
           }
           return true;
         }},
    };
  };
  const std::vector<Step> vecNew = steps("new game"), vecAgain = steps("-last_save");
  play(vecNew);
  // The second play uses the same user folder, so -last_save finds the game that the first play
  // made. The order of the two calls cannot be swapped.
  play(vecAgain, {"-last_save"});
  for (const Tool& tool : vecTools) {
    // If a play never reached its looking step, the map gives an all-zero look for the missing
    // key, and the lower bounds report it.
    const ToolIconLook fresh = mapLooks["new game " + std::string(tool.szName)];
    const ToolIconLook again = mapLooks["-last_save " + std::string(tool.szName)];
    for (const ToolIconLook& look : {fresh, again}) {
      EXPECT_GT(look.fCovered, 0.05) << tool.szName << ": a model, not a blank icon";
      EXPECT_LT(look.fCovered, 0.95) << tool.szName << ": the model, not a filled square";
      EXPECT_GT(look.fVariance, 60.0) << tool.szName << ": lit, not one flat colour";
      EXPECT_GT(look.fColoured, 0.05) << tool.szName << ": in its colours, not grey";
    }
    // The same picture however the game was started.
    EXPECT_NEAR(again.fCovered, fresh.fCovered, 0.02) << tool.szName;
    // The colour share gets its own comparison, as an icon that turned grey would keep its outline
    // and so its coverage.
    EXPECT_NEAR(again.fColoured, fresh.fColoured, 0.05)
        << tool.szName << " lost its colours after -last_save";
  }
}

} // namespace

namespace {

// The content tool's icon atlas of the game's data: its picture read back, and the top-left pixel
// of each item's icon by the uuid text its description indexes.
struct IconAtlas {
  // The sizes stay 0 when the description or the picture could not be read, which the test asserts
  // before it uses the atlas. uSide is the side of one icon, not of the picture.
  uint32_t uWidth = 0, uHeight = 0, uSide = 0;
  std::vector<std::array<uint8_t, 4>> vecPixels; // top row first
  std::map<std::string, std::pair<int, int>> mapIcons;
  // There is no range check, so the caller must keep the coordinates inside the picture.
  const std::array<uint8_t, 4>& at(uint32_t uX, uint32_t uY) const { return vecPixels[uY * uWidth + uX]; }
};

IconAtlas readIconAtlas(const std::filesystem::path& gui) {
  IconAtlas atlas;
  const std::string sXml = readAll(gui / "IconMap.xml");
  // Only the first of the two numbers is kept, so icons are taken to be square. In the second
  // pattern a frame must follow its index directly: a name with the point "96 192" gives the icon
  // whose top left pixel is at x = 96, y = 192.
  const std::regex kSize(R"re(size="(\d+) \d+")re");
  const std::regex kIndex(R"re(<Index name="([^"]+)">\s*<Frame point="(\d+) (\d+)")re");
  std::smatch size;
  if (std::regex_search(sXml, size, kSize)) atlas.uSide = uint32_t(std::stoul(size[1]));
  // The matches are walked through the whole text. Should a name come twice, the later entry
  // replaces the earlier one.
  for (auto it = std::sregex_iterator(sXml.begin(), sXml.end(), kIndex); it != std::sregex_iterator(); ++it)
    atlas.mapIcons[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
  FIBITMAP* pLoaded = FreeImage_Load(FIF_PNG, (gui / "IconMap.png").string().c_str(), 0);
  // The icon positions are already filled in at this point, so it is the width of 0 that tells the
  // caller there is no picture.
  if (pLoaded == nullptr) return atlas;
  FIBITMAP* pBitmap = FreeImage_ConvertTo32Bits(pLoaded);
  FreeImage_Unload(pLoaded);
  atlas.uWidth = FreeImage_GetWidth(pBitmap);
  atlas.uHeight = FreeImage_GetHeight(pBitmap);
  for (uint32_t y = 0; y < atlas.uHeight; ++y) {
    // FreeImage counts rows from the bottom while the description counts from the top, so the rows
    // are turned over here: row 0 takes the file's last scan line.
    const uint8_t* pLine = FreeImage_GetScanLine(pBitmap, int(atlas.uHeight - 1 - y));
    for (uint32_t x = 0; x < atlas.uWidth; ++x)
      atlas.vecPixels.push_back({pLine[x * 4 + FI_RGBA_RED], pLine[x * 4 + FI_RGBA_GREEN],
                                 pLine[x * 4 + FI_RGBA_BLUE], pLine[x * 4 + FI_RGBA_ALPHA]});
  }
  FreeImage_Unload(pBitmap);
  return atlas;
}

// How far the frame's picture in a widget is from the atlas's icon scaled onto it: the mean
// difference of a channel over the icon's solid pixels, and how many such pixels there were.
std::pair<double, size_t> atlasDifference(const Frame& frame, MyGUI::IntCoord c, const IconAtlas& atlas,
                                          std::pair<int, int> at) {
  // Each widget pixel takes the atlas pixel at its own centre. With icons of 96 and a widget of
  // 48, column 0 reads (0 + 48) / 48 = 1 and column 47 reads (4512 + 48) / 48 = 95, so the lookup
  // stays within the icon.
  double fSum = 0.0;
  size_t uCount = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const int iX = c.left + x, iY = c.top + y;
      if (iX < 0 || iY < 0 || iX >= int(frame.uWidth) || iY >= int(frame.uHeight)) continue;
      const auto& a =
          atlas.at(uint32_t(at.first + (x * int(atlas.uSide) + int(atlas.uSide) / 2) / c.width),
                   uint32_t(at.second + (y * int(atlas.uSide) + int(atlas.uSide) / 2) / c.height));
      // Where the icon is partly clear the frame shows a mix with the cell's ground, so only
      // nearly solid pixels can be compared with the atlas.
      if (a[3] < 250) continue;
      const auto p = frame.at(iX, iY);
      fSum += (std::abs(p[0] - a[0]) + std::abs(p[1] - a[1]) + std::abs(p[2] - a[2])) / 3.0;
      ++uCount;
    }
  // With no pixel compared the result is 255, the largest difference there can be, so an icon that
  // is off the frame or wholly clear fails the limit.
  return {uCount == 0 ? 255.0 : fSum / double(uCount), uCount};
}

// The search goes depth first and returns the first image box whose name ends in ItemIcon, so a
// prefix in front of the name does no harm.
MyGUI::ImageBox* findIcon(MyGUI::Widget* pWidget) {
  if (pWidget == nullptr) return nullptr;
  const std::string& sName = pWidget->getName();
  // The length is checked first, because the subtraction is unsigned and would wrap for a shorter
  // name.
  if (sName.size() >= 8 && sName.compare(sName.size() - 8, 8, "ItemIcon") == 0)
    if (auto* pImage = pWidget->castType<MyGUI::ImageBox>(false)) return pImage;
  for (size_t u = 0; u < pWidget->getChildCount(); ++u)
    if (MyGUI::ImageBox* pFound = findIcon(pWidget->getChildAt(u))) return pFound;
  return nullptr;
}

} // namespace

// After the content tool has drawn the icons of the game's data into its atlas, the inventory's
// cells show the atlas's pictures: read back from the game's frame, each visible catalogue cell
// is its item's picture of the atlas.
TEST_F(InventoryProgram, AfterTheContentToolDrewTheAtlasTheInventoryShowsItsIcons) {
#ifndef RIGWORK_KILNWORKS
  // The path of the tool is built in as a macro. Without it there is no atlas to draw, so the test
  // is skipped and not failed.
  GTEST_SKIP() << "Kilnworks is not built";
#else
  // This game plays on another install (the tool's copy), after the tool ran on its user folder.
  m_bStartCache = false;
  // The tool writes into the data roots: a copy of the shipped data is the install of both programs.
  const std::filesystem::path install = m_user / "install";
  std::filesystem::create_directories(install);
  // The recursive option is needed to bring the subfolders along. Working on a copy also keeps the
  // atlas that the tool writes away from the data the other tests read.
  std::filesystem::copy(std::getenv("RIGWORK_TEST_DATA"), install / "data",
                        std::filesystem::copy_options::recursive);
  // The variable has to be set before the tool starts, since a child process takes over the
  // environment as it is at that moment. The game started later in this process sees it too.
  setenv("RIGWORK_INSTALL_DIR", install.c_str(), 1);
  // The quotes let the tool's path hold spaces, and the redirection sends error output into the
  // same pipe, so it appears in the failure message.
  const std::string sCommand = std::string("'") + RIGWORK_KILNWORKS + "' --hidden 2>&1";
  FILE* pPipe = popen(sCommand.c_str(), "r");
  ASSERT_NE(pPipe, nullptr);
  std::string sToolOutput;
  std::array<char, 4096> arrBuffer{};
  // The pipe is read to its end before pclose: a tool that fills an unread pipe would stop and
  // wait, and so would the test.
  for (size_t uRead; (uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0;)
    sToolOutput.append(arrBuffer.data(), uRead);
  // pclose waits for the tool and gives its status. Only the last 4000 characters of the output
  // are shown, which is where the reason for a failure usually stands.
  ASSERT_EQ(pclose(pPipe), 0) << sToolOutput.substr(sToolOutput.size() > 4000 ? sToolOutput.size() - 4000
                                                                              : 0);
  // The atlas is read only after the tool has ended well, and from the copy, so these are the
  // pictures it has just drawn.
  const IconAtlas atlas = readIconAtlas(install / "data/Data/Gui");
  ASSERT_GT(atlas.uWidth, 0u);
  ASSERT_GT(atlas.uSide, 0u);
  size_t uCompared = 0;
  int iWait = 0;
  const std::vector<Step> vecSteps = {
      {"the game settles", [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork&, MyPlayer&) { return ++iWait > 30; }},
      {"I opens the inventory window over the catalogue",
       [](Rigwork&, MyPlayer&) { tap(SDL_SCANCODE_I, SDLK_i); },
       [&](Rigwork&, MyPlayer&) {
         return inventory().isActive() && inventory().getMainGrid().getItemCount() > 0;
       }},
      {"each visible cell of a game item shows its picture of the atlas",
       [&](Rigwork&, MyPlayer&) { iWait = 0; },
       [&](Rigwork& game, MyPlayer&) {
         if (++iWait < 6) return false;
         const Frame frame = readFrame(game);
         if (!frame.valid()) return false;
         keepShot(frame, "inventory-atlas-icons");
         ShapeGridGui& grid = inventory().getMainGrid();
         MyGUI::IntPoint centre;
         // Eight compared cells are enough. Only cells that really were compared raise the count,
         // so skipped ones do not use up the limit.
         for (size_t u = 0; u < grid.getItemCount() && uCompared < 8; ++u) {
           const ItemData* pItem = grid.getItem(u);
           // The centre itself is not used: the call serves to leave out cells that are scrolled
           // or cut off, whose pixels in the frame would not be the icon's.
           if (pItem == nullptr || !cellCentre(grid, int32_t(u), centre)) continue;
           const auto it = atlas.mapIcons.find(pItem->uuid.toString());
           // Items without an entry in the atlas are passed over, as there is no picture to
           // compare them with.
           if (it == atlas.mapIcons.end()) continue;
           MyGUI::ImageBox* pIcon = findIcon(grid.getCellWidget(u));
           EXPECT_NE(pIcon, nullptr);
           if (pIcon == nullptr) continue;
           EXPECT_NE(pIcon->getItemResource(), nullptr)
               << pItem->uuid.toString() << " shows no atlas picture";
           if (pIcon->getItemResource() == nullptr) continue;
           // The resource shows where the picture comes from, and the pixel comparison below shows
           // that it is the right one, so a wrong index into the atlas is caught as well.
           EXPECT_EQ(pIcon->getItemResource()->getResourceName(), "ItemIconsSet0");
           const auto [fDifference, uPixels] =
               atlasDifference(frame, pIcon->getAbsoluteCoord(), atlas, it->second);
           // An average over a handful of pixels would say little, so more than 50 solid ones are
           // asked for before the difference is trusted.
           EXPECT_GT(uPixels, 50u) << pItem->uuid.toString();
           EXPECT_LT(fDifference, 24.0) << pItem->uuid.toString() << " differs from its atlas picture";
           ++uCompared;
         }
         return true;
       }},
  };
  play(vecSteps);
  // Since cells can be skipped for several reasons, the loop could pass without comparing
  // anything; this lower limit keeps such a run from counting as a success.
  EXPECT_GE(uCompared, 4u) << "cells compared with the atlas";
#endif
}

} // namespace inventory_program_test

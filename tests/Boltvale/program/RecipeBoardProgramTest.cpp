// The recipe board beside the survival spawn, met through the real window: E at it opens its
// script's window with a row for each of the craftbot's recipes, the first one marked as chosen and
// turning in the preview; a click on another row's button shows that recipe's materials against what the
// player carries, and the count follows the inventory while the window is open; once the player holds them
// all the board says so and its sparkle plays over the preview; Close and Escape close it.
#include "BuildingDriver.h"
#include "FrameReadBack.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/hud/GenericLuaGui.h"
#include "effect/Effect.h"

#include <MyGUI.h>

namespace recipe_board_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;

const Uuid kBoard = Uuid::fromString("d8104dc4-a8c3-5041-921a-42846173fda5");
constexpr char kLayout[] = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard.layout";

// Answers nullptr when no exclusive window is open or when it is another one; the layout path
// tells the board from other script windows.
GenericLuaGui* board() {
  GuiBase* pGui =
      g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
  auto* pWindow = dynamic_cast<GenericLuaGui*>(pGui);
  return pWindow != nullptr && pWindow->getLayoutPath() == kLayout ? pWindow : nullptr;
}

MyGUI::ItemBox* grid(GenericLuaGui& window, const std::string& sName) {
  for (const GenericLuaGui::LuaGrid& grid : window.getGrids())
    if (grid.sName == sName) return grid.pBox;
  return nullptr;
}

// The data behind a material row, not its drawn widgets. The false makes a row with data of
// another type answer nullptr instead of throwing.
const Json::Value* cell(GenericLuaGui& window, size_t uIndex) {
  MyGUI::ItemBox* pBox = grid(window, "MaterialGrid");
  return pBox != nullptr && uIndex < pBox->getItemCount() ? pBox->getItemDataAt<Json::Value>(uIndex, false)
                                                          : nullptr;
}

// A caption in a cell of one of the board's grids, as drawn.
std::string shown(GenericLuaGui& window, const std::string& sGrid, size_t uIndex, const std::string& sText) {
  // A row has a widget only while the box shows it. The "<no cell>" answer keeps a missing cell
  // apart from an empty caption, so a check for "" cannot pass on a row that is not there.
  MyGUI::ItemBox* pBox = grid(window, sGrid);
  MyGUI::Widget* pCell = pBox != nullptr ? pBox->getWidgetByIndex(uIndex) : nullptr;
  MyGUI::Widget* pText = pCell != nullptr ? pCell->findWidget(sText) : nullptr;
  return pText != nullptr ? pText->castType<MyGUI::TextBox>()->getCaption().asUTF8()
                          : std::string("<no cell>");
}

std::string shownCount(GenericLuaGui& window, size_t uIndex) {
  return shown(window, "MaterialGrid", uIndex, "Quantity");
}

// The button of a recipe row, which the player clicks to choose it.
MyGUI::Widget* recipeButton(GenericLuaGui& window, size_t uIndex) {
  // nullptr while the row has no widget, so a step can try again in a later frame.
  MyGUI::ItemBox* pBox = grid(window, "RecipeGrid");
  MyGUI::Widget* pCell = pBox != nullptr ? pBox->getWidgetByIndex(uIndex) : nullptr;
  return pCell != nullptr ? pCell->findWidget("Choose") : nullptr;
}

// The container as the host's managers hold it. The checks read the player's side through
// carried() instead, so a gift has to travel from one to the other to be seen.
Container* hostInventory(MyPlayer& player) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  return pPlayer && g_rigworkContainerManager2
             ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
             : nullptr;
}

// The host adds a stack to the first empty slot of the player's inventory.
bool give(MyPlayer& player, const Uuid& item, int64_t iCount) {
  Container* pInventory = hostInventory(player);
  if (pInventory == nullptr) return false;
  // Stops at the first empty slot or at the end: with slots 0 and 1 taken, uSlot is 2. A full
  // inventory answers false before a transaction is opened.
  uint16_t uSlot = 0;
  while (uSlot < pInventory->getSize() && !pInventory->getSlot(uSlot).isEmpty())
    ++uSlot;
  if (uSlot == pInventory->getSize()) return false;
  // The chain below stops at the first failure, so commit() is reached only with an open
  // transaction and a slot that was set.
  ContainerTransactionScope transaction(*g_rigworkContainerManager2);
  return transaction.isOpen() &&
         g_rigworkContainerManager2->setItem(pInventory->getId(), uSlot, item, iCount) &&
         transaction.commit();
}

// The sparkle's amber over the preview canvas (the items shown are grey and brown).
int amberIn(const Frame& frame, const MyGUI::IntCoord& c) {
  int iAmber = 0;
  for (int y = c.top; y < c.top + c.height; ++y)
    for (int x = c.left; x < c.left + c.width; ++x) {
      const std::array<int, 3> rgb = frame.at(x, y);
      // Much red and green with little blue: (230, 180, 60) counts, while a grey of (210, 210,
      // 210) fails on its blue.
      if (rgb[0] > 200 && rgb[1] > 150 && rgb[2] < 120) ++iAmber;
    }
  return iAmber;
}

int64_t carried(MyPlayer& player, const Uuid& item) {
  const Container* pMine = player.getInventory().getContainer();
  return pMine != nullptr ? pMine->count(item) : 0;
}

} // namespace

// Each step has a name, an action that starts it and a check that answers true once it is done.
// The steps share the locals below, so their order matters: a later one uses the controller,
// window, material and counts that earlier ones stored.
TEST_F(BuildingProgram, TheRecipeBoardListsTheCraftbotsRecipesWithTheirPreviewAndWhatThePlayerHolds) {
  std::string sFailed, sSeen;
  std::shared_ptr<ControllerBase> pBoard;
  auto boardCentre = [] {
    for (const auto& pShape : hostShapes())
      if (pShape->getUuid() == kBoard) return shapeCentre(*pShape);
    return Vec3(NAN);
  };
  // Set by the step that first opens the board and used by all steps after it, also once the
  // window has been closed and opened again.
  GenericLuaGui* pWindow = nullptr;
  Uuid material;
  int64_t iNeed = 0, iHeld = 0;
  int iWait = 0;
  // A click spread over several calls, one for each check: the first points, the third presses,
  // the fourth releases, and from the fifth on it answers true without clicking again. The pause
  // lets the pointer rest on the widget before the press. iWait must be 0 at the start, so the
  // steps that click reset it in their action.
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  auto pressE = [] {
    key(SDL_SCANCODE_E, SDLK_e, true);
    key(SDL_SCANCODE_E, SDLK_e, false);
  };
  const std::vector<Step> vecSteps = {
      {"the board stands beside the spawn", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // Kept for the next step, which compares its id with the controller of the shape aimed
         // at.
         pBoard = controllerOfKind(kBoard);
         return pBoard != nullptr;
       }},
      {"the view turns onto the board", [&](MyPlayer& player) { steer(player, boardCentre()); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         const Vec3 eye = player.getEyePosition(), centre = boardCentre();
         // Written anew at each check, so a failure reports the last eye, board and aim.
         sSeen = "eye (" + std::to_string(eye.x) + ", " + std::to_string(eye.y) + ", " +
                 std::to_string(eye.z) + "), board (" + std::to_string(centre.x) + ", " +
                 std::to_string(centre.y) + ", " + std::to_string(centre.z) + "), aimed " +
                 (pShape ? pShape->getUuid().toString() : "nothing");
         // steer() stands first because it also turns the view: behind the shape tests it would
         // not run while the aim is still off the board.
         return steer(player, centre) && pShape != nullptr && pShape->m_uControllerId == pBoard->getId();
       }},
      {"E opens the board over the recipes with the first one chosen and turning",
       [&](MyPlayer&) {
         iWait = 0;
         pressE();
       },
       [&](MyPlayer&) {
         pWindow = board();
         if (pWindow == nullptr || !pWindow->isActive() || !pWindow->isPreviewActive()) return false;
         MyGUI::ItemBox* pRecipes = grid(*pWindow, "RecipeGrid");
         if (pRecipes == nullptr) return false;
         // These expectations run at each check until the step ends, so they must hold throughout
         // the wait and not just once.
         EXPECT_GE(pRecipes->getItemCount(), 2u);
         EXPECT_EQ(shown(*pWindow, "RecipeGrid", 0, "Chosen"), ">");
         EXPECT_EQ(shown(*pWindow, "RecipeGrid", 1, "Chosen"), "");
         EXPECT_NE(shown(*pWindow, "RecipeGrid", 1, "RecipeName"), "");
         EXPECT_EQ(pWindow->getPreviewWidget(), "Preview");
         EXPECT_FALSE(pWindow->getPreviewItem().isNil());
         EXPECT_EQ(pWindow->getContainerWatches().size(), 1u) << "the player's inventory";
         // The first nine checks end here and the tenth goes on to the picture, which gives a
         // wrongly started sparkle time to show.
         if (++iWait < 10) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         EXPECT_TRUE(pWindow->getWidgetEffects().empty() ||
                     !pWindow->getWidgetEffects()[0].pEffect->isPlaying());
         // A few stray pixels are allowed; the later step with the sparkle asks for more than 15.
         EXPECT_LT(amberIn(frame, pWindow->getMainPanel()->findWidget("Preview")->getAbsoluteCoord()), 5)
             << "no sparkle while materials are missing";
         return true;
       }},
      {"a click on the second row's button shows its materials against what the player carries",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         MyGUI::Widget* pChoose = recipeButton(*pWindow, 1);
         if (pChoose == nullptr) return false;
         // Keeps answering true after the click, so the lines below can wait for the script
         // without a second click.
         if (!clickOn(pChoose)) return false;
         // The script's answer arrives at its next update: the row is then marked as chosen.
         if (shown(*pWindow, "RecipeGrid", 1, "Chosen") != ">") return false;
         const Json::Value* pData = cell(*pWindow, 0);
         if (pData == nullptr || !(*pData)["itemId"].isString()) return false;
         material = Uuid::fromString((*pData)["itemId"].asString());
         iNeed = (*pData)["quantity"].asInt64();
         // Noted before the host gives anything, as the next step expects exactly iNeed more. With
         // 3 held and 10 needed, the count then has to show 13 against 10.
         iHeld = carried(player, material);
         EXPECT_EQ(grid(*pWindow, "RecipeGrid")->getIndexSelected(), 1u);
         EXPECT_EQ(shown(*pWindow, "RecipeGrid", 0, "Chosen"), "");
         EXPECT_TRUE(pChoose->castType<MyGUI::Button>()->getStateSelected());
         EXPECT_EQ(shownCount(*pWindow, 0), formatItemCountText(uint64_t(iHeld), uint64_t(iNeed)));
         return true;
       }},
      {"what the host gives shows in the open window's count",
       [&](MyPlayer& player) { ASSERT_TRUE(give(player, material, iNeed)); },
       [&](MyPlayer& player) {
         // Waits for both the player's own container and the drawn text, since either may follow
         // the host's change some frames later.
         return carried(player, material) == iHeld + iNeed &&
                shownCount(*pWindow, 0) == formatItemCountText(uint64_t(iHeld + iNeed), uint64_t(iNeed));
       }},
      {"Close closes the board", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // isActive() is asked only once the click is complete, so the step cannot end before the
         // button was released.
         return clickOn(pWindow->getMainPanel()->findWidget("Close")) && !pWindow->isActive();
       }},
      {"E opens it again: now all is held, it says so and sparkles",
       [&](MyPlayer&) {
         iWait = 0;
         pressE();
       },
       [&](MyPlayer&) {
         // Counts from the key press, including checks in which the window is not open yet. The
         // step lasts at least 31 checks, which gives the sparkle time to be drawn before the next
         // step's picture.
         ++iWait;
         if (board() == nullptr || !pWindow->isActive()) return false;
         MyGUI::Widget* pReady = pWindow->getMainPanel()->findWidget("Ready");
         if (!pReady->getVisible() || pWindow->getWidgetEffects().empty()) return false;
         const GenericLuaGui::LuaWidgetEffect& effect = pWindow->getWidgetEffects()[0];
         EXPECT_EQ(effect.sWidget, "Preview");
         EXPECT_TRUE(effect.pEffect->isPlaying());
         EXPECT_EQ(effect.pEffect->getLayer(), GenericLuaGui::kGuiEffectLayer);
         return iWait > 30;
       },
       "h96-recipe-board"},
      {"the preview shows the recipe's item over the window's panel", [](MyPlayer&) {},
       [&](MyPlayer&) {
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h96-recipe-board");
         const MyGUI::IntCoord c = pWindow->getMainPanel()->findWidget("Preview")->getAbsoluteCoord();
         // The panel behind the canvas is one dark colour; the model's faces are lit and coloured.
         int iLit = 0, iAll = 0;
         // Only the middle half of the canvas in each direction is looked at, away from its
         // border. A canvas of 200 by 200 gives 10000 pixels, of which more than 500 must be lit.
         for (int y = c.top + c.height / 4; y < c.top + 3 * c.height / 4; ++y)
           for (int x = c.left + c.width / 4; x < c.left + 3 * c.width / 4; ++x, ++iAll) {
             const std::array<int, 3> rgb = frame.at(x, y);
             if (std::max({rgb[0], rgb[1], rgb[2]}) > 80) ++iLit;
           }
         EXPECT_GT(iLit, iAll / 20) << "lit pixels of the turning item in the canvas";
         // Taken over the whole canvas, not just its middle, as the sparkle may reach past the
         // item.
         EXPECT_GT(amberIn(frame, c), 15) << "the sparkle drawn over the preview";
         return true;
       }},
      {"Escape closes the window",
       [&](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return !pWindow->isActive(); }},
  };
  m_bPlayAtFrameEnd = true;
  // playSteps() gets sFailed by reference, so the name of a failed step is there to print once
  // run() returns.
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  // Prints the log's last 6000 characters. The size is tested first because the subtraction is
  // unsigned: a log of 10000 starts at 4000, and a shorter one is printed whole.
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sSeen << ")\n"
                               << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  EXPECT_TRUE(m_bLeft);
}

} // namespace recipe_board_program_test

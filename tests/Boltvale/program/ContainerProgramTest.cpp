// The chest's window in the whole program: a creative player builds a chest, presses E at it and
// moves items between the chest and the catalogue by dragging and Shift-clicking with synthesised
// mouse and key events. Every move goes to the host as a container transaction; the host's chest
// holds the result and the window shows what the host confirmed.
#include "BuildingDriver.h"
#include "FrameReadBack.h"

#include "Boltvale/items/ContainerGui2.h"
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/items/WorkbenchGui.h"
#include "PlayerScript.h"
#include "gui/PopUpManager.h"

namespace container_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;
using namespace player_script;

const Uuid kChest = Uuid::fromString("cc30b30d-01e2-5966-b311-54c0060ce0ae");

// There is no null test here, so this is for steps that run while the game's windows exist;
// exclusive() below does test the manager.
ContainerGui2& window() { return g_rigworkInGameGuiManager->getContainerGui(); }

// Null stands both for no manager and for no window in front, which is how the closing steps
// recognise that a window has gone.
GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

// The host's chest container.
const Container* hostChest(const std::shared_ptr<ControllerBase>& pChest) {
  // The container is looked up by id on each call instead of being kept, and a null chest gives
  // null, so a check may ask before the chest is built.
  return pChest != nullptr && g_rigworkContainerManager2 != nullptr
             ? g_rigworkContainerManager2->getContainer(pChest->getContainerId())
             : nullptr;
}

// The centre of a cell laid out wholly inside its grid.
bool cellCentre(ShapeGridGui& grid, int32_t iIndex, MyGUI::IntPoint& point) {
  // A negative index, such as a cell not found yet, gives false. On any failure the caller's point
  // keeps its old value.
  MyGUI::Widget* pCell = iIndex >= 0 ? grid.getCellWidget(size_t(iIndex)) : nullptr;
  if (pCell == nullptr || grid.getItemBox() == nullptr) return false;
  const MyGUI::IntCoord c = pCell->getAbsoluteCoord(), box = grid.getItemBox()->getAbsoluteCoord();
  // Only the vertical extent is compared, with two pixels of slack, which leaves out rows that are
  // partly scrolled out of the box. A drag aimed at such a row could miss the visible part of the
  // cell.
  if (c.top < box.top - 2 || c.top + c.height > box.top + box.height + 2) return false;
  point = MyGUI::IntPoint(c.left + c.width / 2, c.top + c.height / 2);
  return true;
}

// The share of the pixels of a rectangle that two frames show differently.
double changedShare(const Frame& a, const Frame& b, MyGUI::IntCoord c) {
  size_t uChanged = 0, uAll = 0;
  // The rectangle is clipped to the first frame, so one that starts at -5 is read from 0. The
  // second frame is read at the same coordinates and must be at least as large.
  for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, int(a.uHeight)); ++y)
    for (int x = std::max(c.left, 0); x < std::min(c.left + c.width, int(a.uWidth)); ++x) {
      const auto p = a.at(x, y), q = b.at(x, y);
      ++uAll;
      // One channel is enough to count a pixel, and the limit itself does not count: a difference
      // of 24 is unchanged, 25 is changed.
      if (std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24) ++uChanged;
    }
  // An empty rectangle gives 0 in place of a division by zero, so it fails a test for a large
  // change and passes one for a small change.
  return uAll == 0 ? 0.0 : double(uChanged) / double(uAll);
}

// The text must consist of digits. SDL places the scancode of 0 after that of 9, so 0 needs its
// own case, while the others count up from 1: '2' gives SDL_SCANCODE_1 + 1.
void typeText(const std::string& sText) {
  for (const char c : sText) {
    const SDL_Scancode eCode = c == '0' ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
    key(eCode, SDL_Keycode(c), true);
    // The text event goes between key down and key up, as in real typing. The zeroed event leaves
    // a terminator after the single character written.
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = c;
    push(text);
    key(eCode, SDL_Keycode(c), false);
  }
}

// Its steps run Lua in the player's script: they play at the frame's end.
class ContainerProgram : public BuildingProgram {
protected:
  ContainerProgram() { m_bPlayAtFrameEnd = true; }
};

// The checks are called again until they return true, and the gestures rely on it: iWait counts
// the calls, and single mouse or key events are sent at chosen counts. The steps share this one
// counter, so a step that counts has to set it to zero in its action. Points, frames and fill
// counts found by one step are also read by later ones.
TEST_F(ContainerProgram, EAtAChestShowsItBesideTheCatalogueAndStacksDraggedBothWaysAreTheHostsMoves) {
  int iWait = 0;
  std::string sFailed;
  Vec3 ground(NAN);
  std::shared_ptr<ControllerBase> pChest;
  Uuid block;
  // Stays -1 until a visible block is found; the drag back and the Shift-click then reuse the same
  // catalogue cell.
  int32_t iBlockCell = -1;
  MyGUI::IntPoint from, to;
  // Reference pictures: closed is the world before the window opens, emptyChest the window before
  // anything is moved. Later frames are compared with them.
  Frame closed, emptyChest;
  uint32_t uUpperFills = 0, uLowerFills = 0;
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  // A drag with the left button from one point to another, a frame for each event.
  auto drag = [&](const MyGUI::IntPoint& a, const MyGUI::IntPoint& b) {
    // The caller sets iWait to zero first. The pointer arrives on call 1, the button goes down on
    // 3, the moves take calls 4 to 11 in eighths of the way, and the release comes on 13. From x
    // 100 to 180, call 4 points at 110 and call 11 at 180.
    ++iWait;
    if (iWait == 1) pointTo(a.left, a.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait > 3 && iWait <= 11)
      pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
    if (iWait == 13) button(SDL_BUTTON_LEFT, false);
    // True from call 14 on, not just once, so a step can go on waiting for the host's answer after
    // the gesture without sending anything again.
    return iWait > 13;
  };
  auto slot = [&](uint16_t u) {
    const Container* pContainer = hostChest(pChest);
    // A missing container or an index past its end gives a default slot, so the checks can read
    // its fields without testing for either.
    return pContainer != nullptr && u < pContainer->getSize() ? pContainer->getSlot(u) : ContainerSlot();
  };
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (Step& step : placeOnBlock(0, kChest))
    vecSteps.push_back(step);
  const std::vector<Step> vecChest = {
      {"a click builds the chest with its empty container",
       [&](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) {
         pChest = controllerOfKind(kChest);
         return hostChest(pChest) != nullptr && hostChest(pChest)->isEmpty();
       }},
      {"the view turns onto the chest", [&](MyPlayer& player) { steer(player, partPoint(pChest)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         // Having steered to the point is not enough: the shape under the aim must belong to this
         // chest's controller, or E would go to whatever stands in front of it.
         if (!steer(player, partPoint(pChest)) || pShape == nullptr ||
             pShape->m_uControllerId != pChest->getId())
           return false;
         // The picture has to be taken here, the last moment before E covers the world. An invalid
         // frame keeps the step waiting for another.
         closed = readFrame(*g_rigwork);
         return closed.valid();
       }},
      {"E opens the chest's window over its twenty slots and the catalogue",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer& player) {
         // The counts alone would not show which containers are open. The ids tie the upper grid
         // to this chest and the lower one to the player's inventory container, although the lower
         // grid lists the catalogue.
         return exclusive() == &window() && window().isActive() &&
                window().getUpperGrid().getItemCount() == 20 && window().getLowerGrid().getItemCount() > 20 &&
                window().getUpperContainerId() == pChest->getContainerId() &&
                window().getLowerContainerId() == player.getInventory().getContainer()->getId();
       }},
      {"the window is drawn over the world", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The fill counts are noted on the first call and compared on the fourth, so a grid that
         // was rebuilt without a change in its container would show as a higher count.
         if (++iWait == 1) {
           uUpperFills = window().getUpperGrid().getFillCount();
           uLowerFills = window().getLowerGrid().getFillCount();
         }
         if (iWait < 4) return false;
         // Frames go by with the containers as they were: neither grid is built again.
         EXPECT_EQ(window().getUpperGrid().getFillCount(), uUpperFills);
         EXPECT_EQ(window().getLowerGrid().getFillCount(), uLowerFills);
         emptyChest = readFrame(*g_rigwork);
         if (!emptyChest.valid()) return false;
         const MyGUI::IntCoord panel = window().getBackPanel()->getAbsoluteCoord();
         EXPECT_GT(changedShare(closed, emptyChest, panel), 0.5) << "the panel covers the world";
         // The strip runs from the window's left edge to ten pixels short of the panel. It is the
         // control for the test above: a change of the whole picture would pass there and fail
         // here. The 0.15 leaves room for movement in the world.
         EXPECT_LT(changedShare(closed, emptyChest, MyGUI::IntCoord(0, 0, std::max(panel.left - 10, 0), 200)),
                   0.15)
             << "beside it the world shows as it did";
         return true;
       }},
      {"a block of the catalogue shows in the lower grid", [](MyPlayer&) {},
       [&](MyPlayer&) {
         ShapeGridGui& lower = window().getLowerGrid();
         // The loop stops at the first hit, and iBlockCell keeps that hit if the step is called
         // again. cellCentre runs for blocks alone and writes its point on success alone, so from
         // belongs to the cell that was chosen.
         for (size_t u = 0; u < lower.getItemCount() && iBlockCell < 0; ++u)
           if (g_rigworkShapeManager->isBlock(lower.getItem(u)->uuid) &&
               cellCentre(lower, int32_t(u), from)) {
             iBlockCell = int32_t(u);
             block = lower.getItem(u)->uuid;
           }
         return iBlockCell >= 0 && cellCentre(window().getUpperGrid(), 0, to);
       }},
      {"the block dragged onto the chest's first slot asks how many", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // drag must be called first on every pass, since the call itself sends the next event;
         // until it is done the dialog is not looked at.
         if (!drag(from, to)) return false;
         return g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive();
       }},
      {"12 and Enter put twelve in the host's chest, and the window shows them",
       [&](MyPlayer&) {
         // The dialog is known to be active from the step before, so the digits and Enter can be
         // sent together in one action.
         typeText("12");
         press(SDL_SCANCODE_RETURN, SDLK_RETURN);
       },
       [&](MyPlayer&) {
         const ItemData* pShown = window().getUpperGrid().getItem(0);
         // The host's slot and the window's item are compared separately, so the step waits for
         // the move and also for its way back to the window. The dialog must have closed as well.
         if (!(slot(0).uuid == block && slot(0).uQuantity == 12 && pShown != nullptr &&
               pShown->uuid == block && pShown->uQuantity == 12 && !g_rigworkPopUpManager->isActive()))
           return false;
         // The chest's new revision rebuilt its grid; the catalogue's grid stayed as it was.
         EXPECT_GT(window().getUpperGrid().getFillCount(), uUpperFills);
         EXPECT_EQ(window().getLowerGrid().getFillCount(), uLowerFills);
         return true;
       }},
      {"the filled slot is drawn apart from the empty one beside it", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // Three calls go by first, so that the frame read on the fourth has the new icon drawn.
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-chest");
         MyGUI::Widget* pFilled = window().getUpperGrid().getCellWidget(0);
         MyGUI::Widget* pEmpty = window().getUpperGrid().getCellWidget(1);
         EXPECT_GT(changedShare(emptyChest, frame, pFilled->getAbsoluteCoord()), 0.2)
             << "the block's icon shows";
         // The empty neighbour is the control: if the grid as a whole had changed its look, the
         // filled cell's difference would prove nothing about the icon.
         EXPECT_LT(changedShare(emptyChest, frame, pEmpty->getAbsoluteCoord()), 0.05);
         return true;
       }},
      {"the stack dragged back onto the catalogue leaves the host's chest",
       [&](MyPlayer&) {
         // The ends of the drag are swapped and measured again, as the grid was rebuilt since. A
         // failed ASSERT leaves this lambda alone, not the test, and marks the test as failed.
         iWait = 0;
         ASSERT_TRUE(cellCentre(window().getUpperGrid(), 0, from));
         ASSERT_TRUE(cellCentre(window().getLowerGrid(), iBlockCell, to));
       },
       [&](MyPlayer&) {
         if (!drag(from, to)) return false;
         const ItemData* pShown = window().getUpperGrid().getItem(0);
         // An emptied cell still has an item, one with a nil uuid, so a null item here means that
         // the grid lacks the cell and does not pass.
         return slot(0).uQuantity == 0 && hostChest(pChest)->isEmpty() && pShown != nullptr &&
                pShown->uuid.isNil();
       }},
      {"a Shift-click on the catalogue's block puts one into the chest",
       [&](MyPlayer&) {
         ASSERT_TRUE(cellCentre(window().getLowerGrid(), iBlockCell, from));
         pointTo(from.left, from.top);
         iWait = 0;
       },
       [&](MyPlayer&) {
         ++iWait;
         // Shift goes down two calls before the button and comes up one call after it, each in a
         // call of its own, so that the click falls wholly within the time Shift is held.
         if (iWait == 2) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
         if (iWait == 4) button(SDL_BUTTON_LEFT, true);
         if (iWait == 5) button(SDL_BUTTON_LEFT, false);
         if (iWait == 6) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
         return iWait > 6 && slot(0).uuid == block && slot(0).uQuantity == 1 &&
                window().getUpperGrid().getItem(0)->uQuantity == 1;
       }},
      {"E closes the window and it lets go of both containers",
       [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         // The id -1 stands for no container. Testing both ids shows that the window dropped its
         // hold and was not merely hidden.
         return exclusive() == nullptr && !window().isActive() && window().getUpperContainerId() == -1 &&
                window().getLowerContainerId() == -1;
       }},
  };
  vecSteps.insert(vecSteps.end(), vecChest.begin(), vecChest.end());

  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// The window belongs to the player's script, so the test works from two sides: it clicks the
// widgets through pBench and reads the script's own field through iRef. The first check sets
// pBench, and the later steps use it without a null test.
TEST_F(ContainerProgram, AScriptsWorkbenchListsTheRecipesCountsThePlayersItemsAndCraftCallsTheScriptBack) {
  int iWait = 0;
  int32_t iRef = -2;
  std::string sFailed, sCrafted;
  WorkbenchGui* pBench = nullptr;
  // The same counting as in a drag, without the way between: pointer on call 1, press on 3,
  // release on 4, true from call 5. The centre is measured on each call.
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    ++iWait;
    if (pWidget == nullptr) return false;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  const std::vector<Step> vecSteps = {
      {"a client script makes a workbench window over the survival recipes and opens it",
       [&](MyPlayer& player) {
         // The empty string means that the script ran without an error. onCraft joins its
         // arguments into one text, so that a single field shows the button's name, the recipe's
         // index and the item's id; if data were no table, its type's name would stand in the id's
         // place.
         EXPECT_EQ(
             runInPlayerScript(player,
                               "self.onCraft = function(self, button, index, data)\n"
                               "  self.crafted = button .. ' ' .. tostring(index) .. ' ' ..\n"
                               "    (type(data) == 'table' and tostring(data.itemId) or type(data)) end\n"
                               "self.bench = bv.gui.createWorkbenchGui()\n"
                               "self.bench:addGridItemsFromFile('RecipeGrid',\n"
                               "  '$SURVIVAL_DATA/CraftingRecipes/workbench.json')\n"
                               "self.bench:setContainer('', self.player:getHotbar())\n"
                               "self.bench:setGridButtonCallback('Craft', 'onCraft')\n"
                               "self.bench:open()",
                               iRef),
             "");
       },
       [&](MyPlayer&) {
         // The cast gives null for another kind of window or none, so the step waits until the
         // script's window is in front.
         pBench = dynamic_cast<WorkbenchGui*>(exclusive());
         return pBench != nullptr && pBench->isActive() && pBench->getRecipeCount() == 3 &&
                pBench->getSidePanel()->getInheritedVisible();
       }},
      {"the first recipe's material shows none held in the player's creative inventory", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         MyGUI::ItemBox* pMaterials = pBench->getMaterialGrid();
         if (pMaterials->getItemCount() != 1) return false;
         MyGUI::Widget* pCount = pMaterials->getWidgetByIndex(0)->findWidget("Quantity");
         EXPECT_EQ(pBench->getContainerId(), player.getInventory().getContainer()->getId());
         // MyGUI reads # and six hex digits as a colour, so the caption is "0" in #f42b2b followed
         // by "/1" in #9f9e9e: none held of the one needed.
         return pCount != nullptr && pCount->castType<MyGUI::TextBox>()->getCaption() == "#f42b2b0#9f9e9e/1";
       }},
      {"the window is drawn with its recipes", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-workbench");
         // The selected recipe's item turns in the preview: a model over the canvas's ground, which
         // its corner shows.
         EXPECT_GT(pBench->getItemPreview().getBodyCount(), 0u);
         MyGUI::Widget* pCanvas = pBench->getSidePanel()->findWidget("Preview");
         EXPECT_NE(pCanvas, nullptr);
         // The missing canvas is already reported by the line above. Returning true ends the step,
         // so that the failure is recorded once instead of on each further call.
         if (pCanvas == nullptr) return true;
         const MyGUI::IntCoord c = pCanvas->getAbsoluteCoord();
         // One pixel in from the corner, where the model is expected not to reach; if it did, the
         // count below would take the ground for the model.
         const auto ground = frame.at(c.left + 1, c.top + 1);
         size_t uCovered = 0;
         for (int y = c.top; y < c.top + c.height; ++y)
           for (int x = c.left; x < c.left + c.width; ++x) {
             const auto p = frame.at(x, y);
             // The three differences are summed here, unlike in changedShare: 20, 20 and 10 make
             // 50 and count as covered, 15 three times makes 45 and does not.
             uCovered +=
                 std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]) > 45;
           }
         EXPECT_GT(double(uCovered) / double(std::max(1, c.width * c.height)), 0.05)
             << "a model in the preview";
         return true;
       }},
      {"a click on the second recipe shows it", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The index counts from zero, so 1 is the second recipe. The selection has to move off
         // the first one, as the index that Craft reports below depends on it.
         return clickOn(pBench->getRecipeGrid()->getWidgetByIndex(1)) && pBench->getSelectedRecipe() == 1;
       }},
      {"Craft reaches the script", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // Read on each call, ahead of the click, so the failure message holds the latest value.
         // The callback's text may turn up some calls after the release, and the step waits for
         // it.
         sCrafted = instanceField(iRef, "crafted");
         return clickOn(pBench->getCraftButton()) &&
                sCrafted == "Craft 1 4fb73361-df4a-58ab-a0ea-a64754965521";
       }},
      {"Escape closes it",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) {
         return exclusive() == nullptr && !pBench->isActive() && pBench->getItemPreview().getBodyCount() == 0;
       }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed)), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (the script heard: " << sCrafted << ")";
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// In a survival game (counted items) the inventory window moves what the mouse button says: a drag
// with the right button takes one item of a stack, one with the middle button the larger half, one
// with the left button the whole stack; each drag is the host's move from the inventory slot to
// the hotbar slot it ended on, and nothing else changes.
TEST_F(ContainerProgram, InTheSurvivalInventoryTheDragsButtonDecidesHowManyItemsTheHostMoves) {
  static const Uuid kWoodBlock = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
  // The ten hotbar slots come first in the container, so the main grid's cell is the slot less 10:
  // 15 - 10 = 5, the sixth cell counted from zero.
  constexpr uint16_t kSlot = 15; // the inventory's sixth cell
  struct Drag {
    uint8_t uButton;
    uint16_t uHotbarSlot;
    int64_t iSource; // what the inventory slot holds afterwards
    int64_t iTarget; // and the hotbar slot
    int64_t iOther;  // and the other hotbar slot, which the drag leaves as it was
  };
  // From a stack of 9: one, then the larger half of the 8 left, then the whole 4 left onto the
  // first slot's one.
  const std::vector<Drag> vecDrags = {
      {SDL_BUTTON_RIGHT, 8, 8, 1, 0}, {SDL_BUTTON_MIDDLE, 9, 4, 4, 1}, {SDL_BUTTON_LEFT, 8, 0, 5, 4}};
  int iWait = 0;
  size_t uDrag = 0;
  std::string sFailed, sState;
  InventoryGui* pWindow = nullptr;
  // Negative results are codes: -1 for no container or a slot past its end, -2 for another item
  // than the wood block. An empty slot gives 0. As the expected counts are zero or more, neither
  // code can be taken for a match.
  auto hostSlot = [](MyPlayer& player, uint16_t uSlot) -> int64_t {
    const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
    const Container* pInventory =
        pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
    if (pInventory == nullptr || uSlot >= pInventory->getSize()) return -1;
    const ContainerSlot& slot = pInventory->getSlot(uSlot);
    return slot.isEmpty() ? 0 : slot.uuid == kWoodBlock ? int64_t(slot.uQuantity) : -2;
  };
  // The conditions run in order, so a failed setItem means that commit is never reached. A nil
  // uuid with count 0 empties a slot. The scope ends with the lambda, which lets the next call
  // open a transaction of its own.
  auto setHost = [](MyPlayer& player, uint16_t uSlot, const Uuid& item, int64_t iCount) {
    const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
    ContainerTransactionScope transaction(*g_rigworkContainerManager2);
    return pPlayer && transaction.isOpen() &&
           g_rigworkContainerManager2->setItem(pPlayer->m_iInventoryContainerId, uSlot, item, iCount) &&
           transaction.commit();
  };
  const std::vector<Step> vecSteps = {
      {"the host puts nine wood blocks in an inventory slot and empties two hotbar slots",
       [&](MyPlayer& player) {
         ASSERT_TRUE(setHost(player, kSlot, kWoodBlock, 9));
         ASSERT_TRUE(setHost(player, 8, Uuid(), 0));
         ASSERT_TRUE(setHost(player, 9, Uuid(), 0));
       },
       [&](MyPlayer& player) {
         // This reads the container through the player's inventory and not through hostSlot, so
         // the step waits until the change shows on the player's side, which the window is about
         // to display.
         const Container* pMine = player.getInventory().getContainer();
         return pMine != nullptr && pMine->getSlot(kSlot).uQuantity == 9 && pMine->getSlot(8).isEmpty() &&
                pMine->getSlot(9).isEmpty();
       }},
      {"I opens the inventory window over the inventory's slots",
       [](MyPlayer&) {
         key(SDL_SCANCODE_I, SDLK_i, true);
         key(SDL_SCANCODE_I, SDLK_i, false);
       },
       [&](MyPlayer&) {
         pWindow = dynamic_cast<InventoryGui*>(exclusive());
         if (pWindow == nullptr || !pWindow->isActive()) return false;
         const ItemData* pItem = pWindow->getMainGrid().getItem(kSlot - 10);
         return pItem != nullptr && pItem->uQuantity == 9 && pWindow->getHotbarGrid().getItemCount() == 10;
       }},
      {"each drag from the stack to a hotbar slot moves what its button takes, on the host",
       [&](MyPlayer&) { iWait = 0, uDrag = 0; },
       [&](MyPlayer& player) {
         // One check plays all three drags: uDrag says which one, iWait how far it has come. It
         // returns false after each finished drag and true once uDrag has reached the end of the
         // list.
         if (uDrag == vecDrags.size()) return true;
         const Drag& drag = vecDrags[uDrag];
         MyGUI::IntPoint a, b;
         if (iWait == 0) {
           // The drag starts once the window shows what the host holds now.
           const ItemData* pItem = pWindow->getMainGrid().getItem(kSlot - 10);
           if (pItem == nullptr || int64_t(pItem->uQuantity) != hostSlot(player, kSlot)) return false;
         }
         // Both centres are measured on each call, ahead of the count. If a cell is not laid out,
         // iWait stands still, so no event of the gesture is skipped.
         if (!cellCentre(pWindow->getMainGrid(), kSlot - 10, a) ||
             !cellCentre(pWindow->getHotbarGrid(), drag.uHotbarSlot, b))
           return false;
         ++iWait;
         if (iWait == 1) pointTo(a.left, a.top);
         if (iWait == 3) button(drag.uButton, true);
         if (iWait > 3 && iWait <= 11)
           pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
         if (iWait == 13) button(drag.uButton, false);
         // The events are all sent by call 13. From call 14 on the check goes on comparing until
         // the host holds the expected counts, so a slow answer costs time and a wrong one fails
         // the step.
         if (iWait < 14) return false;
         sState = "drag " + std::to_string(uDrag) + ": inventory " + std::to_string(hostSlot(player, kSlot)) +
                  ", hotbar " + std::to_string(hostSlot(player, drag.uHotbarSlot));
         if (hostSlot(player, kSlot) != drag.iSource || hostSlot(player, drag.uHotbarSlot) != drag.iTarget)
           return false;
         // The other hotbar slot keeps what the earlier drags left there.
         const uint16_t uOther = drag.uHotbarSlot == 8 ? 9 : 8;
         // For example, the second drag ends on slot 9, and slot 8 must still hold the 1 from the
         // first. The counts of the dragged slots have matched by now, so this is tested once for
         // each drag.
         EXPECT_EQ(hostSlot(player, uOther), drag.iOther) << "drag " << uDrag;
         // With iWait back at 0 the next drag waits again for the window to show the new stack, so
         // that its button takes its share of the right number.
         ++uDrag, iWait = 0;
         return false;
       }},
      {"Escape closes the window",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// The survival game's storage chest beside the spawn: E opens its script's container window with the
// chest above the player's inventory and hotbar. The starting wood dragged from the hotbar goes into
// the chest, and dragged on from the chest (one with the right button, then the rest) into the
// inventory: each drag is the host's move, and the host's two containers hold the same ten wood
// between them after every one.
TEST_F(ContainerProgram, InASurvivalGameTheChestBesideTheSpawnTakesAndGivesBackItemsByDragging) {
  static const Uuid kStorageChest = Uuid::fromString("05212732-99d9-50dd-9903-822e75be4efd");
  static const Uuid kWood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
  struct Drag {
    const char* szWhat;
    ContainerMoves::Grid eFrom; // the window's grid the drag starts on, and its cell
    int32_t iFromCell;
    ContainerMoves::Grid eTo;
    int32_t iToCell;
    uint8_t uButton;
    int64_t iChest;  // the wood the host's chest then holds in its first slot
    int64_t iTarget; // and the player's slot the drag ended on, or left
  };
  std::shared_ptr<ControllerBase> pChest;
  ContainerGui2* pWindow = nullptr;
  int32_t iWoodSlot = -1;
  int iWait = 0;
  size_t uDrag = 0;
  std::string sFailed, sState;
  // Left empty here because the first drag starts from iWoodSlot, which is known once the first
  // step has passed; the action of the drag step fills it.
  std::vector<Drag> vecDrags;
  auto inventory = [](MyPlayer& player) -> const Container* {
    const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(player.getPlayerId());
    return pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  };
  // The same codes as in the test above: -1 for no container or no such slot, 0 for an empty one,
  // -2 for another item. The signed index lets a slot not found yet be passed in as -1.
  auto woodIn = [](const Container* pContainer, int32_t iSlot) -> int64_t {
    if (pContainer == nullptr || iSlot < 0 || iSlot >= int32_t(pContainer->getSize())) return -1;
    const ContainerSlot& slot = pContainer->getSlot(uint16_t(iSlot));
    return slot.isEmpty() ? 0 : slot.uuid == kWood ? int64_t(slot.uQuantity) : -2;
  };
  // Counts the wood in every slot, so wood that landed in the wrong one still shows in the sum; a
  // null container counts as 0.
  auto woodOf = [](const Container* pContainer) {
    int64_t iCount = 0;
    for (uint16_t u = 0; pContainer != nullptr && u < pContainer->getSize(); ++u)
      if (pContainer->getSlot(u).uuid == kWood) iCount += pContainer->getSlot(u).uQuantity;
    return iCount;
  };
  // Anything but Upper and Lower falls to the hotbar's grid. pWindow must be set, which the step
  // that opens the window sees to.
  auto grid = [&](ContainerMoves::Grid e) -> ShapeGridGui& {
    return e == ContainerMoves::Grid::Upper   ? pWindow->getUpperGrid()
           : e == ContainerMoves::Grid::Lower ? pWindow->getLowerGrid()
                                              : pWindow->getHotbarGrid();
  };
  const std::vector<Step> vecSteps = {
      {"a storage chest stands beside the spawn, empty, and the player holds its ten starting wood",
       [](MyPlayer&) {},
       [&](MyPlayer& player) {
         pChest = controllerOfKind(kStorageChest);
         const Container* pMine = inventory(player);
         // The hotbar slot is found by search, not assumed. The conditions below then ask for ten
         // in that slot and ten in all, so the wood is a single stack, and for an empty slot 10,
         // where the second drag will drop.
         for (int32_t i = 0; pMine != nullptr && i < int32_t(ContainerMoves::kHotbarSize); ++i)
           if (woodIn(pMine, i) > 0) iWoodSlot = i;
         return hostChest(pChest) != nullptr && hostChest(pChest)->getSize() == 20 &&
                hostChest(pChest)->isEmpty() && iWoodSlot >= 0 && woodOf(pMine) == 10 &&
                woodIn(pMine, iWoodSlot) == 10 && woodIn(pMine, 10) == 0;
       }},
      {"the view turns onto the chest", [&](MyPlayer& player) { steer(player, partPoint(pChest)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pChest)) && pShape != nullptr &&
                pShape->m_uControllerId == pChest->getId();
       }},
      {"E opens the chest's window over the player's inventory and hotbar",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer& player) {
         pWindow = dynamic_cast<ContainerGui2*>(exclusive());
         if (pWindow == nullptr || !pWindow->isActive()) return false;
         // The hotbar's cells and the container's first ten slots share their numbers, so
         // iWoodSlot serves as the cell's index without an offset.
         const ItemData* pWood = pWindow->getHotbarGrid().getItem(size_t(iWoodSlot));
         return pWindow->getUpperContainerId() == pChest->getContainerId() &&
                pWindow->getLowerContainerId() == int32_t(inventory(player)->getId()) &&
                pWindow->getUpperGrid().getItemCount() == 20 &&
                pWindow->getHotbarGrid().getItemCount() == 10 && pWood != nullptr && pWood->uuid == kWood &&
                pWood->uQuantity == 10;
       }},
      {"each drag is the host's move and the ten wood stay ten",
       [&](MyPlayer&) {
         iWait = 0, uDrag = 0;
         // The rows build on each other. The left button takes the whole ten, leaving 0 in the
         // hotbar; the right button takes one of them, leaving 9 and 1; the left button then takes
         // the nine onto that one, leaving 0 and 10.
         vecDrags = {
             {"the hotbar's wood onto the chest's first slot", ContainerMoves::Grid::Hotbar, iWoodSlot,
              ContainerMoves::Grid::Upper, 0, SDL_BUTTON_LEFT, 10, 0},
             {"one wood from the chest onto the inventory's first slot", ContainerMoves::Grid::Upper, 0,
              ContainerMoves::Grid::Lower, 0, SDL_BUTTON_RIGHT, 9, 1},
             {"the chest's nine onto that slot's one", ContainerMoves::Grid::Upper, 0,
              ContainerMoves::Grid::Lower, 0, SDL_BUTTON_LEFT, 0, 10},
         };
       },
       [&](MyPlayer& player) {
         // Like the survival inventory's drags: uDrag picks the row, iWait times the events, and
         // the check returns true after the last row.
         if (uDrag == vecDrags.size()) return true;
         const Drag& drag = vecDrags[uDrag];
         // The player's slot to compare: cell 0 of the lower grid is slot 10, after the hotbar.
         // The first drag ends in the chest, so the slot that the wood left is looked at instead
         // and must hold 0.
         const int32_t iTargetSlot = drag.eTo == ContainerMoves::Grid::Lower ? 10 + drag.iToCell : iWoodSlot;
         MyGUI::IntPoint a, b;
         if (!cellCentre(grid(drag.eFrom), drag.iFromCell, a) || !cellCentre(grid(drag.eTo), drag.iToCell, b))
           return false;
         ++iWait;
         if (iWait == 1) pointTo(a.left, a.top);
         if (iWait == 3) button(drag.uButton, true);
         if (iWait > 3 && iWait <= 11)
           pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
         if (iWait == 13) button(drag.uButton, false);
         if (iWait < 14) return false;
         const Container* pMine = inventory(player);
         sState = std::string(drag.szWhat) + ": chest " + std::to_string(woodIn(hostChest(pChest), 0)) +
                  ", player's slot " + std::to_string(woodIn(pMine, iTargetSlot)) + ", wood in all " +
                  std::to_string(woodOf(pMine) + woodOf(hostChest(pChest)));
         const ItemData* pShown = pWindow->getUpperGrid().getItem(0);
         // The window's own count has to agree with the host's too. The next drag starts from what
         // the grid shows, and a cell still showing the old stack would make it start from the
         // wrong number.
         if (woodIn(hostChest(pChest), 0) != drag.iChest || woodIn(pMine, iTargetSlot) != drag.iTarget ||
             pShown == nullptr || int64_t(pShown->uQuantity) != drag.iChest)
           return false;
         // Tested after the two slots have matched: no wood may have been lost or doubled anywhere
         // else in either container.
         EXPECT_EQ(woodOf(pMine) + woodOf(hostChest(pChest)), 10) << drag.szWhat;
         // The expected count is that of the first slot, so a sum equal to it means that no other
         // slot of the chest holds wood.
         EXPECT_EQ(woodOf(hostChest(pChest)), drag.iChest) << drag.szWhat << ": the rest of the chest";
         // Set after the first drag, while the chest still shows all ten wood; the next drags take
         // them out again.
         if (uDrag == 0) m_sShot = "h73-survival-chest";
         ++uDrag, iWait = 0;
         return false;
       }},
      {"E closes the window",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace container_program_test

// A survival player in the whole program builds from what its own hotbar holds, and fuels a
// thruster through the engine window: the starting wood blocks are built from hotbar slot 1 (the
// host spends one), a thruster put on the hotbar is built on the block, E at it opens the engine
// window with its fuel slot and a copy of the hotbar over the HUD's; a right-drag gives the empty
// thruster one gas canister, a left-drag puts the rest of the stack into its fuel container and a
// Shift-click takes them back, each a container transaction the host applies; the window shows what
// the host's containers then hold.
#include "BuildingDriver.h"
#include "FrameReadBack.h"

#include "Boltvale/partguis/InteractablePartGuis.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"

namespace engine_fuel_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;

const Uuid kWoodBlock = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
// The id comes from the engine window's own constant, so the canisters given here are the very
// item that the window names as gas.
const Uuid kGas = Uuid::fromString(InteractableEngineGui::kGasItem);

// Dereferences the GUI manager without a check, so it needs the in-game GUI to exist.
InteractableEngineGui& window() { return g_rigworkInGameGuiManager->getEngineGui(); }

// Null means either that there is no GUI manager or that no window is exclusive.
GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

// Looks the player up by id in the player manager and then its container by id, anew at each call.
// The steps thus compare the window with the container manager's contents and keep no pointer
// between frames. Null when a manager or the player is absent; slotOf and countOf accept that.
Container* hostInventory(MyPlayer& player) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  return pPlayer && g_rigworkContainerManager2
             ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
             : nullptr;
}

// Slots count from 0, so hotbar slot 5 is index 4. A null container or an index past its end gives
// a default slot, which lets a condition be asked before the container exists.
ContainerSlot slotOf(const Container* pContainer, uint16_t u) {
  return pContainer != nullptr && u < pContainer->getSize() ? pContainer->getSlot(u) : ContainerSlot();
}

// Sums over the whole container, for checks that must hold whichever slot a stack lands in.
int64_t countOf(const Container* pContainer, const Uuid& item) {
  int64_t iCount = 0;
  // The null test sits in the loop condition, so a null container counts as 0.
  for (uint16_t u = 0; pContainer != nullptr && u < pContainer->getSize(); ++u)
    if (pContainer->getSlot(u).uuid == item) iCount += pContainer->getSlot(u).uQuantity;
  return iCount;
}

// The host puts a stack into a slot of the player's inventory (what a trade or a harvest would).
bool give(MyPlayer& player, uint16_t uSlot, const Uuid& item, int64_t iCount) {
  Container* pInventory = hostInventory(player);
  if (pInventory == nullptr) return false;
  // The scope must be open before setItem, and commit is reached only when setItem succeeded; a
  // refusal at either point makes give return false.
  ContainerTransactionScope transaction(*g_rigworkContainerManager2);
  return transaction.isOpen() &&
         g_rigworkContainerManager2->setItem(pInventory->getId(), uSlot, item, iCount) &&
         transaction.commit();
}

// Writes the point only on success. A cell hidden by itself or by a parent counts as failure,
// since a press at its place would not reach it.
bool cellCentre(ShapeGridGui* pGrid, size_t uIndex, MyGUI::IntPoint& point) {
  MyGUI::Widget* pCell = pGrid != nullptr ? pGrid->getCellWidget(uIndex) : nullptr;
  if (pCell == nullptr || !pCell->getInheritedVisible()) return false;
  point = centreOf(pCell);
  return true;
}

// Reads the number from the cell's text widget rather than from the item data, so it tells what is
// displayed. "?" stands for a missing cell or text box and can't be mistaken for a count.
std::string countShown(ShapeGridGui* pGrid, size_t uIndex) {
  MyGUI::Widget* pCell = pGrid != nullptr ? pGrid->getCellWidget(uIndex) : nullptr;
  MyGUI::Widget* pCount = pCell != nullptr ? pCell->findWidget("ItemCount") : nullptr;
  // With false, castType gives null for a widget of another type instead of throwing.
  auto* pText = pCount != nullptr ? pCount->castType<MyGUI::TextBox>(false) : nullptr;
  return pText != nullptr ? pText->getCaption().asUTF8() : "?";
}

class EngineFuelProgram : public BuildingProgram {};

// The steps are listed first and then played in order by run. Their lambdas hold these locals by
// reference, which is how one step hands the thruster, the ground point or the drag's ends to the
// next; a step moved or removed breaks those after it.
TEST_F(EngineFuelProgram, ASurvivalPlayerBuildsFromItsHotbarAndFuelsAThrusterThroughTheEngineWindow) {
  Uuid thruster;
  // Counts the calls of a step's condition. The steps share it, so each one that uses it sets it
  // to 0 in its action.
  int iWait = 0;
  // sState is rewritten at each poll, so a step that never comes true leaves its last numbers for
  // the failure message.
  std::string sFailed, sState;
  Vec3 ground(NAN);
  size_t uShapes = 0;
  std::shared_ptr<ControllerBase> pPart;
  MyGUI::IntPoint from, to;
  Frame emptySlot;
  // Casts and looks up at each call. Before the thruster is built pPart is empty, the cast gives
  // null and so does this.
  auto fuelContainer = [&]() -> const Container* {
    auto* p = dynamic_cast<SurvivalThrusterController*>(pPart.get());
    return p != nullptr ? g_rigworkContainerManager2->getContainer(p->m_iFuelContainerId) : nullptr;
  };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  // A drag with a button from one point to another, a frame for each event.
  auto drag = [&](uint8_t uButton, const MyGUI::IntPoint& a, const MyGUI::IntPoint& b) {
    // The pointer rests on the start for two calls before the press at 3, moves in calls 4 to 11,
    // rests on the target at 12 and lets go at 13.
    ++iWait;
    if (iWait == 1) pointTo(a.left, a.top);
    if (iWait == 3) button(uButton, true);
    // Eight equal moves, multiplied before dividing so that the last lands exactly on b: from 100
    // to 180 the first gives 100 + 80 * 1 / 8 = 110 and the eighth 180.
    if (iWait > 3 && iWait <= 11)
      pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
    if (iWait == 13) button(uButton, false);
    // True from call 14 on. Later calls send no more events, so a condition can go on polling for
    // the result after the drag.
    return iWait > 13;
  };
  const std::vector<Step> vecSteps = {
      {"the survival game gives the starting wood blocks in hotbar slot 1", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // Cleared first because the condition may run many times; the id is then found by the
         // shape's shown name.
         thruster = Uuid();
         for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
           if (g_rigworkShapeManager->getShapeName(uuid) == "Survival thruster") thruster = uuid;
         return !thruster.isNil() && slotOf(hostInventory(player), 0).uuid == kWoodBlock &&
                slotOf(hostInventory(player), 0).uQuantity == 20 && player.getHotbarItem(0) == kWoodBlock;
       }},
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         // The look target's point is read only once the target is valid and the view is steep
         // enough.
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         // The player's own x and y with the height of the aimed surface: a player at (3, 4, 1)
         // looking at height 0 gives (3, 4, 0), from which the next step offsets its cell.
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"the view turns to a cell before the player",
       [&](MyPlayer& player) { steer(player, groundCell(ground + Vec3(0.5f, 1.5f, 0.0f))); },
       [&](MyPlayer& player) { return steer(player, groundCell(ground + Vec3(0.5f, 1.5f, 0.0f))); }},
      {"key 1 holds the hotbar's wood block", [&](MyPlayer&) { press(SDL_SCANCODE_1, SDLK_1); },
       [&](MyPlayer& player) {
         // Waits for a valid placement as well as the held item, because the next step clicks at
         // once.
         return player.getInventory().getSelectedSlot() == 0 &&
                player.getConstruction().getItemUuid() == kWoodBlock &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the wood block and the host spends one from the slot",
       [&](MyPlayer&) {
         // Counted before the click, so the condition asks for exactly one shape more, whatever
         // the world already held.
         uShapes = hostShapes().size();
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer& player) {
         return hostShapes().size() == uShapes + 1 && slotOf(hostInventory(player), 0).uQuantity == 19;
       }},
      {"a thruster and gas canisters come into hotbar slots 4 and 5 and key 4 holds the thruster",
       [&](MyPlayer& player) {
         // The game plays with fuel counted, as a survival game that asks for fuel does.
         SharedCore::getGameScript()->m_gameClass.bEnableFuelConsumption = 1;
         // A single thruster, so the slot must be empty after building. A failed ASSERT_TRUE
         // leaves only this lambda: the key is then not pressed and the step's condition is still
         // asked.
         ASSERT_TRUE(give(player, 3, thruster, 1));
         ASSERT_TRUE(give(player, 4, kGas, 20));
         press(SDL_SCANCODE_4, SDLK_4);
       },
       [&](MyPlayer& player) {
         return player.getInventory().getSelectedSlot() == 3 && player.getHotbarItem(3) == thruster &&
                player.getConstruction().getItemUuid() == thruster &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds the thruster on the block from the player's own slot",
       [&](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer& player) {
         // Assigned before fuelContainer is called, which reads it; the later steps aim at and
         // fuel this controller.
         pPart = controllerOfKind(thruster);
         return pPart != nullptr && fuelContainer() != nullptr && slotOf(hostInventory(player), 3).isEmpty();
       }},
      {"the view turns onto the thruster", [&](MyPlayer& player) { steer(player, partPoint(pPart)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         // steer stands first in the chain, so each poll corrects the view even while the aim is
         // still on another shape.
         return steer(player, partPoint(pPart)) && pShape != nullptr &&
                pShape->m_uControllerId == pPart->getId();
       }},
      {"E opens the engine window with the empty gas slot and the hotbar's copy in the HUD's place",
       [&](MyPlayer&) {
         iWait = 0;
         press(SDL_SCANCODE_E, SDLK_e);
       },
       [&](MyPlayer&) {
         // The exclusive window is compared first, so the rest is read only from the open engine
         // window. The last test makes sure that the HUD's hotbar is hidden while the copy shows.
         if (exclusive() != &window() || !window().hasFuelSection() || window().getCurrentLayout() < 2 ||
             !window().isGas() || window().getHotbarRoot() == nullptr ||
             !window().getHotbarRoot()->getInheritedVisible() ||
             g_rigworkInGameGuiManager->getInventoryGui().getHotbarPanel()->getInheritedVisible())
           return false;
         const ItemData* pShown =
             window().getFuelGrid() != nullptr ? window().getFuelGrid()->getItem(0) : nullptr;
         const ItemData* pGas = window().getHotbarGrid().getItem(4);
         // The counter stands last in the chain, so it grows only on polls where all else holds;
         // the frame is read on the fourth of them.
         if (pShown == nullptr || !pShown->uuid.isNil() || pGas == nullptr || pGas->uuid != kGas ||
             pGas->uQuantity != 20 || ++iWait < 4)
           return false;
         emptySlot = readFrame(*g_rigwork);
         return emptySlot.valid();
       }},
      {"a right-drag of one canister from the copy onto the empty fuel slot fills the host's thruster",
       [&](MyPlayer&) {
         iWait = 0;
         // Both points are taken once, before the drag, which relies on the cells staying in place
         // until it ends.
         ASSERT_TRUE(cellCentre(&window().getHotbarGrid(), 4, from));
         ASSERT_TRUE(cellCentre(window().getFuelGrid(), 0, to));
       },
       [&](MyPlayer& player) {
         if (!drag(SDL_BUTTON_RIGHT, from, to)) return false;
         // The cast can't give null here: the building step passed only once fuelContainer had
         // found this type.
         auto* pThruster = dynamic_cast<SurvivalThrusterController*>(pPart.get());
         sState = "host fuel " + std::to_string(slotOf(fuelContainer(), 0).uQuantity) + ", host slot 5 " +
                  std::to_string(slotOf(hostInventory(player), 4).uQuantity) + ", points " +
                  std::to_string(pThruster->m_fFuelPoints);
         // An empty thruster takes the canister into its tank at once.
         return slotOf(hostInventory(player), 4).uuid == kGas &&
                slotOf(hostInventory(player), 4).uQuantity == 19 && pThruster->m_fFuelPoints > 0.0f &&
                slotOf(fuelContainer(), 0).isEmpty() && window().getHotbarGrid().getItem(4)->uQuantity == 19;
       }},
      {"a left-drag of the copy's stack onto the fuel slot puts all nineteen in the fuel container",
       [&](MyPlayer&) {
         iWait = 0;
         ASSERT_TRUE(cellCentre(&window().getHotbarGrid(), 4, from));
         ASSERT_TRUE(cellCentre(window().getFuelGrid(), 0, to));
       },
       [&](MyPlayer& player) {
         if (!drag(SDL_BUTTON_LEFT, from, to)) return false;
         const ItemData* pShown = window().getFuelGrid()->getItem(0);
         sState = "host fuel " + std::to_string(slotOf(fuelContainer(), 0).uQuantity) + ", host slot 5 " +
                  std::to_string(slotOf(hostInventory(player), 4).uQuantity) + ", shown " +
                  std::to_string(pShown != nullptr ? pShown->uQuantity : 999) + " '" +
                  countShown(window().getFuelGrid(), 0) + "'";
         // The same 19 is asked of the host's container, of the window's item and of the drawn
         // count, so a window that lags behind the host does not pass.
         return slotOf(fuelContainer(), 0).uuid == kGas && slotOf(fuelContainer(), 0).uQuantity == 19 &&
                slotOf(hostInventory(player), 4).isEmpty() && pShown != nullptr && pShown->uuid == kGas &&
                pShown->uQuantity == 19 && window().getHotbarGrid().getItem(4)->uuid.isNil() &&
                countShown(window().getFuelGrid(), 0) == "19";
       }},
      {"the filled fuel slot is drawn with its canister",
       [&](MyPlayer&) {
         iWait = 0;
         // The pointer leaves the slot: its highlight must not stand in for the picture.
         const MyGUI::IntCoord c = window().getFuelGrid()->getCellWidget(0)->getAbsoluteCoord();
         // One cell width left of the slot at half its height: a slot at (400, 300) of 80 by 80
         // gives (320, 340).
         pointTo(c.left - c.width, c.top + c.height / 2);
       },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h52-engine-fuel");
         const MyGUI::IntCoord c = window().getFuelGrid()->getCellWidget(0)->getAbsoluteCoord();
         // The gas canister is red: its picture is where the slot's middle turns red.
         int iRed = 0, iAll = 0;
         // Only the middle half each way is sampled, which keeps the slot's border out: 80 by 80
         // gives 40 by 40, or 1600 pixels.
         for (int y = c.top + c.height / 4; y < c.top + 3 * c.height / 4; ++y)
           for (int x = c.left + c.width / 4; x < c.left + 3 * c.width / 4; ++x, ++iAll) {
             const std::array<int, 3> rgb = frame.at(x, y);
             // Red must pass 60 and exceed one and a half times green and blue by more than 10:
             // (120, 60, 60) counts since 120 > 100, while (120, 80, 60) fails against 130.
             if (rgb[0] > 60 && rgb[0] > rgb[1] * 3 / 2 + 10 && rgb[0] > rgb[2] * 3 / 2 + 10) ++iRed;
           }
         sState = std::to_string(iRed) + " red of " + std::to_string(iAll);
         // Of 1600 pixels more than 320 must be red. EXPECT records a failure but lets the
         // remaining steps play.
         EXPECT_GT(iRed, iAll / 5) << "the canister's picture fills the slot's middle";
         return true;
       }},
      {"a Shift-click on the fuel slot takes the canister back to the hotbar",
       [&](MyPlayer&) {
         ASSERT_TRUE(cellCentre(window().getFuelGrid(), 0, from));
         pointTo(from.left, from.top);
         iWait = 0;
       },
       [&](MyPlayer& player) {
         ++iWait;
         // Shift goes down before the button and comes up after it, so that it is held over the
         // whole click.
         if (iWait == 2) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
         if (iWait == 4) button(SDL_BUTTON_LEFT, true);
         if (iWait == 5) button(SDL_BUTTON_LEFT, false);
         if (iWait == 6) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
         const ItemData* pShown = window().getFuelGrid()->getItem(0);
         sState = "host fuel " + std::to_string(slotOf(fuelContainer(), 0).uQuantity) + ", host gas " +
                  std::to_string(countOf(hostInventory(player), kGas)) + ", shown " +
                  std::to_string(pShown != nullptr ? pShown->uQuantity : 999);
         // Waiting past call 6 makes sure that Shift is up before the next step presses E. The gas
         // is counted over the whole inventory, so the slot it returns to does not matter.
         return iWait > 6 && slotOf(fuelContainer(), 0).isEmpty() &&
                countOf(hostInventory(player), kGas) == 19 && pShown != nullptr && pShown->uuid.isNil();
       }},
      {"E closes the window and the HUD hotbar comes back", [&](MyPlayer&) { press(SDL_SCANCODE_E, SDLK_e); },
       [&](MyPlayer&) {
         return exclusive() == nullptr && !window().isActive() && !window().getHotbarRoot()->getVisible() &&
                g_rigworkInGameGuiManager->getInventoryGui().getHotbarPanel()->getInheritedVisible();
       }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  // sFailed stays empty when the steps all pass; otherwise it is printed with the last state and
  // the log.
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace engine_fuel_program_test

// The crafting stations in the whole program: a new survival game has a craft bot and a station hub
// standing near the spawn. The player aims at the craft bot and presses E, picks a recipe and clicks
// Craft with synthesised mouse events. The host spends the ingredients from the player's inventory
// and crafts in a slot, which the window shows counting down; the finished slot sparkles over its
// cell on the screen, Collect puts the made items into the host's inventory with its burst, and
// Upgrade (with the player's metal salvage) opens two more slots with its own. At the station hub Craft
// builds a craft bot from wood and stone into it; at the trader Trade gives metal salvage for carrots of the
// hideout's stock and the player's wood. What the craft bot made is carried in the hotbar, built on the
// ground and collected back with the remove key, the host's counts kept at each step.
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"

#include "Boltvale/items/CraftBotGui.h"
#include "Boltvale/items/HideoutGui.h"
#include "Boltvale/items/WorkbenchGui.h"
#include "Boltvale/items/WrencherStationGui.h"
#include "effect/Effect.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "gui/GuiHelpersCommon.h"
#include "interactable/PartControllers.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/Visualization.h"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace craft_bot_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;

// The items are held in two forms: as Uuid where they are passed on as such, to find a controller,
// fill a slot or count the stock, and as text where they serve as keys into the maps of
// hostInventory. kCraftbot is needed both ways and is turned into text at the lookup.
const Uuid kCraftbot = Uuid::fromString("b63c6440-dfc2-4da7-acdb-3c385080b2e4");
const Uuid kStationHub = Uuid::fromString("6867f6a6-b9c8-5c2e-b16f-252cfa30e96a");
const Uuid kTrader = Uuid::fromString("3dbd5147-9f34-5c35-84b3-9120c5242ba5");
const std::string kMetal = "ebd0692d-6fe0-5210-b624-201ccb47a96d";
const Uuid kCarrot = Uuid::fromString("9cd8288c-5a19-479f-af47-9eb55230ade2");
const std::string kWood = "9c420c36-4831-5df0-9c54-7c1f02822028";
const std::string kStone = "d4a36b96-036f-5f19-bc66-7124de59cf7d";
const std::string kConcreteBlock = "4fb73361-df4a-58ab-a0ea-a64754965521";
const std::string kWoodBlock = "8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8";
const Uuid kWorkbench = Uuid::fromString("68b899be-f472-51fa-a7a5-a59c00fa1e57");

// Null means no window is open, or that there is no GUI manager yet. The steps use it both ways: a
// dynamic_cast of null stays null while a window is awaited, and null is the sign that Escape has
// closed one.
GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

// The host's inventory container of the local player.
const Container* inventoryOf(MyPlayer& player) {
  // The way goes from the local player's id to the host's Player and from there to the container
  // id it carries. It is walked afresh on every call, and null comes back while a manager or the
  // player is not there, which callers have to test for.
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  return pPlayer && g_rigworkContainerManager2
             ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
             : nullptr;
}

// What the host's inventory of the local player holds, by item uuid.
std::map<std::string, int64_t> hostInventory(MyPlayer& player) {
  // Stacks of the same item are added up, so slots of 5 and 3 count as 8. Empty slots are skipped.
  // The map is returned by value because the callers read it with operator[], which needs a map
  // they may change and yields 0 for an item the player does not have.
  std::map<std::string, int64_t> counts;
  const Container* pInventory = inventoryOf(player);
  for (uint16_t u = 0; pInventory != nullptr && u < pInventory->getSize(); ++u)
    if (!pInventory->getSlot(u).isEmpty())
      counts[pInventory->getSlot(u).uuid.toString()] += pInventory->getSlot(u).uQuantity;
  return counts;
}

// The first slot of that inventory that holds the item, or -1.
int32_t slotHolding(MyPlayer& player, const std::string& sItem) {
  // The lowest matching index wins when the item lies in several slots. The result is signed so
  // that -1 can stand for an absent item or an absent inventory.
  const Container* pInventory = inventoryOf(player);
  for (uint16_t u = 0; pInventory != nullptr && u < pInventory->getSize(); ++u)
    if (pInventory->getSlot(u).uuid.toString() == sItem) return int32_t(u);
  return -1;
}

// A live instance of the named effect on the screen layer, or null.
const EffectInstance* screenEffect(const char* szName) {
  if (g_rigworkEffectManager == nullptr) return nullptr;
  // The name alone is not enough: an instance has to lie on layer 3 and belong to no world, so one
  // of the same name playing in a world is passed over. The pointer returned is not an owning one,
  // so the steps use it within a single call and look it up again in the next.
  for (const std::shared_ptr<EffectInstance>& pInstance : g_rigworkEffectManager->getLiveInstances())
    if (pInstance && pInstance->getNameHash() == EffectManager::hashName(szName) &&
        pInstance->getLayer() == 3 && pInstance->getWorldId() == EffectManager::kNoWorld)
      return pInstance.get();
  return nullptr;
}

bool shown(MyGUI::Widget* pCell, const char* szName) {
  // Inherited visibility also takes in the parents, so a child of a hidden panel does not count as
  // shown. Neither does a cell or a child that is not found.
  MyGUI::Widget* p = pCell != nullptr ? pCell->findWidget(szName) : nullptr;
  return p != nullptr && p->getInheritedVisible();
}

// GoogleTest names the suite after this class; all of the behaviour comes from BuildingProgram.
class CraftBotProgram : public BuildingProgram {};

TEST_F(CraftBotProgram, APlayerCraftsAtTheCraftBotBuildsAndCollectsWhatItMadeBuildsABotAtTheHubAndTrades) {
  // The locals from here on carry state from one step to the next. The step lambdas capture them
  // by reference, which holds because run is called in this same scope, before any of them is
  // destroyed.
  int iWait = 0;
  Frame previewFrame;
  float fPreviewAngle = 0.0f;
  std::string sFailed;
  std::shared_ptr<ControllerBase> pBot, pHub, pTrader;
  HideoutGui* pTraderWindow = nullptr;
  auto stock = [&]() {
    // pTrader is empty until the step that looks for the trader; the cast of a null pointer then
    // gives null and the whole lambda returns null. The container is looked up on each call, so
    // each comparison reads the stock as it is at that moment.
    const auto* pScript = dynamic_cast<ScriptController*>(pTrader.get());
    return pScript != nullptr && g_rigworkContainerManager2 != nullptr
               ? g_rigworkContainerManager2->getContainer(pScript->getContainer(0))
               : nullptr;
  };
  // The window pointers are set by the step that opens each window and used without a null test by
  // the steps after it, so those steps have to stay behind the opening one. They are still read
  // after Escape, to ask whether the window is active.
  CraftBotGui* pWindow = nullptr;
  WrencherStationGui* pHubWindow = nullptr;
  std::map<std::string, int64_t> before;
  int32_t iConcreteSlot = -1;
  Vec3 buildAt(0.0f);
  std::vector<Vec3> vecCells;
  size_t uCell = 0;
  size_t uShapes = 0;
  std::shared_ptr<ChildShape> pPlaced;
  Frame sparkleFrame;
  bool bCollectBurst = false, bUpgradeBurst = false;
  // A click on a shown widget, a frame for each event; true from the frame after the release.
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    // This test comes before the one for visibility on purpose: a button such as Collect vanishes
    // once it has been clicked, and the finished click must still report true. The step that uses
    // clickOn has to set iWait to 0 in its start action, or the click is skipped as already done.
    if (iWait > 4) return true;
    // A hidden widget leaves the counter alone, so the click waits until there is something to
    // point at.
    if (pWidget == nullptr || !pWidget->getInheritedVisible()) return false;
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    // Call 1 moves the pointer, call 2 lets a frame pass, call 3 presses and call 4 releases. Call
    // 5 only raises the counter to 5, and from call 6 on the result is true.
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return false;
  };
  // Each step has a name, an action that starts it and a condition that is asked again until it
  // returns true. The order matters throughout, because the item counts and the window state one
  // step leaves behind are what the next one checks against.
  const std::vector<Step> vecSteps = {
      {"a craft bot stands near the spawn", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         pBot = controllerOfKind(kCraftbot);
         before = hostInventory(player);
         // All later counts follow from these two. Stone goes 5, 2 after the blocks, 0 after the
         // craft bot; wood goes 10, 9 after the blocks, 5 after the craft bot, 3 after the trade.
         return pBot != nullptr && before[kStone] == 5 && before[kWood] == 10;
       }},
      {"the player is handed the five metal salvage the first upgrade costs", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // inventoryOf gives a const container since the other steps only read it; this one writes
         // straight into the host's copy. It returns true right after the first write, so exactly
         // one stack of five is added, and with no free slot it stays false.
         Container* pInventory = const_cast<Container*>(inventoryOf(player));
         if (pInventory == nullptr) return false;
         for (uint16_t u = 0; u < pInventory->getSize(); ++u)
           if (pInventory->getSlot(u).isEmpty()) {
             pInventory->setSlot(u, ContainerSlot{Uuid::fromString(kMetal), 5});
             return true;
           }
         return false;
       }},
      {"the view turns onto it", [&](MyPlayer& player) { steer(player, partPoint(pBot)); },
       [&](MyPlayer& player) {
         // The aimed shape is read before steer corrects the view, so it belongs to the view as it
         // stood when the call began. Matching the controller's id ties the shape to this very bot
         // and not just to something lying in the same direction.
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pBot)) && pShape != nullptr &&
                pShape->m_uControllerId == pBot->getId();
       }},
      {"E opens its window with the recipes and two open slots",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) {
         // The cast is repeated on each call until the window has come up. Cells count from 0, so
         // an open cell 1 and a locked cell 2 together mean that two slots are usable.
         pWindow = dynamic_cast<CraftBotGui*>(exclusive());
         return pWindow != nullptr && pWindow->isActive() && pWindow->getRecipeCount() == 2 &&
                pWindow->getSidePanel()->getInheritedVisible() &&
                !shown(pWindow->getProcessCell(1), "Lock") && shown(pWindow->getProcessCell(2), "Lock");
       }},
      {"a click on the concrete blocks shows what they take against what the player has",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The click may be finished before the window has taken over the selection, so both are
         // awaited. Index 1 is the second recipe in the grid.
         if (!clickOn(pWindow->getRecipeGrid()->getWidgetByIndex(1)) || pWindow->getSelectedRecipe() != 1)
           return false;
         MyGUI::ItemBox* pMaterials = pWindow->getMaterialGrid();
         if (pMaterials->getItemCount() != 2) return false;
         auto quantity = [&](size_t u) {
           return pMaterials->getWidgetByIndex(u)
               ->findWidget("Quantity")
               ->castType<MyGUI::TextBox>()
               ->getCaption();
         };
         // In MyGUI text a # with six hex digits sets the colour of what follows. The stone
         // caption therefore reads 5/3, with 5 held in one colour and 3 needed in the other, and
         // the wood caption reads 10/1.
         EXPECT_EQ(quantity(0), "#cff42b5#9f9e9e/3") << "stone";
         EXPECT_EQ(quantity(1), "#cff42b10#9f9e9e/1") << "wood";
         return true;
       }},
      {"Craft: the host spends the ingredients and the first slot crafts", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         if (!clickOn(pWindow->getCraftButton())) return false;
         std::map<std::string, int64_t> now = hostInventory(player);
         // Stone drops by 3 and wood by 1, as the captions announced. The blocks must still count
         // 0, since they reach the inventory only through Collect. The slot may show its progress
         // or already be finished by the time this is asked, so either panel will do.
         return now[kStone] == 2 && now[kWood] == 9 && now[kConcreteBlock] == 0 &&
                (shown(pWindow->getProcessCell(0), "ProcessPanel") ||
                 shown(pWindow->getProcessCell(0), "Collect"));
       }},
      {"the window is drawn over the world with the slot crafting", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // The first three calls let frames go by and the fourth reads the picture. If that frame
         // is not valid, the next call tries again, as the counter is already past the limit.
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-craftbot");
         // The selected concrete blocks are in the preview; that they are drawn turning is checked
         // against a later frame (the quest panel lies over part of the canvas, so no single frame
         // tells the model from it).
         EXPECT_EQ(pWindow->getItemPreview().getItem().toString(), kConcreteBlock);
         EXPECT_GT(pWindow->getItemPreview().getBodyCount(), 0u);
         // Picture and angle are kept as a pair: the next step waits for the angle to move on from
         // this value and then compares its own picture with this one.
         previewFrame = frame;
         fPreviewAngle = pWindow->getItemPreview().m_fAngle;
         return true;
       }},
      {"the concrete blocks turn in the preview", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The wait is on the angle itself and not on a number of frames, so it does not depend on
         // the frame rate: from a saved angle of 1.0 the comparison happens at 1.6 or later.
         if (pWindow->getItemPreview().m_fAngle < fPreviewAngle + 0.6f) return false;
         const Frame later = readFrame(*g_rigwork);
         if (!later.valid()) return false;
         MyGUI::Widget* pCanvas = pWindow->getSidePanel()->findWidget("Preview");
         EXPECT_NE(pCanvas, nullptr);
         // The expectation above has already recorded the failure, so the step ends here instead
         // of reading the place of a canvas that does not exist.
         if (pCanvas == nullptr) return true;
         const MyGUI::IntCoord c = pCanvas->getAbsoluteCoord();
         size_t uChanged = 0;
         for (int y = c.top; y < c.top + c.height; ++y)
           for (int x = c.left; x < c.left + c.width; ++x)
             uChanged += later.difference(previewFrame, uint32_t(x), uint32_t(y)) > 45;
         // The limit is a share of the canvas area, so it holds at any window size: a canvas of
         // 100 by 100 needs more than 200 changed pixels. The max keeps an empty canvas from
         // dividing by zero.
         EXPECT_GT(double(uChanged) / double(std::max(1, c.width * c.height)), 0.02) << "a turning model";
         return true;
       }},
      {"the slot counts down to Collect", [](MyPlayer&) {},
       [&](MyPlayer&) {
         return shown(pWindow->getProcessCell(0), "Collect") && pWindow->getCompletedBadge()->getVisible();
       }},
      {"the finished slot sparkles over its cell on the screen", [](MyPlayer&) {},
       [&](MyPlayer&) {
         const EffectInstance* pSparkle = screenEffect("Gui - CraftingDone");
         // The same sparkle is seen from two sides: pSparkle is the live instance in the effect
         // manager, with its particles and position, and pEffect is the window's own handle,
         // through which it can be stopped and started.
         const std::shared_ptr<Effect>& pEffect = pWindow->getSlotEffect(0);
         // Once its first glows have swelled.
         if (pSparkle == nullptr || !pEffect || !pEffect->isPlaying() || pSparkle->getElapsed() < 0.6f)
           return false;
         EXPECT_FALSE(pSparkle->getParticles().empty());
         const MyGUI::IntCoord c = pWindow->getProcessCell(0)->getAbsoluteCoord();
         // The expected place is worked out from the cell's rectangle with the GUI helper, so the
         // check follows the layout. Only x and y are compared.
         const Vec3 at = GuiHelpersCommon::getWidgetEffectPosition(c.left, c.top, c.width, c.height);
         EXPECT_NEAR(pSparkle->getPosition().x, at.x, 1e-4f);
         EXPECT_NEAR(pSparkle->getPosition().y, at.y, 1e-4f);
         sparkleFrame = readFrame(*g_rigwork);
         if (!sparkleFrame.valid()) return false;
         keepShot(sparkleFrame, "h217-crafting-effect");
         // Taken away for a frame to compare: the cell without it.
         pEffect->stopImmediate();
         return true;
       }},
      {"without the sparkle the cell is darker where it glowed", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The stop was asked for in the step before. The picture is taken only when the instance
         // has left the live list, otherwise the glow could be in both frames and the difference
         // would vanish.
         if (screenEffect("Gui - CraftingDone") != nullptr) return false;
         const Frame plain = readFrame(*g_rigwork);
         if (!plain.valid()) return false;
         const MyGUI::IntCoord c = pWindow->getProcessCell(0)->getAbsoluteCoord();
         size_t uBrighter = 0;
         for (int y = c.top; y < c.top + c.height; ++y)
           for (int x = c.left; x < c.left + c.width; ++x) {
             // Pixels lie row by row with four values each, so in a frame 1280 wide the pixel at x
             // 3, y 2 starts at (2 * 1280 + 3) * 4 = 10252. The fourth value is left out of the
             // sums.
             const size_t i = (size_t(y) * plain.uWidth + size_t(x)) * 4;
             const int iWith =
                 sparkleFrame.vecPixels[i] + sparkleFrame.vecPixels[i + 1] + sparkleFrame.vecPixels[i + 2];
             const int iWithout = plain.vecPixels[i] + plain.vecPixels[i + 1] + plain.vecPixels[i + 2];
             // The sums are signed, so a pixel that got darker gives a negative difference and is
             // not counted. Only a gain of more than 30 over the three channels counts as glow.
             uBrighter += iWith - iWithout > 30;
           }
         // More than a twentieth of the cell has to have glowed: for a cell of 80 by 80, that is
         // over 320 of its 6400 pixels.
         EXPECT_GT(double(uBrighter) / double(std::max(1, c.width * c.height)), 0.05)
             << "the glow over the slot";
         // The sparkle is started again because the next step expects Collect to end it; left
         // stopped, that check would hold without Collect having done anything.
         pWindow->getSlotEffect(0)->start(0.0f);
         return true;
       }},
      {"Collect puts the eight blocks into the host's inventory, bursts and empties the slot",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         const bool bClicked = clickOn(pWindow->getProcessCell(0)->findWidget("Collect"));
         // The burst is looked for on every call, also while the click is still under way, and
         // once seen it stays noted. It may be over by the time the inventory has changed, so it
         // must be checked before the early return below.
         bCollectBurst |= screenEffect("Gui - CraftingDoneCollectButton") != nullptr;
         if (!bClicked) return false;
         std::map<std::string, int64_t> now = hostInventory(player);
         // Stone and wood must stand where crafting left them, which shows that Collect costs
         // nothing more. The cell has to lose both its panels and its sparkle.
         return now[kConcreteBlock] == 8 && now[kStone] == 2 && now[kWood] == 9 && bCollectBurst &&
                !shown(pWindow->getProcessCell(0), "Collect") &&
                !shown(pWindow->getProcessCell(0), "ProcessPanel") && !pWindow->getSlotEffect(0)->isPlaying();
       }},
      {"Upgrade spends the metal salvage, bursts and opens two more slots", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         const bool bClicked = clickOn(pWindow->getUpgradeButton());
         // Noted in the same way as the burst of Collect, ahead of the return for an unfinished
         // click.
         bUpgradeBurst |= screenEffect("Gui - Upgrade") != nullptr;
         if (!bClicked) return false;
         // The upgrade takes all five metal salvage handed out earlier. Cells 2 and 3 lose their
         // lock while cell 4 keeps it, so the window now has four open slots and not more.
         return hostInventory(player)[kMetal] == 0 && bUpgradeBurst &&
                !shown(pWindow->getProcessCell(2), "Lock") && !shown(pWindow->getProcessCell(3), "Lock") &&
                shown(pWindow->getProcessCell(4), "Lock");
       }},
      {"Escape closes it",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
      // What was made is carried, built and collected again: the blocks are the host's items
      // wherever they are, eight in all.
      {"the blocks are carried in a hotbar slot", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // The slot is kept for three later uses: choosing the number key, checking the selected
         // slot, and checking that the block returns to the place it was taken from. It has to lie
         // in the hotbar row, since only those slots have a key.
         iConcreteSlot = slotHolding(player, kConcreteBlock);
         return iConcreteSlot >= 0 && iConcreteSlot < int32_t(Inventory::kHotbarRowSize) &&
                player.getHotbarItem(iConcreteSlot).toString() == kConcreteBlock;
       }},
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         // The point takes x and y from the player and the height from what the view hits, which
         // puts the candidate cells on the ground and not at the height of the player's position.
         const Vec3 ground(at.x, at.y, player.getLookTarget().pointWorld.z());
         // The stations stand round the spawn: the cells a step and a half away all round, to find
         // one the view reaches.
         for (int i = 0; i < 8; ++i) {
           // The step is an eighth of a full turn, so i = 0 lies along x, i = 2 along y, and the
           // odd ones on the diagonals. groundCell then turns each point into a cell.
           const float fAngle = float(i) * 0.785398f;
           vecCells.push_back(groundCell(ground + Vec3(std::cos(fAngle), std::sin(fAngle), 0.0f) * 1.5f));
         }
         return true;
       }},
      {"the view turns to a cell of bare ground", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // With all eight cells tried the condition stays false, and the step can no longer pass.
         if (uCell >= vecCells.size()) return false;
         // A cell is judged only after the view has come to rest on it; judged earlier, it would
         // be rejected for whatever the view happened to sweep across.
         if (!steer(player, vecCells[uCell])) return false;
         const RaycastResult& target = player.getLookTarget();
         const Vec3 hit(target.pointWorld.x(), target.pointWorld.y(), target.pointWorld.z());
         // Hitting terrain is not enough, because the ray could reach the ground well short of the
         // cell or beyond it. The hit also has to lie within 0.3 of the cell.
         if (target.valid && target.type == PhysicsProxyType::TerrainSurface &&
             glm::distance(hit, vecCells[uCell]) < 0.3f) {
           buildAt = vecCells[uCell];
           return true;
         }
         ++uCell; // something stands in the way: the next one
         return false;
       }},
      {"its key holds a concrete block over the cell",
       [&](MyPlayer&) {
         // SDL numbers the keys 1, 2, 3 and so on in a row, both as scancodes and as keycodes, so
         // the slot index can be added: slot 0 gives key 1 and slot 2 gives key 3.
         key(SDL_Scancode(SDL_SCANCODE_1 + iConcreteSlot), SDLK_1 + iConcreteSlot, true);
         key(SDL_Scancode(SDL_SCANCODE_1 + iConcreteSlot), SDLK_1 + iConcreteSlot, false);
       },
       [&](MyPlayer& player) {
         // Steering goes on while the step waits, so the held block stays over the chosen cell.
         // Waiting for Valid matters because the next step clicks at once.
         return steer(player, buildAt) && player.getInventory().getSelectedSlot() == iConcreteSlot &&
                player.getConstruction().getItemUuid().toString() == kConcreteBlock &&
                player.getConstruction().getValidity() == Construction::Valid;
       }},
      {"a click builds it and the host takes one from the slot",
       [&](MyPlayer&) {
         // The number has to be taken before the click, as this step compares against it plus one
         // and the removal step against it unchanged.
         uShapes = hostShapes().size();
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer& player) {
         if (hostShapes().size() != uShapes + 1 || hostInventory(player)[kConcreteBlock] != 7) return false;
         // The placed shape is found by its item and kept as a shared pointer, so the next step
         // can ask for this very shape and not merely for another concrete block.
         for (const auto& pShape : hostShapes())
           if (pShape->getUuid().toString() == kConcreteBlock) pPlaced = pShape;
         return pPlaced != nullptr;
       }},
      {"the view turns onto the built block", [&](MyPlayer& player) { steer(player, shapeCentre(*pPlaced)); },
       [&](MyPlayer& player) {
         return steer(player, shapeCentre(*pPlaced)) && aimedShape(player) == pPlaced;
       }},
      {"a click of the remove key cuts it out and the host gives it back to the slot it came from",
       [](MyPlayer&) {
         button(SDL_BUTTON_RIGHT, true);
         button(SDL_BUTTON_RIGHT, false);
       },
       [&](MyPlayer& player) {
         // Shapes are back at the number from before the click and blocks go from 7 to 8 again:
         // the block has left the world and has been returned exactly once.
         if (hostShapes().size() != uShapes || hostInventory(player)[kConcreteBlock] != 8) return false;
         EXPECT_EQ(slotHolding(player, kConcreteBlock), iConcreteSlot);
         return true;
       }},
      {"the view turns onto the station hub",
       [&](MyPlayer& player) {
         pHub = controllerOfKind(kStationHub);
         steer(player, partPoint(pHub));
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         // The null test has to come first, since the terms after it use the hub.
         return pHub != nullptr && steer(player, partPoint(pHub)) && pShape != nullptr &&
                pShape->m_uControllerId == pHub->getId();
       }},
      {"E opens it on the craft bot's tab with what building one takes",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) {
         pHubWindow = dynamic_cast<WrencherStationGui*>(exclusive());
         if (pHubWindow == nullptr || !pHubWindow->getSidePanel()->getInheritedVisible() ||
             pHubWindow->getMaterialGrid()->getItemCount() != 2)
           return false;
         EXPECT_TRUE(pHubWindow->getBotButton(0)->getStateSelected());
         return true;
       }},
      {"the station hub is drawn", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-station-hub");
         return true;
       }},
      {"Craft builds a craft bot into the host's inventory from four wood and two stone",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         if (!clickOn(pHubWindow->getCraftButton())) return false;
         std::map<std::string, int64_t> now = hostInventory(player);
         // The bot costs 4 of the 9 wood and the last 2 stone. The key is the text form of its
         // uuid, because the map is keyed by text.
         return now[kCraftbot.toString()] == 1 && now[kWood] == 5 && now[kStone] == 0;
       }},
      {"Escape closes the station hub",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pHubWindow->isActive(); }},
      {"the view turns onto the trader",
       [&](MyPlayer& player) {
         pTrader = controllerOfKind(kTrader);
         steer(player, partPoint(pTrader));
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         // The stock has to begin at exactly 20 carrots, as the trade step expects 15 afterwards.
         // The null test before it keeps count from being called while the trader's container
         // cannot be found.
         return pTrader != nullptr && stock() != nullptr && stock()->count(kCarrot) == 20 &&
                steer(player, partPoint(pTrader)) && pShape != nullptr &&
                pShape->m_uControllerId == pTrader->getId();
       }},
      {"E opens it with the hideout's stock",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) {
         pTraderWindow = dynamic_cast<HideoutGui*>(exclusive());
         // The caption of good 7 is compared with the carrots counted in the host's container in
         // the step before, so the window is shown to display the host's stock.
         return pTraderWindow != nullptr && pTraderWindow->getTradeCount() == 2 &&
                pTraderWindow->getGoodCount(7)->getCaption() == "20";
       }},
      {"a click on the metal salvage shows its price", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         return clickOn(pTraderWindow->getTradeGrid()->getWidgetByIndex(0)) &&
                pTraderWindow->getSidePanel()->getInheritedVisible() &&
                pTraderWindow->getMaterialGrid()->getItemCount() == 2;
       }},
      {"the trader is drawn with the price", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h42-trader");
         return true;
       }},
      {"Trade takes five carrots from the stock and two wood from the player for four metal salvage",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         if (!clickOn(pTraderWindow->getTradeButton())) return false;
         std::map<std::string, int64_t> now = hostInventory(player);
         // The upgrade had used up the metal, so 4 is purely what the trade gave. Wood goes from 5
         // to 3 and carrots from 20 to 15, in the host's container and in the window's caption
         // alike.
         return now[kMetal] == 4 && now[kWood] == 3 && stock()->count(kCarrot) == 15 &&
                pTraderWindow->getGoodCount(7)->getCaption() == "15";
       }},
      {"the stock stays closed to every player's move after the trade", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The host refuses a client's move into or out of a container without these flags, so a
         // forged request cannot empty the trader's stock.
         return !stock()->m_bAllowSpend && !stock()->m_bAllowCollect;
       }},
      {"Escape closes the trader",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pTraderWindow->isActive(); }},
  };
  // Three things are checked apart: the exit code of the run, the name of the step that failed,
  // which playSteps leaves in sFailed, and m_bLeft. They are expectations and not assertions, so
  // one failing does not hide the others.
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// The workbench beside the spawn: E opens its window over the shipped recipes and the player's
// inventory; Craft of the first recipe spends one wood on the host and puts four wood blocks there.
TEST_F(CraftBotProgram, EAtTheWorkbenchOpensItsWindowAndCraftTradesOneWoodForFourWoodBlocksOnTheHost) {
  int iWait = 0;
  std::string sFailed, sState;
  std::shared_ptr<ControllerBase> pBench;
  WorkbenchGui* pWindow = nullptr;
  std::map<std::string, int64_t> before;
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    // The same count as in the test above, on this test's own iWait: calls 1 to 4 point, wait,
    // press and release, and the result is true from call 6.
    if (iWait > 4) return true;
    if (pWidget == nullptr || !pWidget->getInheritedVisible()) return false;
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return false;
  };
  const std::vector<Step> vecSteps = {
      {"a workbench stands near the spawn", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         pBench = controllerOfKind(kWorkbench);
         before = hostInventory(player);
         // The crafting step compares with this snapshot, so its result is a difference: one wood
         // less and four wood blocks more than here.
         return pBench != nullptr && before[kWood] == 10;
       }},
      {"the view turns onto it", [&](MyPlayer& player) { steer(player, partPoint(pBench)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pBench)) && pShape != nullptr &&
                pShape->m_uControllerId == pBench->getId();
       }},
      {"E opens its window with the shipped recipes over the player's inventory",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer& player) {
         pWindow = dynamic_cast<WorkbenchGui*>(exclusive());
         const Container* pInventory = inventoryOf(player);
         // Besides the recipes, the window's container id has to be that of the host's inventory,
         // which ties what the window works on to the container the next step counts.
         return pWindow != nullptr && pWindow->isActive() && pWindow->getRecipeCount() == 3 &&
                pWindow->getRecipe(0)["itemId"].asString() == kWoodBlock && pInventory != nullptr &&
                pWindow->getContainerId() == int32_t(pInventory->getId());
       }},
      {"a click on the wood blocks and one on Craft: one wood less and four wood blocks more on the host",
       [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer& player) {
         // Two clicks share one counter. Values 1 to 5 belong to the recipe. The next call jumps
         // from 5 to 6 and goes straight on to 7, which points at Craft; 9 presses, 10 releases,
         // 11 lets a frame pass, and only the call after that compares the inventory.
         if (iWait <= 4 && !clickOn(pWindow->getRecipeGrid()->getWidgetByIndex(0))) return false;
         if (iWait == 5) iWait = 6; // the recipe clicked: now Craft
         if (iWait >= 6 && iWait < 11) {
           ++iWait;
           const MyGUI::IntPoint at = centreOf(pWindow->getCraftButton());
           if (iWait == 7) pointTo(at.left, at.top);
           if (iWait == 9) button(SDL_BUTTON_LEFT, true);
           if (iWait == 10) button(SDL_BUTTON_LEFT, false);
           return false;
         }
         std::map<std::string, int64_t> now = hostInventory(player);
         // Written anew on each call, so a step that fails reports the last counts it saw.
         sState = "wood " + std::to_string(now[kWood]) + ", wood blocks " + std::to_string(now[kWoodBlock]);
         return pWindow->getSelectedRecipe() == 0 && now[kWood] == before[kWood] - 1 &&
                now[kWoodBlock] == before[kWoodBlock] + 4;
       },
       "h59-workbench"},
  };
  // A click on the output slot leaves the window's keys working: Escape and E still close it (E
  // opening it again between them) and the inventory key B still swaps it for the inventory.
  std::vector<Step> vecAll = vecSteps;
  // One way of closing the window, with what should be left afterwards. Both the scancode and the
  // keycode are kept because key takes the two together.
  struct Closer {
    const char* szStep;
    SDL_Scancode eKey;
    SDL_Keycode iKey;
    bool bInventory; // the inventory takes the window's place
  };
  // Escape comes first, while the window is still open from crafting; E and B each need it opened
  // again. That makes 2 + 3 + 3 = 8 further steps, 12 in all. B comes last because it leaves the
  // inventory open, and the E step before a closer expects to bring the workbench back.
  for (const Closer& closer :
       {Closer{"Escape closes the window", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false},
        Closer{"E closes the window", SDL_SCANCODE_E, SDLK_e, false},
        Closer{"B swaps the window for the inventory", SDL_SCANCODE_B, SDLK_b, true}}) {
    if (closer.eKey != SDL_SCANCODE_ESCAPE)
      vecAll.push_back({"E opens the window again",
                        [](MyPlayer&) {
                          key(SDL_SCANCODE_E, SDLK_e, true);
                          key(SDL_SCANCODE_E, SDLK_e, false);
                        },
                        [&](MyPlayer&) { return exclusive() != nullptr && pWindow->isActive(); }});
    vecAll.push_back({"a click on the output slot", [&](MyPlayer&) { iWait = 0; },
                      [&](MyPlayer&) { return clickOn(pWindow->getProcessGrid()->getWidgetByIndex(0)); }});
    // The closer is captured by value, since the steps are played after the loop has ended and its
    // variable is gone. What the other captures refer to belongs to the test itself and is still
    // there.
    vecAll.push_back({closer.szStep,
                      [closer](MyPlayer&) {
                        key(closer.eKey, closer.iKey, true);
                        key(closer.eKey, closer.iKey, false);
                      },
                      [&, closer](MyPlayer&) {
                        // The workbench has to be closed in every case. For B a different window
                        // must then hold the exclusive place; for Escape and E it must be empty.
                        if (pWindow->isActive()) return false;
                        return closer.bInventory ? exclusive() != nullptr && exclusive() != pWindow
                                                 : exclusive() == nullptr;
                      }});
  }
  const std::vector<Step>& vecPlayed = vecAll;
  EXPECT_EQ(run(playSteps(vecPlayed, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// A craft bot the survivor carries, held over bare ground with a block floating through the space
// it would take: its ghost turns from green to red, and a click builds nothing on the host and
// keeps the bot in the hotbar.
TEST_F(CraftBotProgram, ACraftBotHeldIntoAFloatingBlockShowsARedGhostAndAClickBuildsNothing) {
  m_bPlayAtFrameEnd = true; // the steps move items on the host and run Lua in the player's script
  constexpr int32_t kChest = 900002;
  std::string sFailed, sState, sError;
  // A negative iSlot means no free slot has been found yet, which is also what ends the search
  // below at the first one. iRef is passed to both script calls, the second of which works on the
  // block the first one stored in self.floating.
  int32_t iSlot = -1, iRef = -2;
  int iWait = 0;
  bool bMoved = false;
  Vec3 ground(0.0f), buildAt(0.0f), away(0.0f), low(0.0f), high(0.0f);
  std::vector<Vec3> vecCells;
  size_t uCell = 0, uShapes = 0;
  ShapeVisualization* pGhost = nullptr;
  const std::vector<Step> vecSteps = {
      {"a craft bot from a chest goes into a free hotbar slot", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         const Container* pInventory = inventoryOf(player);
         if (pInventory == nullptr || g_rigworkContainerManager2 == nullptr) return false;
         // The move is made once and remembered, because the condition may be asked several more
         // times before the player's hotbar shows the bot. Without bMoved each of those calls
         // would set up the chest and move a bot again.
         if (!bMoved) {
           for (uint16_t u = 0; u < Inventory::kHotbarRowSize && iSlot < 0; ++u)
             if (pInventory->getSlot(u).isEmpty()) iSlot = int32_t(u);
           Container* pChest = g_rigworkContainerManager2->createContainer(kChest, 1, 256);
           if (iSlot < 0 || pChest == nullptr) return false;
           pChest->setSlot(0, ContainerSlot{kCraftbot, 1});
           // One bot goes from slot 0 of the chest to the chosen slot of the inventory, as a
           // transaction between two of the host's containers.
           bMoved = g_rigworkContainerManager2->moveTransaction(kChest, pInventory->getId(), 0,
                                                                uint16_t(iSlot), 1, true);
         }
         return bMoved && player.getHotbarItem(iSlot) == kCraftbot;
       }},
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         // The cells a step and a half away along the world's axes, to find one of bare ground.
         for (const Vec3& direction : {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, -1, 0), Vec3(-1, 0, 0)})
           vecCells.push_back(groundCell(ground + direction * 1.5f));
         return true;
       }},
      {"its key holds the craft bot over a cell of bare ground, its ghost green",
       [&](MyPlayer&) {
         key(SDL_Scancode(SDL_SCANCODE_1 + iSlot), SDLK_1 + iSlot, true);
         key(SDL_Scancode(SDL_SCANCODE_1 + iSlot), SDLK_1 + iSlot, false);
       },
       [&](MyPlayer& player) {
         // The search for bare ground goes on inside this step, with the bot already in hand: each
         // cell the view cannot reach on plain terrain is passed over, as in the first test.
         if (uCell >= vecCells.size() || !steer(player, vecCells[uCell])) return false;
         const RaycastResult& target = player.getLookTarget();
         const Vec3 hit(target.pointWorld.x(), target.pointWorld.y(), target.pointWorld.z());
         if (!target.valid || target.type != PhysicsProxyType::TerrainSurface ||
             glm::distance(hit, vecCells[uCell]) > 0.3f) {
           ++uCell; // something stands in the way: the next one
           return false;
         }
         pGhost = g_rigworkVisualization ? &g_rigworkVisualization->getShapeVisualization() : nullptr;
         // The counter stands last in the chain, so it rises only in calls where everything before
         // it holds: right item, valid place, ghost shown in its normal style. The fifth such call
         // lets the step go on.
         if (player.getConstruction().getItemUuid() != kCraftbot ||
             player.getConstruction().getValidity() != Construction::Valid || pGhost == nullptr ||
             !pGhost->isShown() || pGhost->getStyle() != ShapeVisualization::kStyleNormal || ++iWait < 5)
           return false;
         // The ghost's box in the world, and the way from the player to the aimed cell.
         buildAt = vecCells[uCell];
         // The height is dropped before normalising, so this is a purely horizontal direction of
         // length 1. The block in the next step is laid out along it.
         away = glm::normalize(Vec3(buildAt.x - ground.x, buildAt.y - ground.y, 0.0f));
         // Starting from plus and minus infinity lets the first corner replace both bounds.
         low = Vec3(INFINITY);
         high = Vec3(-INFINITY);
         const glm::mat4 world(pGhost->getWorldMatrix());
         // The box is counted in cells and one cell is 0.25 long, so a box 4 cells wide spans 1.0.
         const Vec3 box = Vec3(pGhost->getShownBox()) * 0.25f;
         for (int i = 0; i < 8; ++i) {
           // The three bits of i choose the corner: i = 5 takes the far end in x and z and leaves
           // y at 0. All eight are needed because the ghost may be turned, and then no fixed pair
           // of corners gives its bounds in the world.
           const Vec3 corner = Vec3(
               world * glm::vec4(i & 1 ? box.x : 0.0f, i & 2 ? box.y : 0.0f, i & 4 ? box.z : 0.0f, 1.0f));
           low = glm::min(low, corner);
           high = glm::max(high, corner);
         }
         return true;
       },
       "h218-green-ghost"},
      {"the host builds a block two cells high on the ground through the ghost's far half",
       [&](MyPlayer& player) {
         // A metre square from about the aimed point outwards, on the world's grid as a block built
         // on the ground stands: the view's ray meets the ground before it.
         const Vec3 centre = (low + high) * 0.5f;
         // Swapping x and y turns the direction sideways: away along x gives across along y. This
         // fits because the candidate cells lie along the world's axes.
         const Vec3 across(std::abs(away.y), std::abs(away.x), 0.0f);
         // The block spans from just past the ghost's middle to 1.0 beyond it. With the middle at
         // 0 and away along +x, the corner becomes x 0, y -0.5; along -x, it becomes x -1. The min
         // is what makes the low corner come out in both cases.
         const Vec3 nearEdge = centre + away * 0.03f, farEdge = centre + away * 1.0f;
         const Vec3 from = glm::min(nearEdge, farEdge) - across * 0.5f;
         // x and y are taken down to the grid of 0.25, while the height is rounded: a bottom at
         // 0.7499 that really stands at 0.75 would be floored to 0.5, a whole cell too low.
         const Vec3 corner =
             Vec3(std::floor(from.x * 4.0f), std::floor(from.y * 4.0f), std::round(low.z * 4.0f)) * 0.25f;
         char szCorner[96];
         // Three decimals hold every multiple of 0.25 exactly, so the corner keeps its place on
         // the grid on the way into the script text.
         std::snprintf(szCorner, sizeof(szCorner), "%.3f, %.3f, %.3f", double(corner.x), double(corner.y),
                       double(corner.z));
         // Taken before the block exists; every later check in this test expects this number plus
         // one.
         uShapes = hostShapes().size();
         // The block is 4 by 4 by 2 cells, so 1.0 square and 0.5 high. The script keeps it in
         // self.floating for the next step to cut, and any error text ends up in sError, which the
         // condition wants empty.
         sError = player_script::runInPlayerScript(
             player,
             "self.floating = bv.shape.createBlock( bv.uuid.new( '" + kConcreteBlock +
                 "' ), bv.vec3.new( 4, 4, 2 ), bv.vec3.new( " + std::string(szCorner) +
                 " ), bv.quat.identity(), false )\n",
             iRef, true);
       },
       [&](MyPlayer&) { return sError.empty() && hostShapes().size() == uShapes + 1; }},
      {"its lower layer is cut out: the block floats a cell over the ground and the ghost is red",
       [&](MyPlayer& player) {
         // Cutting 4 by 4 by 1 cells from the block's own origin removes the lower layer and
         // leaves the upper one hanging where it was.
         sError = player_script::runInPlayerScript(
             player, "self.floating:destroyBlock( bv.vec3.new( 0, 0, 0 ), bv.vec3.new( 4, 4, 1 ) )\n", iRef,
             true);
         iWait = 0;
       },
       [&](MyPlayer& player) {
         sState = "validity " + std::to_string(player.getConstruction().getValidity()) + ", style " +
                  std::to_string(int(pGhost->getStyle())) + ", shapes " + std::to_string(hostShapes().size());
         // What stands of the block: one cell high, its bottom a cell over the ghost's.
         bool bFloats = false;
         for (const auto& pShape : hostShapes())
           if (pShape->getUuid().toString() == kConcreteBlock) {
             const Vec3 c = shapeCentre(*pShape);
             sState += ", block at " + std::to_string(c.z) + " size " + std::to_string(pShape->getSize().z);
             // The remaining layer begins 0.25 over the ghost's bottom, so its centre is at about
             // 0.375, above the limit of 0.3. The uncut block has its centre at 0.25 and is two
             // cells high, so it fails both tests.
             bFloats = pShape->getSize().z == 1 && c.z > low.z + 0.3f;
           }
         if (!sError.empty() || !bFloats || !steer(player, buildAt)) return false;
         // The view must still reach the ground at the same cell, so the red comes from the block
         // in the ghost's space and not from a changed aim. Validity and ghost style are checked
         // separately, and the counter at the end asks for six calls in which all of it holds.
         return player.getLookTarget().type == PhysicsProxyType::TerrainSurface &&
                player.getConstruction().getItemUuid() == kCraftbot &&
                player.getConstruction().getValidity() == Construction::Blocked && pGhost->isShown() &&
                pGhost->getStyle() == ShapeVisualization::kStyleIllegal && ++iWait > 5;
       },
       "h218-red-ghost"},
      {"a click over the red ghost builds nothing: the host has no new shape and the bot stays in the hotbar",
       [&](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
         iWait = 0;
       },
       [&](MyPlayer& player) {
         // A request would reach the host in the same frame's logic; a few frames give it the time.
         if (++iWait < 20) return false;
         // uShapes dates from before the floating block, so one more is that block. A bot that had
         // been built would make it two more and leave none in the inventory.
         EXPECT_EQ(hostShapes().size(), uShapes + 1) << "the floating block alone";
         EXPECT_EQ(hostInventory(player)[kCraftbot.toString()], 1);
         EXPECT_EQ(player.getHotbarItem(iSlot), kCraftbot);
         return true;
       }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  // sState holds the validity, the style and the block's place from the last call of the red ghost
  // step, and sError what the scripts reported, so a failure there can be read from the message.
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << "; " << sError << ")\n"
                               << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace craft_bot_program_test

// The dress bot's window in the whole program, made and fed by a client script as the station's
// script would, in a survival game: the row shows the garment boxes the player's inventory holds
// (counted by kind, in the recipes' order), a box dragged into the slot is drawn there and shows
// what its craft costs in fabric against what the player holds (the box dragged out again empties the
// slot, a script can place one in the empty slot only); Craft calls the script back with
// the box's recipe, the reported progress fills the bar and counts down, Unbox unlocks a garment
// of the box's tier for the player (the unlock file lists it) and Collect empties the station.
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"

#include "Boltvale/DressbotGui.h"
#include "MyGuiCommon/EffectWidget.h"
#include "character/CharacterCustomizationManager.h"
#include "character/GarmentUnlocks.h"

#include <algorithm>

namespace {

using namespace building_driver;
using namespace frame_readback;
using namespace player_script;

const Uuid kFabric = Uuid::fromString(DressbotGui::kMaterial);

GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

Container* hostInventory(MyPlayer& player) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  return pPlayer && g_rigworkContainerManager2
             ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
             : nullptr;
}

// The host puts a stack into a slot of the player's inventory (what a trade or a harvest would).
bool give(MyPlayer& player, uint16_t uSlot, const Uuid& item, int64_t iCount) {
  Container* pInventory = hostInventory(player);
  if (pInventory == nullptr) return false;
  ContainerTransactionScope transaction(*g_rigworkContainerManager2);
  return transaction.isOpen() &&
         g_rigworkContainerManager2->setItem(pInventory->getId(), uSlot, item, iCount) &&
         transaction.commit();
}

Uuid itemNamed(const std::string& sName) {
  for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
    if (g_rigworkShapeManager->getShapeName(uuid) == sName) return uuid;
  return Uuid();
}

std::string typeOf(MyGUI::ItemBox* pGrid, size_t uIndex) {
  const Json::Value* pData =
      uIndex < pGrid->getItemCount() ? pGrid->getItemDataAt<Json::Value>(uIndex, false) : nullptr;
  return pData != nullptr && pData->isObject() ? (*pData)["type"].asString() : std::string();
}

bool shownOn(MyGUI::Widget* pWidget) { return pWidget != nullptr && pWidget->getInheritedVisible(); }

class DressbotProgram : public BuildingProgram {};

TEST_F(DressbotProgram, AScriptsDressBotCraftsADraggedBoxAndUnboxesAGarmentOfItsTier) {
  int iWait = 0;
  int32_t iRef = -2;
  std::string sFailed, sState;
  DressbotGui* pWindow = nullptr;
  Uuid epic, common;
  Frame before;
  auto script = [&](MyPlayer& player, const std::string& sCode) {
    EXPECT_EQ(runInPlayerScript(player, sCode, iRef), "") << sCode;
  };
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  // A left-drag from one point to another, a frame for each event.
  auto drag = [&](const MyGUI::IntPoint& a, const MyGUI::IntPoint& b) {
    ++iWait;
    if (iWait == 1) pointTo(a.left, a.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait > 3 && iWait <= 11)
      pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
    if (iWait == 13) button(SDL_BUTTON_LEFT, false);
    return iWait > 14;
  };
  // The boxes' purple in the slot's middle, as drawn.
  auto purpleInSlot = [&](const Frame& frame) {
    const MyGUI::IntCoord c = pWindow->getProcessGrid()->getAbsoluteCoord();
    int iPurple = 0, iAll = 0;
    for (int y = c.top + c.height / 4; y < c.top + 3 * c.height / 4; ++y)
      for (int x = c.left + c.width / 4; x < c.left + 3 * c.width / 4; ++x, ++iAll) {
        const std::array<int, 3> rgb = frame.at(x, y);
        if (rgb[2] > 60 && rgb[0] > rgb[1] + 30 && rgb[2] > rgb[1] + 40) ++iPurple;
      }
    return iAll > 0 ? double(iPurple) / iAll : 0.0;
  };
  MyGUI::IntPoint from, to;
  const std::vector<Step> vecSteps = {
      {"the host gives the player two epic boxes, a common one and three fabric",
       [&](MyPlayer& player) {
         epic = itemNamed("Epic garment box");
         common = itemNamed("Common garment box");
         ASSERT_FALSE(epic.isNil());
         ASSERT_FALSE(common.isNil());
         ASSERT_TRUE(give(player, 5, epic, 2));
         ASSERT_TRUE(give(player, 6, common, 1));
         ASSERT_TRUE(give(player, 7, kFabric, 3));
       },
       [&](MyPlayer& player) {
         const Container* pMine = player.getInventory().getContainer();
         return pMine != nullptr && pMine->count(epic) == 2 && pMine->count(kFabric) == 3;
       }},
      {"a script opens the dress bot over the shipped recipes: the row holds the three boxes by kind",
       [&](MyPlayer& player) {
         script(player,
                "self.heard = ''\n"
                "self.onCraft = function(self, button, index, data)\n"
                "  self.heard = self.heard .. button .. ' ' .. tostring(index) .. ' ' ..\n"
                "    tostring(data.itemId) .. ';' end\n"
                "self.onUnbox = function(self, button) self.heard = self.heard .. button .. ';' end\n"
                "self.dress = bv.gui.createDressBotGui()\n"
                "self.dress:addGridItemsFromFile('', '$SURVIVAL_DATA/CraftingRecipes/dressbot.json')\n"
                "self.dress:setGridButtonCallback('CraftButton', 'onCraft')\n"
                "self.dress:setButtonCallback('UnboxButton', 'onUnbox')\n"
                "self.dress:open()");
       },
       [&](MyPlayer&) {
         pWindow = dynamic_cast<DressbotGui*>(exclusive());
         if (pWindow == nullptr || !pWindow->isActive() || pWindow->getBoxGrid()->getItemCount() != 3)
           return false;
         // Kinds in their keys' byte order, each kind's boxes together.
         const std::string sEpic = epic.toString(), sCommon = common.toString();
         const std::vector<std::string> vecExpected = sEpic < sCommon
                                                          ? std::vector<std::string>{sEpic, sEpic, sCommon}
                                                          : std::vector<std::string>{sCommon, sEpic, sEpic};
         for (size_t u = 0; u < 3; ++u)
           EXPECT_EQ(typeOf(pWindow->getBoxGrid(), u), vecExpected[u]) << u;
         EXPECT_EQ(pWindow->getBoxCount()->getCaption(), "3");
         EXPECT_EQ(pWindow->getRecipeCount(), 3u);
         return shownOn(pWindow->getMakeButton()) && !shownOn(pWindow->getCraftButton()) && ++iWait > 3;
       }},
      {"the empty slot is drawn without a box", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         before = readFrame(*g_rigwork);
         return before.valid();
       }},
      // The scroll arrows beside the row: each a glyph of some size in the window's light ink.
      {"the row's scroll arrows are drawn large enough to see", [](MyPlayer&) {},
       [&](MyPlayer&) {
         for (const char* szArrow : {"Left", "Right"}) {
           MyGUI::Widget* pArrow = pWindow->getMainPanel()->findWidget(szArrow);
           EXPECT_NE(pArrow, nullptr) << szArrow;
           if (pArrow == nullptr) return true;
           const MyGUI::IntCoord c = pArrow->getAbsoluteCoord();
           int iInk = 0, iLeft = c.right(), iRight = c.left, iTop = c.bottom(), iBottom = c.top;
           for (int y = c.top; y < c.bottom(); ++y)
             for (int x = c.left; x < c.right(); ++x) {
               const std::array<int, 3> rgb = before.at(x, y);
               if (rgb[0] < 180 || rgb[1] < 180 || rgb[2] < 180) continue;
               ++iInk;
               iLeft = std::min(iLeft, x), iRight = std::max(iRight, x);
               iTop = std::min(iTop, y), iBottom = std::max(iBottom, y);
             }
           EXPECT_GT(iInk, 25) << szArrow << " arrow's light pixels";
           EXPECT_GE(iRight - iLeft, 7) << szArrow << " arrow's width";
           EXPECT_GE(iBottom - iTop, 10) << szArrow << " arrow's height";
         }
         return true;
       }},
      {"an epic box dragged into the slot is drawn there and costs more fabric than the player holds",
       [&](MyPlayer&) {
         iWait = 0;
         const std::string sEpic = epic.toString();
         size_t uCell = 0;
         while (typeOf(pWindow->getBoxGrid(), uCell) != sEpic)
           ++uCell;
         from = centreOf(pWindow->getBoxGrid()->getWidgetByIndex(uCell));
         to = centreOf(pWindow->getProcessGrid());
       },
       [&](MyPlayer&) {
         if (!drag(from, to)) return false;
         sState = "recipe " + pWindow->getRecipe().toStyledString();
         return pWindow->getRecipe()["itemId"].asString() == epic.toString() &&
                pWindow->getMaterialCost()->getCaption() == "#f42b2b3#9f9e9e/8" &&
                shownOn(pWindow->getCraftButton()) && !pWindow->getCraftButton()->getEnabled() &&
                pWindow->getTimePreview()->getCaption() == "Time: 00:30" &&
                !shownOn(pWindow->getMakeButton());
       }},
      {"the slot now shows the box's purple", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h52-dressbot");
         EXPECT_LT(purpleInSlot(before), 0.05) << "the empty slot";
         EXPECT_GT(purpleInSlot(frame), 0.2) << "the box's picture fills the slot's middle";
         return true;
       }},
      {"the slot's box dragged out of the slot empties it; a script's box for another grid or in lower case "
       "does "
       "nothing",
       [&](MyPlayer& player) {
         iWait = 0;
         from = centreOf(pWindow->getProcessGrid());
         const MyGUI::IntCoord c = pWindow->getMainPanel()->getAbsoluteCoord();
         to = MyGUI::IntPoint(c.left + c.width - 40, c.top + 40);
         script(player, "self.dress:setData('progress', { craftTime = 400, elapsedTime = 100 })\n"
                        "self.dress:setGridItem('BoxGrid', 0, { itemId = '" +
                            common.toString() + "' })");
       },
       [&](MyPlayer&) {
         EXPECT_TRUE(pWindow->getProgressData().isNull()) << "only \"Progress\" reports a craft";
         if (!drag(from, to)) return false;
         return pWindow->getRecipe().isNull() && pWindow->getPlacedIndex() == DressbotGui::kNone &&
                shownOn(pWindow->getMakeButton()) && !shownOn(pWindow->getCraftButton()) &&
                !shownOn(pWindow->getTimePreview());
       }},
      {"the script places the epic box in the empty slot",
       [&](MyPlayer& player) {
         script(player, "self.dress:setGridItem('ProcessGrid', 0, { itemId = '" + epic.toString() +
                            "' })\n"
                            "self.dress:setGridItem('ProcessGrid', 0, { itemId = '" +
                            common.toString() + "' })");
       },
       [&](MyPlayer&) {
         sState = "recipe " + pWindow->getRecipe().toStyledString();
         return pWindow->getRecipe()["itemId"].asString() == epic.toString();
       }},
      {"with eight more fabric the window opened again enables Craft, whose click reaches the script",
       [&](MyPlayer& player) {
         iWait = 0;
         ASSERT_TRUE(give(player, 8, kFabric, 8));
       },
       [&](MyPlayer& player) {
         if (iWait == 0) {
           const Container* pMine = player.getInventory().getContainer();
           if (pMine == nullptr || pMine->count(kFabric) != 11) return false;
           script(player, "self.dress:close()\nself.dress:open()");
         }
         if (pWindow->getMaterialCost()->getCaption() != "#cff42b11#9f9e9e/8" ||
             !pWindow->getCraftButton()->getEnabled())
           return false;
         return clickOn(pWindow->getCraftButton()) &&
                instanceField(iRef, "heard") == "CraftButton 0 " + epic.toString() + ";";
       }},
      {"the script's progress fills the bar and counts the time left down",
       [&](MyPlayer& player) {
         script(player, "self.dress:setData('Progress', { craftTime = 400, elapsedTime = 100 })");
       },
       [&](MyPlayer&) {
         return shownOn(pWindow->getProgress()) && pWindow->getProgressBar()->getProgressRange() == 401 &&
                pWindow->getProgressBar()->getProgressPosition() == 100 &&
                pWindow->getProgressTime()->getCaption() == "00:07" && !shownOn(pWindow->getCraftButton()) &&
                !pWindow->getProcessGrid()->getEnabled();
       }},
      {"the craft done shows Unbox, and the box floats in its slot",
       [&](MyPlayer& player) {
         iWait = 0;
         script(player, "self.dress:setData('Progress', { craftTime = 400, elapsedTime = 400 })");
       },
       [&](MyPlayer&) {
         MyGUI::Widget* pCell = pWindow->getProcessGrid()->getWidgetByIndex(0);
         MyGUI::Widget* pEffect = pCell != nullptr ? pCell->findWidget("Effect") : nullptr;
         auto* pBox = pEffect != nullptr ? pEffect->castType<EffectWidget>(false) : nullptr;
         return !shownOn(pWindow->getProgress()) && shownOn(pWindow->getUnboxButton()) &&
                pWindow->getUnboxButton()->getEnabled() && pWindow->getBackgroundState() == "active" &&
                pBox != nullptr && pBox->getEffectState() == "floating";
       }},
      {"Unbox unlocks a garment of the epic tier for the player and shows it", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (!clickOn(pWindow->getUnboxButton())) return false;
         const Uuid garment = pWindow->getNewItem()->getUuid();
         std::vector<Uuid> vecUnlocked;
         GarmentUnlocks::readList(vecUnlocked);
         const CustomizationItem* pItem =
             g_rigworkCharacterCustomizationManager != nullptr && !garment.isNil()
                 ? g_rigworkCharacterCustomizationManager->findItem(garment)
                 : nullptr;
         sState = "garment " + garment.toString() + ", unlocked " + std::to_string(vecUnlocked.size());
         return pItem != nullptr && pItem->tier == CustomizationTier_Epic &&
                std::find(vecUnlocked.begin(), vecUnlocked.end(), garment) != vecUnlocked.end() &&
                pWindow->getItemName()->getCaption() == pItem->name && shownOn(pWindow->getNewItem()) &&
                shownOn(pWindow->getCollectButton()) && !shownOn(pWindow->getUnboxButton()) &&
                !shownOn(pWindow->getProcessGrid()) &&
                instanceField(iRef, "heard") == "CraftButton 0 " + epic.toString() + ";UnboxButton;";
       },
       "h52-dressbot-reward"},
      {"Collect empties the station", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (!clickOn(pWindow->getCollectButton())) return false;
         return pWindow->getRecipe().isNull() && pWindow->getProgressData().isNull() &&
                shownOn(pWindow->getMakeButton()) && shownOn(pWindow->getProcessGrid()) &&
                !shownOn(pWindow->getCollectButton()) && !shownOn(pWindow->getNewItem());
       }},
      {"E closes the window",
       [&](MyPlayer&) {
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
